// SPDX-License-Identifier: MIT
// How long a list update takes against a local GitHub with 100 releases, with 100 pre-releases
// beside them, and when offline. Run: build/bench/bench_catalogue
#include "catalogue.h"
#include "fakegithub.h"
#include "hostthread.h"
#include "median.h"
#include "probelistener.h"
#include "settings.h"
#include "testing.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace backend;
using namespace std::chrono_literals;

class CatalogueBench : public QObject {
    Q_OBJECT

    FakeGitHub github;
    ProbeListener listener;
    QTemporaryDir installFolder;

    // Real replies carry some thirty assets a release, which is most of their size.
    // The builds repository holds copies of the releases beside its pre-releases.
    static QJsonArray releasesLike(const FakeGitHub& host, const QStringList& statuses) {
        QJsonArray releases;
        for (int i = 0; i < 100; ++i) {
            const QString tag = QStringLiteral("%1.%2-%3")
                                    .arg(1 + i / 10)
                                    .arg(i % 10)
                                    .arg(statuses.at(i % statuses.size()));
            QJsonArray assets;
            for (int a = 0; a < 30; ++a) {
                const QString name = QStringLiteral("Godot_v%1_build_%2.zip").arg(tag).arg(a);
                assets.append(
                    QJsonObject{{"name", name},
                                {"size", 60000000},
                                {"digest", QString(71, u'a')},
                                {"browser_download_url", host.url(u'/' + name).toString()}});
            }
            releases.append(release(tag, assets));
        }
        return releases;
    }

  private Q_SLOTS:
    void initTestCase() {
        github.serveReleases(releasesLike(github, {QStringLiteral("stable")}));
        testing::setApiBase(github.base());
        updateSettings(installFolder.path(), QStringLiteral("token"));
    }

    void onlineListOf100Releases() {
        testing::setProbeTarget(QStringLiteral("127.0.0.1"), listener.port(), 3s);
        QBENCHMARK {
            QCOMPARE(verOptions(QStringLiteral("no_mono"), std::nullopt).size(), 99);
            listener.takeConnections();
        }
    }

    // With pre-releases the update asks two repositories, 100 releases each, and sorts by
    // version. GitHub answers from elsewhere, so here it answers from a thread of its own, and
    // the two updates are timed in turn so that a machine that slows down weighs on both alike.
    void preReleasesAgainstReleasesOnly() {
        const FakeGitHubThread hosted([](FakeGitHub& host) {
            host.serveReleases(releasesLike(host, {QStringLiteral("stable")}));
            host.serveReleases(releasesLike(host, {"dev1", "beta2", "rc1", "stable"}),
                               buildsRepository);
        });
        testing::setApiBase(hosted.host().base());
        testing::setProbeTarget(QStringLiteral("127.0.0.1"), listener.port(), 3s);

        const auto update = [&](bool withPreReleases, qsizetype expected) {
            return [=, this] {
                if (verOptions(QStringLiteral("no_mono"), std::nullopt, withPreReleases).size() !=
                    expected)
                    qFatal("unexpected list");
                listener.takeConnections();
            };
        };
        constexpr int runs = 21;
        QList<double> releasesOnly;
        QList<double> withPreReleases;
        for (int run = 0; run < runs; ++run) {
            releasesOnly.append(secondsFor(update(false, 99)));
            withPreReleases.append(secondsFor(update(true, 174)));
        }
        const double only = medianOf(releasesOnly);
        const double both = medianOf(withPreReleases);
        qInfo("list update, releases only: median %.2f ms", only * 1e3);
        qInfo("list update with pre-releases: median %.2f ms (%.2fx)", both * 1e3, both / only);

        testing::setApiBase(github.base());
    }

    // What the release list costs on the wire at a first start-up, and at the next one when
    // nothing changed: the kept list is asked for "if none match".
    void bytesForTheListOnASecondStartUp() {
        QTemporaryDir home;
        startCore(QStringLiteral("Linux"), home.path());
        updateSettings(installFolder.path(), QStringLiteral("token"));
        testing::setProbeTarget(QStringLiteral("127.0.0.1"), listener.port(), 3s);
        const auto listBytes = [&]() -> qint64 {
            github.sent.clear();
            if (verOptions(QStringLiteral("no_mono"), std::nullopt).size() != 99) return -1;
            listener.takeConnections();
            qint64 bytes = 0;
            for (const FakeGitHub::Sent& answer : github.sent)
                bytes += answer.bytes;
            return bytes;
        };
        const qint64 first = listBytes();
        const qint64 second = listBytes();
        qInfo("release list on the wire: first start-up %lld bytes, second (unchanged) %lld bytes",
              first, second);
        QVERIFY(second < 2000);
    }

    // Offline, neither the resolver nor the API's host can be reached.
    void offlineOneProbeFailingAtOnce() {
        testing::setProbeTarget(QStringLiteral("127.0.0.1"), ProbeListener::closedPort(), 3s);
        testing::setApiBase(
            QUrl(QStringLiteral("http://127.0.0.1:%1").arg(ProbeListener::closedPort())));
        QBENCHMARK {
            QCOMPARE(verOptions(QStringLiteral("no_mono"), std::nullopt).size(), 1);
        }
        testing::setApiBase(github.base());
    }
};

QTEST_GUILESS_MAIN(CatalogueBench)
#include "bench_catalogue.moc"
