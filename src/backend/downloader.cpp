#include "downloader.h"

#include "assets.h"
#include "catalogue.h"
#include "console.h"
#include "http.h"
#include "scanner.h"
#include "settings.h"
#include "testing.h"
#include "tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSysInfo>
#include <QUrl>

namespace backend {

namespace {

QString processor = QSysInfo::currentCpuArchitecture();

std::function<void(const DownloadProgress&)> listener;
bool cancelled = false;

const QString sumsAssetName = QStringLiteral("SHA512-SUMS.txt");

void report(const FetchPlan& plan, DownloadStep step, qint64 received) {
    if (listener) listener({step, plan.name, received, plan.size});
}

bool isWebAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") &&
           !url.host().isEmpty();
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
    if (const QJsonValue digest = asset.value(QStringLiteral("digest")); digest.isString())
        return {true, checksumFromDigest(digest.toString())};
    const std::optional<QJsonObject> sums = assetNamed(releaseAssets, sumsAssetName);
    if (!sums) return {};

    const QString address = sums->value(QStringLiteral("browser_download_url")).toString();
    if (!isWebAddress(address)) return {false, {}};
    // No token here: the checksums, like the archives, are public files on other hosts.
    const HttpReply reply = httpGet(QNetworkRequest(QUrl(address)));
    if (reply.error != QNetworkReply::NoError) {
        printError(QStringLiteral("Could not get %1 to check the download: %2")
                       .arg(sumsAssetName, reply.errorText));
        return {false, {}};
    }
    return {true, checksumFromSums(reply.body, name)};
}

bool matches(const QString& archive, const Checksum& expected) {
    const std::optional<QByteArray> actual = fileDigest(archive, expected.algorithm);
    if (actual == expected.hex) return true;
    printError(
        QStringLiteral(
            "The download does not match the %1 checksum its release publishes; it was deleted.")
            .arg(expected.algorithm));
    return false;
}

QStringList entryNames(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// After a cancelled unpack: what it had written is deleted, what was there before stays.
void removeEntriesAddedSince(const QString& folder, const QStringList& before) {
    for (const QString& name : entryNames(folder))
        if (!before.contains(name)) removeItem(folder + u'/' + name);
}

int giveUp(const QString& archive) {
    QFile::remove(archive);
    printError(QStringLiteral("The download was cancelled."));
    return 1;
}

} // namespace

namespace testing {
void setProcessor(const QString& name) {
    processor = name;
}
} // namespace testing

void setDownloadListener(std::function<void(const DownloadProgress&)> newListener) {
    listener = std::move(newListener);
}

void cancelDownload() {
    cancelled = true;
    stopRunningProgram();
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

int downloadGodot(const QString& cur_version, const QString& mono) {
    cancelled = false;
    if (installFolderMissing(APP_PATH)) return 1;
    const QJsonValue response = requestGitHubInfo();
    if (!response.isArray() || cancelled) return 1;
    const QJsonArray assets = getAssets(response, cur_version);
    for (const QJsonValue& value : assets) {
        const QJsonObject asset = value.toObject();
        const QString name = asset.value(QStringLiteral("name")).toString();
        if (!assetPasses(name, OS, mono, processor)) continue;
        const Expectation expected = publishedChecksum(assets, asset);
        if (!expected.ok) return 1;
        return downloadCmd(FetchPlan{asset.value(QStringLiteral("browser_download_url")).toString(),
                                     name, asset.value(QStringLiteral("size")).toInteger(),
                                     expected.checksum});
    }
    return 1;
}

Command fetchCommand(const QString& url, const QString& archive) {
    return {QStringLiteral("curl"), {QStringLiteral("-Lo"), archive, url}};
}

Command unpackCommand(const QString& os, const QString& archive, const QString& folder) {
    if (os == u"Windows")
        return {QStringLiteral("tar"),
                {QStringLiteral("-xf"), archive, QStringLiteral("-C"), folder}};
    return {QStringLiteral("unzip"), {QStringLiteral("-d"), folder, archive}};
}

int downloadCmd(const QString& asset_url) {
    cancelled = false;
    return downloadCmd(FetchPlan{asset_url, {}, 0, std::nullopt});
}

int downloadCmd(const FetchPlan& plan) {
    if (installFolderMissing(APP_PATH)) return 1;
    if (!isWebAddress(plan.url)) {
        printError(QStringLiteral("Not downloading from %1: it is no web address.")
                       .arg(printable(plan.url)));
        return 1;
    }
    // Absolute paths: a folder named like an option ("-x") can never be read as one.
    const QString folder = QFileInfo(APP_PATH).absoluteFilePath();
    const QString archive = folder + u'/' + downloadFileName;

    report(plan, DownloadStep::Download, 0);
    const int fetched = runToCompletion(fetchCommand(plan.url, archive), [&] {
        report(plan, DownloadStep::Download, QFileInfo(archive).size());
    });
    if (cancelled) return giveUp(archive);
    if (fetched != 0) return 1;
    const qint64 received = QFileInfo(archive).size();

    if (plan.checksum) {
        report(plan, DownloadStep::Verify, received);
        if (!matches(archive, *plan.checksum)) {
            QFile::remove(archive);
            return 1;
        }
    }
    report(plan, DownloadStep::Unpack, received);
    const QStringList before = entryNames(folder);
    const int unpacked = runToCompletion(unpackCommand(OS, archive, folder));
    if (cancelled) {
        removeEntriesAddedSince(folder, before);
        return giveUp(archive);
    }
    if (unpacked != 0) return 1;
    if (!QFile::remove(archive)) {
        printError(QStringLiteral("Could not delete the download file %1.").arg(archive));
        return 1;
    }
    return 0;
}

} // namespace backend
