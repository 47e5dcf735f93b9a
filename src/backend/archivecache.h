// SPDX-License-Identifier: MIT
#pragma once

#include "digest.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Where an archive comes from before GitHub: a folder of archives already verified, shared by
// install folders, users and machines (a network file system or a CI cache included), and a
// mirror, any web server holding a release's files as <mirror>/<tag>/<asset name>.
//
// An entry is named by the checksum its release publishes ("sha512-<hex>"), so that a different
// file can never be taken for it, with its archive's own name in a file beside it
// ("sha512-<hex>.name"). Entries are written under another name in the same folder and renamed
// into place, so they appear whole or not at all and no reader ever waits for a lock; a file's
// last modification is its last use.
namespace backend {

// The folder archives are kept in: ORLUND_CACHE, unless a command line named another; empty:
// none, and nothing is kept.
QString archiveCacheFolder();
// The mirror asked before GitHub: ORLUND_MIRROR, unless a command line named another; empty:
// none.
QString mirrorBase();
// What a command line names instead of the variables; nothing: the variable's.
void setDownloadSources(const std::optional<QString>& cache, const std::optional<QString>& mirror);

// Where a mirror keeps one of a release's files: <mirror>/<tag>/<name>, each part encoded.
QString mirrorAddress(const QString& mirror, const QString& tag, const QString& name);

// A size as ORLUND_CACHE_MAX gives it: a number of bytes, or one followed by K, M, G or T (in
// 1024s, with or without a B after it, any case): "500M", "5G", "1.5G"; nothing for anything else.
std::optional<qint64> parseSize(const QString& text);

// The file name of the entry holding the archive with `checksum`.
QString cacheEntryName(const Checksum& checksum);
// Whether a file name is an entry's (not its name file, nor one being written).
bool isCacheEntryName(const QString& fileName);

struct CacheEntry {
    QString file; // the entry's file name
    QString name; // its archive's own name; empty when unknown
    qint64 size = 0;
    QDateTime lastUse;
};
// Which entries go, least recently used first, so that the others hold at most `limit` bytes.
QStringList entriesToEvict(QList<CacheEntry> entries, qint64 limit);

// The entries in `folder`, most recently used first.
QList<CacheEntry> cacheEntries(const QString& folder);

// Takes the entry for `checksum` in `folder` as the private file `copy`, a second name for the
// entry's data where the disk allows it, else a copy, and checks `copy` against the checksum:
// what is unpacked is then what was checked, whatever happens to the entry meanwhile (evicted by
// another Orlund, replaced by another user of a shared folder). The entry's last use is now. An
// entry that fails the check, or is not the archive's `size` (0: unknown), is deleted (said);
// false then, and when there is no usable entry.
bool takeCachedArchive(const QString& folder, const Checksum& checksum, const QString& copy,
                       qint64 size = 0);

// Keeps the verified `archive`, named `name`, in `folder`, as a second name for its data where
// the disk allows it, else as a copy; `archive` stays where it is. One larger than
// ORLUND_CACHE_MAX is not kept; one that cannot be kept is said, and the install goes on
// without it.
void keepInCache(const QString& folder, const QString& archive, const Checksum& checksum,
                 const QString& name);

// Whether `fileName` in a cache folder is what a write that never finished left there: an entry
// being written under another name, or the name file of an entry that never came, untouched
// since a day before `now`. A younger one may be another Orlund's, still writing; files of any
// other name are never Orlund's.
bool isCacheLeftover(const QString& fileName, const QDateTime& lastModified, bool entryThere,
                     const QDateTime& now);

// Deletes what writes that never finished left, and the least recently used entries until the
// folder holds no more than ORLUND_CACHE_MAX.
void boundCache(const QString& folder);

// Deletes every entry and what Orlund left beside them; answers how many entries and bytes went,
// or nothing when some could not be deleted (said).
struct Cleared {
    int entries = 0;
    qint64 bytes = 0;
};
std::optional<Cleared> clearCache(const QString& folder);

} // namespace backend
