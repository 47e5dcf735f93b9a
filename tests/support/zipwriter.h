// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

// Writes a zip archive such as a release asset, its entries stored or deflated: enough for unzip.
namespace fixture {

struct ZipEntry {
    QString name; // a trailing "/" makes a folder
    QByteArray content;
    bool executable = false;
    bool deflated = false;  // compressed as release archives are; stored otherwise
    bool encrypted = false; // only marked so: enough for unzip to ask for a password
    bool link = false;      // a symbolic link, whose content is its target
};

inline quint32 crc32(const QByteArray& data) {
    static const auto table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int bit = 0; bit < 8; ++bit)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
            entries[n] = c;
        }
        return entries;
    }();
    quint32 crc = 0xffffffffu;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xffu] ^ (crc >> 8);
    return ~crc;
}

// Raw deflate data, as a zip entry holds it: zlib's stream without its header and checksum.
inline QByteArray deflate(const QByteArray& data) {
    const QByteArray zlib = qCompress(data); // a 4-byte length, then the zlib stream
    return zlib.mid(4 + 2, zlib.size() - 4 - 2 - 4);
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
        const QByteArray stored = entry.deflated ? deflate(entry.content) : entry.content;
        const quint32 method = entry.deflated ? 8 : 0;
        const quint32 version = entry.deflated ? 20 : 10;

        le(archive, 0x04034b50, 4);
        le(archive, version, 2);
        const quint32 flags = entry.encrypted ? 1 : 0;
        le(archive, flags, 2);
        le(archive, method, 2);
        le(archive, 0, 4); // time and date
        le(archive, crc, 4);
        le(archive, quint32(stored.size()), 4);
        le(archive, size, 4);
        le(archive, quint32(name.size()), 2);
        le(archive, 0, 2);
        archive += name + stored;

        const bool folder = entry.name.endsWith(u'/');
        const quint32 mode = folder             ? 040755
                             : entry.link       ? 0120777
                             : entry.executable ? 0100755
                                                : 0100644;
        le(directory, 0x02014b50, 4);
        le(directory, 0x031e, 2); // made by Unix, so unzip restores the mode
        le(directory, version, 2);
        le(directory, flags, 2);
        le(directory, method, 2);
        le(directory, 0, 4);
        le(directory, crc, 4);
        le(directory, quint32(stored.size()), 4);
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
