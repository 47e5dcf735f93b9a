// SPDX-License-Identifier: MIT
#include "mirror.h"

#include "assets.h"
#include "console.h"
#include "defaults.h"
#include "downloader.h"
#include "filelock.h"
#include "templates.h"
#include "text.h"
#include "transfer.h"
#include "waiting.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTimer>

namespace backend {

namespace {

void report(const FetchPlan& plan, DownloadStep step, qint64 received, int attempt = 1) {
    reportProgress({step, printable(plan.name), received, plan.size, attempt});
}

bool checksOut(const QString& path, const Checksum& checksum) {
    return fileDigest(path, checksum.algorithm, [] { return !actionCancelled(); }) == checksum.hex;
}

enum class Fetched { Whole, Broken, Wrong };

// Fetches into the partial file and checks it; a partial file an earlier run left is continued.
// One that does not check out is deleted; one that broke off stays, to be continued.
Fetched fetchInto(const FetchPlan& plan, const QString& partial) {
    GrowingDigest digest = startDigest(partial, plan.checksum->algorithm);
    QTimer behind;
    keepUpWith(digest, behind);
    report(plan, DownloadStep::Download, QFileInfo(partial).size());
    const bool fetched = fetchFile(plan.url, partial, plan.size, [&](int attempt, qint64 received) {
        report(plan, DownloadStep::Download, received, attempt);
        behind.start();
    });
    behind.stop();
    if (!fetched) return Fetched::Broken;
    report(plan, DownloadStep::Verify, QFileInfo(partial).size());
    if (finishDigest(digest, [] { return !actionCancelled(); }) == plan.checksum->hex)
        return Fetched::Whole;
    if (actionCancelled()) return Fetched::Broken;
    QFile::remove(partial);
    return Fetched::Wrong;
}

enum class Present { Missing, Sound, Damaged, Cancelled };

// Enough to tell that a file was put in place or replaced: a rename brings another file.
struct FileStamp {
    bool there = false;
    qint64 size = 0;
    QDateTime modified;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const QString& path) {
    const QFileInfo file(path);
    return {file.isFile(), file.size(), file.lastModified()};
}

// What stands at `target`, whose stamp is `stamp`.
Present lookAt(const FetchPlan& plan, const QString& target, const FileStamp& stamp) {
    if (!stamp.there) return Present::Missing;
    report(plan, DownloadStep::Verify, 0);
    if (checksOut(target, *plan.checksum)) return Present::Sound;
    return actionCancelled() ? Present::Cancelled : Present::Damaged;
}

// 0 when `plan`'s file is in `folder` and checks out.
int mirrorFile(const FetchPlan& plan, const QString& folder) {
    const QString name = printable(plan.name);
    if (!plan.checksum) {
        printError(QStringLiteral("%1 is left out: its release publishes no checksum for it, and "
                                  "Orlund takes no file from a mirror that it cannot check.")
                       .arg(name));
        return 1;
    }
    // An asset's name is the server's text: one that could leave the folder is none to keep.
    if (plan.name.isEmpty() || plan.name.contains(u'/') || plan.name.contains(u'\\') ||
        plan.name.startsWith(u'.')) {
        printError(QStringLiteral("%1 is left out: it is no file name.").arg(name));
        return 1;
    }
    const QString target = folder + u'/' + plan.name;
    // What is there whole needs no turn: a file appears in place whole, by a rename.
    const FileStamp looked = stampOf(target);
    Present present = lookAt(plan, target, looked);
    // Two runs that fill one folder at once (a team's jobs, machines on a network disk) take
    // turns at each file: two writers at one partial file would each append what the other had
    // already written.
    const std::unique_ptr<QLockFile> lock =
        sharedLock(folder + QStringLiteral("/.") + plan.name + QStringLiteral(".lock"));
    QTimer renewal;
    if (present == Present::Missing || present == Present::Damaged) {
        const LockTurn turn = takeInTurn(*lock, [&] {
            printError(QStringLiteral("Another Orlund is mirroring %1 into %2; waiting until it "
                                      "is done.")
                           .arg(name, QDir::toNativeSeparators(folder)));
            report(plan, DownloadStep::Wait, 0);
        });
        if (turn == LockTurn::Cancelled) return 1;
        if (turn == LockTurn::Unmade) {
            printError(QStringLiteral("Cannot mirror %1 into %2: no file can be made there.")
                           .arg(name, QDir::toNativeSeparators(folder)));
            return 1;
        }
        if (turn == LockTurn::OutOfReach) {
            printError(
                QStringLiteral("Cannot mirror %1 into %2: its lock %3 has not been renewed "
                               "for over %4 seconds, and this user may not take it over; "
                               "delete it once no other Orlund is mirroring there.")
                    .arg(name, QDir::toNativeSeparators(folder),
                         QDir::toNativeSeparators(lock->fileName()))
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(defaults().sharedLockAge)
                             .count()));
            return 1;
        }
        QObject::connect(&renewal, &QTimer::timeout, [&lock] { renewSharedLock(*lock); });
        renewal.start(defaults().sharedLockAge / 4);
        // Another run may have put the file in place since it was looked at.
        if (const FileStamp now = stampOf(target); now != looked)
            present = lookAt(plan, target, now);
    }
    switch (present) {
    case Present::Cancelled: return 1;
    case Present::Sound: printLine(QDir::toNativeSeparators(target)); return 0;
    case Present::Damaged:
        printError(QStringLiteral("%1 does not match its checksum; it is fetched again.")
                       .arg(QDir::toNativeSeparators(target)));
        // Windows keeps a file that another run is reading.
        if (!QFile::remove(target)) {
            printError(QStringLiteral("Cannot delete %1.").arg(QDir::toNativeSeparators(target)));
            return 1;
        }
        break;
    case Present::Missing: break;
    }
    // Out of sight of a web server's listing until it is whole, and continued by the next run.
    const QString partial = folder + QStringLiteral("/.") + plan.name + QStringLiteral(".part");
    if (!roomFor(plan.size - QFileInfo(partial).size(), folder, name)) return 1;
    const bool resumed = QFileInfo(partial).size() > 0;
    Fetched fetched = fetchInto(plan, partial);
    // What an earlier run left may not have been the start of this file: once more from nothing.
    if (fetched == Fetched::Wrong && resumed) fetched = fetchInto(plan, partial);
    if (actionCancelled()) return 1;
    if (fetched == Fetched::Wrong)
        printError(QStringLiteral("%1 does not match the %2 checksum its release publishes; it was "
                                  "deleted.")
                       .arg(name, plan.checksum->algorithm));
    if (fetched != Fetched::Whole) {
        printError(QStringLiteral("%1 could not be mirrored.").arg(name));
        return 1;
    }
    if (!QFile::rename(partial, target)) {
        printError(QStringLiteral("Cannot put %1 in place.").arg(QDir::toNativeSeparators(target)));
        return 1;
    }
    printLine(QDir::toNativeSeparators(target));
    return 0;
}

} // namespace

