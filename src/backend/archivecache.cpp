// SPDX-License-Identifier: MIT
#include "archivecache.h"

#include "console.h"
#include "text.h"
#include "waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace backend {

namespace {

std::optional<QString> cacheNamed;
std::optional<QString> mirrorNamed;

const QString nameSuffix = QStringLiteral(".name");

QString entryPath(const QString& folder, const QString& file) {
    return folder + u'/' + file;
}

// Another user's entry may refuse it; it is only the order of eviction.
void touch(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
}

bool removeEntry(const QString& folder, const QString& file) {
    QFile::remove(entryPath(folder, file + nameSuffix));
    return QFile::remove(entryPath(folder, file)) || !QFileInfo::exists(entryPath(folder, file));
}

// The names Orlund writes in a cache folder, and no others: an entry, named by its whole digest;
// its name file; and either of them under the name it is written under before its rename, with
// a suffix of letters and digits. A folder may be the user's own (~/Downloads), whose files are
// never the cache's to list, count or delete, whatever they look like.
struct OwnName {
    bool nameFile = false; // the entry's name file, or one being written
    bool incoming = false; // being written under another name
};

std::optional<OwnName> ownName(const QString& fileName) {
    static const QRegularExpression form(QStringLiteral(
        "^(sha256-[0-9a-f]{64}|sha512-[0-9a-f]{128})(\\.name)?(\\.[0-9A-Za-z]{1,8})?$"));
    const QRegularExpressionMatch match = form.match(fileName);
    if (!match.hasMatch()) return std::nullopt;
    return OwnName{match.hasCaptured(2), match.hasCaptured(3)};
}

// Damaged, or cut short by a disk that filled: never used, and made again.
void discardDamaged(const QString& folder, const QString& file) {
    removeEntry(folder, file);
    printError(QStringLiteral("The cached archive %1 does not match its checksum; it was "
                              "deleted and is fetched again.")
                   .arg(entryPath(folder, file)));
}

// A rename that replaces what has the name already, at once, as the file system does it: the
// entry is there whole, or the former one still is.
bool renameOver(const QString& from, const QString& to) {
#ifdef Q_OS_WIN
    // Not std::filesystem::rename, which MinGW's library lets copy onto the name when the cache
    // is on another drive or a share: readers would see the entry half-written.
    return MoveFileExW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING);
#else
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(to.toStdU16String()), error);
    return !error;
#endif
}

// A second name for `from`'s data. Not across disks, nor, where the system protects links, for
// another user's file.
bool hardLink(const QString& from, const QString& to) {
    std::error_code error;
    std::filesystem::create_hard_link(std::filesystem::path(from.toStdU16String()),
                                      std::filesystem::path(to.toStdU16String()), error);
    return !error;
}

// A name in `folder` for an entry on its way in, unused so far.
QString unusedNameBeside(const QString& entry) {
    for (;;) {
        const QString name =
            entry + u'.' + QString::number(QRandomGenerator::global()->generate(), 36);
        if (!QFileInfo::exists(name) && !QFileInfo(name).isSymLink()) return name;
    }
}

bool writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// Copies under another name in the same folder, renamed when all is there.
bool copyInto(const QString& archive, const QString& entry, QString* why) {
    QFile source(archive);
    QSaveFile target(entry);
    if (!source.open(QIODevice::ReadOnly)) {
        *why = source.errorString();
        return false;
    }
    if (!target.open(QIODevice::WriteOnly)) {
        *why = target.errorString();
        return false;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        keepDrawing();
        const qint64 read = source.read(buffer.data(), buffer.size());
        if (read < 0 || actionCancelled()) {
            *why = source.errorString();
            return false;
        }
        if (read == 0) break;
        if (target.write(buffer.constData(), read) != read) {
            *why = target.errorString();
            return false;
        }
    }
    if (!target.commit()) {
        *why = target.errorString();
        return false;
    }
    return true;
}

} // namespace

QString archiveCacheFolder() {
    const QString folder = cacheNamed.value_or(qEnvironmentVariable("ORLUND_CACHE"));
    return folder.isEmpty() ? folder : QFileInfo(folder).absoluteFilePath();
}

