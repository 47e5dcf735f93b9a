#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Writes a small zip archive (stored, not compressed) such as a release asset: enough for unzip.
namespace fixture {

struct ZipEntry {
    QString name; // a trailing "/" makes a folder
    QByteArray content;
    bool executable = false;
};

inline quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xffffffffu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline QByteArray zipArchive(const QList<ZipEntry>& entries) {
    const auto le = [](QByteArray& out, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xff);
    };
    QByteArray archive;
    QByteArray directory;
    for (const ZipEntry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        const quint32 crc = crc32(entry.content);
        const quint32 offset = quint32(archive.size());
        const quint32 size = quint32(entry.content.size());

        le(archive, 0x04034b50, 4);
        le(archive, 10, 2); // version needed
        le(archive, 0, 2);  // flags
        le(archive, 0, 2);  // stored
        le(archive, 0, 4);  // time and date
        le(archive, crc, 4);
        le(archive, size, 4);
        le(archive, size, 4);
        le(archive, quint32(name.size()), 2);
        le(archive, 0, 2);
        archive += name + entry.content;

        const bool folder = entry.name.endsWith(u'/');
        const quint32 mode = folder ? 040755 : entry.executable ? 0100755 : 0100644;
        le(directory, 0x02014b50, 4);
        le(directory, 0x031e, 2); // made by Unix, so unzip restores the mode
        le(directory, 10, 2);
        le(directory, 0, 2);
        le(directory, 0, 2);
        le(directory, 0, 4);
        le(directory, crc, 4);
        le(directory, size, 4);
        le(directory, size, 4);
        le(directory, quint32(name.size()), 2);
        le(directory, 0, 2);
        le(directory, 0, 2);
        le(directory, 0, 2);
        le(directory, 0, 2);
        le(directory, (mode << 16) | (folder ? 0x10 : 0), 4);
        le(directory, offset, 4);
        directory += name;
    }
    const quint32 directoryOffset = quint32(archive.size());
    archive += directory;
    le(archive, 0x06054b50, 4);
    le(archive, 0, 4);
    le(archive, quint32(entries.size()), 2);
    le(archive, quint32(entries.size()), 2);
    le(archive, quint32(directory.size()), 4);
    le(archive, directoryOffset, 4);
    le(archive, 0, 2);
    return archive;
}

} // namespace fixture
