// SPDX-License-Identifier: MIT
#include "busy.h"
#include "capturedoutput.h"
#include "datahome.h"
#include "fakegithub.h"
#include "hostbuilds.h"
#include "installfolder.h"
#include "mainwindow.h"
#include "probelistener.h"
#include "progress.h"
#include "settingsdialog.h"
#include "testing.h"
#include "toolsonpath.h"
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

using Action = std::function<void()>;
using WindowToClose = std::function<QWindow*()>;
// Qt Test keeps the cells of a data table as meta types, so the two function types must be
// declared before they can be columns and be fetched with QFETCH.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(WindowToClose)

namespace {

const QString version = QStringLiteral("4.2.2-stable");
// The names come from the host's own naming, because the window offers and installs builds for the
// machine it runs on.
const QString engine = fixture::hostEditor(version);
const QString assetName = engine + QStringLiteral(".zip");
const QString installedFolder = fixture::hostMonoFolder(QStringLiteral("4.1-stable"));

// Big enough to arrive in many pieces: about 200 kB at 8 kB every 40 ms, a second in all, so that
// the progress window sees it arrive several times.
const QByteArray archive = fixture::zipArchive(
    {{engine, "#!/bin/sh\n", true}, {QStringLiteral("padding.bin"), QByteArray(200000, 'p')}});

// Looks the window up afresh on every call, since it comes and goes with each download. The result
// is null while there is none, and also after the main window itself has gone.
QProgressDialog* progressDialog() {
    return ui::FRONTEND ? ui::FRONTEND->findChild<QProgressDialog*>() : nullptr;
}

// Runs `during` on every tick while a download shows its progress window.
struct DuringDownload {
    // The timer lives as long as the struct, so the watching ends with the scope that declares it.
    // Callbacks often hold references to local variables, which must therefore be declared before
    // the watcher.
    QTimer timer;
    explicit DuringDownload(std::function<void(QProgressDialog*)> during) {
        // A click on Download does not return until the download has ended. These ticks still
        // arrive because the application keeps handling events while it waits, and that is how a
        // test can act in the middle of it.
        QObject::connect(&timer, &QTimer::timeout, &timer, [during] {
            if (QProgressDialog* dialog = progressDialog(); dialog && dialog->isVisible())
                during(dialog);
        });
        // At 10 ms a tick, about four fall between two pieces of an archive that is sent every 40
        // ms.
        timer.start(10);
    }
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
  public:
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The comparison yields 0 or 1, so the count grows on paint events alone. Returning false
        // passes the event on, and the widget still draws itself.
        count += event->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

// Runs the real window against a local server that plays the release host. Each test sets up the
// server's answers, opens the window with start(), and then acts through timers while a download
// or another wait is going on inside the click.
class ProgressTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<FakeGitHub> github;
    std::unique_ptr<ProbeListener> probe;
    // Kept as a member because the listener has to go on holding connections until the action has
    // unwound. cleanup() lets it go.
    std::unique_ptr<ProbeListener> hangingProbe;
    QString games;

    QString at(const QString& name) const { return games + u'/' + name; }

    // The settings are written first, since the window reads them as it opens. Anything a test
    // changes in the server's answers also has to be in place before this call, because the
    // version list is fetched then.
    void start() {
        QVERIFY(fixture::writeSettings(home->path(), games, QStringLiteral("token")));
        QVERIFY(fixture::startWindow(home->path()));
        ui::VERSION_MENU->setCurrentIndex(ui::VERSION_MENU->findText(version));
        QCOMPARE(ui::strvar, version);
        QVERIFY(ui::DOWNLOAD_BUTTON->isVisible());
    }

    // The click returns when the download is over, so the captured text is the action's complete
    // console output.
    QByteArray pressDownload() {
        CapturedStdout console;
        CapturedStderr errors;
        QTest::mouseClick(ui::DOWNLOAD_BUTTON, Qt::LeftButton);
        errors.text();
        return console.text();
    }

    QJsonObject archiveAsset(const QString& path) const {
        return {{"name", assetName},
                {"size", archive.size()},
                {"browser_download_url", github->url(path).toString()}};
    }

    QJsonObject sumsAsset() const {
        return {{"name", "SHA512-SUMS.txt"},
                {"browser_download_url", github->url(QStringLiteral("/sums")).toString()}};
    }