QString mirrorBase() {
    return mirrorNamed.value_or(qEnvironmentVariable("ORLUND_MIRROR"));
}

void setDownloadSources(const std::optional<QString>& cache, const std::optional<QString>& mirror) {
    cacheNamed = cache;
    mirrorNamed = mirror;
}

QString mirrorAddress(const QString& mirror, const QString& tag, const QString& name) {
    QString base = mirror;
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(tag)) + u'/' +
           QString::fromLatin1(QUrl::toPercentEncoding(name));
}

std::optional<qint64> parseSize(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^\\s*([0-9]+(?:\\.[0-9]+)?)\\s*(?:([KMGT])(?:I?B)?|B)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const QString unit = match.captured(2).toUpper();
    const int shift = unit.isEmpty() ? 0
                      : unit == u"K" ? 10
                      : unit == u"M" ? 20
                      : unit == u"G" ? 30
                                     : 40;
    bool ok = false;
    const double number = match.captured(1).toDouble(&ok);
    const double bytes = number * double(qint64(1) << shift);
    // Beyond what any disk holds is a mistake, not a bound.
    if (!ok || bytes >= double(qint64(1) << 60)) return std::nullopt;
    return qint64(bytes);
}

QString cacheEntryName(const Checksum& checksum) {
    return checksum.algorithm + u'-' + QString::fromLatin1(checksum.hex);
}

bool isCacheEntryName(const QString& fileName) {
    const std::optional<OwnName> own = ownName(fileName);
    return own && !own->nameFile && !own->incoming;
}

QStringList entriesToEvict(QList<CacheEntry> entries, qint64 limit) {
    std::stable_sort(entries.begin(), entries.end(), [](const CacheEntry& a, const CacheEntry& b) {
        return a.lastUse < b.lastUse;
    });
    qint64 total = 0;
    for (const CacheEntry& entry : std::as_const(entries))
        total += entry.size;
    QStringList evicted;
    for (const CacheEntry& entry : std::as_const(entries)) {
        if (total <= limit) break;
        evicted.append(entry.file);
        total -= entry.size;
    }
    return evicted;
}

QList<CacheEntry> cacheEntries(const QString& folder) {
    QList<CacheEntry> entries;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
        if (!isCacheEntryName(info.fileName())) continue;
        QFile nameFile(info.absoluteFilePath() + nameSuffix);
        const QString name = nameFile.open(QIODevice::ReadOnly)
                                 ? printable(QString::fromUtf8(nameFile.read(1024)).trimmed())
                                 : QString();
        entries.append({info.fileName(), name, info.size(), info.lastModified()});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const CacheEntry& a, const CacheEntry& b) {
        return a.lastUse > b.lastUse;
    });
    return entries;
}

bool takeCachedArchive(const QString& folder, const Checksum& checksum, const QString& copy,
                       qint64 size) {
    const QString file = cacheEntryName(checksum);
    const QString path = entryPath(folder, file);
    const QFileInfo entry(path);
    // Orlund makes entries as files: a link could lead anywhere, and change after the check.
    if (entry.isSymLink() || !entry.isFile()) return false;
    // Not even copied: one of another size cannot be the archive, and a grown one would fill the
    // install folder's disk.
    if (size > 0 && entry.size() != size) {
        discardDamaged(folder, file);
        return false;
    }
    // In use from now on: another Orlund bounding the cache meanwhile evicts others first.
    touch(path);
    QFile::remove(copy);
    QString why;
    if (!hardLink(path, copy) && !copyInto(path, copy, &why)) {
        QFile::remove(copy);
        if (!actionCancelled())
            printError(QStringLiteral("Cannot take %1 from the archive cache: %2").arg(path, why));
        return false;
    }
    // Had the entry become a link between the look and the link, so would the copy be.
    if (QFileInfo(copy).isSymLink()) {
        QFile::remove(copy);
        return false;
    }
    const std::optional<QByteArray> digest =
        fileDigest(copy, checksum.algorithm, [] { return !actionCancelled(); });
    if (digest == checksum.hex) return true;
    QFile::remove(copy);
    // One that cannot be read (another user's, a share's failure) is not ours to delete.
    if (actionCancelled() || !digest) return false;
    discardDamaged(folder, file);
    return false;
}

