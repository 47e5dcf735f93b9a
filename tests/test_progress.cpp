#include "capturedoutput.h"
#include "fakegithub.h"
#include "installfolder.h"
#include "mainwindow.h"
#include "probelistener.h"
#include "progress.h"
#include "settingsdialog.h"
#include "testing.h"
#include "windowfixture.h"
#include "zipwriter.h"

#include "backend.h"

#include <QCheckBox>
#include <QMainWindow>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>

#include <functional>

using namespace std::chrono_literals;

namespace {

const QString version = QStringLiteral("4.2.2-stable");
const QString engine = QStringLiteral("Godot_v4.2.2-stable_linux.x86_64");
const QString assetName = engine + QStringLiteral(".zip");

// Big enough to arrive in many pieces: about 200 kB at 8 kB every 40 ms, a second in all, so that
// the progress window sees it arrive several times.
const QByteArray archive = fixture::zipArchive(
    {{engine, "#!/bin/sh\n", true}, {QStringLiteral("padding.bin"), QByteArray(200000, 'p')}});

QProgressDialog* progressDialog() {
    return ui::FRONTEND ? ui::FRONTEND->findChild<QProgressDialog*>() : nullptr;
}

// Runs `during` on every tick while a download shows its progress window.
struct DuringDownload {
    QTimer timer;
    explicit DuringDownload(std::function<void(QProgressDialog*)> during) {
        QObject::connect(&timer, &QTimer::timeout, &timer, [during] {
            if (QProgressDialog* dialog = progressDialog(); dialog && dialog->isVisible())
                during(dialog);
        });
        timer.start(10);
    }
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
  public:
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

class ProgressTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<FakeGitHub> github;
    std::unique_ptr<ProbeListener> probe;
    QString games;

    QString at(const QString& name) const { return games + u'/' + name; }

    void start() {
        QVERIFY(fixture::writeSettings(home->path(), games, QStringLiteral("token")));
        QVERIFY(fixture::startWindow(home->path()));
        ui::VERSION_MENU->setCurrentIndex(ui::VERSION_MENU->findText(version));
        QCOMPARE(ui::strvar, version);
        QVERIFY(ui::DOWNLOAD_BUTTON->isVisible());
    }

    QByteArray pressDownload() {
        CapturedStdout console;
        CapturedStderr errors;
        QTest::mouseClick(ui::DOWNLOAD_BUTTON, Qt::LeftButton);
        errors.text();
        return console.text();
    }

  private Q_SLOTS:
    void init() {
        home = std::make_unique<QTemporaryDir>();
        games = home->path() + QStringLiteral("/games");
        QVERIFY(QDir().mkpath(games));
        github = std::make_unique<FakeGitHub>();
        const QJsonObject asset{
            {"name", assetName},
            {"size", archive.size()},
            {"browser_download_url", github->url(QStringLiteral("/slow.zip")).toString()}};
        github->serveReleases({release(QStringLiteral("4.3-stable")), release(version, {asset}),
                               release(QStringLiteral("3.6-stable"))});
        github->routeSlowly(QStringLiteral("/slow.zip"), archive, 8000, 40);
        backend::testing::setApiBase(github->base());
        backend::testing::setProcessor(QStringLiteral("x86_64"));
        probe = std::make_unique<ProbeListener>();
        backend::testing::setProbeTarget(QStringLiteral("127.0.0.1"), probe->port(), 500ms);
        ui::testing::setFolderChooser([](QWidget*, const QString&) { return QString(); });
    }

    void cleanup() { fixture::closeWindow(); }

    void progressReachesTheSizeAndTheWindowCloses() {
        start();
        int fullest = 0;
        int maximum = -1;
        QStringList labels;
        DuringDownload watch([&](QProgressDialog* dialog) {
            QVERIFY(dialog->isModal());
            labels.append(dialog->labelText());
            if (maximum >= 0) return;
            // Every value the bar takes, not only those a tick happens to see.
            auto* bar = dialog->findChild<QProgressBar*>();
            maximum = bar->maximum();
            QObject::connect(bar, &QProgressBar::valueChanged, bar,
                             [&](int value) { fullest = qMax(fullest, value); });
        });
        const QByteArray console = pressDownload();

        QVERIFY(console.endsWith("\nDownload was successful\n"));
        QVERIFY(labels.size() > 3);
        QVERIFY(labels.first().startsWith(assetName + QStringLiteral("\nDownloading: ")));
        QVERIFY2(labels.filter(QStringLiteral(" of 200.3 kB")).size() > 0,
                 qPrintable(labels.join(u'|')));
        QVERIFY(maximum > 0);
        QCOMPARE(fullest, maximum);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(progressDialog(), nullptr);
        QVERIFY(ui::REMOVE_BUTTON->isVisible());
        QVERIFY(QFileInfo(at(engine)).isExecutable());
    }