    // The wanted version sits between two others, so it is not simply the first entry and start()
    // has to select it by name.
    void serveVersion(const QJsonArray& assets) {
        github->serveReleases({release(QStringLiteral("4.3-stable")), release(version, assets),
                               release(QStringLiteral("3.6-stable"))});
    }

    // Every later probe hangs for its whole time limit, as on a network that drops packets: the
    // resolver's and the API host's alike.
    static std::unique_ptr<ProbeListener> hangingProbes() {
        auto hanging = std::make_unique<ProbeListener>(0);
        // This first connection fills the listener's queue. Later ones get no answer and wait for
        // their full limit, which the next line sets to 60 s for the probes.
        backend::checkConnection(QStringLiteral("127.0.0.1"), hanging->port(), 20s); // fills it
        backend::testing::setProbeTarget(QStringLiteral("127.0.0.1"), hanging->port(), 60s);
        backend::testing::setApiBase(
            QUrl(QStringLiteral("http://127.0.0.1:%1").arg(hanging->port())));
        return hanging;
    }

    std::unique_ptr<fixture::DataHome> dataHome; // where installs put their menu entries

  private Q_SLOTS:
    void initTestCase() { dataHome = std::make_unique<fixture::DataHome>(); }
    void cleanupTestCase() { dataHome.reset(); }

    // Everything the window would ask the outside world is replaced here, before any test opens
    // it: the release host, the processor, the connection probe and the folder chooser.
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
        // A fixed processor keeps the choice of asset the same on every machine that runs the
        // tests.
        backend::testing::setProcessor(QStringLiteral("x86_64"));
        probe = std::make_unique<ProbeListener>();
        backend::testing::setProbeTarget(QStringLiteral("127.0.0.1"), probe->port(), 10s);
        // The empty answer is that of a person who cancels, and no real folder dialog can open and
        // block the run.
        ui::testing::setFolderChooser([](QWidget*, const QString&) { return QString(); });
    }

    // The window goes first, while the servers it may still be talking to exist. The overrides are
    // reset last, so nothing in the closing window can reach for the real hosts.
    void cleanup() {
        fixture::closeWindow();
        hangingProbe.reset();
        backend::testing::reset();
    }

    void progressReachesTheSizeAndTheWindowCloses() {
        start();
        int fullest = 0;
        // -1 means that the bar is not being watched yet. The first tick that sees the transfer
        // stores the real maximum, so the connection below is made once.
        int maximum = -1;
        QStringList labels;
        DuringDownload watch([&](QProgressDialog* dialog) {
            QVERIFY(dialog->isModal());
            labels.append(dialog->labelText());
            // The bar counts bytes from the transfer on; before it, it only says "busy".
            if (maximum >= 0 || !dialog->labelText().contains(u"\nDownloading")) return;
            // Every value the bar takes, not only those a tick happens to see.
            auto* bar = dialog->findChild<QProgressBar*>();
            maximum = bar->maximum();
            QObject::connect(bar, &QProgressBar::valueChanged, bar,
                             [&](int value) { fullest = qMax(fullest, value); });
        });
        const QByteArray console = pressDownload();

        QVERIFY(fixture::lastLineIs(console, "Download was successful"));
        QVERIFY(labels.size() > 3);
        // Before the transfer the window may name the release lookup; the transfer names the asset.
        QVERIFY(!labels.filter(assetName + QStringLiteral("\nDownloading: ")).isEmpty());
        // The size follows from the archive's content: 200000 bytes of padding stored as they are,
        // 10 bytes of script and a few hundred bytes of zip headers come to 200.3 kB.
        QVERIFY2(labels.filter(QStringLiteral(" of 200.3 kB")).size() > 0,
                 qPrintable(labels.join(u'|')));
        QVERIFY(maximum > 0);
        // The largest value seen has to equal the maximum, so a bar that stopped short before the
        // window closed would fail here.
        QCOMPARE(fullest, maximum);
        // A widget released with deleteLater() is destroyed when its deferred delete event is
        // handled. Sending these events now means that a window still found afterwards was truly
        // left behind.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(progressDialog(), nullptr);
        QVERIFY(ui::REMOVE_BUTTON->isVisible());
        QVERIFY(QFileInfo(at(engine)).isExecutable());
    }

