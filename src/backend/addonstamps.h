// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the last look at a project's addons learnt, kept between runs as git keeps its index:
// each file's digest beside the size and times it had then. A file that still has them need not
// be read again to know it is unchanged; one changed too close to that look to tell by its
// times is read again.
namespace backend {

struct FileStamp {
    qint64 size = -1;
    qint64 modified = 0; // nanoseconds since the epoch
    qint64 changed = 0;  // its metadata's last change, where the system keeps one; else 0
    quint64 inode = 0;   // where the system has them; else 0
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

struct StampedDigest {
    FileStamp stamp = {};
    QByteArray digest = {};
    friend bool operator==(const StampedDigest&, const StampedDigest&) = default;
};

struct DigestStamps {
    qint64 taken = 0;                    // nanoseconds since the epoch, when the look began
    QHash<QString, StampedDigest> files; // by path below the addons' folder, with '/'
    friend bool operator==(const DigestStamps&, const DigestStamps&) = default;
};

// The coarsest tick of a file system's times (FAT's two seconds): a file changed within it of a
// look may show the times it had at that look.
constexpr qint64 coarsestFileTimeTick = 2'000'000'000;

QByteArray digestStampsText(const DigestStamps& stamps);
// What the text holds; a text that is not one, or of another version, holds nothing, which only
// means that every file is read again.
DigestStamps readDigestStamps(const QByteArray& text);

// Whether the digest `known` was taken from a file that now has the stamp `now`: same size,
// times and inode, and changed well before the look that took it began (`taken`).
bool stampStands(const StampedDigest& known, const FileStamp& now, qint64 taken);

// A look at addons' folders that takes what an earlier one learnt: a file whose stamp in
// `known` still stands is not read again.
struct DigestLook {
    DigestStamps known = {};
    qint64 taken = 0;                         // when this look began
    QHash<QString, StampedDigest> fresh = {}; // what was read afresh, by path
    QStringList confirmed = {};               // the known paths whose stamps stood
    // Whether the next look would learn anything from this one's stamps.
    bool learnt() const;
    DigestStamps seen() const;
};

// The digest of the file at `path`, whose stamp is `stamp` (taken before it is read, so that a
// change meanwhile shows in the next look): `look`'s where its stamp stands, else read. Empty
// when it cannot be read.
QByteArray stampedDigest(const QString& path, const std::optional<FileStamp>& stamp,
                         DigestLook* look);

// Each file and link below `folder`, never followed, with its path relative to `folder` ('/'
// between names) and its stamp where it has one; folders are walked, not visited. One stat of a
// name in its open folder for each entry, so that the system looks up one name, not the whole
// path, which is most of what a walk of a thousand files costs.
void walkFiles(const QString& folder,
               const std::function<void(const QString& relative, bool link,
                                        const std::optional<FileStamp>& stamp)>& visit);

// Where the stamps of the addons in the folder `addonsRoot` are kept: below the data folder, by
// the folder's digest, never in the project.
QString digestStampsFile(const QString& addonsRoot);
// The kept stamps of `addonsRoot`'s addons; none when there are none or they cannot be read.
DigestStamps loadDigestStamps(const QString& addonsRoot);
// Keeps `stamps`, replacing what was kept; quietly does nothing when it cannot: they are a
// shortcut, never needed.
void keepDigestStamps(const QString& addonsRoot, const DigestStamps& stamps);

} // namespace backend
