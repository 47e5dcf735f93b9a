// SPDX-License-Identifier: MIT
#include "downloader.h"

#include "archivecache.h"
#include "assets.h"
#include "catalogue.h"
#include "console.h"
#include "defaults.h"
#include "filelock.h"
#include "http.h"
#include "menuentries.h"
#include "scanner.h"
#include "settings.h"
#include "staging.h"
#include "templates.h"
#include "text.h"
#include "tree.h"
#include "versions.h"
#include "waiting.h"
#include "zipsize.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLockFile>
#include <QStorageInfo>
#include <QTimer>
#include <QUrl>

namespace backend {

namespace {

std::function<void(const DownloadProgress&)> listener;

const QString sumsAssetName = QStringLiteral("SHA512-SUMS.txt");

void report(const FetchPlan& plan, DownloadStep step, qint64 received, int attempt = 1) {
    // The asset's name is the server's text, shown on the console as each step goes by.
    if (listener) listener({step, printable(plan.name), received, plan.size, attempt});
}

// How the console names an archive: by its asset's name, else by the last part of its address.
QString assetNameOf(const FetchPlan& plan) {
    return printable(plan.name.isEmpty() ? QUrl(plan.url).fileName() : plan.name);
}

std::optional<QJsonObject> assetNamed(const QJsonArray& assets, const QString& name) {
    for (const QJsonValue& asset : assets)
        if (asset.toObject().value(QStringLiteral("name")).toString() == name)
            return asset.toObject();
    return std::nullopt;
}

struct Expectation {
    bool ok = true; // false: a checksum is published but could not be had
    std::optional<Checksum> checksum;
};

// What the release publishes for `asset`: its own digest, else its line in SHA512-SUMS.txt.
Expectation publishedChecksum(const QJsonArray& releaseAssets, const QJsonObject& asset) {
    const QString name = asset.value(QStringLiteral("name")).toString();
    if (const std::optional<Checksum> digest =
            checksumFromDigest(asset.value(QStringLiteral("digest")).toString()))
        return {true, digest};
    const std::optional<QJsonObject> sums = assetNamed(releaseAssets, sumsAssetName);
    if (!sums) return {};

    const QString address = sums->value(QStringLiteral("browser_download_url")).toString();
    if (!isWebAddress(address)) return {false, {}};
    // No token here: the checksums, like the archives, are public files on other hosts.
    const HttpReply reply = httpGet(QNetworkRequest(QUrl(address)));
    if (actionCancelled()) return {false, {}};
    if (reply.error != QNetworkReply::NoError) {
        printError(QStringLiteral("Could not get %1 to check the download: %2")
                       .arg(sumsAssetName, failureText(reply)));
        return {false, {}};
    }
    return {true, checksumFromSums(reply.body, name)};
}

// A mirror as the console names it: a password in its address stays out of sight.
QString shownMirror(const QString& mirror) {
    return printable(QUrl(mirror).toDisplayString());
}

// `mirror`: the mirror it came from; empty: GitHub.
bool matches(GrowingDigest& digest, const Checksum& expected, const QString& mirror = {}) {
    const std::optional<QByteArray> actual =
        finishDigest(digest, [] { return !actionCancelled(); });
    if (actual == expected.hex) return true;
    if (actionCancelled()) return false;
    if (!mirror.isEmpty())
        printError(QStringLiteral("The file from the mirror %1 does not match the %2 checksum "
                                  "its release publishes on GitHub; downloading it from GitHub.")
                       .arg(shownMirror(mirror), expected.algorithm));
    else
        printError(QStringLiteral("The download does not match the %1 checksum its release "
                                  "publishes; it was deleted.")
                       .arg(expected.algorithm));
    return false;
}

std::optional<qint64> unpackedSizeOf(const QString& archive) {
    QFile file(archive);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return unpackedSize(file);
}

// unzip's exit code for a disk that filled up during the unpack.
constexpr int unzipDiskFull = 50;
constexpr qint64 nearlyFull = 1 << 20;

bool ranOutOfSpace(int exitCode, const QString& folder) {
    return (OS != u"Windows" && exitCode == unzipDiskFull) ||
           QStorageInfo(folder).bytesAvailable() < nearlyFull;
}

// Beside the download file: whoever holds it owns the download file and installs into the folder
// now. Nothing an archive unpacks to is named so.
const QString downloadLockName = QStringLiteral(".orlund-download-lock");

std::unique_ptr<QLockFile> downloadLockIn(const QString& folder) {
    // An install folder may be shared by Orlunds on other machines (a team's network disk): one
    // that died there must not hold the folder up for ever. The holder renews it however long
    // its download takes.
    return sharedLock(folder + u'/' + downloadLockName);
}

struct Turn {
    std::unique_ptr<QLockFile> lock;
    bool waited = false; // another Orlund installed into the folder first
    std::unique_ptr<QTimer> renewal = std::make_unique<QTimer>();
};

// The folder's download file, once no other Orlund uses it; nothing when the wait was cancelled
// or the folder cannot be written (said).
std::optional<Turn> waitForTurn(const FetchPlan& plan, const QString& folder) {
    Turn turn{downloadLockIn(folder)};
    const LockTurn taken = takeInTurn(*turn.lock, [&] {
        const QString holder = lockHolder(*turn.lock);
        printError(
            QStringLiteral("Another Orlund%1 is installing into %2; waiting until it is done.")
                .arg(holder.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(holder), folder));
        report(plan, DownloadStep::Wait, 0);
    });
    switch (taken) {
    case LockTurn::Taken:
    case LockTurn::TakenAfterWaiting: {
        turn.waited = taken == LockTurn::TakenAfterWaiting;
        QObject::connect(turn.renewal.get(), &QTimer::timeout,
                         [lock = turn.lock.get()] { renewSharedLock(*lock); });
        turn.renewal->start(defaults().sharedLockAge / 4);
        return turn;
    }
    case LockTurn::Cancelled: return std::nullopt;
    case LockTurn::Unmade: break;
    case LockTurn::OutOfReach:
        printError(
            QStringLiteral("Cannot download into %1: its lock %2 has not been renewed for over %3 "
                           "seconds, and this user may not take it over; delete it once no other "
                           "Orlund is installing there.")
                .arg(folder, turn.lock->fileName())
                .arg(std::chrono::duration_cast<std::chrono::seconds>(defaults().sharedLockAge)
                         .count()));
        return std::nullopt;
    }
    printError(QStringLiteral("Cannot download into %1: no file can be made there.").arg(folder));
    return std::nullopt;
}

enum class Fetched { Checked, Broken, Refused };

// Fetches `url` into `archive` and checks it against what its release publishes. `mirror` names
// the mirror it comes from; empty: GitHub.
Fetched fetchChecked(const FetchPlan& plan, const QString& url, const QString& archive,
                     const QString& mirror = {}) {
    // Checked while it arrives, so that little is left to check once it is all there.
    GrowingDigest digest =
        startDigest(archive, plan.checksum ? plan.checksum->algorithm : QString());
    QTimer behind;
    keepUpWith(digest, behind);
    report(plan, DownloadStep::Download, 0);
    const bool fetched = fetchFile(url, archive, plan.size, [&](int attempt, qint64 received) {
        report(plan, DownloadStep::Download, received, attempt);
        behind.start();
    });
    behind.stop();
    if (!fetched) return Fetched::Broken;
    if (!plan.checksum) {
        printError(QStringLiteral("%1 is not verified: its release publishes no checksum for it.")
                       .arg(assetNameOf(plan)));
        return Fetched::Checked;
    }
    report(plan, DownloadStep::Verify, QFileInfo(archive).size());
    if (!matches(digest, *plan.checksum, mirror)) return Fetched::Refused;
    return actionCancelled() ? Fetched::Broken : Fetched::Checked;
}

// The archive in `archive`, checked: from the mirror first, when there is one and the release
// publishes a checksum to hold its file to (a mirror may make an install faster, never
// different), and from GitHub when there is none or it fails.
bool fetchArchive(const FetchPlan& plan, const QString& archive) {
    const QString mirror = plan.checksum && !plan.tag.isEmpty() ? mirrorBase() : QString();
    if (!mirror.isEmpty() && !isWebAddress(mirror)) {
        printError(QStringLiteral("The mirror %1 is no web address; downloading from GitHub.")
                       .arg(shownMirror(mirror)));
    } else if (!mirror.isEmpty()) {
        const Fetched fetched =
            fetchChecked(plan, mirrorAddress(mirror, plan.tag, plan.name), archive, mirror);
        if (fetched == Fetched::Checked) return true;
        QFile::remove(archive);
        if (actionCancelled()) return false;
        if (fetched == Fetched::Broken)
            printError(QStringLiteral("The mirror %1 did not give %2; downloading it from GitHub.")
                           .arg(shownMirror(mirror), assetNameOf(plan)));
    }
    return fetchChecked(plan, plan.url, archive) == Fetched::Checked;
}

// Whether something stands at `path`, a link that leads nowhere included.
bool there(const QString& path) {
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

int gaveUp() {
    if (actionCancelled()) printError(QStringLiteral("The download was cancelled."));
    return 1;
}

// Whatever failed, nothing half-done stays: the install folder keeps what it held before.
int cleanUp(const QString& archive, const std::optional<Staging>& staging = {}) {
    if (staging) {
        staging->lock->unlock();
        discardStaging(staging->path, QFileInfo(archive).path());
    }
    QFile::remove(archive);
    return gaveUp();
}

} // namespace

void setDownloadListener(std::function<void(const DownloadProgress&)> newListener) {
    listener = std::move(newListener);
}

bool isWebAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") &&
           !url.host().isEmpty();
}

void reportProgress(const DownloadProgress& progress) {
    if (listener) listener(progress);
}

// Too little room stops the download before it fills the disk, with both sizes named.
bool roomFor(qint64 needed, const QString& folder, const QString& what) {
    const qint64 free = QStorageInfo(folder).bytesAvailable();
    if (needed <= 0 || free < 0 || needed <= free) return true;
    printError(QStringLiteral("Not enough free space in %1: %2 needs %3, and %4 are free.")
                   .arg(folder, what, sizeText(needed), sizeText(free)));
    return false;
}

QString stepName(DownloadStep step) {
    switch (step) {
    case DownloadStep::Wait: return QStringLiteral("Waiting to download");
    case DownloadStep::Query: return QStringLiteral("Finding the release");
    case DownloadStep::Checksums: return QStringLiteral("Getting the checksums");
    case DownloadStep::Download: return QStringLiteral("Downloading");
    case DownloadStep::Verify: return QStringLiteral("Verifying");
    case DownloadStep::Unpack: return QStringLiteral("Unpacking");
    }
    return {};
}

QString describeProgress(const DownloadProgress& progress, qint64 elapsedMs, bool named) {
    QString text = stepName(progress.step);
    if (named && !progress.assetName.isEmpty()) text += u' ' + progress.assetName;
    // Only the transfer counts bytes as it goes: the steps before and after it name themselves
    // alone, so that the check and the unpack never seem to repeat the transfer's figures.
    if (progress.step != DownloadStep::Download) return text;
    const qint64 received = progress.received;
    const qint64 total = progress.total;
    text += QStringLiteral(": ");
    if (total > 0) text += QStringLiteral("%1 %, ").arg(qMin(received, total) * 100 / total);
    text += sizeText(received);
    if (total > 0) text += QStringLiteral(" of %1").arg(sizeText(total));
    if (elapsedMs > 0) text += QStringLiteral(", %1/s").arg(sizeText(received * 1000 / elapsedMs));
    if (progress.attempt > 1)
        text += QStringLiteral(" (attempt %1 of %2)").arg(progress.attempt).arg(transferAttempts);
    return text;
}

QJsonArray getAssets(const QJsonValue& response, const QString& tag) {
    for (const QJsonValue& release : response.toArray()) {
        const QJsonObject record = release.toObject();
        const QJsonValue releaseTag = record.value(QStringLiteral("tag_name"));
        if (releaseTag.isString() && releaseTag.toString() == tag)
            return record.value(QStringLiteral("assets")).toArray();
    }
    return {};
}

std::optional<FetchPlan> planFor(const QString& version,
                                 const std::function<bool(const QString& name)>& fits) {
    const std::optional<QList<FetchPlan>> plans = plansFor(version, fits, true);
    if (!plans || plans->isEmpty()) return std::nullopt;
    return plans->constFirst();
}

std::optional<QList<FetchPlan>> plansFor(const QString& version,
                                         const std::function<bool(const QString& name)>& fits,
                                         bool firstOnly) {
    report(FetchPlan{{}, version, 0, std::nullopt}, DownloadStep::Query, 0);
    const QJsonValue response =
        requestGitHubInfo(isPreRelease(version) ? buildsRepository : engineRepository);
    if (!response.isArray() || actionCancelled()) return std::nullopt;
    const QJsonArray assets = getAssets(response, version);
    QList<FetchPlan> plans;
    for (const QJsonValue& value : assets) {
        const QJsonObject asset = value.toObject();
        const QString name = asset.value(QStringLiteral("name")).toString();
        if (!fits(name)) continue;
        FetchPlan plan{asset.value(QStringLiteral("browser_download_url")).toString(), name,
                       asset.value(QStringLiteral("size")).toInteger(), std::nullopt, version};
        report(plan, DownloadStep::Checksums, 0);
        const Expectation expected = publishedChecksum(assets, asset);
        if (!expected.ok) return std::nullopt;
        plan.checksum = expected.checksum;
        plans.append(plan);
        if (firstOnly) break;
    }
    return plans;
}

int downloadGodot(const QString& cur_version, const QString& mono) {
    clearCancel();
    if (installFolderMissing(APP_PATH)) return 1;
    const std::optional<FetchPlan> plan = planFor(cur_version, [&](const QString& name) {
        return assetPasses(name, OS, mono, defaults().processor);
    });
    if (!plan) return gaveUp();
    const int result = fetchAndUnpack(*plan, QFileInfo(APP_PATH).absoluteFilePath(), {},
                                      [&] { return getFile(cur_version, mono).has_value(); });
    if (result == 0) addMenuEntry(cur_version, mono);
    return result;
}

Command unpackCommand(const QString& os, const QString& archive, const QString& folder) {
    if (os == u"Windows")
        return {QStringLiteral("tar"),
                {QStringLiteral("-xf"), archive, QStringLiteral("-C"), folder}};
    // -o: the folder is a fresh staging folder, so only an archive naming an entry twice would
    // ask, and a prompt that meets end of input leaves that entry out while reporting success.
    // Run in that folder, unzip names each entry as the archive does, not by the hidden folder.
    return {QStringLiteral("unzip"), {QStringLiteral("-o"), archive}, {}, folder};
}

int downloadCmd(const QString& asset_url) {
    clearCancel();
    return downloadCmd(FetchPlan{asset_url, {}, 0, std::nullopt});
}

int downloadCmd(const FetchPlan& plan) {
    if (installFolderMissing(APP_PATH)) return 1;
    // Absolute paths: a folder named like an option ("-x") can never be read as one.
    return fetchAndUnpack(plan, QFileInfo(APP_PATH).absoluteFilePath());
}

int fetchAndUnpack(const FetchPlan& plan, const QString& folder,
                   const std::function<bool(const QString& staging)>& prepare,
                   const std::function<bool()>& installedMeanwhile) {
    if (!isWebAddress(plan.url)) {
        printError(QStringLiteral("Not downloading from %1: it is no web address.")
                       .arg(printable(plan.url)));
        return 1;
    }
    // Held to the end, until the download file is gone.
    const std::optional<Turn> turn = waitForTurn(plan, folder);
    if (!turn) return gaveUp();
    if (turn->waited && installedMeanwhile && installedMeanwhile()) {
        printError(QStringLiteral("The other Orlund installed what %1 holds; it is not downloaded "
                                  "again.")
                       .arg(assetNameOf(plan)));
        return 0;
    }
    const QString archive = folder + u'/' + downloadFileName;
    // A download file left by an earlier run is no part of this one: never continue it, nor
    // write into one that stays. Windows deletes no name of a file that another program has
    // open, and such a file may be a second name of a cache entry that another job is reading:
    // a write would change the entry under it.
    if (QFile left(archive); !left.remove() && there(archive)) {
        printError(QStringLiteral("Cannot download into %1: the download file %2 that an earlier "
                                  "install left cannot be deleted (%3).")
                       .arg(folder, archive, left.errorString()));
        return 1;
    }

    // Only an archive that its checksum names can be kept, and found again.
    const QString cache = plan.checksum ? archiveCacheFolder() : QString();
    if (const QFileInfo entry(cache.isEmpty() ? QString()
                                              : cache + u'/' + cacheEntryName(*plan.checksum));
        entry.isFile())
        report(plan, DownloadStep::Verify, entry.size());
    // Whatever its source, the archive unpacked is the download file, checked there.
    const bool cached =
        !cache.isEmpty() && takeCachedArchive(cache, *plan.checksum, archive, plan.size);
    if (actionCancelled()) return cleanUp(archive);
    if (!cached) {
        if (!roomFor(plan.size, folder, QStringLiteral("the download"))) return 1;
        if (!fetchArchive(plan, archive)) return cleanUp(archive);
        if (!cache.isEmpty()) keepInCache(cache, archive, *plan.checksum, plan.name);
        if (actionCancelled()) return cleanUp(archive);
    }
    const qint64 received = QFileInfo(archive).size();

    if (const std::optional<qint64> size = unpackedSizeOf(archive);
        size && !roomFor(*size, folder, QStringLiteral("unpacking")))
        return cleanUp(archive);

    report(plan, DownloadStep::Unpack, received);
    const std::optional<Staging> staging = makeStagingFolder(folder);
    if (!staging) return cleanUp(archive);
    const int unpacked = runToCompletion(unpackCommand(OS, archive, staging->path));
    if (unpacked != 0 && !actionCancelled() && ranOutOfSpace(unpacked, folder))
        printError(
            QStringLiteral("The disk holding %1 ran out of space while unpacking.").arg(folder));
    if (unpacked != 0 || actionCancelled() || (prepare && !prepare(staging->path)) ||
        !moveIntoPlace(staging->path, folder))
        return cleanUp(archive, staging);
    staging->lock->unlock();
    discardStaging(staging->path, folder); // empty, but for the entries the new version replaced
    // The version stands whatever happens to the download file. One taken from the cache is a
    // second name of the entry's data, and while another job reads that entry (its own install
    // from it), Windows deletes neither name: it stays for a later start, or the next install
    // here, to delete.
    if (QFile done(archive); !done.remove() && there(archive))
        printError(QStringLiteral("The download file %1 cannot be deleted now (%2); it is deleted "
                                  "at a later start.")
                       .arg(archive, done.errorString()));
    // Last: what the bound deletes is no part of the install, which stands by now.
    if (!cache.isEmpty()) boundCache(cache);
    return 0;
}

void removeAbandonedDownloads(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
    removeAbandonedStaging(folder);
    // Most starts find neither a download file nor a lock left by a crash. The lock, which Qt
    // writes through to the disk, is taken only to remove one: a download that begins meanwhile
    // holds it, and its file stays.
    const QString archive = folder + u'/' + downloadFileName;
    if (!there(archive) && !there(folder + u'/' + downloadLockName)) return;
    const std::unique_ptr<QLockFile> lock = downloadLockIn(folder);
    if (!take(*lock)) return; // another Orlund is downloading into it right now
    QFile::remove(archive);
}

void removeAbandonedDownloads() {
    removeAbandonedDownloads(APP_PATH);
    for (const QString& root : templatesRoots(APP_PATH))
        removeAbandonedDownloads(root);
}

} // namespace backend