    void cancelLeavesNoDownloadFile() {
        start();
        DuringDownload cancelMidway([](QProgressDialog* dialog) {
            // The two bounds keep the click inside the transfer: above 0 some bytes have arrived,
            // and below the maximum some are still to come. The window's push button is its
            // Cancel.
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
        // The clicks are repeated on every tick, so they fall on all stages during which the
        // progress window shows. A single one that got through would show up in the checks below.
        DuringDownload clickAround([](QProgressDialog*) {
            QTest::mouseClick(ui::LAUNCH_BUTTON, Qt::LeftButton);
            QTest::mouseClick(ui::DOWNLOAD_BUTTON, Qt::LeftButton);
            QTest::mouseClick(ui::MONO_CHECK, Qt::LeftButton);
            fixture::clickThroughWindow(ui::PRE_RELEASE_CHECK);
        });
        const QByteArray console = pressDownload();

        QVERIFY2(fixture::lastLineIs(console, "Download was successful"), console.constData());
        QVERIFY(!console.contains("launched"));
        QCOMPARE(console.count("Download was successful"), 1);
        QVERIFY(!ui::MONO_CHECK->isChecked());
        QVERIFY(!ui::PRE_RELEASE_CHECK->isChecked());
        QCOMPARE(github->requests.count(), 3); // the list, the query, the archive: nothing more
    }

    void closingTheWindowStopsTheDownload() {
        start();
        // A QPointer turns null when its object is destroyed, so the test can see the window go
        // without holding a dangling pointer.
        QPointer<QMainWindow> window = ui::FRONTEND.data();
        DuringDownload closeMidway([](QProgressDialog* dialog) {
            if (dialog->value() > 0) ui::FRONTEND->close();
        });
        const QByteArray console = pressDownload();

        QCOMPARE(console, QByteArray("Something went wrong\n"));
        QVERIFY(!QFile::exists(at(backend::downloadFileName)));
        QVERIFY(!QFile::exists(at(engine)));
        // The window may be destroyed a little after the click has returned, which is why this
        // check is retried.
        QTRY_VERIFY(window.isNull());
    }

    // A probe that hangs for its whole timeout must not leave a stale window behind.
    void windowKeepsDrawingWhileTheCoreWaits() {
        start();
        ProbeListener hanging(0);
        QVERIFY(backend::checkConnection(QStringLiteral("127.0.0.1"), hanging.port(),
                                         20s)); // fills its queue
        // Long enough that the paint asked for well into it comes, however busy the machine.
        backend::testing::setProbeTarget(QStringLiteral("127.0.0.1"), hanging.port(), 3s);
        backend::testing::setApiBase(
            QUrl(QStringLiteral("http://127.0.0.1:%1").arg(hanging.port())));

        // Counted from well into the wait, so that the click's own repaints do not count.
        PaintCounter paints;
        // The timer fires inside the click below, while the probe hangs. update() only asks for a
        // paint, so the counter moves if the application goes on handling events during the wait.
        QTimer::singleShot(100, ui::CANVAS, [&] {
            ui::CANVAS->installEventFilter(&paints);
            ui::CANVAS->update();
        });
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(ui::MONO_CHECK, Qt::LeftButton); // a list update: the probe hangs
        // Shows that the click really sat through the 3 s probe, with some room for timers. Had it
        // returned at once, the paint counted below would prove nothing about waiting.
        QVERIFY(timer.elapsed() >= 2500);
        QVERIFY(paints.count > 0);
        ui::CANVAS->removeEventFilter(&paints);
        // A probe that runs out counts as no connection, and the list then shows its placeholder.
        QCOMPARE(ui::VERSION_MENU->itemText(0), QStringLiteral("No options available"));
    }

    // Cancel, clicked or pressed as a person does, stops the download at every step, in the
    // midst of a step that would go on for far longer, and leaves the install folder as it was.
    // How soon it stops is measured by bench/bench_cancel.
    void cancelStopsEveryStep_data() {
        QTest::addColumn<QString>("step"); // the progress window's step when Cancel comes
        QTest::addColumn<bool>("escape");  // the Escape key instead of a click on Cancel
        QTest::addColumn<bool>("checksumListHangs");
        QTest::addColumn<bool>("transferCrawls"); // 20 s for the archive
        QTest::addColumn<bool>("unpackHangs");
        QTest::newRow("checksum list, click")
            << "Getting the checksums" << false << true << false << false;
        // The colon and space belong to the transfer's own line, so the step is not mistaken for
        // one that merely names the asset.
        QTest::newRow("transfer, click") << "Downloading: " << false << false << true << false;
        QTest::newRow("transfer, Escape") << "Downloading: " << true << false << true << false;
        QTest::newRow("unpack, click") << "Unpacking" << false << false << false << true;
        QTest::newRow("unpack, Escape") << "Unpacking" << true << false << false << true;
    }

    void cancelStopsEveryStep() {
        QFETCH(QString, step);
        QFETCH(bool, escape);
        QFETCH(bool, checksumListHangs);
        QFETCH(bool, transferCrawls);
        QFETCH(bool, unpackHangs);
        // At 1000 bytes every 100 ms the 200.3 kB archive needs about 200 pieces, hence 20 s.
        if (transferCrawls) github->routeSlowly(QStringLiteral("/slow.zip"), archive, 1000, 100);
        QJsonArray assets{archiveAsset(QStringLiteral("/slow.zip"))};
        if (checksumListHangs) {
            assets.append(sumsAsset());
            FakeGitHub::Response silent;
            // The server takes the request and then holds back its answer, so the download stays
            // at the checksum step until it is cancelled.
            silent.stall = true;
            github->route(QStringLiteral("/sums"), silent);
        }
        serveVersion(assets);
        fixture::ToolsOnPath tools;
        // Puts a program that hangs on the PATH under the unpacker's name, so the unpack step
        // starts it in place of the real tool. The tools object has to outlive the download.
        if (unpackHangs) QVERIFY(tools.addCopy(fixture::hostUnpacker(), QStringLiteral(STALL)));
        start();

        // Besides measuring, the timer serves as a flag: it is invalid until Cancel has been sent,
        // so later ticks do not cancel a second time.
        QElapsedTimer sinceCancel;
        DuringDownload cancel([&](QProgressDialog* dialog) {
            if (sinceCancel.isValid() || !dialog->labelText().contains(step)) return;
            sinceCancel.start();
            // The key goes to the native window and not to a widget, the way a key pressed by a
            // person arrives.
            if (escape)
                QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
            else
                fixture::clickThroughWindow(dialog->findChild<QPushButton*>());
        });
        CapturedStdout console;
        CapturedStderr errors;
        fixture::clickThroughWindow(ui::DOWNLOAD_BUTTON);
        // The click above returns when the download has unwound, so this is the time from Cancel
        // to the very end of the action.
        const qint64 cancelMs = sinceCancel.elapsed();
        const QByteArray printed = errors.text();

        QVERIFY(sinceCancel.isValid());
        // Every step left to itself lasts 20 s or more: a Cancel that waited for its end shows.
        QVERIFY2(cancelMs < 10000, qPrintable(QString::number(cancelMs)));
        QCOMPARE(console.text(), QByteArray("Something went wrong\n"));
        QVERIFY2(printed.contains("The download was cancelled."), printed.constData());
        // An empty listing covers the partial archive as well as anything the unpacker might have
        // begun.
        QCOMPARE(fixture::listingOrder(games), QStringList());
        QVERIFY(ui::DOWNLOAD_BUTTON->isVisible());
    }

    void progressWindowNamesTheAttempt() {
        FakeGitHub::Response cut{200, archive, {}};
        // The first answer breaks off after a third of the archive, some 67 kB of 200 kB. The
        // second request gets all of it, so the download succeeds on attempt 2.
        cut.cutAt = archive.size() / 3;
        github->routeInTurn(QStringLiteral("/flaky.zip"), {cut, {200, archive, {}}});
        serveVersion({archiveAsset(QStringLiteral("/flaky.zip"))});
        // 300 ms between the attempts keeps the test short and still spans about thirty ticks of
        // the watcher.
        backend::testing::setRetryPause(300ms);
        start();
        QStringList labels;
        DuringDownload watch([&](QProgressDialog* dialog) { labels.append(dialog->labelText()); });
        QVERIFY(pressDownload().endsWith("Download was successful\n"));
        QVERIFY2(!labels.filter(QStringLiteral("(attempt 2 of 3)")).isEmpty(),
                 qPrintable(labels.join(u'|')));
    }

    // Closing a window while an action waits cancels the wait, lets the action unwind, then
    // closes: the program ends cleanly whatever it was doing.
    void closingDuringAnyWaitEndsCleanly_data() {
        // Qt Test builds the table before init() runs, when no window exists. The rows therefore
        // hold functions that look the widgets up when called, not pointers to widgets.
        QTest::addColumn<Action>("setUp");
        QTest::addColumn<Action>("act");            // starts the action, as a person does
        QTest::addColumn<WindowToClose>("closing"); // the window the window manager closes
        QTest::addColumn<QByteArray>("reported");   // the action's console line
        QTest::addColumn<QStringList>("entriesAfter");
        QTest::addColumn<bool>("mainWindowGoes");

        // The set-up step runs after start(), so the probes begin to hang only once the window is
        // open and has its version list.
        const Action hangProbes = [this] { hangingProbe = hangingProbes(); };
        const Action selectVersion = [] {
            ui::VERSION_MENU->setCurrentIndex(ui::VERSION_MENU->findText(version));
        };
        // The installed version is a mono build, so checking the box brings it into the menu for
        // the removal row.
        const Action selectInstalled = [] { ui::MONO_CHECK->setChecked(true); };
        const Action saveSettings = [] {
            ui::openSettings();
            QWidget* dialog = ui::FRONTEND->findChild<QWidget*>(QStringLiteral("settingsCanvas"));
            // A click sent through the window system reaches the dialog only once it is on screen.
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text() == u"Save") fixture::clickThroughWindow(button);
        };
        const WindowToClose mainWindow = [] { return ui::FRONTEND->windowHandle(); };
        const WindowToClose settingsWindow = [] {
            return ui::FRONTEND->findChild<QWidget*>(QStringLiteral("settingsCanvas"))
                ->windowHandle();
        };
        const QStringList kept{installedFolder};

        QTest::newRow("list update")
            << hangProbes << Action([] { fixture::clickThroughWindow(ui::MONO_CHECK); })
            << mainWindow << QByteArray() << kept << true;
        QTest::newRow("download") << selectVersion << Action([] {
            fixture::clickThroughWindow(ui::DOWNLOAD_BUTTON);
        }) << mainWindow << QByteArray("Something went wrong\n")
                                  << kept << true;
        // Unlike the download, the removal is not broken off: it reports success and leaves
        // nothing behind, and the window goes after that.
        QTest::newRow("removal") << selectInstalled
                                 << Action([] { fixture::clickThroughWindow(ui::REMOVE_BUTTON); })
                                 << mainWindow << QByteArray("Godot 4.1-stable was removed.\n")
                                 << QStringList() << true;
        QTest::newRow("settings save")
            << hangProbes << saveSettings << mainWindow << QByteArray() << kept << true;
        // Closing the dialog cancels the wait that it started, but the main window stays open,
        // hence the false at the end.
        QTest::newRow("settings save, its own dialog closed")
            << hangProbes << saveSettings << settingsWindow << QByteArray() << kept << false;
    }

    void closingDuringAnyWaitEndsCleanly() {
        QFETCH(Action, setUp);
        QFETCH(Action, act);
        QFETCH(WindowToClose, closing);
        QFETCH(QByteArray, reported);
        QFETCH(QStringList, entriesAfter);
        QFETCH(bool, mainWindowGoes);
        // Enough files that deleting the version takes several redraws.
        QStringList files;
        for (int i = 0; i < 2000; ++i)
            files.append(QStringLiteral("d:%1/f:file%2").arg(installedFolder).arg(i));
        QVERIFY(fixture::fill(games, files));
        start();
        setUp();

        QPointer<QMainWindow> window = ui::FRONTEND.data();
        QTimer closeOnceBusy;
        // act() blocks until the action has ended, so the closing has to come from a timer that
        // runs inside the wait. It polls until the application reports itself busy, so the action
        // is under way by then.
        QObject::connect(&closeOnceBusy, &QTimer::timeout, &closeOnceBusy, [&] {
            if (!ui::busy()) return;
            // Stopped before the closing, because close() may handle further events and a second
            // tick would ask for the window again.
            closeOnceBusy.stop();
            closing()->close();
        });
        closeOnceBusy.start(5);
        CapturedStdout console;
        CapturedStderr errors;
        QElapsedTimer timer;
        timer.start();
        act();
        errors.text();
        // An inactive timer means that the window was closed during the action. Without this
        // check, an action that ended too quickly would pass untested.
        QVERIFY(!closeOnceBusy.isActive());
        QVERIFY2(timer.elapsed() < 20000, "the wait was not cut short"); // probes hang 60 s
        QCOMPARE(console.text(), reported);
        QTRY_COMPARE(window.isNull(), mainWindowGoes);
        QCOMPARE(fixture::listingOrder(games), entriesAfter);
    }

    void progressTextNamesTheStep_data() {
        QTest::addColumn<backend::DownloadStep>("step");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<int>("attempt");
        QTest::addColumn<bool>("named");
        QTest::addColumn<QString>("text");
        using Step = backend::DownloadStep;
        // 12.3 of 60 MB is 20.5 %, shown as 20 because the percentage is cut and not rounded. The
        // speed is rounded: 12.3 MB in 2 s is 6.15, shown as 6.2 MB/s.
        QTest::newRow("downloading")
            << Step::Download << qint64(12300000) << qint64(60000000) << qint64(2000) << 1 << false
            << "Downloading: 20 %, 12.3 MB of 60.0 MB, 6.2 MB/s";
        QTest::newRow("named") << Step::Download << qint64(60000000) << qint64(60000000)
                               << qint64(2000) << 1 << true
                               << "Downloading Godot.zip: 100 %, 60.0 MB of 60.0 MB, 30.0 MB/s";
        // After the transfer nothing is counted any more: its figures are not said again.
        QTest::newRow("checking") << Step::Verify << qint64(60000000) << qint64(60000000)
                                  << qint64(2000) << 1 << true << "Verifying Godot.zip";
        QTest::newRow("unpacking") << Step::Unpack << qint64(60000000) << qint64(60000000)
                                   << qint64(2000) << 1 << true << "Unpacking Godot.zip";
        QTest::newRow("unpacking, unnamed") << Step::Unpack << qint64(60000000) << qint64(60000000)
                                            << qint64(2000) << 1 << false << "Unpacking";
        // A total of 0 means that the size is not known. The percentage and the "of" part are then
        // left out, which also avoids dividing by zero.
        QTest::newRow("size unknown") << Step::Download << qint64(1500) << qint64(0) << qint64(1000)
                                      << 1 << false << "Downloading: 1.5 kB, 1.5 kB/s";
        // No time has passed, so there is no speed to work out and that part is missing from the
        // text.
        QTest::newRow("just started")
            << Step::Download << qint64(0) << qint64(60000000) << qint64(0) << 1 << false
            << "Downloading: 0 %, 0 bytes of 60.0 MB";
        // The attempt is mentioned from the second one on; the rows with attempt 1 have no such
        // ending.
        QTest::newRow("a later attempt")
            << Step::Download << qint64(6000000) << qint64(60000000) << qint64(1000) << 2 << false
            << "Downloading: 10 %, 6.0 MB of 60.0 MB, 6.0 MB/s (attempt 2 of 3)";
        // Before the transfer nothing is counted yet: the asset's size alone says nothing done.
        QTest::newRow("checksums") << Step::Checksums << qint64(0) << qint64(60000000) << qint64(0)
                                   << 1 << true << "Getting the checksums Godot.zip";
    }

    void progressTextNamesTheStep() {
        QFETCH(backend::DownloadStep, step);
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(qint64, elapsedMs);
        QFETCH(int, attempt);
        QFETCH(bool, named);
        QFETCH(QString, text);
        const backend::DownloadProgress progress{step, QStringLiteral("Godot.zip"), received, total,
                                                 attempt};
        QCOMPARE(backend::describeProgress(progress, elapsedMs, named), text);
    }
};

// Widgets need a full QApplication, which this main creates, in contrast to the guiless one that
// suits tests without windows.
QTEST_MAIN(ProgressTest)
#include "test_progress.moc"
