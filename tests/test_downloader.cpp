#include "capturedoutput.h"
#include "downloader.h"
#include "fakegithub.h"
#include "installfolder.h"
#include "scanner.h"
#include "settings.h"
#include "testing.h"
#include "zipwriter.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

using namespace backend;
using namespace std::chrono_literals;

namespace {

const QString tag = QStringLiteral("4.2.1-stable");
const QString engineName = QStringLiteral("Godot_v4.2.1-stable_linux.x86_64");
const QString assetName = engineName + QStringLiteral(".zip");
const QString token = QStringLiteral("ghp_secret_for_the_api_only");

const QByteArray engineArchive =
    fixture::zipArchive({{engineName, "#!/bin/sh\necho engine\n", true}});

QString sha(const QByteArray& bytes, QCryptographicHash::Algorithm algorithm) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm).toHex());
}

} // namespace

class DownloaderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeGitHub> github;
    std::unique_ptr<QTemporaryDir> folder;
    QString at(const QString& name) const { return folder->path() + u'/' + name; }

    QJsonObject asset(const QString& name, const QString& path, const QString& digest = {}) const {
        QJsonObject record{{"name", name}, {"browser_download_url", github->url(path).toString()}};
        if (!digest.isEmpty()) record.insert(QStringLiteral("digest"), digest);
        return record;
    }

    void serveRelease(const QJsonArray& assets) {
        github->serveReleases({release(QStringLiteral("4.3-stable")), release(tag, assets)});
    }

    QStringList downloadsSeen() const {
        QStringList paths;
        for (const FakeGitHub::Request& request : github->requests)
            if (request.url.path() != FakeGitHub::releasesPath()) paths.append(request.url.path());
        return paths;
    }

  private Q_SLOTS:
    void init() {
        github = std::make_unique<FakeGitHub>();
        testing::setApiBase(github->base());
        testing::setQueryTimeout(5s);
        testing::setProcessor(QStringLiteral("x86_64"));
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        OS = QStringLiteral("Linux");
        updateSettings(folder->path(), token);
        github->route(u'/' + assetName, {200, engineArchive, {}});
    }

    void download_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("archiveLeft");
        QTest::addColumn<QString>("reported"); // on standard error; empty: not checked

        QTest::newRow("installs the fitting asset") << "plain" << 0 << true << false << "";
        QTest::newRow("follows a redirect") << "redirect" << 0 << true << false << "";
        QTest::newRow("digest matches") << "digest ok" << 0 << true << false << "";
        QTest::newRow("digest mismatch") << "digest bad" << 1 << false << false << "does not match";
        QTest::newRow("sums match") << "sums ok" << 0 << true << false << "";
        QTest::newRow("sums mismatch") << "sums bad" << 1 << false << false << "does not match";
        QTest::newRow("sums without a line for the asset")
            << "sums silent" << 0 << true << false << "";
        QTest::newRow("body is not a zip") << "not zip" << 1 << false << true << "";
        QTest::newRow("asset missing on the server") << "404" << 1 << false << true << "";
    }

    void download() {
        QFETCH(QString, scenario);
        QFETCH(int, result);
        QFETCH(bool, installed);
        QFETCH(bool, archiveLeft);
        QFETCH(QString, reported);

        const QString path = u'/' + assetName;
        QJsonArray assets{
            asset(QStringLiteral("Godot_v4.2.1-stable_linux.arm64.zip"), QStringLiteral("/arm")),
            asset(assetName, path)};
        const QByteArray goodSums =
            (sha(engineArchive, QCryptographicHash::Sha512) + "  " + assetName).toUtf8();
        if (scenario == u"redirect") {
            assets[1] = asset(assetName, QStringLiteral("/redirect"));
            github->route(QStringLiteral("/redirect"),
                          {302, {}, {{"Location", github->url(path).toEncoded()}}});
        }
        if (scenario == u"digest ok")
            assets[1] =
                asset(assetName, path, "sha256:" + sha(engineArchive, QCryptographicHash::Sha256));
        if (scenario == u"digest bad")
            assets[1] = asset(assetName, path, "sha256:" + QString(64, u'0'));
        if (scenario.startsWith(u"sums")) {
            assets.append(asset(QStringLiteral("SHA512-SUMS.txt"), QStringLiteral("/sums")));
            const QByteArray sums = scenario == u"sums ok" ? "0000  other.zip\n" + goodSums + "\n"
                                    : scenario == u"sums bad"
                                        ? QString(128, u'a').toUtf8() + "  " + assetName.toUtf8()
                                        : QByteArray("abcd  other.zip\n");
            github->route(QStringLiteral("/sums"), {200, sums, {}});
        }
        if (scenario == u"not zip") github->route(path, {200, "<html>rate limited</html>", {}});
        if (scenario == u"404") github->route(path, {404, "Not Found", {}});
        serveRelease(assets);

        CapturedStderr errors;
        QCOMPARE(downloadGodot(tag, QStringLiteral("no_mono")), result);
        const QString printed = QString::fromUtf8(errors.text());

        QCOMPARE(QFileInfo(at(engineName)).isExecutable(), installed);
        QCOMPARE(QFile::exists(at(downloadFileName)), archiveLeft);
        if (!reported.isEmpty()) QVERIFY2(printed.contains(reported), qPrintable(printed));
        QVERIFY(!downloadsSeen().contains(QStringLiteral("/arm")));
        // The token is for the API alone.
        for (const FakeGitHub::Request& request : github->requests)
            QCOMPARE(request.headers.contains("authorization"),
                     request.url.path() == FakeGitHub::releasesPath());
        QVERIFY(!printed.contains(token));
    }

    void monoFlavourInstallsAFolder() {
        const QString folderName = QStringLiteral("Godot_v4.2.1-stable_mono_linux_x86_64");
        github->route(QStringLiteral("/mono.zip"),
                      {200,
                       fixture::zipArchive({{folderName + "/", {}, false},
                                            {folderName + "/Godot_v4.2.1-stable_mono_linux.x86_64",
                                             "#!/bin/sh\n", true}}),
                       {}});
        serveRelease({asset(assetName, u'/' + assetName),
                      asset(folderName + ".zip", QStringLiteral("/mono.zip"))});
        QCOMPARE(downloadGodot(tag, QStringLiteral("mono")), 0);
        QCOMPARE(getFile(tag, QStringLiteral("mono")), at(folderName));
        QCOMPARE(downloadsSeen(), QStringList{"/mono.zip"});
    }

    void nothingRunsWithoutAFittingRelease_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QJsonArray>("assets");
        QTest::newRow("tag that is no release") << "No options available" << QJsonArray{};
        QTest::newRow("release without assets") << tag << QJsonArray{};
        QTest::newRow("no passing asset")
            << tag
            << QJsonArray{QJsonObject{{"name", "Godot_v4.2.1-stable_win64.exe.zip"},
                                      {"browser_download_url", "http://127.0.0.1:9/x"}}};
        QTest::newRow("address is no web address")
            << tag
            << QJsonArray{QJsonObject{{"name", assetName},
                                      {"browser_download_url", "file:///etc/passwd"}}};
        QTest::newRow("address that looks like an option")
            << tag
            << QJsonArray{
                   QJsonObject{{"name", assetName}, {"browser_download_url", "-K/etc/passwd"}}};
    }

    void nothingRunsWithoutAFittingRelease() {
        QFETCH(QString, version);
        QFETCH(QJsonArray, assets);
        serveRelease(assets);
        CapturedStderr errors;
        QCOMPARE(downloadGodot(version, QStringLiteral("no_mono")), 1);
        errors.text();
        QCOMPARE(downloadsSeen(), QStringList());
        QCOMPARE(fixture::listingOrder(folder->path()), QStringList());
    }

    void failedQueryAnswersOne_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("error reply") << 401 << QByteArray("{\"message\": \"Bad credentials\"}");
        QTest::newRow("not JSON") << 200 << QByteArray("oops");
    }

    void failedQueryAnswersOne() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        github->route(FakeGitHub::releasesPath(), {status, body, {}});
        CapturedStderr errors;
        QCOMPARE(downloadGodot(tag, QStringLiteral("no_mono")), 1);
        errors.text();
        QCOMPARE(downloadsSeen(), QStringList());
    }

    void missingInstallFolderAsksNothing() {
        updateSettings(folder->path() + QStringLiteral("/absent"), token);
        serveRelease({asset(assetName, u'/' + assetName)});
        QCOMPARE(downloadGodot(tag, QStringLiteral("no_mono")), 1);
        QVERIFY(github->requests.isEmpty());
    }

    void existingFileDoesNotHangTheUnpack() {
        QFile existing(at(engineName));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("older");
        existing.close();
        serveRelease({asset(assetName, u'/' + assetName)});

        QElapsedTimer timer;
        timer.start();
        const int result = downloadGodot(tag, QStringLiteral("no_mono"));
        QVERIFY(result == 0 || result == 1);
        QVERIFY(timer.elapsed() < 20000);
        QVERIFY(QFile::exists(at(engineName)));
    }

    void missingProgramIsNamed() {
        serveRelease({asset(assetName, u'/' + assetName)});
        QTemporaryDir emptyPath;
        const QByteArray savedPath = qgetenv("PATH");
        qputenv("PATH", emptyPath.path().toUtf8());
        CapturedStderr errors;
        const int result = downloadGodot(tag, QStringLiteral("no_mono"));
        qputenv("PATH", savedPath);
        QCOMPARE(result, 1);
        QVERIFY(errors.text().contains("curl"));
        QCOMPARE(downloadsSeen(), QStringList());
    }

    void installFolderNamedLikeAnOption() {
        const QString dashed = at(QStringLiteral("-d"));
        QVERIFY(QDir().mkdir(dashed));
        updateSettings(QStringLiteral("-d"), token);
        const QString savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder->path()));
        serveRelease({asset(assetName, u'/' + assetName)});
        const int result = downloadGodot(tag, QStringLiteral("no_mono"));
        QDir::setCurrent(savedCurrent);
        QCOMPARE(result, 0);
        QVERIFY(QFileInfo(dashed + u'/' + engineName).isExecutable());
    }

    // An unpacker that writes part of the archive and then hangs, stopped by Cancel: what it wrote
    // goes, what was there before stays.
    void cancelledUnpackLeavesNothingBehind() {
        QTemporaryDir tools;
        QFile unzip(tools.path() + QStringLiteral("/unzip"));
        QVERIFY(unzip.open(QIODevice::WriteOnly));
        unzip.write(
            "#!/bin/sh\ntouch \"$2/partial-engine\"\nmkdir \"$2/partial-folder\"\nexec sleep 30\n");
        unzip.close();
        QVERIFY(unzip.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ExeOwner));
        const QByteArray savedPath = qgetenv("PATH");
        qputenv("PATH", tools.path().toUtf8() + ':' + savedPath);
        QVERIFY(fixture::fill(folder->path(), {"f:Godot_v4.1-stable_x11.64"}));

        QList<DownloadStep> steps;
        setDownloadListener([&](const DownloadProgress& progress) {
            if (!steps.contains(progress.step) && progress.step == DownloadStep::Unpack)
                QTimer::singleShot(300, [] { cancelDownload(); });
            steps.append(progress.step);
        });
        serveRelease({asset(assetName, u'/' + assetName)});
        CapturedStderr errors;
        QElapsedTimer timer;
        timer.start();
        const int result = downloadGodot(tag, QStringLiteral("no_mono"));
        setDownloadListener({});
        qputenv("PATH", savedPath);

        QCOMPARE(result, 1);
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY(errors.text().contains("cancelled"));
        QCOMPARE(steps.first(), DownloadStep::Download);
        QCOMPARE(steps.last(), DownloadStep::Unpack);
        QCOMPARE(fixture::listingOrder(folder->path()), QStringList{"Godot_v4.1-stable_x11.64"});
    }

    void commandLines_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("Linux") << "Linux"
                               << "unzip"
                               << QStringList{"-d", "/games dir", "/games dir/Godot.zip"};
        QTest::newRow("Windows") << "Windows"
                                 << "tar"
                                 << QStringList{"-xf", "/games dir/Godot.zip", "-C", "/games dir"};
    }

    void commandLines() {
        QFETCH(QString, os);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QCOMPARE(
            unpackCommand(os, QStringLiteral("/games dir/Godot.zip"), QStringLiteral("/games dir")),
            (Command{program, arguments}));
        QCOMPARE(fetchCommand(QStringLiteral("https://x/a b"), QStringLiteral("/g/Godot.zip")),
                 (Command{QStringLiteral("curl"), {"-Lo", "/g/Godot.zip", "https://x/a b"}}));
    }

    void checksumsAreRead_data() {
        QTest::addColumn<QString>("digest");
        QTest::addColumn<bool>("valid");
        QTest::newRow("sha256") << "sha256:" + QString(64, u'a') << true;
        QTest::newRow("upper case hex") << "sha256:" + QString(64, u'A') << true;
        QTest::newRow("sha512") << "sha512:" + QString(128, u'b') << true;
        QTest::newRow("short") << "sha256:abc" << false;
        QTest::newRow("not hex") << "sha256:" + QString(64, u'z') << false;
        QTest::newRow("unknown algorithm") << "md5:" + QString(32, u'a') << false;
        QTest::newRow("no algorithm") << QString(64, u'a') << false;
    }

    void checksumsAreRead() {
        QFETCH(QString, digest);
        QFETCH(bool, valid);
        QCOMPARE(checksumFromDigest(digest).has_value(), valid);
    }

    void fileDigestsMatchTheStandard_data() {
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<int>("qtAlgorithm");
        QTest::newRow("sha256") << "sha256" << int(QCryptographicHash::Sha256);
        QTest::newRow("sha512") << "sha512" << int(QCryptographicHash::Sha512);
    }

    void fileDigestsMatchTheStandard() {
        QFETCH(QString, algorithm);
        QFETCH(int, qtAlgorithm);
        QTemporaryFile file;
        QVERIFY(file.open());
        const QByteArray content = QByteArray(3 << 20, 'x') + "tail"; // spans several blocks
        file.write(content);
        file.flush();
        QCOMPARE(
            fileDigest(file.fileName(), algorithm),
            QCryptographicHash::hash(content, QCryptographicHash::Algorithm(qtAlgorithm)).toHex());
        QCOMPARE(fileDigest(file.fileName() + QStringLiteral(".absent"), algorithm), std::nullopt);
        QCOMPARE(fileDigest(file.fileName(), QStringLiteral("md5")), std::nullopt);
    }

    void sumsLinesAreMatchedByWholeName() {
        const QByteArray sums =
            QString(128, u'1').toUtf8() + "  Godot_v4.2.1-stable_linux.x86_64.zip.sha\n" +
            QString(128, u'2').toUtf8() + " *Godot_v4.2.1-stable_linux.x86_64.zip\r\n";
        QCOMPARE(checksumFromSums(sums, assetName),
                 (Checksum{QStringLiteral("sha512"), QString(128, u'2').toUtf8()}));
        QCOMPARE(checksumFromSums(sums, QStringLiteral("other.zip")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(DownloaderTest)
#include "test_downloader.moc"
