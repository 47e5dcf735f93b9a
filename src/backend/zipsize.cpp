// SPDX-License-Identifier: MIT
#include "zipsize.h"

#include <QByteArray>
#include <QIODevice>
#include <QStringList>
#include <QtEndian>

#include <functional>
#include <limits>

namespace backend {

namespace {

constexpr quint32 endSignature = 0x06054b50;
constexpr quint32 zip64EndSignature = 0x06064b50;
constexpr quint32 zip64LocatorSignature = 0x07064b50;
constexpr quint32 entrySignature = 0x02014b50;
constexpr quint16 zip64ExtraId = 0x0001;
constexpr qsizetype endSize = 22;
constexpr qsizetype locatorSize = 20;
constexpr qsizetype zip64EndSize = 56;
constexpr qsizetype entrySize = 46;
constexpr qsizetype longestComment = 0xffff;

// Little-endian fields of `bytes`; 0 past its end, which the callers' length checks rule out.
template <typename T> T field(const QByteArray& bytes, qsizetype at) {
    if (at < 0 || at + qsizetype(sizeof(T)) > bytes.size()) return 0;
    return qFromLittleEndian<T>(bytes.constData() + at);
}

std::optional<QByteArray> readAt(QIODevice& device, qint64 offset, qint64 length) {
    if (offset < 0 || length < 0 || !device.seek(offset)) return std::nullopt;
    QByteArray bytes = device.read(length);
    if (bytes.size() != length) return std::nullopt;
    return bytes;
}

struct Directory {
    qint64 offset = 0;
    qint64 size = 0;
};

// The end record sits in the archive's last 22 bytes, before a comment of up to 64 KiB.
std::optional<Directory> findDirectory(QIODevice& archive) {
    const qint64 total = archive.size();
    const qint64 tailLength = qMin<qint64>(total, endSize + longestComment);
    const std::optional<QByteArray> tail = readAt(archive, total - tailLength, tailLength);
    if (!tail) return std::nullopt;
    for (qsizetype at = tail->size() - endSize; at >= 0; --at) {
        if (field<quint32>(*tail, at) != endSignature) continue;
        Directory directory{field<quint32>(*tail, at + 16), field<quint32>(*tail, at + 12)};
        if (directory.offset != 0xffffffff && directory.size != 0xffffffff) return directory;
        // zip64: a locator just before the end record points at the larger record.
        const qint64 endAt = total - tailLength + at;
        const std::optional<QByteArray> locator = readAt(archive, endAt - locatorSize, locatorSize);
        if (!locator || field<quint32>(*locator, 0) != zip64LocatorSignature) return std::nullopt;
        const std::optional<QByteArray> end64 =
            readAt(archive, qint64(field<quint64>(*locator, 8)), zip64EndSize);
        if (!end64 || field<quint32>(*end64, 0) != zip64EndSignature) return std::nullopt;
        return Directory{qint64(field<quint64>(*end64, 48)), qint64(field<quint64>(*end64, 40))};
    }
    return std::nullopt;
}

// An entry's size too large for its 32-bit field is the first value of its zip64 extra field.
std::optional<quint64> zip64Size(const QByteArray& extra) {
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const quint16 id = field<quint16>(extra, at);
        const quint16 length = field<quint16>(extra, at + 2);
        if (id == zip64ExtraId && length >= 8) return field<quint64>(extra, at + 4);
        at += 4 + length;
    }
    return std::nullopt;
}

// Calls `visit` with the directory and the offset of each of its entries, which hold at least
// their fixed fields, name, extra field and comment; false when the directory cannot be read or
// `visit` answers false.
bool forEachEntry(QIODevice& archive,
                  const std::function<bool(const QByteArray& entries, qsizetype at)>& visit) {
    const std::optional<Directory> directory = findDirectory(archive);
    if (!directory) return false;
    const std::optional<QByteArray> entries = readAt(archive, directory->offset, directory->size);
    if (!entries) return false;
    for (qsizetype at = 0; at < entries->size();) {
        if (at + entrySize > entries->size() || field<quint32>(*entries, at) != entrySignature)
            return false;
        const qsizetype next = at + entrySize + field<quint16>(*entries, at + 28) +
                               field<quint16>(*entries, at + 30) +
                               field<quint16>(*entries, at + 32);
        if (next > entries->size() || !visit(*entries, at)) return false;
        at = next;
    }
    return true;
}

} // namespace

std::optional<qint64> unpackedSize(QIODevice& archive) {
    // The sizes are the archive's claims: a lying directory may add up to more than any disk
    // holds, or past what a number holds. Such a sum stays at the largest size, which no disk
    // has room for, instead of wrapping round to a small one that would pass the check.
    constexpr quint64 largest = std::numeric_limits<qint64>::max();
    quint64 total = 0;
    const bool read = forEachEntry(archive, [&](const QByteArray& entries, qsizetype at) {
        quint64 size = field<quint32>(entries, at + 24);
        if (size == 0xffffffff) {
            const quint16 nameLength = field<quint16>(entries, at + 28);
            const std::optional<quint64> large = zip64Size(
                entries.mid(at + entrySize + nameLength, field<quint16>(entries, at + 30)));
            if (!large) return false;
            size = *large;
        }
        total = size > largest - total ? largest : total + size;
        return true;
    });
    if (!read) return std::nullopt;
    return qint64(total);
}

std::optional<QStringList> zipEntryNames(QIODevice& archive) {
    QStringList names;
    const bool read = forEachEntry(archive, [&](const QByteArray& entries, qsizetype at) {
        const QByteArray name = entries.mid(at + entrySize, field<quint16>(entries, at + 28));
        // Bit 11: UTF-8; else the old DOS code page, whose bytes below 128 are ASCII, which is
        // all that a check of "/", ".." and ":" looks at.
        names.append(field<quint16>(entries, at + 8) & 0x0800 ? QString::fromUtf8(name)
                                                              : QString::fromLatin1(name));
        return true;
    });
    if (!read) return std::nullopt;
    return names;
}

} // namespace backend