    void cancelLeavesNoDownloadFile() {
        start();
        DuringDownload cancelMidway([](QProgressDialog* dialog) {
            if (dialog->value() > 0 && dialog->value() < dialog->maximum())
                QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
        });
        const QByteArray console = pressDownload();

        QCOMPARE(console, QByteArray("Something went wrong\n"));
        QVERIFY(!QFile::exists(at(backend::downloadFileName)));
        QVERIFY(!QFile::exists(at(engine)));
        QVERIFY(ui::DOWNLOAD_BUTTON->isVisible());
    }

    void clicksOnTheMainWindowStartNothing() {
        start();
        DuringDownload clickAround([](QProgressDialog*) {
            QTest::mouseClick(ui::LAUNCH_BUTTON, Qt::LeftButton);
            QTest::mouseClick(ui::DOWNLOAD_BUTTON, Qt::LeftButton);
            QTest::mouseClick(ui::MONO_CHECK, Qt::LeftButton);
        });
        const QByteArray console = pressDownload();

        QVERIFY2(console.endsWith("\nDownload was successful\n"), console.constData());
        QVERIFY(!console.contains("launched"));
        QCOMPARE(console.count("Download was successful"), 1);
        QVERIFY(!ui::MONO_CHECK->isChecked());
        QCOMPARE(github->requests.count(), 3); // the list, the query, the archive: nothing more
    }

    void closingTheWindowStopsTheDownload() {
        start();
        QPointer<QMainWindow> window = ui::FRONTEND.data();
        DuringDownload closeMidway([](QProgressDialog* dialog) {
            if (dialog->value() > 0) ui::FRONTEND->close();
        });
        const QByteArray console = pressDownload();

        QCOMPARE(console, QByteArray("Something went wrong\n"));
        QVERIFY(!QFile::exists(at(backend::downloadFileName)));
        QVERIFY(!QFile::exists(at(engine)));
        QTRY_VERIFY(window.isNull());
    }

    // A probe that hangs for its whole timeout must not leave a stale window behind.
    void windowKeepsDrawingWhileTheCoreWaits() {
        start();
        ProbeListener hanging(0);
        QVERIFY(backend::checkConnection(QStringLiteral("127.0.0.1"), hanging.port(),
                                         1s)); // fills its queue
        backend::testing::setProbeTarget(QStringLiteral("127.0.0.1"), hanging.port(), 600ms);

        // Counted from well into the wait, so that the click's own repaints do not count.
        PaintCounter paints;
        QTimer::singleShot(100, ui::CANVAS, [&] {
            ui::CANVAS->installEventFilter(&paints);
            ui::CANVAS->update();
        });
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(ui::MONO_CHECK, Qt::LeftButton); // a list update: the probe hangs
        QVERIFY(timer.elapsed() >= 500);
        QVERIFY(paints.count > 0);
        ui::CANVAS->removeEventFilter(&paints);
        QCOMPARE(ui::VERSION_MENU->itemText(0), QStringLiteral("No options available"));
    }

    void progressTextNamesTheStep_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("text");
        QTest::newRow("downloading") << "Downloading" << qint64(12300000) << qint64(60000000)
                                     << qint64(2000) << "Downloading: 12.3 MB of 60.0 MB, 6.2 MB/s";
        QTest::newRow("size unknown") << "Downloading" << qint64(1500) << qint64(0) << qint64(1000)
                                      << "Downloading: 1.5 kB, 1.5 kB/s";
        QTest::newRow("just started") << "Downloading" << qint64(0) << qint64(60000000) << qint64(0)
                                      << "Downloading: 0 bytes of 60.0 MB";
    }

    void progressTextNamesTheStep() {
        QFETCH(QString, step);
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, text);
        QCOMPARE(ui::describeProgress(step, received, total, elapsedMs), text);
    }
};

QTEST_MAIN(ProgressTest)
#include "test_progress.moc"
