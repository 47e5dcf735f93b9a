// SPDX-License-Identifier: MIT
// How long a list update takes against a local GitHub with 100 releases, and when offline.
// Run: build/bench/bench_catalogue
#include "catalogue.h"
#include "fakegithub.h"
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

  private Q_SLOTS:
    void initTestCase() {
        // Real replies carry some thirty assets a release, which is most of their size.
        QJsonArray releases;
        for (int i = 0; i < 100; ++i) {
            const QString tag = QStringLiteral("%1.%2-stable").arg(1 + i / 10).arg(i % 10);
            QJsonArray assets;
            for (int a = 0; a < 30; ++a) {
                const QString name = QStringLiteral("Godot_v%1_build_%2.zip").arg(tag).arg(a);
                assets.append(
                    QJsonObject{{"name", name},
                                {"size", 60000000},
                                {"digest", QString(71, u'a')},
                                {"browser_download_url", github.url(u'/' + name).toString()}});
            }
            releases.append(release(tag, assets));
        }
        github.serveReleases(releases);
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

    // What the release list costs on the wire at a first start-up, and at the next one when
    // nothing changed: the kept list is asked for "if none match".
    void bytesForTheListOnASecondStartUp() {
        QTemporaryDir home;
        startCore(QStringLiteral("Linux"), home.path());
        updateSettings(installFolder.path(), QStringLiteral("token"));
        testing::setProbeTarget(QStringLiteral("127.0.0.1"), listener.port(), 3s);
        const auto listBytes = [&]() -> qint64 {
            github.bytesSent.clear();
            if (verOptions(QStringLiteral("no_mono"), std::nullopt).size() != 99) return -1;
            listener.takeConnections();
            qint64 bytes = 0;
            for (const auto& [path, size] : github.bytesSent)
                bytes += size;
            return bytes;
        };
        const qint64 first = listBytes();
        const qint64 second = listBytes();
        qInfo("release list on the wire: first start-up %lld bytes, second (unchanged) %lld bytes",
              first, second);
        QVERIFY(second < 2000);
    }

    void offlineOneProbeFailingAtOnce() {
        testing::setProbeTarget(QStringLiteral("127.0.0.1"), ProbeListener::closedPort(), 3s);
        QBENCHMARK {
            QCOMPARE(verOptions(QStringLiteral("no_mono"), std::nullopt).size(), 1);
        }
    }
};

QTEST_GUILESS_MAIN(CatalogueBench)
#include "bench_catalogue.moc"
