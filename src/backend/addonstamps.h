// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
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
    qint64 changed = 0;  // its metadata's last change; on Windows, when it was made
    quint64 inode = 0;   // where the system has them; else 0
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

struct StampedDigest {
    FileStamp stamp = {};
    QByteArray digest = {};
    friend bool operator==(const StampedDigest&, const StampedDigest&) = default;
};

struct StampedFile {
    QString path; // with '/'
    StampedDigest known;
    friend bool operator==(const StampedFile&, const StampedFile&) = default;
};

struct DigestStamps {
    qint64 taken = 0; // nanoseconds since the epoch, when the look began
    // In the order the look came to them, which the next look's walk of unchanged folders
    // repeats: it can then go down the list rather than look each file up.
    QList<StampedFile> files;
    // Where the look found the project ready, nothing to do: the mark of its manifest, lock and
    // the folders that hold its addons (readyMark), and the addons' folders it looked at.
    QByteArray ready = {};
    QStringList folders = {};
    friend bool operator==(const DigestStamps&, const DigestStamps&) = default;
};

// The coarsest tick of a file system's times (FAT's two seconds): a file changed within it of a
// look may show the times it had at that look.
constexpr qint64 coarsestFileTimeTick = 2'000'000'000;

QByteArray digestStampsText(const DigestStamps& stamps);
// What the text holds; a text that is not one, or of another version, holds nothing, which only
// means that every file is read again.
DigestStamps readDigestStamps(const QByteArray& text);
// The same without the files: the time, mark and folders alone.
DigestStamps digestStampsHead(const QByteArray& text);

// Whether the digest `known` was taken from a file that now has the stamp `now`: same size,
// times and inode, and changed well before the look that took it began (`taken`).
bool stampStands(const StampedDigest& known, const FileStamp& now, qint64 taken);

// The size and times of the regular file at `path`, a link not followed; nothing for anything
// else.
std::optional<FileStamp> fileStampOf(const QString& path);

// A look at addons' folders that takes what an earlier one learnt: a file whose stamp in
// `known` still stands is not read again.
struct DigestLook {
    explicit DigestLook(DigestStamps earlier, qint64 began);
    DigestStamps known;
    QHash<QString, qsizetype> knownAt; // where each path is in known.files
    DigestStamps seen;                 // what this look found, for the next
    bool learnt = false;               // whether it read any file afresh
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

// Where the stamps of the project in `project` are kept: below the data folder, by the folder's
// digest, never in the project.
QString digestStampsFile(const QString& project);
// The project's kept stamps; none when there are none or they cannot be read.
DigestStamps loadDigestStamps(const QString& project);
// Keeps `stamps`, replacing what was kept; quietly does nothing when it cannot: they are a
// shortcut, never needed.
void keepDigestStamps(const QString& project, const DigestStamps& stamps);

// Forgets the kept stamps of every file in `folders` (and the mark of a ready project): Orlund put
// new files there, which a stamp of the old ones might be taken for where the system tells too
// little of a file (Windows: an unpacked file's time is its archive's).
void forgetDigestStamps(const QString& project, const QStringList& folders);

// What a project's readiness rests on besides its addons' files, in one digest: the stamps of
// its manifest and lock, and the entries of each folder in `parents` (where staging leftovers, or
// an addon's folder that comes or goes, show). Empty when the manifest or the lock was changed
// within the file system's coarsest tick before `taken`, as a stamp then says nothing.
QByteArray readyMark(const QString& manifestFile, const QString& lockFile,
                     const QStringList& parents, qint64 taken);
// Whether the addons' folders are file for file as the kept stamps `text` found them, every
// stamp standing: then a project whose readyMark is the stamps' mark is as ready as it was. A
// link inside is never vouched for: its digest is the lock's, which this does not read.
bool foldersAsStamped(const QByteArray& text);
// The kept stamps' text; empty when there is none.
QByteArray keptDigestStamps(const QString& project);

} // namespace backend
