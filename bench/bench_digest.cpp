// SPDX-License-Identifier: MIT
// Checking a download must not be the slow part: the digest of a 100 MB archive, against
// sha256sum on the same file. Run: build/bench/bench_digest
#include "digest.h"
#include "median.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QtTest>

#include <algorithm>
#include <functional>

using namespace backend;

// Writes one pseudo-random file and then hashes it repeatedly, so both measuring slots depend on
// initTestCase, which Qt Test runs first. One slot reports fileDigest through QBENCHMARK. The
// other takes median times of fileDigest, a sha256sum process and QCryptographicHash over the same
// path and prints them as megabytes per second.
class DigestBench : public QObject {
    Q_OBJECT

    QTemporaryFile archive;
    static constexpr qint64 size = 100 * 1000 * 1000;

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(archive.open());
        QByteArray block(1 << 20, Qt::Uninitialized);
        QRandomGenerator random(1);
        // Whole 1 MiB blocks until the last, which is cut to fit: 95 blocks make 99,614,720 bytes
        // and the 96th adds 385,280.
        for (qint64 written = 0; written < size; written += block.size()) {
            random.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
            archive.write(block.left(qMin<qint64>(block.size(), size - written)));
        }
        // The measured code opens the file by name, so bytes still in this object's buffer would
        // be missing from it.
        archive.flush();
    }

    void sha256OfA100MBArchive() {
        QBENCHMARK {
            QVERIFY(fileDigest(archive.fileName(), QStringLiteral("sha256")));
        }
    }

    void throughputBesideSha256sum() {
        const QString path = archive.fileName();
        const double ours = medianSeconds([&] { fileDigest(path, QStringLiteral("sha256")); });
        const double tool = medianSeconds([&] {
            QProcess sha256sum;
            sha256sum.start(QStringLiteral("sha256sum"), {path});
            sha256sum.waitForFinished(-1);
        });
        const double qt = medianSeconds([&] {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            hash.addData(&file);
        });
        const double megabytes = size / 1e6;
        // The ratio divides seconds, not speeds: 0.40 s for sha256sum over 0.50 s for ours prints
        // 0.80.
        qInfo("sha256: ours %.0f MB/s, sha256sum %.0f MB/s, QCryptographicHash %.0f MB/s; ours / "
              "sha256sum = %.2f",
              megabytes / ours, megabytes / tool, megabytes / qt, tool / ours);
    }
};

QTEST_GUILESS_MAIN(DigestBench)
#include "bench_digest.moc"