void keepInCache(const QString& folder, const QString& archive, const Checksum& checksum,
                 const QString& name) {
    // One the bound would delete at once is not kept: on another disk, copying it in would cost
    // the whole archive's room there for nothing.
    if (const std::optional<qint64> bound = parseSize(qEnvironmentVariable("ORLUND_CACHE_MAX"));
        bound && QFileInfo(archive).size() > *bound)
        return;
    if (!QDir().mkpath(folder)) {
        printError(QStringLiteral("Cannot make the archive cache %1; the archive is not kept.")
                       .arg(folder));
        return;
    }
    const QString file = cacheEntryName(checksum);
    const QString entry = entryPath(folder, file);
    // The name first: a listing that finds the entry finds its name too.
    writeWhole(entry + nameSuffix, name.toUtf8() + '\n');
    // A second name, put in place whole by a rename.
    const QString incoming = unusedNameBeside(entry);
    if (hardLink(archive, incoming)) {
        if (renameOver(incoming, entry)) {
            touch(entry);
            return;
        }
        QFile::remove(incoming);
        // Windows replaces no file that is open: another Orlund kept the same archive, and is
        // unpacking it. Its name says what it holds, and each use checks it again.
        if (const QFileInfo kept(entry); kept.isFile() && !kept.isSymLink()) return;
    }
    // Another disk: a copy, under another name until it is whole.
    QString why;
    if (copyInto(archive, entry, &why)) return;
    if (!actionCancelled())
        printError(
            QStringLiteral("Could not keep %1 in the archive cache %2: %3").arg(name, folder, why));
    // Unless another Orlund kept the same archive meanwhile, its name goes too.
    if (!QFileInfo::exists(entry)) QFile::remove(entry + nameSuffix);
}

bool isCacheLeftover(const QString& fileName, const QDateTime& lastModified, bool entryThere,
                     const QDateTime& now) {
    const std::optional<OwnName> own = ownName(fileName);
    if (!own || (!own->nameFile && !own->incoming)) return false;
    if (lastModified.isValid() && lastModified > now.addDays(-1)) return false;
    return own->incoming || !entryThere;
}

void boundCache(const QString& folder) {
    const QDateTime now = QDateTime::currentDateTime();
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    QSet<QString> names;
    for (const QFileInfo& info : files)
        names.insert(info.fileName());
    for (const QFileInfo& info : files) {
        const QString file = info.fileName();
        if (isCacheLeftover(file, info.lastModified(), names.contains(file.section(u'.', 0, 0)),
                            now))
            QFile::remove(info.absoluteFilePath());
    }
    const QString limit = qEnvironmentVariable("ORLUND_CACHE_MAX");
    if (limit.isEmpty()) return;
    const std::optional<qint64> bytes = parseSize(limit);
    if (!bytes) {
        printError(QStringLiteral("ORLUND_CACHE_MAX is '%1', which is no size such as 500M or 5G; "
                                  "the archive cache is not bounded.")
                       .arg(printable(limit)));
        return;
    }
    // Another Orlund may evict the same entry at once: gone is gone either way.
    for (const QString& file : entriesToEvict(cacheEntries(folder), *bytes))
        removeEntry(folder, file);
}

std::optional<Cleared> clearCache(const QString& folder) {
    Cleared cleared;
    bool whole = true;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        const QString file = info.fileName();
        if (!ownName(file)) continue;
        if (!QFile::remove(info.absoluteFilePath()) && QFileInfo::exists(info.absoluteFilePath())) {
            printError(QStringLiteral("Could not delete %1.").arg(info.absoluteFilePath()));
            whole = false;
            continue;
        }
        if (!isCacheEntryName(file)) continue;
        ++cleared.entries;
        cleared.bytes += info.size();
    }
    if (!whole) return std::nullopt;
    return cleared;
}

} // namespace backend
