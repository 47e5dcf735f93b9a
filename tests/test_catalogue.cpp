// SPDX-License-Identifier: MIT
#include "capturedoutput.h"
#include "catalogue.h"
#include "fakegithub.h"
#include "installfolder.h"
#include "probelistener.h"
#include "settings.h"
#include "testing.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace backend;
using namespace std::chrono_literals;

namespace {

const QString token = QStringLiteral("ghp_test_token_never_printed");

QJsonArray numberedReleases(int count) {
    QStringList tags;
    for (int i = 0; i < count; ++i)
        tags << QStringLiteral("%1.%2-stable").arg(1 + i / 10).arg(i % 10);
    return releasesTagged(tags);
}

} // namespace

class CatalogueTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeGitHub> github;
    std::unique_ptr<QTemporaryDir> installFolder;

  private Q_SLOTS:
    void init() {
        github = std::make_unique<FakeGitHub>();
        testing::setApiBase(github->base());
        testing::setNoDataLimit(2s);
        installFolder = std::make_unique<QTemporaryDir>();
        updateSettings(installFolder->path(), token);
    }

    void cleanup() { testing::reset(); }

    void queryAnswersWhatGitHubSent_data() {
        QTest::addColumn<QString>("serve");    // what the fake answers
        QTest::addColumn<QString>("expected"); // "array N", "object" or "nothing"
        QTest::addColumn<QString>("reported"); // expected on standard error; empty: nothing

        QTest::newRow("releases") << "releases 3"
                                  << "array 3"
                                  << "";
        QTest::newRow("one page of 100") << "releases 150"
                                         << "array 100"
                                         << "";
        QTest::newRow("bad token") << "401"
                                   << "object"
                                   << "Bad credentials";
        QTest::newRow("not JSON") << "html"
                                  << "nothing"
                                  << "not JSON";
        QTest::newRow("connection refused") << "refused"
                                            << "nothing"
                                            << "refused";
        QTest::newRow("server stalls") << "stall"
                                       << "nothing"
                                       << "no answer within 0.3 seconds";
    }

    void queryAnswersWhatGitHubSent() {
        QFETCH(QString, serve);
        QFETCH(QString, expected);
        QFETCH(QString, reported);

        const QString path = FakeGitHub::releasesPath();
        if (serve.startsWith(u"releases"))
            github->serveReleases(numberedReleases(serve.section(u' ', 1).toInt()));
        if (serve == u"401")
            github->routeJson(path, QJsonObject{{"message", "Bad credentials"}}, 401);
        if (serve == u"html") github->route(path, {200, "<html>rate limited</html>", {}});
        if (serve == u"stall") github->route(path, {200, {}, {}, true});
        if (serve == u"refused")
            testing::setApiBase(
                QUrl(QStringLiteral("http://127.0.0.1:%1").arg(ProbeListener::closedPort())));
        testing::setNoDataLimit(300ms);

        CapturedStderr errors;
        QElapsedTimer timer;
        timer.start();
        const QJsonValue reply = requestGitHubInfo();
        QVERIFY(timer.elapsed() < 3000);
        const QString printed = QString::fromUtf8(errors.text());

        if (expected.startsWith(u"array")) {
            QVERIFY(reply.isArray());
            QCOMPARE(reply.toArray().size(), expected.section(u' ', 1).toInt());
        } else {
            QCOMPARE(reply.isObject(), expected == u"object");
            QVERIFY(!reply.isArray());
        }
        if (reported.isEmpty())
            QCOMPARE(printed, QString());
        else
            QVERIFY2(printed.contains(reported, Qt::CaseInsensitive), qPrintable(printed));
        QVERIFY(!printed.contains(token));
    }

    void queryCarriesTheRequiredHeaders() {
        github->serveReleases(numberedReleases(2));
        QVERIFY(requestGitHubInfo().isArray());
        QCOMPARE(github->requests.size(), 1);
        const FakeGitHub::Request& seen = github->requests.constFirst();
        QCOMPARE(seen.method, QByteArray("GET"));
        QCOMPARE(seen.url.path(), QStringLiteral("/repos/godotengine/godot/releases"));
        QCOMPARE(seen.url.query(), QStringLiteral("per_page=100"));
        QCOMPARE(seen.headers.value("accept"), QByteArray("application/vnd.github+json"));
        QCOMPARE(seen.headers.value("authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(seen.headers.value("x-github-api-version"), QByteArray("2022-11-28"));
        QVERIFY(seen.headers.value("user-agent").startsWith("Orlund/"));
    }

    void emptyTokenMakesNoConnection() {
        updateSettings(installFolder->path(), QString());
        github->serveReleases(numberedReleases(5));
        const QJsonValue reply = requestGitHubInfo();
        QVERIFY(reply.isArray());
        QVERIFY(reply.toArray().isEmpty());
        QCoreApplication::processEvents();
        QVERIFY(github->requests.isEmpty());
    }

    void untrustedCertificateIsAFailure() {
        FakeGitHub impostor(true);
        testing::setApiBase(impostor.base());
        CapturedStderr errors;
        const QJsonValue reply = requestGitHubInfo();
        QVERIFY(!reply.isArray() && !reply.isObject());
        QVERIFY(!errors.text().isEmpty());
        QVERIFY(impostor.requests.isEmpty());
    }

    void tokenNeverFollowsARedirectToAnotherOrigin() {
        FakeGitHub elsewhere;
        elsewhere.serveReleases(numberedReleases(3));
        github->route(
            FakeGitHub::releasesPath(),
            {302, {}, {{"Location", elsewhere.url(FakeGitHub::releasesPath()).toEncoded()}}});
        CapturedStderr errors;
        QVERIFY(!requestGitHubInfo().isArray());
        QCoreApplication::processEvents();
        QVERIFY(elsewhere.requests.isEmpty());
        QVERIFY(!errors.text().contains(token.toUtf8()));
    }

    void probe_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<int>("atLeastMs");
        QTest::addColumn<int>("atMostMs");

        QTest::newRow("listener") << "listener" << true << 0 << 1000;
        QTest::newRow("closed port, at once") << "closed" << false << 0 << 1000;
        QTest::newRow("hanging connect, about the timeout")
            << "full backlog" << false << 550 << 2500;
    }

    void probe() {
        QFETCH(QString, target);
        QFETCH(bool, connects);
        QFETCH(int, atLeastMs);
        QFETCH(int, atMostMs);

        ProbeListener listener(target == u"full backlog" ? 0 : 16);
        if (target == u"full backlog")
            QVERIFY(checkConnection(QStringLiteral("127.0.0.1"), listener.port(), 1s));
        const quint16 port = target == u"closed" ? ProbeListener::closedPort() : listener.port();

        QElapsedTimer timer;
        timer.start();
        QCOMPARE(checkConnection(QStringLiteral("127.0.0.1"), port, 600ms), connects);
        QVERIFY2(timer.elapsed() >= atLeastMs && timer.elapsed() <= atMostMs,
                 qPrintable(QString::number(timer.elapsed())));
    }

    void versionsAreSortedByCharacterCode() {
        QCOMPARE(sortedDescending({"3.6-stable", "4.10-stable", "4.2-stable", "4.2.2-stable"}),
                 QStringList({"4.2.2-stable", "4.2-stable", "4.10-stable", "3.6-stable"}));
        QCOMPARE(onlineVersions(
                     releasesTagged({"4.3-stable", "4.2.2-stable", "3.6-stable", "4.10-stable"})),
                 QStringList({"4.3-stable", "4.2.2-stable", "4.10-stable"}));
    }

    void versionList_data() {
        QTest::addColumn<bool>("hasCurrent");
        QTest::addColumn<QStringList>("current");
        QTest::addColumn<QStringList>("installed"); // entries of the install folder
        QTest::addColumn<QString>("mono");
        QTest::addColumn<QString>("network"); // "up", "down" or "second probe hangs"
        QTest::addColumn<QString>("reply"); // "releases N", "tags", "error", "garbage", "no token"
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("probes"); // that reached the listener
        QTest::addColumn<int>("queries");

        const QStringList none;
        const QStringList noOptionsList{noOptions};
        const QStringList online{"4.3-stable", "4.2.2-stable", "4.10-stable"};
        const QStringList two{"f:Godot_v3.6-stable_x11.64", "f:Godot_v4.2-stable_linux.x86_64"};
        const QStringList twoListed{"4.2-stable", "3.6-stable"};

        QTest::newRow("start-up online") << false << none << none << "no_mono"
                                         << "up"
                                         << "tags" << online << 2 << 1;
        QTest::newRow("start-up, 100 releases give 99")
            << false << none << none << "no_mono"
            << "up"
            << "releases 100" << QStringList{"99"} << 2 << 1;
        QTest::newRow("start-up offline, nothing installed") << false << none << none << "no_mono"
                                                             << "down"
                                                             << "tags" << noOptionsList << 0 << 0;
        QTest::newRow("start-up offline, installed sorted") << false << none << two << "no_mono"
                                                            << "down"
                                                            << "tags" << twoListed << 0 << 0;
        QTest::newRow("start-up without token") << false << none << two << "no_mono"
                                                << "up"
                                                << "no token" << twoListed << 2 << 0;
        QTest::newRow("start-up, error reply") << false << none << two << "no_mono"
                                               << "up"
                                               << "error" << twoListed << 2 << 1;
        QTest::newRow("start-up, reply not JSON") << false << none << none << "no_mono"
                                                  << "up"
                                                  << "garbage" << noOptionsList << 2 << 1;
        QTest::newRow("start-up, one release") << false << none << two << "no_mono"
                                               << "up"
                                               << "releases 1" << twoListed << 2 << 1;
        QTest::newRow("online shown, installed differs") << true << online << none << "mono"
                                                         << "up"
                                                         << "tags" << noOptionsList << 1 << 0;
        QTest::newRow("shown equals installed, nothing installed")
            << true << noOptionsList << none << "no_mono"
            << "up"
            << "tags" << online << 2 << 1;
        QTest::newRow("shown equals installed") << true << twoListed << two << "no_mono"
                                                << "up"
                                                << "tags" << online << 2 << 1;
        QTest::newRow("shown equals installed, mono")
            << true << QStringList{"4.2-stable"}
            << QStringList{"d:Godot_v4.2-stable_mono_linux_x86_64"} << "mono"
            << "up"
            << "tags" << online << 2 << 1;
        QTest::newRow("older installed list")
            << true << QStringList{"4.2-stable"} << two << "no_mono"
            << "up"
            << "tags" << twoListed << 1 << 0;
        QTest::newRow("first probe fails") << true << twoListed << two << "no_mono"
                                           << "down"
                                           << "tags" << twoListed << 0 << 0;
        QTest::newRow("second probe fails") << true << twoListed << two << "no_mono"
                                            << "second probe hangs"
                                            << "tags" << twoListed << 1 << 0;
        QTest::newRow("equal texts keep their place")
            << false << none
            << QStringList{"f:Godot_v4.2-stable_x11.64", "f:Godot_v4.2_stable_x11.64.console"}
            << "no_mono"
            << "down"
            << "tags" << QStringList{"4.2-stable", "4.2-stable"} << 0 << 0;
    }

    void versionList() {
        QFETCH(bool, hasCurrent);
        QFETCH(QStringList, current);
        QFETCH(QStringList, installed);
        QFETCH(QString, mono);
        QFETCH(QString, network);
        QFETCH(QString, reply);
        QFETCH(QStringList, expected);
        QFETCH(int, probes);
        QFETCH(int, queries);

        QVERIFY(fixture::fill(installFolder->path(), installed));
        const QString path = FakeGitHub::releasesPath();
        if (reply == u"tags")
            github->serveReleases(
                releasesTagged({"4.3-stable", "4.2.2-stable", "3.6-stable", "4.10-stable"}));
        if (reply.startsWith(u"releases"))
            github->serveReleases(numberedReleases(reply.section(u' ', 1).toInt()));
        if (reply == u"error")
            github->routeJson(path, QJsonObject{{"message", "API rate limit exceeded"}}, 403);
        if (reply == u"garbage") github->route(path, {200, "{\"releases\": ", {}});
        if (reply == u"no token") updateSettings(installFolder->path(), QString());

        ProbeListener listener(network == u"second probe hangs" ? 0 : 16);
        const quint16 port = network == u"down" ? ProbeListener::closedPort() : listener.port();
        testing::setProbeTarget(QStringLiteral("127.0.0.1"), port, 200ms);

        CapturedStderr errors;
        const QStringList list =
            verOptions(mono, hasCurrent ? std::optional(current) : std::nullopt);
        errors.text();

        if (expected.size() == 1 && expected.constFirst().toInt() > 0)
            QCOMPARE(list.size(), expected.first().toInt());
        else
            QCOMPARE(list, expected);
        QCOMPARE(listener.takeConnections(), probes);
        QCoreApplication::processEvents();
        QCOMPARE(github->requests.size(), queries);
    }

    void offlineCostsOneProbe() {
        testing::setProbeTarget(QStringLiteral("127.0.0.1"), ProbeListener::closedPort(), 3s);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(verOptions(QStringLiteral("no_mono"), std::nullopt), QStringList{noOptions});
        QVERIFY(timer.elapsed() < 1000);
        QVERIFY(github->requests.isEmpty());
    }
};

QTEST_GUILESS_MAIN(CatalogueTest)
#include "test_catalogue.moc"