std::optional<QStringList> mirrorPlatforms(const QString& word) {
    if (word == u"linux") return QStringList{QStringLiteral("Linux")};
    if (word == u"windows") return QStringList{QStringLiteral("Windows")};
    if (word == u"all") return QStringList{QStringLiteral("Linux"), QStringLiteral("Windows")};
    return std::nullopt;
}

bool mirrorWants(const QString& name, const QString& version, const QStringList& platforms,
                 const QString& mono, bool templates) {
    if (templates && name == templatesAssetName(version, mono)) return true;
    for (const QString& os : platforms)
        if (isBuildFor(name, os, mono)) return true;
    return false;
}

int mirrorRelease(const QString& folder, const QString& version, const QStringList& platforms,
                  const QString& mono, bool templates) {
    clearCancel();
    const std::optional<QList<FetchPlan>> plans = plansFor(version, [&](const QString& name) {
        return mirrorWants(name, version, platforms, mono, templates);
    });
    if (!plans) {
        if (actionCancelled()) printError(QStringLiteral("The download was cancelled."));
        return 1;
    }
    if (plans->isEmpty()) {
        printError(QStringLiteral("The release of Godot %1 offers nothing to mirror for %2.")
                       .arg(version, platforms.join(QStringLiteral(" and "))));
        return 1;
    }
    const QString releaseFolder = folder + u'/' + version;
    if (!QDir().mkpath(releaseFolder)) {
        printError(QStringLiteral("Cannot make the folder %1.")
                       .arg(QDir::toNativeSeparators(releaseFolder)));
        return 1;
    }
    int result = 0;
    for (const FetchPlan& plan : *plans) {
        if (mirrorFile(plan, releaseFolder) != 0) result = 1;
        if (actionCancelled()) {
            printError(QStringLiteral("The download was cancelled."));
            return 1;
        }
    }
    return result;
}

} // namespace backend
