// SPDX-License-Identifier: MIT
#include "addonfiles.h"
#include "capturedoutput.h"
#include "cases.h"
#include "catalogue.h"
#include "datahome.h"
#include "downloader.h"
#include "fakegithub.h"
#include "fakeproxy.h"
#include "hostbuilds.h"
#include "installfolder.h"
#include "lockfiles.h"
#include "program.h"
#include "scanner.h"
#include "settings.h"
#include "smalldisk.h"
#include "staging.h"
#include "subprocess.h"
#include "systemproxy.h"
#include "testing.h"
#include "toolsonpath.h"
#include "transfer.h"
#include "unprivileged.h"
#include "waiting.h"
#include "zipsize.h"
#include "zipwriter.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

using namespace backend;
using namespace std::chrono_literals;

using Answers = QList<FakeGitHub::Response>;
Q_DECLARE_METATYPE(Answers)

namespace {

// The downloads are unpacked by the programs of the platform the tests run on, so they fetch that
// platform's builds.
const QString tag = QStringLiteral("4.2.1-stable");
const QString engineName = fixture::hostEditor(tag);
const QString assetName = engineName + QStringLiteral(".zip");
const QString assetPath = u'/' + assetName;
const QString monoFolder = fixture::hostMonoFolder(tag);
const QString monoEngine = fixture::hostMonoEditor(tag);
const QString token = QStringLiteral("ghp_secret_for_the_api_only");
// Something installed before, which every download must leave as it was.
const QString olderVersion = QStringLiteral("Godot_v4.1-stable_x11.64");

const QByteArray engineArchive =
    fixture::zipArchive({{engineName, "#!/bin/sh\necho engine\n", true, true}});
const qsizetype half = engineArchive.size() / 2;

QString sha(const QByteArray& bytes, QCryptographicHash::Algorithm algorithm) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm).toHex());
}

const QString goodDigest = "sha256:" + sha(engineArchive, QCryptographicHash::Sha256);
// A file of those fetched at once, long enough to break off midway.
const QByteArray several = [] {
    QByteArray bytes;
    for (int line = 0; line < 20000; ++line)
        bytes += "line " + QByteArray::number(line) + '\n';
    return bytes;
}();

const QByteArray goodSums =
    "0000  other.zip\n" +
    (sha(engineArchive, QCryptographicHash::Sha512) + "  " + assetName).toUtf8() + '\n';
const QByteArray badSums = QString(128, u'a').toUtf8() + "  " + assetName.toUtf8() + '\n';

FakeGitHub::Response archive() {
    return {200, engineArchive, {}};
}
FakeGitHub::Response cutAt(qsizetype bytes) {
    FakeGitHub::Response answer = archive();
    answer.cutAt = bytes;
    return answer;
}
FakeGitHub::Response answer(int status) {
    return {status, "<html>" + QByteArray::number(status) + "</html>", {}};
}

// A zip archive whose directory claims an entry of `claimed` bytes per name, through zip64 extra
// fields: what a lying or corrupt archive may say. Only the directory is there; nothing else of
// the archive is read before the unpack.
QByteArray claimingArchive(const QList<quint64>& claimed) {
    QByteArray directory;
    const auto le = [](QByteArray& out, quint64 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((value >> (8 * i)) & 0xff);
    };
    for (qsizetype i = 0; i < claimed.size(); ++i) {
        const QByteArray name = "entry" + QByteArray::number(i);
        le(directory, 0x02014b50, 4);
        le(directory, 45, 2);
        le(directory, 45, 2);
        le(directory, 0, 4);          // flags, method
        le(directory, 0, 8);          // time, date, crc
        le(directory, 0xffffffff, 4); // compressed size: in the extra field
        le(directory, 0xffffffff, 4); // size: in the extra field
        le(directory, quint64(name.size()), 2);
        le(directory, 20, 2); // extra field length
        le(directory, 0, 14); // comment, disk, attributes, offset
        directory += name;
        le(directory, 0x0001, 2);
        le(directory, 16, 2);
        le(directory, claimed[i], 8);
        le(directory, 0, 8);
    }
    QByteArray archive = directory;
    le(archive, 0x06054b50, 4);
    le(archive, 0, 4);
    le(archive, quint64(claimed.size()), 2);
    le(archive, quint64(claimed.size()), 2);
    le(archive, quint64(directory.size()), 4);
    le(archive, 0, 4);
    le(archive, 0, 2);
    return archive;
}

QString rangeFrom(qsizetype offset) {
    return QStringLiteral("bytes=%1-").arg(offset);
}

} // namespace

class DownloaderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeGitHub> github;
    std::unique_ptr<QTemporaryDir> folder;
    QString at(const QString& name) const { return folder->path() + u'/' + name; }

    QJsonObject asset(const QString& name, const QString& path, const QString& digest = {},
                      qint64 size = 0) const {
        QJsonObject record{{"name", name}, {"browser_download_url", github->url(path).toString()}};
        if (!digest.isEmpty()) record.insert(QStringLiteral("digest"), digest);
        if (size > 0) record.insert(QStringLiteral("size"), size);
        return record;
    }

    // The release with a standard archive and a mono one, which unpacks to a folder.
    void serveBothFlavours() {
        github->route(QStringLiteral("/mono.zip"),
                      {200,
                       fixture::zipArchive({{monoFolder + "/", {}, false},
                                            {monoFolder + u'/' + monoEngine, "#!/bin/sh\n", true}}),
                       {}});
        serveRelease(
            {asset(assetName, assetPath), asset(monoFolder + ".zip", QStringLiteral("/mono.zip"))});
    }

    void serveRelease(const QJsonArray& assets) {
        github->serveReleases({release(QStringLiteral("4.3-stable")), release(tag, assets)});
    }

    QStringList downloadsSeen() const {
        QStringList paths;
        for (const FakeGitHub::Request& request : github->requests)
            if (!request.url.path().endsWith(u"/releases")) paths.append(request.url.path());
        return paths;
    }

    // The install folder as the outcome of a download: its entries, sorted.
    QStringList entries() const {
        QStringList names = fixture::listingOrder(folder->path());
        names.sort();
        return names;
    }

    // The program starts with `installFolder` in its settings, as after a crash.
    void startAt(const QString& installFolder) {
        QTemporaryDir home;
        QDir().mkpath(home.path() + QStringLiteral("/.orlund_data"));
        QFile settings(home.path() + QStringLiteral("/.orlund_data/settings.json"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(encodeSettings({installFolder, token}));
        settings.close();
        startCore(QStringLiteral("Linux"), home.path());
    }

    void useFolder(const QString& path) {
        folder = std::make_unique<QTemporaryDir>();
        updateSettings(path, token);
    }

    std::unique_ptr<fixture::DataHome> dataHome; // where installs put their menu entries

    // A download in a process of its own, as another Orlund's.
    void startHelper(QProcess& helper, const QString& version) {
        helper.setStandardOutputFile(QProcess::nullDevice());
        helper.start(QStringLiteral(DOWNLOAD_HELPER),
                     {github->base().toString(), folder->path(), version});
    }

    // Another Orlund downloading the archive of `tag` into the install folder, held midway until
    // the file host is told to go on.
    void startHeldInstall(QProcess& first) {
        FakeGitHub::Response held = archive();
        held.holdAt = half;
        github->route(assetPath, held);
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startHelper(first, tag);
        QTRY_VERIFY_WITH_TIMEOUT(!github->requestsFor(assetPath).isEmpty(), 60000);
    }

  private Q_SLOTS:
    void initTestCase() { dataHome = std::make_unique<fixture::DataHome>(); }
    void cleanupTestCase() { dataHome.reset(); }

    void init() {
        github = std::make_unique<FakeGitHub>();
        testing::setApiBase(github->base());
        testing::setNoDataLimit(5s);
        testing::setRetryPause(20ms);
        testing::setProcessor(QStringLiteral("x86_64"));
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        QVERIFY(fixture::fill(folder->path(), {"f:" + olderVersion}));
        OS = platformName();
        updateSettings(folder->path(), token);
        github->route(assetPath, archive());
    }

    void cleanup() {
        testing::reset();
        setDownloadListener({});
    }

    // Every way a download can go, judged by what it answers, what it says and what it leaves.
    void outcomes_data() {
        QTest::addColumn<Answers>("answers"); // the file host's answers for the archive, in turn
        QTest::addColumn<QString>("digest");  // the asset's "digest"; empty: none
        QTest::addColumn<QByteArray>("sums"); // SHA512-SUMS.txt; null: not published
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("reported");   // on standard error; empty: not checked
        QTest::addColumn<QStringList>("ranges"); // the Range header of each archive request

        const QByteArray none;
        const QStringList once{""};
        QTest::newRow("installs the fitting asset")
            << Answers{archive()} << "" << none << 0 << "" << once;
        QTest::newRow("follows a redirect")
            << Answers{{302, {}, {{"Location", "/moved"}}}} << "" << none << 0 << "" << once;
        QTest::newRow("digest matches")
            << Answers{archive()} << goodDigest << none << 0 << "" << once;
        QTest::newRow("digest differs")
            << Answers{archive()} << "sha256:" + QString(64, u'0') << none << 1
            << "does not match the sha256 checksum" << once;
        QTest::newRow("sums match") << Answers{archive()} << "" << goodSums << 0 << "" << once;
        QTest::newRow("sums differ") << Answers{archive()} << "" << badSums << 1
                                     << "does not match the sha512 checksum" << once;
        QTest::newRow("sums without a line for the asset")
            << Answers{archive()} << "" << QByteArray("abcd  other.zip\n") << 0 << "" << once;
        QTest::newRow("unreadable digest falls back to the sums")
            << Answers{archive()} << "md5:" + QString(32, u'a') << badSums << 1
            << "does not match the sha512 checksum" << once;
        QTest::newRow("an error page is no archive")
            << Answers{{200, "<html>rate limited</html>", {}}} << "" << none << 1 << "" << once;
        QTest::newRow("404 is named, not retried")
            << Answers{answer(404)} << "" << none << 1 << "The file host answered 404 Not Found."
            << once;
        QTest::newRow("503 is named and retried")
            << Answers{answer(503), archive()} << goodDigest << none << 0
            << "The file host answered 503 Service Unavailable." << QStringList{"", ""};
        QTest::newRow("429 is retried")
            << Answers{answer(429), archive()} << "" << none << 0
            << "The file host answered 429 Too Many Requests." << QStringList{"", ""};
        QTest::newRow("503 every time")
            << Answers{answer(503)} << "" << none << 1 << "The download failed after 3 attempts."
            << QStringList{"", "", ""};
        QTest::newRow("a cut transfer resumes")
            << Answers{cutAt(half), archive()} << goodDigest << none << 0 << "attempt 2 of 3"
            << QStringList{"", rangeFrom(half)};
        QTest::newRow("the pause grows with each attempt")
            << Answers{answer(503), cutAt(half), archive()} << goodDigest << none << 0
            << "Trying again in 0.04 s (attempt 3 of 3)" << QStringList{"", "", rangeFrom(half)};
        QTest::newRow("a transfer cut every time fails")
            << Answers{cutAt(20)} << "" << none << 1 << "The download failed after 3 attempts."
            << QStringList{"", rangeFrom(20), rangeFrom(40)};
        FakeGitHub::Response noRanges = archive();
        noRanges.ranges = false;
        QTest::newRow("a host that ignores ranges starts from zero")
            << Answers{cutAt(half), noRanges} << goodDigest << none << 0
            << "starting again from the beginning" << QStringList{"", rangeFrom(half), ""};
        FakeGitHub::Response stalls = archive();
        stalls.stallAt = half;
        QTest::newRow("a stalled transfer resumes")
            << Answers{stalls, archive()} << goodDigest << none << 0
            << "The file host sent nothing for 5 seconds." << QStringList{"", rangeFrom(half)};
    }

    void outcomes() {
        QFETCH(Answers, answers);
        QFETCH(QString, digest);
        QFETCH(QByteArray, sums);
        QFETCH(int, result);
        QFETCH(QString, reported);
        QFETCH(QStringList, ranges);

        // The no-data limit is init's, well past the start of curl on a busy machine: a shorter
        // one would cut an attempt before its request went out, and the ranges asked would
        // differ from one run to the next.
        github->routeInTurn(assetPath, answers);
        github->route(QStringLiteral("/moved"), archive());
        QJsonArray assets{
            asset(QStringLiteral("Godot_v4.2.1-stable_linux.arm64.zip"), QStringLiteral("/arm")),
            asset(assetName, assetPath, digest)};
        if (!sums.isNull()) {
            assets.append(asset(QStringLiteral("SHA512-SUMS.txt"), QStringLiteral("/sums")));
            github->route(QStringLiteral("/sums"), {200, sums, {}});
        }
        serveRelease(assets);
        const QStringList before = entries();

        CapturedStderr errors;
        const int status = downloadGodot(tag, QStringLiteral("no_mono"));
        const QString printed = QString::fromUtf8(errors.text());
        // What the program said tells a wrong ending's cause.
        QVERIFY2(status == result,
                 qPrintable(QStringLiteral("status %1: %2").arg(status).arg(printed)));

        const QStringList expected = result == 0 ? QStringList{olderVersion, engineName} : before;
        QCOMPARE(entries(), expected); // no download file, no staging folder, nothing half-done
        QCOMPARE(QFileInfo(at(engineName)).isExecutable(), result == 0);
        if (!reported.isEmpty()) QVERIFY2(printed.contains(reported), qPrintable(printed));
        QStringList rangesSeen;
        for (const FakeGitHub::Request& request : github->requestsFor(assetPath))
            rangesSeen.append(QString::fromLatin1(request.headers.value("range")));
        QCOMPARE(rangesSeen, ranges);
        QVERIFY(!downloadsSeen().contains(QStringLiteral("/arm")));
        // The token is for the API alone.
        for (const FakeGitHub::Request& request : github->requests)
            QCOMPARE(request.headers.contains("authorization"),
                     request.url.path() == FakeGitHub::releasesPath());
        QVERIFY(!printed.contains(token));
    }

    // An archive is installed unverified only where its release publishes no checksum for it,
    // and then the console says so.
    void unverifiedInstallIsSaid_data() {
        QTest::addColumn<QString>("digest");  // the asset's "digest"; empty: none
        QTest::addColumn<QByteArray>("sums"); // SHA512-SUMS.txt; null: not published
        QTest::addColumn<bool>("verified");
        QTest::newRow("no checksum at all") << "" << QByteArray() << false;
        QTest::newRow("sums without a line for the asset")
            << "" << QByteArray("abcd  other.zip\n") << false;
        QTest::newRow("a digest") << goodDigest << QByteArray() << true;
        QTest::newRow("a line in the sums") << "" << goodSums << true;
    }

    void unverifiedInstallIsSaid() {
        QFETCH(QString, digest);
        QFETCH(QByteArray, sums);
        QFETCH(bool, verified);
        QJsonArray assets{asset(assetName, assetPath, digest)};
        if (!sums.isNull()) {
            assets.append(asset(QStringLiteral("SHA512-SUMS.txt"), QStringLiteral("/sums")));
            github->route(QStringLiteral("/sums"), {200, sums, {}});
        }
        serveRelease(assets);
        CapturedStderr errors;
        QCOMPARE(downloadGodot(tag, QStringLiteral("no_mono")), 0);
        const QString printed = QString::fromUtf8(errors.text());
        const QString line =
            assetName + " is not verified: its release publishes no checksum for it.\n";
        QCOMPARE(printed, verified ? QString() : line);
        QCOMPARE(entries(), (QStringList{olderVersion, engineName}));
    }

    // curl fetches over HTTPS from a host that the trusted authorities vouch for, and from no
    // other: an impostor's archive is never unpacked.
    void archiveHostCertificateDecides_data() {
        QTest::addColumn<FakeGitHub::Tls>("certificate");
        QTest::addColumn<int>("result");
        QTest::newRow("from the trusted authority") << FakeGitHub::Tls::TestIssued << 0;
        QTest::newRow("self-signed") << FakeGitHub::Tls::Untrusted << 1;
    }

    void archiveHostCertificateDecides() {
        QFETCH(FakeGitHub::Tls, certificate);
        QFETCH(int, result);
        FakeGitHub fileHost(certificate);
        fileHost.route(assetPath, archive());
        serveRelease({QJsonObject{{"name", assetName},
                                  {"browser_download_url", fileHost.url(assetPath).toString()},
                                  {"digest", goodDigest}}});
        testing::trustOnly(FakeGitHub::authorityFile());
        CapturedStderr errors;
        const int answer = downloadGodot(tag, QStringLiteral("no_mono"));
        const QByteArray printed = errors.text();
        QVERIFY2(answer == result, printed.constData());
        QCOMPARE(entries(),
                 result == 0 ? QStringList({olderVersion, engineName}) : QStringList{olderVersion});
        QCOMPARE(printed.isEmpty(), result == 0);
        QCOMPARE(fileHost.requestsFor(assetPath).size(), result == 0 ? 1 : 0);
    }

    // Behind a proxy, the query, the checksums and the archive all go through it, curl included:
    // the one in the proxy variables here, the system's on Windows.
    void downloadGoesThroughTheProxy() {
        github->refuseDirectRequests();
        github->route(QStringLiteral("/sums"), {200, goodSums, {}});
        const QUrl origin = fixture::SystemProxy::byName(github->base());
        testing::setApiBase(origin);
        const auto at = [&](const QString& name, const QString& path) {
            return QJsonObject{{"name", name},
                               {"browser_download_url", origin.resolved(QUrl(path)).toString()}};
        };
        serveRelease({at(assetName, assetPath),
                      at(QStringLiteral("SHA512-SUMS.txt"), QStringLiteral("/sums"))});
        FakeProxy proxy(github->base().port());
        std::optional<fixture::SystemProxy> systemProxy(std::in_place, proxy.address());
        CapturedStderr errors;
        const int result = downloadGodot(tag, QStringLiteral("no_mono"));
        systemProxy.reset();
        const QByteArray printed = errors.text();
        QVERIFY2(result == 0, printed.constData());
        const QByteArray host = origin.toString().toUtf8();
        QCOMPARE(proxy.requestLines,
                 (QList<QByteArray>{"GET " + host +
                                        "/repos/godotengine/godot/releases?per_page=100 HTTP/1.1",
                                    "GET " + host + "/sums HTTP/1.1",
                                    "GET " + host + assetPath.toUtf8() + " HTTP/1.1"}));
        QCOMPARE(entries(), (QStringList{olderVersion, engineName}));
    }

    // A redirect to another host gets that host's own proxy decision: here the file host is
    // named in no_proxy, and curl goes there directly.
    void redirectedHostGetsItsOwnProxyDecision() {
#ifndef Q_OS_UNIX
        QSKIP("on Windows curl goes through the proxy the system names for the first host");
#else
        const QByteArray elsewhere =
            "http://localhost:" + QByteArray::number(github->base().port());
        github->route(QStringLiteral("/moved.zip"),
                      {302, {}, {{"Location", elsewhere + assetPath.toUtf8()}}});
        serveRelease({asset(assetName, QStringLiteral("/moved.zip"))});
        FakeProxy proxy(github->base().port());
        qputenv("http_proxy", proxy.address().toUtf8());
        qputenv("no_proxy", "localhost");
        const int result = downloadGodot(tag, QStringLiteral("no_mono"));
        qunsetenv("http_proxy");
        qunsetenv("no_proxy");
        QCOMPARE(result, 0);
        const QByteArray origin = "http://127.0.0.1:" + QByteArray::number(github->base().port());
        QCOMPARE(proxy.requestLines,
                 (QList<QByteArray>{"GET " + origin +
                                        "/repos/godotengine/godot/releases?per_page=100 HTTP/1.1",
                                    "GET " + origin + "/moved.zip HTTP/1.1"}));
        QCOMPARE(github->requestsFor(assetPath).size(), 1);
        QCOMPARE(entries(), (QStringList{olderVersion, engineName}));
#endif
    }

    // A proxy of a kind Qt cannot reach is refused by name, never reached as another kind.
    void unsupportedProxyIsRefusedByName_data() {
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("said");
        QTest::newRow("socks4") << "socks4://127.0.0.1:1080"
                                << "socks4:// proxies are not supported";
        QTest::newRow("socks4a") << "socks4a://127.0.0.1:1080"
                                 << "socks4a:// proxies are not supported";
        QTest::newRow("https") << "https://127.0.0.1:3128"
                               << "https:// proxies are not supported";
    }

    void unsupportedProxyIsRefusedByName() {
#ifndef Q_OS_UNIX
        QSKIP("on Windows the proxy is the system's, not the proxy variables'");
#else
        QFETCH(QString, proxy);
        QFETCH(QString, said);
        serveRelease({asset(assetName, assetPath)});
        qputenv("http_proxy", proxy.toUtf8());
        CapturedStderr errors;
        const int result = downloadGodot(tag, QStringLiteral("no_mono"));
        qunsetenv("http_proxy");
        const QString printed = QString::fromUtf8(errors.text());
        QCOMPARE(result, 1);
        QVERIFY2(printed.contains(said + "; use http:// or socks5://"), qPrintable(printed));
        QVERIFY(github->requests.isEmpty());
        QCOMPARE(entries(), QStringList{olderVersion});
#endif
    }

    void monoFlavourInstallsAFolder() {
        serveBothFlavours();
        QCOMPARE(downloadGodot(tag, QStringLiteral("mono")), 0);
        QCOMPARE(getFile(tag, QStringLiteral("mono")), at(monoFolder));
        QCOMPARE(downloadsSeen(), QStringList{"/mono.zip"});
    }

    // The asset's name is GitHub's text: the progress that the console shows carries it without
    // its control characters.
    void assetNameIsShownSafely() {
        QStringList shown;
        setDownloadListener(
            [&](const DownloadProgress& progress) { shown.append(progress.assetName); });
        serveRelease({asset(engineName + QStringLiteral("\x1b]0;owned\x07.zip"), assetPath)});
        QCOMPARE(downloadGodot(tag, QStringLiteral("no_mono")), 0);
        QVERIFY(shown.contains(engineName + QStringLiteral("\ufffd]0;owned\ufffd.zip")));
        for (const QString& name : std::as_const(shown))
            QVERIFY2(std::none_of(name.cbegin(), name.cend(),
                                  [](QChar c) { return c.category() == QChar::Other_Control; }),
                     qPrintable(name));
    }

    // A release candidate comes from the builds repository, checked against its digest there,
    // and leaves the release of the same number as it was.
    void preReleaseComesFromTheBuildsRepository_data() {
        QTest::addColumn<bool>("digestMatches");
        QTest::newRow("digest matches") << true;
        QTest::newRow("digest differs") << false;
    }

    void preReleaseComesFromTheBuildsRepository() {
        QFETCH(bool, digestMatches);
        const QString candidate = fixture::hostEditor(QStringLiteral("4.2.1-rc1"));
        const QByteArray candidateArchive =
            fixture::zipArchive({{candidate, "#!/bin/sh\necho candidate\n", true, true}});
        QVERIFY(fixture::fill(folder->path(), {"f:" + engineName}));
        serveRelease({asset(assetName, assetPath)});
        github->route(QStringLiteral("/rc1.zip"), {200, candidateArchive, {}});
        const QString digest = "sha256:" + sha(digestMatches ? candidateArchive : engineArchive,
                                               QCryptographicHash::Sha256);
        github->serveReleases(
            {release(QStringLiteral("4.2.1-stable"), {asset(assetName, assetPath)}),
             release(QStringLiteral("4.2.1-rc1"),
                     {asset(candidate + ".zip", QStringLiteral("/rc1.zip"), digest)})},
            buildsRepository);
        const QStringList before = entries();

        CapturedStderr errors;
        QCOMPARE(downloadGodot(QStringLiteral("4.2.1-rc1"), QStringLiteral("no_mono")),
                 digestMatches ? 0 : 1);
        errors.text();
        QStringList expected = before;
        if (digestMatches) expected.append(candidate);
        expected.sort();
        QCOMPARE(entries(), expected);
        QCOMPARE(getFile(QStringLiteral("4.2.1-stable"), QStringLiteral("no_mono")),
                 at(engineName));
        QCOMPARE(getFile(QStringLiteral("4.2.1-rc1"), QStringLiteral("no_mono")).has_value(),
                 digestMatches);
        QCOMPARE(github->requestsFor(FakeGitHub::releasesPath()).size(), 0);
        QCOMPARE(github->requestsFor(FakeGitHub::releasesPath(buildsRepository)).size(), 1);
        QCOMPARE(downloadsSeen(), QStringList{"/rc1.zip"});
    }

    // A version installed again replaces the old entry whole: nothing of the old one stays.
    void existingEntryIsReplacedWhole_data() {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("flavour");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("itemAfter"); // what the installed item holds
        QTest::newRow("engine file")
            << QStringList{"f:" + engineName} << "no_mono" << engineName << QStringList();
        QTest::newRow("mono folder with a stray file")
            << QStringList{"d:" + monoFolder + "/f:stray.txt"} << "mono" << monoFolder
            << QStringList{monoEngine};
    }

    void existingEntryIsReplacedWhole() {
        QFETCH(QStringList, existing);
        QFETCH(QString, flavour);
        QFETCH(QString, item);
        QFETCH(QStringList, itemAfter);
        QVERIFY(fixture::fill(folder->path(), existing));
        serveBothFlavours();

        QElapsedTimer timer;
        timer.start();
        QCOMPARE(downloadGodot(tag, flavour), 0);
        QVERIFY(timer.elapsed() < 20000);
        QCOMPARE(fixture::listingOrder(at(item)), itemAfter);
        if (flavour == u"no_mono") {
            QFile engine(at(item));
            QVERIFY(engine.open(QIODevice::ReadOnly));
            QCOMPARE(engine.readAll(), QByteArray("#!/bin/sh\necho engine\n"));
        }
        QCOMPARE(entries(), (QStringList{olderVersion, item}));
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
        QCOMPARE(entries(), QStringList{olderVersion});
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
        serveRelease({asset(assetName, assetPath)});
        QCOMPARE(downloadGodot(tag, QStringLiteral("no_mono")), 1);
        QVERIFY(github->requests.isEmpty());
    }

    // A checksum list that never comes is given up after the no-data limit.
    void stalledChecksumListIsGivenUp() {
        testing::setNoDataLimit(2s);
        FakeGitHub::Response silent;
        silent.stall = true;
        github->route(QStringLiteral("/sums"), silent);
        serveRelease({asset(assetName, assetPath),
                      asset(QStringLiteral("SHA512-SUMS.txt"), QStringLiteral("/sums"))});
        CapturedStderr errors;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(downloadGodot(tag, QStringLiteral("no_mono")), 1);
        QVERIFY(timer.elapsed() < 30000); // given up, not waited out
        QVERIFY(errors.text().contains("Could not get SHA512-SUMS.txt to check the download: no "
                                       "answer within 2 seconds"));
        QCOMPARE(github->requestsFor(assetPath).size(), 0);
        QCOMPARE(entries(), QStringList{olderVersion});
    }

    void missingProgramIsNamed() {
        serveRelease({asset(assetName, assetPath)});
        QTemporaryDir emptyPath;
        const QByteArray savedPath = qgetenv("PATH");
        qputenv("PATH", emptyPath.path().toUtf8());
        // Windows' programs come from its own folder, here one without them.
        testing::setSystemRoot(QDir::toNativeSeparators(emptyPath.path()));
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
        serveRelease({asset(assetName, assetPath)});
        const int result = downloadGodot(tag, QStringLiteral("no_mono"));
        QDir::setCurrent(savedCurrent);
        QCOMPARE(result, 0);
        QVERIFY(QFileInfo(dashed + u'/' + engineName).isExecutable());
    }

    // An unpacker that writes part of the archive and then hangs, stopped by Cancel: what it wrote
    // goes, what was there before stays. It runs in the folder it unpacks into, as unzip does.
    void cancelledUnpackLeavesNothingBehind() {
#ifndef Q_OS_UNIX
        QSKIP("the stand-in for a slow unpacker is a shell script");
#else
        fixture::ToolsOnPath tools;
        QVERIFY(tools.add(QStringLiteral("unzip"),
                          "#!/bin/sh\ntouch partial-engine\nmkdir partial-folder\n"
                          "exec sleep 30\n"));
        QList<DownloadStep> steps;
        setDownloadListener([&](const DownloadProgress& progress) { steps.append(progress.step); });
        // Once the unpacker has written, however long it took to start.
        QTimer press;
        connect(&press, &QTimer::timeout, this, [&] {
            const QStringList staging =
                QDir(folder->path()).entryList({stagingPrefix + u'*'}, QDir::Dirs | QDir::Hidden);
            if (!staging.isEmpty() &&
                QFileInfo(at(staging.constFirst() + QStringLiteral("/partial-folder"))).isDir())
                cancelRunningAction();
        });
        press.start(20);
        serveRelease({asset(assetName, assetPath)});
        CapturedStderr errors;
        QElapsedTimer timer;
        timer.start();
        const int result = downloadGodot(tag, QStringLiteral("no_mono"));
        press.stop();

        QCOMPARE(result, 1);
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY(errors.text().contains("The download was cancelled."));
        QCOMPARE(steps.first(), DownloadStep::Query);
        QCOMPARE(steps.last(), DownloadStep::Unpack);
        QCOMPARE(entries(), QStringList{olderVersion});
#endif
    }

    // The real unzip, held to a file size limit as if the disk were full: it asks whether to go
    // on, without a line break, and meets end of input.
    void unpackThatRunsOutOfSpaceSaysSo() {
#ifndef Q_OS_UNIX
        QSKIP("a file size limit is POSIX's");
#else
        fixture::ToolsOnPath tools;
        QVERIFY(tools.add(QStringLiteral("unzip"),
                          "#!/bin/sh\ntrap '' XFSZ\nulimit -f 0\nexec /usr/bin/unzip \"$@\"\n"));
        serveRelease({asset(assetName, assetPath)});
        CapturedStdout console;
        CapturedStderr errors;
        const int result = downloadGodot(tag, QStringLiteral("no_mono"));
        const QByteArray printed = errors.text();
        const QByteArray shown = console.text();

        QCOMPARE(result, 1);
        const QByteArray line =
            "The disk holding " + folder->path().toUtf8() + " ran out of space while unpacking.\n";
        QVERIFY2(printed.endsWith('\n' + line), printed.constData());
        QVERIFY(shown.isEmpty() || shown.endsWith('\n'));
        QCOMPARE(entries(), QStringList{olderVersion});
#endif
    }

    // Too little room stops the download before it writes, naming the folder and both sizes.
    void tooLittleRoomStopsTheDownload_data() {
        QTest::addColumn<qint64>("claimedSize"); // the asset's "size"
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<QString>("reported");
        QTest::addColumn<int>("archiveRequests");
        const auto holding = [](qsizetype bytes) {
            return fixture::zipArchive({{engineName, QByteArray(bytes, 'x'), true}});
        };
        QTest::newRow("the download does not fit")
            << qint64(5000000) << holding(1000) << "the download needs 5.0 MB" << 0;
        QTest::newRow("the unpacked files do not fit")
            << qint64(0) << holding(700000) << "unpacking needs 700.0 kB" << 1;
        QTest::newRow("the directory claims 2^64-1 bytes")
            << qint64(0) << claimingArchive({~quint64(0)}) << "unpacking needs 9.2 EB" << 1;
    }

    void tooLittleRoomStopsTheDownload() {
        QFETCH(qint64, claimedSize);
        QFETCH(QByteArray, archive);
        QFETCH(QString, reported);
        QFETCH(int, archiveRequests);
        fixture::SmallDisk disk(1 << 20);
        if (!disk.isMounted()) QSKIP("needs root for a small file system of its own");
        updateSettings(disk.path(), token);
        github->route(assetPath, {200, archive, {}});
        serveRelease({asset(assetName, assetPath, {}, claimedSize)});

        CapturedStderr errors;
        QCOMPARE(downloadGodot(tag, QStringLiteral("no_mono")), 1);
        const QString printed = QString::fromUtf8(errors.text());
        QVERIFY2(printed.contains(QStringLiteral("Not enough free space in %1: ").arg(disk.path())),
                 qPrintable(printed));
        QVERIFY2(printed.contains(reported), qPrintable(printed));
        QVERIFY(printed.contains(" are free."));
        QCOMPARE(github->requestsFor(assetPath).size(), archiveRequests);
        QCOMPARE(fixture::listingOrder(disk.path()), QStringList());
    }

    // A program that dies, even by SIGKILL, takes its curl along: nothing goes on downloading.
    void killedProgramTakesCurlAlong() {
        FakeGitHub::Response endless = archive();
        endless.stallAt = half;
        github->route(assetPath, endless);
        serveRelease({asset(assetName, assetPath)});
        QProcess helper;
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        helper.start(QStringLiteral(DOWNLOAD_HELPER),
                     {github->base().toString(), folder->path(), tag});
        // Under Wine on a busy machine the helper and its curl take seconds to start.
        QTRY_COMPARE_WITH_TIMEOUT(github->requestsFor(assetPath).size(), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(github->openConnections(), 1, 30000);
        helper.kill();
        QVERIFY(helper.waitForFinished());
        QTRY_COMPARE_WITH_TIMEOUT(github->openConnections(), 0, 30000);
    }

    // Two Orlunds installing into one folder at once take turns with its download file: the
    // later one waits, says so, and then installs its own version, or finds the same version in
    // place and downloads nothing. Both end with 0, and one whole copy of each version is there.
    void installsIntoOneFolderTakeTurns_data() {
        QTest::addColumn<QString>("second"); // the version the later one installs
        QTest::addColumn<QString>("said");   // by the later one, once its turn came
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("downloads");
        const QString later = fixture::hostEditor(QStringLiteral("4.3-stable"));
        QTest::newRow("the same version")
            << tag << "it is not downloaded again" << QStringList{olderVersion, engineName}
            << QStringList{assetPath};
        QTest::newRow("another version")
            << "4.3-stable"
            << "is not verified" << QStringList{olderVersion, engineName, later}
            << QStringList{assetPath, "/later.zip"};
    }

    void installsIntoOneFolderTakeTurns() {
        QFETCH(QString, second);
        QFETCH(QString, said);
        QFETCH(QStringList, installed);
        QFETCH(QStringList, downloads);
        const QString later = fixture::hostEditor(QStringLiteral("4.3-stable"));
        github->route(
            QStringLiteral("/later.zip"),
            {200, fixture::zipArchive({{later, "#!/bin/sh\necho later\n", true, true}}), {}});
        github->serveReleases(
            {release(QStringLiteral("4.3-stable"),
                     {asset(later + QStringLiteral(".zip"), QStringLiteral("/later.zip"))}),
             release(tag, {asset(assetName, assetPath)})});

        QProcess first;
        startHeldInstall(first);
        QProcess waiting;
        startHelper(waiting, second);
        QByteArray printed;
        QTRY_VERIFY_WITH_TIMEOUT(
            (printed += waiting.readAllStandardError())
                .contains(") is installing into " + folder->path().toUtf8() + "; waiting"),
            60000);
        QCOMPARE(first.state(), QProcess::Running);
        github->releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning &&
                                     waiting.state() == QProcess::NotRunning,
                                 60000);
        printed += waiting.readAllStandardError();

        QCOMPARE(first.exitCode(), 0);
        QVERIFY2(waiting.exitStatus() == QProcess::NormalExit && waiting.exitCode() == 0,
                 printed.constData());
        QVERIFY2(printed.contains(said.toUtf8()), printed.constData());
        installed.sort();
        QCOMPARE(entries(), installed); // nor download file, nor lock, nor staging folder
        QFile engine(at(engineName));
        QVERIFY(engine.open(QIODevice::ReadOnly));
        QCOMPARE(engine.readAll(), QByteArray("#!/bin/sh\necho engine\n"));
        QStringList seen = downloadsSeen();
        seen.removeDuplicates(); // the first one may have had to resume
        QCOMPARE(seen, downloads);
    }

    // Cancel ends the wait for another Orlund's install, and leaves that install alone.
    void waitForAnotherInstallIsCancelled() {
        serveRelease({asset(assetName, assetPath)});
        QProcess first;
        startHeldInstall(first);
        QList<DownloadStep> steps;
        setDownloadListener([&](const DownloadProgress& progress) {
            steps.append(progress.step);
            if (progress.step == DownloadStep::Wait) QTimer::singleShot(0, cancelRunningAction);
        });
        CapturedStderr errors;
        const int result = downloadGodot(tag, QStringLiteral("no_mono"));
        const QString printed = QString::fromUtf8(errors.text());

        QCOMPARE(result, 1);
        QCOMPARE(steps.last(), DownloadStep::Wait); // nothing downloaded
        // The holder named as its lock names it, and since it took it where the disk tells.
        const QString lock = at(QStringLiteral(".orlund-download-lock"));
        const QDateTime taken = QFileInfo(lock).birthTime();
        QVERIFY2(printed.contains(
                     QStringLiteral("Another Orlund (process %1 on %2%3) is installing into %4; "
                                    "waiting until it is done.\nThe download was cancelled.")
                         .arg(first.processId())
                         .arg(fixture::lockingMachine(folder->path()),
                              taken.isValid() ? ", since " + taken.toString("yyyy-MM-dd HH:mm")
                                              : QString(),
                              folder->path())),
                 qPrintable(printed));
        QCOMPARE(first.state(), QProcess::Running);
        github->releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning, 60000);
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(entries(), (QStringList{olderVersion, engineName}));
        QVERIFY(QFileInfo(at(engineName)).isExecutable());
    }

    // An install folder on a disk that machines share: the lock of an Orlund on another one
    // holds installs up, named, while its holder renews it, and no longer once its holder has
    // left it unrenewed (died) for the shared age.
    void lockOfAnotherMachine_data() {
        QTest::addColumn<int>("ageSeconds"); // since it was last renewed
        QTest::addColumn<int>("result");     // 1: waited for, and cancelled
        QTest::newRow("renewed a moment ago") << 0 << 1;
        QTest::newRow("left an hour ago") << 3600 << 0;
    }

    void lockOfAnotherMachine() {
        QFETCH(int, ageSeconds);
        QFETCH(int, result);
        QFile lock(at(QStringLiteral(".orlund-download-lock")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        QCOMPARE(lock.write("4242\norlund\nbuild-7\n"), 20);
        QVERIFY(lock.flush()); // before its time is set
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                 QFileDevice::FileModificationTime));
        lock.close();
        serveRelease({asset(assetName, assetPath)});
        setDownloadListener([&](const DownloadProgress& progress) {
            if (progress.step == DownloadStep::Wait) QTimer::singleShot(0, cancelRunningAction);
        });
        CapturedStderr errors;
        QCOMPARE(downloadGodot(tag, QStringLiteral("no_mono")), result);
        const QString printed = QString::fromUtf8(errors.text());
        QCOMPARE(printed.contains("Another Orlund (process 4242 on build-7"), result != 0);
        QCOMPARE(QFileInfo::exists(at(engineName)), result == 0);
    }

    // A download lock left unrenewed long ago that this user may not take over (another user's,
    // who may not write it) is named, and the install ends instead of waiting for ever.
    void unreachableLockIsSaid() {
        const QString lock = at(QStringLiteral(".orlund-download-lock"));
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("4242\norlund\nbuild-7\n"), 20);
        QVERIFY(file.flush()); // before its time is set
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime));
        file.close();
        const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ReadUser |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(lock, readOnly));
        fixture::giveToUnprivileged(folder->path());
        const FetchPlan plan{github->url(assetPath).toString(), assetName, 0, std::nullopt};
        const QString path = folder->path();
        // Not to wait for ever where the lock would count as held.
        setDownloadListener([](const DownloadProgress& progress) {
            if (progress.step == DownloadStep::Wait) QTimer::singleShot(0, cancelRunningAction);
        });
        clearCancel();
        CapturedStderr errors;
        const bool ended = fixture::asUnprivileged([&] { return fetchAndUnpack(plan, path) == 1; });
        const QByteArray printed = errors.text();
        QVERIFY(QFile::setPermissions(lock, readOnly | QFileDevice::WriteOwner));
        QVERIFY2(ended, printed.constData());
        QVERIFY2(printed.contains("has not been renewed for over 120 seconds, and this user may "
                                  "not take it over; delete it once no other Orlund is installing "
                                  "there."),
                 printed.constData());
        QVERIFY(!printed.contains("waiting until it is done"));
        QCOMPARE(github->requestsFor(assetPath).size(), 0);
        QCOMPARE(entries(), (QStringList{".orlund-download-lock", olderVersion}));
    }

    // A living holder keeps its download lock young however long its install takes, so that no
    // Orlund on another machine takes it for a dead one's. (Windows keeps a living holder's lock
    // by its open handle instead, which renewal cannot open again.)
    void livingHolderRenewsItsLock() {
        if (fixture::onWindows()) QSKIP("a living holder's handle keeps its lock on Windows");
        serveRelease({asset(assetName, assetPath)});
        QProcess first;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ORLUND_TEST_SHARED_LOCK_AGE_MS"), "400");
        first.setProcessEnvironment(environment);
        startHeldInstall(first);
        const QFileInfo lock(at(QStringLiteral(".orlund-download-lock")));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(lock.filePath()).exists(), 60000);
        const QDateTime taken = QFileInfo(lock.filePath()).lastModified();
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(lock.filePath()).lastModified() > taken, 60000);
        QCOMPARE(first.state(), QProcess::Running);
        github->releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(first.state() == QProcess::NotRunning, 60000);
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(entries(), (QStringList{olderVersion, engineName}));
    }

    // A lock file that names no holder is what one that died while making it leaves: once it is
    // old, it holds no install up; a young one may be a holder's that is writing its name now.
    void namelessLockHoldsUpOnlyWhileYoung_data() {
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<int>("result");
        QTest::newRow("an hour old") << 3600 << 0;
        QTest::newRow("just made") << 0 << 1;
    }

    void namelessLockHoldsUpOnlyWhileYoung() {
        QFETCH(int, ageSeconds);
        QFETCH(int, result);
        QFile lock(at(QStringLiteral(".orlund-download-lock")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                 QFileDevice::FileModificationTime));
        lock.close();
        serveRelease({asset(assetName, assetPath)});
        bool waited = false;
        setDownloadListener([&](const DownloadProgress& progress) {
            if (progress.step != DownloadStep::Wait) return;
            waited = true;
            QTimer::singleShot(0, cancelRunningAction);
        });
        CapturedStderr errors;
        QCOMPARE(downloadGodot(tag, QStringLiteral("no_mono")), result);
        errors.text();
        QCOMPARE(waited, result != 0);
        QCOMPARE(QFileInfo::exists(at(engineName)), result == 0);
    }

    // What an unpack that a crash cut short left behind goes at the next start, and is never
    // offered as a version meanwhile.
    void abandonedStagingGoesAtStart() {
        const QString staging = stagingPrefix + QStringLiteral("abc123");
        QVERIFY(fixture::fill(folder->path(),
                              {"d:" + staging + "/f:" + engineName, "d:.orlund-data-of-the-user"}));
        QCOMPARE(getAllFiles(QStringLiteral("no_mono")), QStringList{"4.1-stable"});
        QCOMPARE(getFile(tag, QStringLiteral("no_mono")), std::nullopt);

        QTemporaryDir home;
        QDir().mkpath(home.path() + QStringLiteral("/.orlund_data"));
        QFile settings(home.path() + QStringLiteral("/.orlund_data/settings.json"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(encodeSettings({folder->path(), token}));
        settings.close();
        startCore(QStringLiteral("Linux"), home.path());
        QCOMPARE(entries(), (QStringList{".orlund-data-of-the-user", olderVersion}));
    }

    // Started from a terminal, a download of an encrypted archive fails at once: unzip's
    // question for the password never reaches the terminal to wait there.
    void nothingWaitsOnTheTerminal() {
#ifndef Q_OS_UNIX
        QSKIP("a terminal of its own comes from script(1)");
#else
        github->route(assetPath, {200,
                                  fixture::zipArchive({{engineName, QByteArray(12, '\0') + "secret",
                                                        true, false, true}}),
                                  {}});
        serveRelease({asset(assetName, assetPath)});
        QProcess helper;
        helper.setProcessChannelMode(QProcess::MergedChannels);
        // script(1) gives the helper a terminal of its own, as a person's shell would.
        helper.start(QStringLiteral("script"),
                     {"-qec",
                      QStringLiteral("%1 %2 %3 %4")
                          .arg(DOWNLOAD_HELPER, github->base().toString(), folder->path(), tag),
                      "/dev/null"});
        QTRY_VERIFY_WITH_TIMEOUT(helper.state() == QProcess::NotRunning, fixture::programWaitMs);
        const QByteArray said = helper.readAll();
        QVERIFY2(helper.exitCode() != 0, said.constData());
        QVERIFY2(said.contains("password"), said.constData());
        QCOMPARE(entries(), QStringList{olderVersion});
#endif
    }

    // A user's ~/.curlrc changes nothing about a download, here a size limit it sets.
    void usersCurlSettingsAreIgnored() {
        QTemporaryDir curlHome;
        QFile curlrc(curlHome.path() + QStringLiteral("/.curlrc"));
        QVERIFY(curlrc.open(QIODevice::WriteOnly) && curlrc.write("max-filesize = 10\n") > 0);
        curlrc.close();
        serveRelease({asset(assetName, assetPath)});
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", curlHome.path().toLocal8Bit());
        qputenv("CURL_HOME", curlHome.path().toLocal8Bit());
        const int answer = downloadGodot(tag, QStringLiteral("no_mono"));
        qputenv("HOME", savedHome);
        qunsetenv("CURL_HOME");
        QCOMPARE(answer, 0);
        QCOMPARE(entries(), (QStringList{olderVersion, engineName}));
    }

    // What a crash left in a staging folder goes at the next start, but never the only copy of
    // a version: one waiting in ".replaced" goes back first where its place is empty.
    void abandonedStagingIsRecoveredAtStart_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<bool>("heldByAnother"); // a running Orlund unpacks there now
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("monoFolderHolds");
        const QString staging = "d:" + stagingPrefix + QStringLiteral("abc123");
        const QString aside = staging + "/d:.replaced/d:" + monoFolder;
        QTest::newRow("crash between moving the old aside and the new in")
            << QStringList{aside + "/f:old.x86_64", staging + "/d:" + monoFolder + "/f:new.x86_64"}
            << false << QStringList{olderVersion, monoFolder} << QStringList{"old.x86_64"};
        QTest::newRow("crash once the new one was in place")
            << QStringList{"d:" + monoFolder + "/f:new.x86_64", aside + "/f:old.x86_64"} << false
            << QStringList{olderVersion, monoFolder} << QStringList{"new.x86_64"};
        QTest::newRow("held by a running Orlund")
            << QStringList{aside + "/f:old.x86_64"} << true
            << QStringList{stagingPrefix + QStringLiteral("abc123"), olderVersion} << QStringList();
    }

    void abandonedStagingIsRecoveredAtStart() {
        QFETCH(QStringList, before);
        QFETCH(bool, heldByAnother);
        QFETCH(QStringList, after);
        QFETCH(QStringList, monoFolderHolds);
        QVERIFY(fixture::fill(folder->path(), before));
        QLockFile other(at(stagingPrefix + QStringLiteral("abc123/.orlund-lock")));
        if (heldByAnother) QVERIFY(other.tryLock(0));

        startAt(folder->path());
        QCOMPARE(entries(), after);
        QCOMPARE(fixture::listingOrder(at(monoFolder)), monoFolderHolds);
    }

    // Where the old copy cannot go back, the staging folder that holds it stays, and says so.
    void stagingWhoseRestoreFailsIsKept() {
#ifndef Q_OS_UNIX
        QSKIP("a folder's read-only attribute stops no rename on Windows");
#else
        const QString staging = stagingPrefix + QStringLiteral("abc123");
        QVERIFY(fixture::fill(folder->path(),
                              {"d:" + staging + "/d:.replaced/d:" + monoFolder + "/f:old.x86_64"}));
        fixture::giveToUnprivileged(folder->path());
        QFile::setPermissions(folder->path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        CapturedStderr errors;
        const QString path = folder->path();
        QVERIFY(fixture::asUnprivileged([path] {
            removeAbandonedStaging(path);
            return true;
        }));
        QFile::setPermissions(folder->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner);
        QVERIFY(errors.text().contains("it was left there, so that nothing is lost"));
        QVERIFY(QFile::exists(at(staging + "/.replaced/" + monoFolder + "/old.x86_64")));
#endif
    }

    // A crash at any moment of a replace, here a kill at each rename, unlink and rmdir that a
    // download of an editor or of export templates makes in turn, leaves the old copy or the new
    // one whole, and nothing else, once the program has started again.
    void replaceSurvivesACrashAtEveryStep_data() {
        QTest::addColumn<QString>("syscalls"); // killed at the first call of one, the second, …
        QTest::addColumn<QStringList>("what"); // the download helper's last arguments
        QTest::addColumn<QString>("replaced"); // the file that tells the old copy from the new
        for (const char* syscall : {"rename,renameat,renameat2", "unlink,unlinkat", "rmdir"}) {
            QTest::addRow("%s, editor", syscall)
                << QString::fromLatin1(syscall) << QStringList{tag} << "<install>/" + engineName;
            QTest::addRow("%s, templates", syscall)
                << QString::fromLatin1(syscall) << QStringList{tag, "templates"}
                << "<templates>/4.2.1.stable/linux_release";
        }
    }

    void replaceSurvivesACrashAtEveryStep() {
#ifndef Q_OS_UNIX
        QSKIP("the kill at each step comes from strace");
#else
        QFETCH(QString, syscalls);
        QFETCH(QStringList, what);
        QFETCH(QString, replaced);
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        QVERIFY2(!strace.isEmpty(), "strace is needed to kill the download at each step");
        const QByteArray oldCopy = "old\n";
        const QByteArray newCopy = "new\n";
        const QString templatesAsset = QStringLiteral("Godot_v4.2.1-stable_export_templates.tpz");
        github->route(assetPath,
                      {200, fixture::zipArchive({{engineName, newCopy, true, true}}), {}});
        github->route(u'/' + templatesAsset,
                      {200,
                       fixture::zipArchive({{"templates/", {}},
                                            {"templates/linux_release", newCopy},
                                            {"templates/version.txt", "4.2.1.stable\n"}}),
                       {}});
        serveRelease({asset(assetName, assetPath), asset(templatesAsset, u'/' + templatesAsset)});
        const QString templates = fixture::hostTemplatesRoot(dataHome->path());
        const auto place = [&](QString path) {
            return path.replace(QStringLiteral("<install>"), folder->path())
                .replace(QStringLiteral("<templates>"), templates);
        };
        // Both old copies, each in its folder: the editor that the templates need, and the
        // templates of the same version.
        const QStringList copies{"<install>/" + engineName,
                                 QStringLiteral("<templates>/4.2.1.stable/linux_release")};
        bool completed = false;
        int killed = 0;
        for (int call = 1; call <= 60 && !completed; ++call) {
            folder = std::make_unique<QTemporaryDir>();
            QVERIFY(QDir(templates).removeRecursively());
            QVERIFY(fixture::fill(folder->path(), {"f:" + olderVersion}));
            QVERIFY(QDir().mkpath(templates + QStringLiteral("/4.2.1.stable")));
            for (const QString& copy : copies) {
                QFile old(place(copy));
                QVERIFY(old.open(QIODevice::WriteOnly) && old.write(oldCopy) > 0);
            }

            QProcess helper;
            helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            helper.setStandardOutputFile(QProcess::nullDevice());
            const QString inject =
                QStringLiteral("inject=%1:signal=SIGKILL:when=%2").arg(syscalls).arg(call);
            helper.start(strace, QStringList{"-f", "-qq", "-o", "/dev/null", "-e",
                                             "trace=" + syscalls, "-e", inject, DOWNLOAD_HELPER,
                                             github->base().toString(), folder->path()} +
                                     what);
            QTRY_VERIFY_WITH_TIMEOUT(helper.state() == QProcess::NotRunning, 60000);
            completed = helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
            killed += !completed;

            startAt(folder->path());
            const QString when = QStringLiteral("killed at %1 %2").arg(syscalls).arg(call);
            for (const QString& copy : copies) {
                QFile file(place(copy));
                QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(when));
                const QByteArray content = file.readAll();
                const bool mayBeNew = copy == replaced;
                QVERIFY2(content == oldCopy || (mayBeNew && content == newCopy), qPrintable(when));
                if (completed && mayBeNew) QCOMPARE(content, newCopy);
            }
            QCOMPARE(entries(), (QStringList{olderVersion, engineName}));
            QCOMPARE(fixture::listingOrder(templates), QStringList{"4.2.1.stable"});
        }
        QVERIFY2(killed > 0, "the download never got killed");
        QVERIFY2(completed, "the download never got to its end");
#endif
    }

    void commandLines_data() {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("runsIn"); // the folder it runs in; empty: here
        const QString archive = QStringLiteral("/games dir/Godot.zip");
        const QString staging = QStringLiteral("/games dir/.orlund-unpacking-x");
        const QString url = QStringLiteral("https://x/a b");
        const QStringList fetchOptions{
            "-q",           "--location",  "--fail",      "--silent",
            "--show-error", "--no-buffer", "--write-out", "%{http_code} %{url_effective}",
            "--output",     archive};
        const QUrl proxy(QStringLiteral("http://ann:secret@proxy.example:3128"));
        QTest::newRow("unpack on Linux") << unpackCommand("Linux", archive, staging) << "unzip"
                                         << QStringList{"-o", archive} << QStringList() << staging;
        QTest::newRow("unpack on Windows")
            << unpackCommand("Windows", archive, staging) << "tar"
            << QStringList{"-xf", archive, "-C", staging} << QStringList() << QString();
        QTest::newRow("fetch, curl reading the proxy variables")
            << fetchCommand(url, archive, 0, CurlProxy{}) << "curl"
            << fetchOptions + QStringList{url} << QStringList() << QString();
        QTest::newRow("fetch trusting a file's authorities only, with curl's own TLS")
            << fetchCommand(url, archive, 0, CurlProxy{}, curlTrustOptions("/ca.crt", "Linux"))
            << "curl" << fetchOptions + QStringList{"--cacert", "/ca.crt", url} << QStringList()
            << QString();
        // Schannel's revocation check is off only where the authority is the caller's own.
        QTest::newRow("fetch trusting a file's authorities only, with Schannel")
            << fetchCommand(url, archive, 0, CurlProxy{}, curlTrustOptions("/ca.crt", "Windows"))
            << "curl" << fetchOptions + QStringList{"--cacert", "/ca.crt", "--ssl-no-revoke", url}
            << QStringList() << QString();
        QTest::newRow("fetch trusting the system's authorities, with Schannel")
            << fetchCommand(url, archive, 0, CurlProxy{}, curlTrustOptions({}, "Windows")) << "curl"
            << fetchOptions + QStringList{url} << QStringList() << QString();
        QTest::newRow("fetch from the start, directly as the system says")
            << fetchCommand(url, archive, 0, CurlProxy{false, std::nullopt}) << "curl"
            << fetchOptions + QStringList{"--noproxy", "*", url} << QStringList() << QString();
        // The proxy's password must not show on the command line, where anyone can read it.
        QTest::newRow("fetch the rest, through the system's proxy")
            << fetchCommand(url, archive, 1234, CurlProxy{false, proxy}) << "curl"
            << fetchOptions + QStringList{"--continue-at", "1234", url}
            << QStringList{"https_proxy=http://ann:secret@proxy.example:3128",
                           "http_proxy=http://ann:secret@proxy.example:3128",
                           "no_proxy=", "NO_PROXY="}
            << QString();
        // Nor a mirror's: curl reads it from a file only its owner can read.
        QTest::newRow("fetch from an address with a password")
            << fetchCommand("https://ann:se%20cret@m.example/4.5/a.zip", archive, 0, CurlProxy{},
                            {}, "/tmp/credentials")
            << "curl"
            << fetchOptions +
                   QStringList{"--config", "/tmp/credentials", "https://m.example/4.5/a.zip"}
            << QStringList() << QString();
    }

    void commandLines() {
        QFETCH(Command, command);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QString, runsIn);
        QCOMPARE(command, (Command{program, arguments, environment, runsIn}));
    }

    void credentialsAreQuotedForCurl_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("config");
        QTest::newRow("plain") << "https://ann:secret@m.example/"
                               << QByteArray("user = \"ann:secret\"\n");
        QTest::newRow("quote and backslash") << "https://ann:se%22c%5Cret@m.example/"
                                             << QByteArray("user = \"ann:se\\\"c\\\\ret\"\n");
        QTest::newRow("a colon in the password")
            << "https://ann:a%3Ab@m.example/" << QByteArray("user = \"ann:a:b\"\n");
        QTest::newRow("no password") << "https://ann@m.example/" << QByteArray("user = \"ann:\"\n");
        QTest::newRow("a line end, which would start an option")
            << "https://ann:a%0Aproxy%3Dx%0D@m.example/"
            << QByteArray("user = \"ann:a\\nproxy=x\\r\"\n");
    }

    void credentialsAreQuotedForCurl() {
        QFETCH(QString, url);
        QFETCH(QByteArray, config);
        QCOMPARE(curlCredentials(QUrl(url)), config);
    }

    void nextStepAfterAnAttempt_data() {
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("stalled");
        QTest::addColumn<NextStep>("step");
        QTest::newRow("whole file") << 0 << 200 << false << NextStep::Done;
        QTest::newRow("rest of a file") << 0 << 206 << false << NextStep::Done;
        QTest::newRow("redirect without a target") << 0 << 302 << false << NextStep::GiveUp;
        QTest::newRow("cut off") << 18 << 200 << false << NextStep::Resume;
        QTest::newRow("connection reset") << 56 << 206 << false << NextStep::Resume;
        QTest::newRow("no connection") << 7 << 0 << false << NextStep::Resume;
        QTest::newRow("stalled, then stopped") << -1 << 200 << true << NextStep::Resume;
        QTest::newRow("server error") << 22 << 500 << false << NextStep::Resume;
        QTest::newRow("request timeout") << 22 << 408 << false << NextStep::Resume;
        QTest::newRow("too many requests") << 22 << 429 << false << NextStep::Resume;
        QTest::newRow("forbidden") << 22 << 403 << false << NextStep::GiveUp;
        QTest::newRow("range past the end") << 22 << 416 << false << NextStep::StartOver;
        QTest::newRow("range ignored") << 33 << 200 << false << NextStep::StartOver;
        QTest::newRow("disk full") << 23 << 200 << false << NextStep::GiveUp;
        QTest::newRow("curl missing or crashed") << -1 << 0 << false << NextStep::GiveUp;
    }

    void nextStepAfterAnAttempt() {
        QFETCH(int, exitCode);
        QFETCH(int, status);
        QFETCH(bool, stalled);
        QFETCH(NextStep, step);
        QCOMPARE(nextStep({exitCode, status, stalled}), step);
    }

    void statusesAreNamed_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("known") << 503 << "503 Service Unavailable";
        QTest::newRow("unknown") << 599 << "599";
    }

    void statusesAreNamed() {
        QFETCH(int, status);
        QFETCH(QString, text);
        QCOMPARE(statusText(status), text);
    }

    void unpackedSizeIsRead_data() {
        QTest::addColumn<QByteArray>("archive");
        QTest::addColumn<std::optional<qint64>>("size");
        const QByteArray two = fixture::zipArchive(
            {{"folder/", {}}, {"folder/a", QByteArray(1000, 'a')}, {"b", QByteArray(234, 'b')}});
        QTest::newRow("files and a folder") << two << std::optional<qint64>(1234);
        QTest::newRow("empty archive") << fixture::zipArchive({}) << std::optional<qint64>(0);
        QByteArray commented = two;
        commented[commented.size() - 2] = 5; // the end record announces a comment
        QTest::newRow("with a comment") << commented + "hello" << std::optional<qint64>(1234);
        QTest::newRow("not a zip") << QByteArray("<html>") << std::optional<qint64>();
        QTest::newRow("cut short") << two.left(two.size() - 30) << std::optional<qint64>();
        // Claims past what a number holds must never wrap round to a size that fits any disk.
        const qint64 largest = std::numeric_limits<qint64>::max();
        QTest::newRow("zip64 entry")
            << claimingArchive({5000000000}) << std::optional<qint64>(5000000000);
        QTest::newRow("entry of 2^63 bytes")
            << claimingArchive({quint64(1) << 63}) << std::optional(largest);
        QTest::newRow("entry of 2^64-1 bytes")
            << claimingArchive({~quint64(0)}) << std::optional(largest);
        QTest::newRow("entries adding up past 2^63")
            << claimingArchive({quint64(1) << 62, quint64(1) << 62, 1}) << std::optional(largest);
    }

    void unpackedSizeIsRead() {
        QFETCH(QByteArray, archive);
        QFETCH(std::optional<qint64>, size);
        QBuffer buffer(&archive);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(unpackedSize(buffer), size);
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

    // Several files come in one run of curl, yet each ends as it would alone: one that fails for
    // good is named while the others land; one that breaks off or stalls goes on alone from where
    // it stopped; one longer than its known size is refused. A curl too old to run transfers
    // together, or to tell each one's exit code, fetches each file in a run of its own, and
    // nothing is said of it.
    void severalFilesEndEachAsAlone_data() {
        QTest::addColumn<Answers>("answers"); // the middle file's, in turn
        QTest::addColumn<qint64>("size");     // the middle file's, as known; 0: unknown
        // A stand-in for an older curl: a shell line before the real one runs, "" for none.
        QTest::addColumn<QByteArray>("olderCurl");
        QTest::addColumn<bool>("fetched"); // the middle file
        QTest::addColumn<QString>("said"); // on standard error; empty: nothing at all

        FakeGitHub::Response whole{200, several, {}};
        FakeGitHub::Response cut = whole;
        cut.cutAt = several.size() / 2;
        FakeGitHub::Response stalled = whole;
        stalled.stallAt = several.size() / 2;
        const QByteArray current;
        QTest::newRow("whole") << Answers{whole} << qint64(0) << current << true << "";
        QTest::newRow("not found") << Answers{{404, "no", {}}} << qint64(0) << current << false
                                   << "The file host answered 404 Not Found.";
        QTest::newRow("broken off")
            << Answers{cut, whole} << qint64(0) << current << true << "(18)";
        QTest::newRow("stalled") << Answers{stalled, whole} << qint64(0) << current << true << "";
        QTest::newRow("longer than its size")
            << Answers{whole} << several.size() / 2 << current << false << "sent more than the";
        QTest::newRow("a curl without --parallel")
            << Answers{whole} << qint64(0)
            << QByteArray("for a; do [ \"$a\" = --parallel ] && "
                          "{ echo 'curl: option --parallel: is unknown' >&2; exit 2; }; done")
            << true << "";
        // As curl 7.68 to 7.74, which warns of the variable and writes nothing for it.
        QTest::newRow("a curl without %{exitcode}")
            << Answers{whole} << qint64(0)
            << QByteArray("for a; do shift; set -- \"$@\" \"$(printf %s \"$a\" | "
                          "sed 's/%{exitcode}/%{nonesuch}/')\"; done")
            << true << "";
    }

    void severalFilesEndEachAsAlone() {
        QFETCH(Answers, answers);
        QFETCH(qint64, size);
        QFETCH(QByteArray, olderCurl);
        QFETCH(bool, fetched);
        QFETCH(QString, said);
        if (!olderCurl.isEmpty() && fixture::onWindows())
            QSKIP("the stand-in for an older curl is a shell script");
        const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
        fixture::ToolsOnPath tools;
        QVERIFY(olderCurl.isEmpty() ||
                tools.add(QStringLiteral("curl"),
                          "#!/bin/sh\n" + olderCurl + "\nexec " + curl.toUtf8() + " \"$@\"\n"));
        testing::setNoDataLimit(1s);
        github->route(QStringLiteral("/first"), {200, "first", {}});
        github->routeInTurn(QStringLiteral("/middle"), answers);
        github->route(QStringLiteral("/last"), {200, "last", {}});
        QTemporaryDir into;
        QList<FileFetch> files;
        for (const char* name : {"first", "middle", "last"})
            files.append({github->url(u'/' + QString::fromLatin1(name)).toString(),
                          into.filePath(QString::fromLatin1(name)),
                          qstrcmp(name, "middle") == 0 ? size : 0});
        QList<bool> done;
        const Outcome outcome = outcomeOf([&] {
            done = fetchFiles(files, {});
            return 0;
        });
        QCOMPARE(done, (QList<bool>{true, fetched, true}));
        QCOMPARE(fixture::readAll(files[0].file), QByteArray("first"));
        QCOMPARE(fixture::readAll(files[2].file), QByteArray("last"));
        if (fetched) QCOMPARE(fixture::readAll(files[1].file), several);
        if (said.isEmpty())
            QCOMPARE(QString::fromUtf8(outcome.err), QString());
        else
            QVERIFY2(outcome.err.contains(said.toUtf8()), outcome.err.constData());
    }

    // Small files are hashed by Qt, larger ones by OpenSSL where it loads: both must give the
    // standard digest, across the reads' block edges. Only a long one is long enough to be
    // stopped by a cancel.
    void fileDigestsMatchTheStandard_data() {
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<int>("qtAlgorithm");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("finishesWhenCancelled");
        for (const auto& [name, qtAlgorithm] : {std::pair{"sha256", QCryptographicHash::Sha256},
                                                std::pair{"sha512", QCryptographicHash::Sha512}}) {
            const QString algorithm = QString::fromLatin1(name);
            QTest::addRow("%s, empty", name) << algorithm << int(qtAlgorithm) << 0 << true;
            QTest::addRow("%s, a few blocks", name)
                << algorithm << int(qtAlgorithm) << (48 << 10) + 5 << true;
            QTest::addRow("%s, just over small", name)
                << algorithm << int(qtAlgorithm) << (64 << 10) + 1 << true;
            QTest::addRow("%s, many blocks", name)
                << algorithm << int(qtAlgorithm) << (40 << 20) + 4 << false;
        }
    }

    void fileDigestsMatchTheStandard() {
        QFETCH(QString, algorithm);
        QFETCH(int, qtAlgorithm);
        QFETCH(int, size);
        QFETCH(bool, finishesWhenCancelled);
        QTemporaryFile file;
        QVERIFY(file.open());
        QByteArray content(size, Qt::Uninitialized);
        for (int at = 0; at < size; ++at)
            content[at] = char(at * 7 + at / 251);
        file.write(content);
        file.flush();
        QCOMPARE(
            fileDigest(file.fileName(), algorithm),
            QCryptographicHash::hash(content, QCryptographicHash::Algorithm(qtAlgorithm)).toHex());
        QCOMPARE(fileDigest(file.fileName() + QStringLiteral(".absent"), algorithm), std::nullopt);
        QCOMPARE(fileDigest(file.fileName(), QStringLiteral("md5")), std::nullopt);
        QCOMPARE(fileDigest(file.fileName(), algorithm, [] { return false; }).has_value(),
                 finishesWhenCancelled);
    }

    // Hashed in pieces while it grows, a download ends with the digest of the file as it is,
    // also when it was begun again with other bytes midway.
    void growingDigestIsTheWholeFilesDigest() {
        QTemporaryDir scratch;
        const QString path = scratch.path() + QStringLiteral("/growing");
        const auto write = [&](const QByteArray& bytes, QIODevice::OpenMode mode) {
            QFile file(path);
            QVERIFY(file.open(mode));
            file.write(bytes);
        };
        const auto sha256 = [](const QByteArray& bytes) {
            return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
        };
        const QByteArray first(3 << 20, 'a');
        const QByteArray more(1 << 20, 'b');
        GrowingDigest digest = startDigest(path, QStringLiteral("sha256"));
        QVERIFY(!catchUp(digest, 1 << 20)); // before the download has written anything
        write(first, QIODevice::WriteOnly);
        QVERIFY(catchUp(digest, 1 << 20)); // still behind
        QVERIFY(catchUp(digest, 1 << 20));
        write(more, QIODevice::Append);
        QVERIFY(!catchUp(digest, 10 << 20));                 // caught up
        QCOMPARE(digest.hashed, first.size() + more.size()); // nothing left for the end
        QCOMPARE(finishDigest(digest), sha256(first + more));

        digest = startDigest(path, QStringLiteral("sha256"));
        catchUp(digest, 4 << 20);
        const QByteArray again(2 << 20, 'c');
        write(again, QIODevice::WriteOnly | QIODevice::Truncate);
        catchUp(digest, 1 << 20);
        QCOMPARE(finishDigest(digest), sha256(again));
    }

    // On Windows the programs are the system's own, by their full path: what comes first on the
    // search path (Git's GNU tar, which cannot read a zip) or sits in the current folder is not
    // what runs. Elsewhere the search path finds them, and so it does git, which Windows lacks.
    void programsAreTakenFromTheirPlace_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("variables"); // NAME=VALUE
        QTest::addColumn<QString>("file");
        const QString git = QStringLiteral("PATH=C:\\Program Files\\Git\\usr\\bin;C:\\Windows");
        QTest::newRow("Windows, curl") << "Windows"
                                       << "curl" << QStringList{"SystemRoot=C:\\Windows", git}
                                       << "C:\\Windows\\System32\\curl.exe";
        QTest::newRow("Windows, tar, the root ending in a separator")
            << "Windows"
            << "tar" << QStringList{"SystemRoot=D:\\WINDOWS\\", git}
            << "D:\\WINDOWS\\System32\\tar.exe";
        QTest::newRow("Windows, the root with forward slashes")
            << "Windows"
            << "tar" << QStringList{"SystemRoot=C:/Windows"} << "C:\\Windows\\System32\\tar.exe";
        QTest::newRow("Windows without SystemRoot") << "Windows"
                                                    << "curl" << QStringList{git} << "";
        QTest::newRow("Windows, a relative SystemRoot")
            << "Windows"
            << "curl" << QStringList{"SystemRoot=Windows"} << "";
        QTest::newRow("Windows, git from the search path")
            << "Windows"
            << "git" << QStringList{"SystemRoot=C:\\Windows", git} << "git";
        QTest::newRow("Linux, by name") << "Linux"
                                        << "unzip" << QStringList{"PATH=/usr/bin"} << "unzip";
        QTest::newRow("Linux, SystemRoot means nothing")
            << "Linux"
            << "curl" << QStringList{"SystemRoot=C:\\Windows"} << "curl";
    }

    void programsAreTakenFromTheirPlace() {
        QFETCH(QString, os);
        QFETCH(QString, program);
        QFETCH(QStringList, variables);
        QFETCH(QString, file);
        QCOMPARE(programFile(os, program, fixture::environmentOf(variables)), file);
    }

    // OpenSSL on Windows comes from beside the program alone: a file of its name in the current
    // folder is never loaded.
    void hashingLibraryIsTakenFromItsPlace_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("programFolder");
        QTest::addColumn<QString>("library");
        QTest::newRow("Windows") << "Windows"
                                 << "C:/Users/ann/Orlund"
                                 << "C:\\Users\\ann\\Orlund\\libcrypto-3-x64.dll";
        QTest::newRow("Windows, a drive's root") << "Windows"
                                                 << "D:/"
                                                 << "D:\\libcrypto-3-x64.dll";
        QTest::newRow("Windows, no folder known") << "Windows"
                                                  << ""
                                                  << "";
        QTest::newRow("Linux, the system's") << "Linux"
                                             << "/opt/orlund/bin"
                                             << "libcrypto.so.3";
    }

    void hashingLibraryIsTakenFromItsPlace() {
        QFETCH(QString, os);
        QFETCH(QString, programFolder);
        QFETCH(QString, library);
        QCOMPARE(cryptoLibrary(os, programFolder), library);
    }

    void sumsLinesAreMatchedByWholeName() {
        const QByteArray sums = QString(128, u'1').toUtf8() + "  " + assetName.toUtf8() + ".sha\n" +
                                QString(128, u'2').toUtf8() + " *" + assetName.toUtf8() + "\r\n";
        QCOMPARE(checksumFromSums(sums, assetName),
                 (Checksum{QStringLiteral("sha512"), QString(128, u'2').toUtf8()}));
        QCOMPARE(checksumFromSums(sums, QStringLiteral("other.zip")), std::nullopt);
    }
};

int main(int argc, char* argv[]) {
    fixture::enterPrivateMounts();
    QCoreApplication application(argc, argv);
    DownloaderTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_downloader.moc"
