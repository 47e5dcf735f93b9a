// SPDX-License-Identifier: MIT
// The scanner lists the install folder on every refresh of the action slot, so it must cost little
// more than the listing itself. Run: build/bench/bench_scanner
#include "median.h"
#include "scanner.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>

using namespace backend;

namespace {

constexpr int entryCount = 10000;

qsizetype bareListing(const QString& folder) {
    qsizetype names = 0;
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        names += !entries.fileName().isEmpty();
    }
    return names;
}

} // namespace

class ScannerBench : public QObject {
    Q_OBJECT

    QTemporaryDir folder;

  private Q_SLOTS:
    // Nine in ten entries are standard installs, the rest mono folders, all with distinct versions.
    void initTestCase() {
        QVERIFY(folder.isValid());
        for (int i = 0; i < entryCount; ++i) {
            const QString version =
                QStringLiteral("%1.%2.%3").arg(1 + i / 1000).arg(i / 10 % 100).arg(i % 10);
            const QString path = folder.path() + u'/';
            if (i % 10 == 9) {
                QVERIFY(QDir().mkdir(
                    path + QStringLiteral("Godot_v%1-stable_mono_linux_x86_64").arg(version)));
            } else {
                QFile file(path + QStringLiteral("Godot_v%1-stable_linux.x86_64").arg(version));
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        }
    }

    void bareListingOfTheFolder() {
        QBENCHMARK {
            QCOMPARE(bareListing(folder.path()), entryCount);
        }
    }

    void listStandardVersions() {
        QBENCHMARK {
            QCOMPARE(getAllFiles(folder.path(), QStringLiteral("no_mono")).size(), 9000);
        }
    }

    void listMonoVersions() {
        QBENCHMARK {
            QCOMPARE(getAllFiles(folder.path(), QStringLiteral("mono")).size(), 1000);
        }
    }

    void lookUpAbsentVersion() {
        // An absent version walks the whole folder: the worst case of a lookup.
        QBENCHMARK {
            QVERIFY(
                !getFile(folder.path(), QStringLiteral("99.0-stable"), QStringLiteral("no_mono")));
        }
    }

    void ratiosToTheBareListing() {
        const QString path = folder.path();
        const double bare = medianSeconds([&] { bareListing(path); });
        const double list = medianSeconds([&] { getAllFiles(path, QStringLiteral("no_mono")); });
        const double lookup = medianSeconds(
            [&] { getFile(path, QStringLiteral("99.0-stable"), QStringLiteral("no_mono")); });
        qInfo("bare listing %.2f ms; getAllFiles %.2f ms (%.2fx); getFile %.2f ms (%.2fx)",
              bare * 1e3, list * 1e3, list / bare, lookup * 1e3, lookup / bare);
    }
};

QTEST_GUILESS_MAIN(ScannerBench)
#include "bench_scanner.moc"
