// SPDX-License-Identifier: MIT
#include "capturedoutput.h"
#include "cases.h"
#include "datahome.h"
#include "fakegithub.h"
#include "fakeproxy.h"
#include "handlers.h"
#include "hostbuilds.h"
#include "installfolder.h"
#include "mainwindow.h"
#include "probelistener.h"
#include "program.h"
// The window's own, not the core's of the same name.
#include "projectopening.h"
#include "running.h"
#include "settingsdialog.h"
#include "systemproxy.h"
#include "testing.h"
#include "unprivileged.h"
#include "windowfixture.h"
#include "zipwriter.h"

#include "backend.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

// The token that makes the settings complete in these tests; with an empty one the buttons open
// the settings dialog instead of acting.
const QString token = QStringLiteral("ghp_window_test");
// What the selector shows for the releases init() serves. 4.10 stands below 4.2.2 because the
// numbers are ordered as text. 3.6 sorts last and is not shown, just as 4.4 is missing from 4.6,
// 4.5 and 4.4 in releaseCandidateBesideItsRelease().
const QStringList online{"4.3-stable", "4.2.2-stable", "4.10-stable"};
// The placeholder is an ordinary entry of the selector: it sits at index 0, and ui::strvar holds
// its text like that of a version.
const QStringList noOptionsList{QStringLiteral("No options available")};

// Reads the entries back from the widget itself, so the tests compare what a person sees and not
// the data behind it.
QStringList shownEntries() {
    QStringList entries;
    for (int i = 0; i < ui::VERSION_MENU->count(); ++i)
        entries.append(ui::VERSION_MENU->itemText(i));
    return entries;
}

// Download and Remove share one place in the window, so exactly one of them may show. Both shown
// and both hidden give the same odd text, which matches no expected value. Visibility is asked
// relative to the canvas, so the answer does not depend on whether the window itself is on screen.
QString slotText() {
    if (ui::DOWNLOAD_BUTTON->isVisibleTo(ui::CANVAS) == ui::REMOVE_BUTTON->isVisibleTo(ui::CANVAS))
        return QStringLiteral("not exactly one");
    return ui::DOWNLOAD_BUTTON->isVisibleTo(ui::CANVAS) ? QStringLiteral("Download")
                                                        : QStringLiteral("Remove");
}

// A dialog closed with deleteLater() stays a child of the window until its event is handled, so
// pending deletions are carried out first. Pointers to dialogs closed since an earlier call may
// therefore be dead after this one.
QList<QWidget*> openDialogs() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QWidget*> open;
    for (QWidget* dialog : ui::FRONTEND->findChildren<QWidget*>(QStringLiteral("settingsCanvas")))
        if (dialog->isVisible()) open.append(dialog);
    return open;
}

// The two text fields of the settings dialog are told apart by their echo mode: Normal is the
// path, Password the token. The first match wins, so a further field with one of these modes would
// make the search ambiguous.
QLineEdit* field(QWidget* dialog, QLineEdit::EchoMode mode) {
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
        if (edit->echoMode() == mode) return edit;
    return nullptr;
}

// Matches the exact text among all descendants of the parent, so the texts in the tests have to
// change along with those on the buttons.
QPushButton* button(QWidget* parent, const QString& text) {
    for (QPushButton* candidate : parent->findChildren<QPushButton*>())
        if (candidate->text() == text) return candidate;
    return nullptr;
}

// Draws the widget into an image of its own, so windows lying above it do not matter. The position
// counts image pixels, which equal the widget's coordinates at a device pixel ratio of 1.
QColor pixel(QWidget* widget, QPoint at) {
    return widget->grab().toImage().pixelColor(at);
}

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;
    // The server in place of GitHub's API and downloads. It keeps the requests it received and the
    // answers it sent, which lets tests count queries and see whether a list was fetched at all.
    std::unique_ptr<FakeGitHub> github;
    // What the network check connects to while the network counts as up.
    std::unique_ptr<ProbeListener> probe;
    // The install folder, which the settings name as the application path. It lies inside the
    // home, so it goes away with it.
    QString games;

    QString settingsPath() const { return fixture::settingsPath(home->path()); }

    // A failed QVERIFY marks the test as failed but returns from this helper alone; the test that
    // called it runs on. The same holds for start() and startComplete().
    void writeSettings(const QString& appPath, const QString& tokenText) {
        QVERIFY(fixture::writeSettings(home->path(), appPath, tokenText));
    }

    // Down, GitHub cannot be reached either: its API's host is the probe's other target.
    void setNetwork(bool up) {
        // Only going down touches the API address. Going up leaves it as it is, so a test that
        // starts offline and wants to download later has to set the address back itself, as
        // templatesFromTheWindow() does.
        const quint16 port = up ? probe->port() : ProbeListener::closedPort();
        backend::testing::setProbeTarget(QStringLiteral("127.0.0.1"), port, 10s);
        if (!up)
            backend::testing::setApiBase(
                QUrl(QStringLiteral("http://127.0.0.1:%1").arg(ProbeListener::closedPort())));
    }

    void start() { QVERIFY(fixture::startWindow(home->path())); }

    // 4.3, 4.2.2 (standard and mono, each with the stand-in editor) and 3.6 on GitHub.
    void serveEditors() {
        const QString tag = QStringLiteral("4.2.2-stable");
        const QString standard = fixture::hostEditor(tag);
        const QString monoFolder = fixture::hostMonoFolder(tag);
        github->route(QStringLiteral("/standard.zip"),
                      {200, fixture::zipArchive({{standard, fixture::fakeEngine(), true}}), {}});
        github->route(QStringLiteral("/mono.zip"),
                      {200,
                       fixture::zipArchive({{monoFolder + u'/' + fixture::hostMonoEditor(tag),
                                             fixture::fakeEngine(), true}}),
                       {}});
        // Builds one asset with the two members the tests rely on, the file name and the download
        // address. The name gets .zip appended while the address is the route given above, so the
        // two need not agree.
        const auto asset = [this](const QString& name, const QString& path) {
            return QJsonObject{{"name", name + QStringLiteral(".zip")},
                               {"browser_download_url", github->url(path).toString()}};
        };
        github->serveReleases({release(QStringLiteral("4.3-stable")),
                               release(tag, {asset(standard, QStringLiteral("/standard.zip")),
                                             asset(monoFolder, QStringLiteral("/mono.zip"))}),
                               release(QStringLiteral("3.6-stable"))});
    }

    // The first line each editor started wrote: its name and arguments.
    QString editorStarts() const {
        // Empty as long as no editor has started. A project opened in the editor reads as the
        // editor's name, then --path with the folder, then --editor.
        return fixture::editorStarts(home->filePath(QStringLiteral("starts")));
    }

    void recordEditorStarts() {
        // Set in this process and inherited by the editors it starts, so it has to be called
        // before the first of them. cleanup() takes the variable away again.
        qputenv("FAKE_ENGINE_STARTS",
                QDir::toNativeSeparators(home->filePath(QStringLiteral("starts"))).toLocal8Bit());
    }

    void startComplete(const QStringList& installed, bool networkUp) {
        // The folder is filled and the network set before the window starts, because start-up
        // decides from both which list to show. Entries carry f: for the standard editors, which
        // are files, and d: for the mono ones, which are folders.
        QVERIFY(fixture::fill(games, installed));
        writeSettings(games, token);
        setNetwork(networkUp);
        start();
    }

    // Unlike the home it is made once and serves all tests, from initTestCase() to
    // cleanupTestCase(). A test that points XDG_DATA_HOME elsewhere has to put this path back
    // before it ends.
    std::unique_ptr<fixture::DataHome> dataHome; // where installs put their menu entries

  private Q_SLOTS:
    void initTestCase() { dataHome = std::make_unique<fixture::DataHome>(); }
    void cleanupTestCase() { dataHome.reset(); }

    // Runs before each test and each data row, so every row starts with an empty install folder,
    // no settings and no recorded requests.
    void init() {
        // Replacing the old object removes the previous temporary folder. That happens after
        // cleanup() has closed the window that used it.
        home = std::make_unique<QTemporaryDir>();
        games = home->path() + QStringLiteral("/games");
        QVERIFY(QDir().mkpath(games));
        github = std::make_unique<FakeGitHub>();
        // The default list. A test that needs assets or other versions calls serveReleases() again
        // before its window starts; the lists for godotengine/godot-builds are given with that
        // name and hold the pre-releases.
        github->serveReleases(
            releasesTagged({"4.3-stable", "4.2.2-stable", "3.6-stable", "4.10-stable"}));
        backend::testing::setApiBase(github->base());
        backend::testing::setNoDataLimit(5s);
        // Fixed, so that the processor of the machine running the tests does not decide which
        // builds fit.
        backend::testing::setProcessor(QStringLiteral("x86_64"));
        probe = std::make_unique<ProbeListener>();
        // By default the chooser answers at once with no folder, as a cancelled one does, so no
        // test hangs in a dialog nobody answers. Tests that need a choice, or the platform's
        // chooser, set their own.
        ui::testing::setFolderChooser([](QWidget*, const QString&) { return QString(); });
    }

    // Runs after a failed test too. The window goes first, while the overrides it was started with
    // are still in force; only then are they dropped.
    void cleanup() {
        fixture::closeWindow();
        backend::testing::reset();
        qunsetenv("FAKE_ENGINE_STARTS");
    }

    // The rows vary what start-up can find: settings, installed versions, a network, a list kept
    // from before, a proxy. They fix the entries, the button offered and the number of queries
    // that must follow.
    void startUp_data() {
        QTest::addColumn<bool>("settings"); // false: first start
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<bool>("networkUp");
        QTest::addColumn<bool>("keptList");    // an earlier start kept the same release list
        QTest::addColumn<bool>("behindProxy"); // GitHub is reached through a proxy only
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("slot");
        QTest::addColumn<int>("queries");
        QTest::addColumn<bool>("conditional"); // the query asked "if none match"

        // Without settings GitHub is not asked, even with the network up. The placeholder comes
        // with Remove here, but with Download in the next row, where a token is set.
        QTest::newRow("first start, network up") << false << QStringList{} << true << false << false
                                                 << noOptionsList << "Remove" << 0 << false;
        QTest::newRow("token set, network down, nothing installed")
            << true << QStringList{} << false << false << false << noOptionsList << "Download" << 0
            << false;
        // With no network the list comes from the install folder: the file name gives 4.2-stable,
        // which is selected, and since it is installed the button is Remove.
        QTest::newRow("token set, a version installed")
            << true << QStringList{"f:Godot_v4.2-stable_x11.64"} << false << false << false
            << QStringList{"4.2-stable"} << "Remove" << 0 << false;
        QTest::newRow("token set, online") << true << QStringList{} << true << false << false
                                           << online << "Download" << 1 << false;
        // The query is still made, but with the condition that the list has changed. The full list
        // must appear although the answer carries none, so it has to come from what was kept.
        QTest::newRow("online again, list unchanged")
            << true << QStringList{} << true << true << false << online << "Download" << 1 << true;
        QTest::newRow("online behind a proxy")
            << true << QStringList{} << true << false << true << online << "Download" << 1 << false;
    }

    void startUp() {
        QFETCH(bool, settings);
        QFETCH(QStringList, installed);
        QFETCH(bool, networkUp);
        QFETCH(bool, keptList);
        QFETCH(bool, behindProxy);
        QFETCH(QStringList, entries);
        QFETCH(QString, slot);
        QFETCH(int, queries);
        QFETCH(bool, conditional);

        QVERIFY(fixture::fill(games, installed));
        if (settings) writeSettings(games, token);
        setNetwork(networkUp);
        if (keptList) { // what an earlier start-up kept
            // The earlier start needs no window: the core alone fetches the list and keeps it.
            // What the server recorded is then cleared, because the counts below are meant for the
            // window's own start.
            fixture::startCore(home->path());
            QVERIFY(backend::requestGitHubInfo().isArray());
            github->requests.clear();
            github->sent.clear();
        }
        // Created for each row but made the system's proxy in one alone, so the last check can
        // also demand that the other rows did not use it.
        FakeProxy proxy(github->base().port());
        std::optional<fixture::SystemProxy> systemProxy;
        if (behindProxy) {
            // With direct requests refused, a list that arrives can only have come through the
            // proxy. The system setting is declared after the proxy and so is destroyed before it.
            github->refuseDirectRequests();
            systemProxy.emplace(proxy.address());
            backend::testing::setApiBase(fixture::SystemProxy::byName(github->base()));
        }
        start();

        QCOMPARE(shownEntries(), entries);
        QCOMPARE(ui::VERSION_MENU->currentIndex(), 0);
        QCOMPARE(ui::strvar, entries.first());
        QCOMPARE(slotText(), slot);
        // Lets events still waiting run first, so that a further query queued by start-up would be
        // counted too.
        QCoreApplication::processEvents();
        QCOMPARE(github->requests.size(), queries);
        // Rows without a query have no first request for the checks below to look at.
        if (queries == 0) return;
        QCOMPARE(github->requests.first().headers.contains("if-none-match"), conditional);
        if (conditional) { // the list came back unchanged, as a 304 with nothing in it
            QCOMPARE(github->sent.first().status, 304);
            QCOMPARE(github->sent.first().bodyBytes, 0);
        }
        // Compared both ways: the proxy must have been used in its own row and left alone in each
        // other row that made a query.
        QCOMPARE(!proxy.requestLines.isEmpty(), behindProxy);
    }

    // GitHub over HTTPS, as the real one: the list comes from a server the trusted authority
    // vouches for.
    void startUpOverHttps() {
        // A second server beside the one from init(). The API address is moved to it and the
        // trusted authority set before the window starts, since the list is fetched during
        // start-up.
        FakeGitHub secure(FakeGitHub::Tls::TestIssued);
        secure.serveReleases(
            releasesTagged({"4.3-stable", "4.2.2-stable", "3.6-stable", "4.10-stable"}));
        backend::testing::setApiBase(secure.base());
        backend::testing::trustOnly(FakeGitHub::authorityFile());
        // What is printed to standard error during start-up becomes the failure message, so a
        // failed handshake does not show up merely as a wrong list.
        CapturedStderr errors;
        startComplete({}, true);
        const QByteArray printed = errors.text();
        QVERIFY2(shownEntries() == online, printed.constData());
        QCOMPARE(secure.requests.size(), 1);
    }

    // On a slow link the window is there at once, offering "Loading…" and taking no input until
    // the list has come.
    void windowAppearsBeforeTheList() {
        writeSettings(games, token);
        setNetwork(true);
        // The answer is held back 1.5 s while the timer below looks every 10 ms, which leaves
        // ample room for one look between the request and its answer.
        github->delayAnswers(1500);
        fixture::startCore(home->path());
        ui::startUp();
        // Looked at, and clicked, from within the start-up's wait for the network: once the
        // request for the list has come, whose answer comes 1.5 s later.
        bool exposed = false;
        // Filled in by the timer and checked after the wait. A failing check inside the lambda
        // would leave only the lambda, not the test.
        QStringList entriesMeanwhile;
        CapturedStdout console;
        QTimer meanwhile;
        QObject::connect(&meanwhile, &QTimer::timeout, [&] {
            if (github->requests.isEmpty()) return;
            // Stopped before the clicks, which may handle events and so could let the timer fire
            // again within this same call.
            meanwhile.stop();
            exposed = ui::FRONTEND->windowHandle()->isExposed();
            entriesMeanwhile = shownEntries();
            fixture::clickThroughWindow(ui::LAUNCH_BUTTON);
            fixture::clickThroughWindow(ui::DOWNLOAD_BUTTON);
        });
        meanwhile.start(10);
        QTRY_COMPARE_WITH_TIMEOUT(shownEntries(), online, 30000);
        QVERIFY(exposed);
        QCOMPARE(entriesMeanwhile, QStringList{ui::loading});
        // Each of these buttons prints a line when it acts, such as "Godot couldn't be launched".
        // An empty console therefore shows that neither click got through while the list was
        // loading.
        QCOMPARE(console.text(), QByteArray());
        QCOMPARE(ui::strvar, online.first());
        QCOMPARE(slotText(), QStringLiteral("Download"));
        QCOMPARE(github->requests.size(), 1);
    }

    void brokenSettingsShowNothing() {
        // The file has to lie where the real program looks within this home, because the program
        // runs here as a process of its own and not inside the test.
        const QString path = fixture::programSettingsPath(home->path());
        QDir().mkpath(QFileInfo(path).path());
        QFile broken(path);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // Well-formed JSON with a number where a text belongs, so it is the check of the member's
        // type that must fail, not the parser.
        broken.write("{\"appPath\": 1}");
        broken.close();

        QProcess orlund;
        QProcessEnvironment environment = fixture::programEnvironment(home->path());
        // The program needs no display this way and still gets as far as reading its settings.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        orlund.setProcessEnvironment(environment);
        orlund.start(QStringLiteral(ORLUND_EXECUTABLE), {});
        QVERIFY(orlund.waitForFinished(fixture::programWaitMs));
        // The exit code, the reason on standard error and the empty standard output are checked
        // together, so a crash without a message would not pass.
        QVERIFY(orlund.exitCode() != 0);
        QVERIFY(orlund.readAllStandardError().contains("\"appPath\" member is not a text"));
        QVERIFY(orlund.readAllStandardOutput().isEmpty());
    }

    // A second start hands over to the window that runs, which comes to the front, and ends
    // at once; the socket between them is the user's alone.
    void secondStartRaisesTheRunningWindow() {
        // The window in the test's own process plays the running one. It is offline, as the list
        // does not matter here.
        startComplete({}, false);
        QByteArrayList requests;
        // Where the real program, started below, looks for a running window on this platform;
        // what it hands over is taken as the window takes it.
        const QString os = backend::platformName();
        const QString dataFolder = fixture::programDataFolder(home->path());
        // Records each request before handing it to the window, so the test sees both what was
        // sent and what came of it. The handler refers to local variables, which is why listening
        // has to stop before the test returns.
        QVERIFY(backend::listenForLaterStarts(os, dataFolder, [&](const QByteArray& request) {
            requests.append(request);
            ui::takeRequest(request);
        }));
        const QString socket = backend::instanceSocketName(os, dataFolder);
        // Masks out the owner's and the current user's rights and demands that nothing is left.
        // Mode 0700 passes; with 0755 the read and execute rights of group and others would
        // remain.
        QCOMPARE(QFileInfo(socket).permissions() &
                     ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                       QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 QFileDevice::Permissions());
        // Minimized first, so that coming to the front can be seen as the minimized state going
        // away.
        ui::FRONTEND->showMinimized();

        QProcess second;
        QProcessEnvironment environment = fixture::programEnvironment(home->path());
        // Before anything else: every connection the second start could try goes to a listener
        // that never answers, where any wait for the network would last 30 s and be counted.
        // How soon it ends is measured by bench/bench_cli.
        ProbeListener network;
        const QString nowhere = QStringLiteral("http://127.0.0.1:%1").arg(network.port());
        // The variables are set for the second process alone, through its environment, and have to
        // be in place before it starts.
        for (const char* name : {"https_proxy", "http_proxy", "all_proxy"})
            environment.insert(QString::fromLatin1(name), nowhere);
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(ORLUND_EXECUTABLE), {});
        // Waits with the event loop running. This process has to answer the second start, and a
        // blocking waitForFinished() would keep it from doing so.
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, fixture::programWaitMs);
        QCOMPARE(network.takeConnections(), 0);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // Exactly one request, and no project in it: a start without arguments only asks for the
        // window to be raised.
        QCOMPARE(requests, QByteArrayList{"raise"});
        QVERIFY(!(ui::FRONTEND->windowState() & Qt::WindowMinimized));
        backend::stopListening();
        QVERIFY(!QFileInfo::exists(socket));
    }

    // A project whose version is not installed: the window opens with its flavour set and its
    // version selected in place of the first entry, offering the download, after which the
    // project opens in it.
    void projectOpensOnceItsVersionIsDownloaded_data() {
        QTest::addColumn<QStringList>("projectFiles"); // "NAME=TEXT"
        QTest::addColumn<bool>("networkUp");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("monoTicked");
        QTest::addColumn<bool>("run");       // Run, not Open: the game, without --editor
        QTest::addColumn<QString>("said");   // the console's first line; PROJECT, the folder
        QTest::addColumn<QString>("editor"); // started once downloaded; empty: no download
        const QString features = "project.godot=config_version=5\n[application]\n"
                                 "config/features=PackedStringArray(\"4.2\", \"C#\")\n";
        QTest::newRow("a pin, not the list's first entry")
            << QStringList{"project.godot=config_version=5\n", ".godot-version=4.2.2"} << true
            << "4.2.2-stable" << false << false
            << "PROJECT asks for Godot 4.2.2-stable, which is not installed; once it is "
               "downloaded, the project opens in it."
            << fixture::hostEditor("4.2.2-stable");
        // As the row before but run as a game: the sentence says "runs", and the editor must be
        // started without --editor.
        QTest::newRow("run, a pin")
            << QStringList{"project.godot=config_version=5\n", ".godot-version=4.2.2"} << true
            << "4.2.2-stable" << false << true
            << "PROJECT asks for Godot 4.2.2-stable, which is not installed; once it is "
               "downloaded, the project runs in it."
            << fixture::hostEditor("4.2.2-stable");
        // The message speaks of the newest 4.2.x because no patch was asked for, while the
        // selector already shows the concrete 4.2.2-stable.
        QTest::newRow("the features' line, in C#")
            << QStringList{features} << true << "4.2.2-stable" << true << false
            << "PROJECT asks for the newest Godot 4.2.x (mono), which is not installed; once it "
               "is downloaded, the project opens in it."
            << fixture::hostMonoEditor("4.2.2-stable");
        // With no list there is nothing to select: two lines are said, joined here by '|', and the
        // project is not kept waiting for a later download.
        QTest::newRow("offline, the version is not in the list")
            << QStringList{"project.godot=config_version=5\n", ".godot-version=4.2.2"} << false
            << "No options available" << false << false
            << "PROJECT asks for Godot 4.2.2-stable, which is not installed; once it is "
               "downloaded, the project opens in it.|Godot 4.2.2-stable is not in the list; the "
               "project waits for no download."
            << "";
    }

    void projectOpensOnceItsVersionIsDownloaded() {
        QFETCH(QStringList, projectFiles);
        QFETCH(bool, networkUp);
        QFETCH(QString, selected);
        QFETCH(bool, monoTicked);
        QFETCH(bool, run);
        QFETCH(QString, said);
        QFETCH(QString, editor);
        serveEditors();
        // Called before the window starts, so that an editor started too early would be on record
        // as well.
        recordEditorStarts();
        QTemporaryDir project;
        QVERIFY(fixture::writeFiles(project.path(), projectFiles));
        const QString folder = QFileInfo(project.path()).absoluteFilePath();
        // The project's folder has a new name on each run, so the table carries a placeholder that
        // is filled in here, in the spelling the console uses.
        said.replace(QStringLiteral("PROJECT"), QDir::toNativeSeparators(folder));
        writeSettings(games, token);
        setNetwork(networkUp);

        // As the program starts for a project: the window, then the project, then the list.
        fixture::startCore(home->path());
        ui::startUp();
        {
            // The block ends this capture before the next one begins, so the lines said on opening
            // and those said on downloading are judged apart.
            CapturedStdout console;
            ui::atBoundary([&] {
                ui::openProject(project.path(),
                                run ? backend::StartAs::Game : backend::StartAs::Editor);
            });
            QVERIFY(QTest::qWaitForWindowExposed(ui::FRONTEND));
            // The project is handed over before the list is there. Its version can be selected
            // only once the list has come and the window is idle again.
            QTRY_VERIFY(ui::CUR_VERSION.has_value() && !ui::busy());
            // Trimming comes before the replacement, so the last line break does not turn into a
            // trailing '|'.
            QCOMPARE(QString::fromLocal8Bit(console.text()).trimmed().replace(u'\n', u'|'), said);
        }
        QCOMPARE(ui::strvar, selected);
        QCOMPARE(ui::VERSION_MENU->currentText(), selected);
        QCOMPARE(ui::MONO_CHECK->isChecked(), monoTicked);
        // Until the download nothing may have started, whichever version is selected.
        QCOMPARE(editorStarts(), QString());
        // The offline row ends here: no project is waiting, and the install folder is as empty as
        // before.
        if (editor.isEmpty()) {
            QVERIFY(!ui::WAITING_PROJECT);
            QCOMPARE(fixture::listingOrder(games), QStringList());
            return;
        }
        QCOMPARE(slotText(), QStringLiteral("Download"));

        CapturedStdout console;
        fixture::clickThroughWindow(ui::DOWNLOAD_BUTTON);
        const QByteArray printed = console.text();
        // The download's own line has to come before the last one, which says that the project was
        // opened or run. Output of other programs may stand around the first, so only the last
        // line is compared as a whole.
        QVERIFY2(printed.contains("Download was successful\n") &&
                     fixture::lastLineIs(printed, (run ? QStringLiteral("Ran %1 in Godot %2.")
                                                       : QStringLiteral("Opened %1 in Godot %2."))
                                                      .arg(QDir::toNativeSeparators(folder),
                                                           selected + (monoTicked ? " (mono)" : ""))
                                                      .toLocal8Bit()),
                 printed.constData());
        // Waits until nothing started from the install folder runs any more; by then each editor
        // has written its line and the file can be read whole.
        QTRY_COMPARE_WITH_TIMEOUT(fixture::runningFrom(games), 0, 30000);
        QCOMPARE(editorStarts(), editor + QStringLiteral(" --path ") + folder +
                                     (run ? QString() : QStringLiteral(" --editor")));
        // The wait has to be over, or the next download of any version would open the project once
        // more.
        QVERIFY(!ui::WAITING_PROJECT);
    }

    // A project made with a pre-release: the list offers pre-releases for it, that one selected.
    void preReleaseProjectTicksPreReleases() {
        // These come from the second repository, and the main list from init() has no 4.6. The
        // version can be found only if pre-releases are asked for.
        github->serveReleases(
            {release(QStringLiteral("4.6-rc1")), release(QStringLiteral("4.6-beta2"))},
            QStringLiteral("godotengine/godot-builds"));
        QTemporaryDir project;
        // The .NET spelling 4.6.0-rc.1 has to become the tag 4.6-rc1: the zero patch goes, and so
        // does the dot before the number. A project that uses this SDK needs the mono flavour as
        // well.
        QVERIFY(fixture::writeFiles(
            project.path(), {"project.godot=config_version=5\n",
                             "Game.csproj=<Project Sdk=\"Godot.NET.Sdk/4.6.0-rc.1\"></Project>"}));
        writeSettings(games, token);
        setNetwork(true);
        fixture::startCore(home->path());
        ui::startUp();
        ui::atBoundary([&] { ui::openProject(project.path()); });
        // Nobody clicks in this test: both boxes and the selection must have been set by opening
        // the project alone.
        QTRY_VERIFY(ui::CUR_VERSION.has_value() && !ui::busy());
        QVERIFY(ui::PRE_RELEASE_CHECK->isChecked());
        QVERIFY(ui::MONO_CHECK->isChecked());
        QCOMPARE(ui::strvar, QStringLiteral("4.6-rc1"));
        QCOMPARE(slotText(), QStringLiteral("Download"));
    }

    // A later start for a project whose version is not installed hands it to the running window,
    // which offers that version, and ends.
    void laterStartHandsOverItsProject() {
        serveEditors();
        startComplete({}, true);
        // Requests go straight to the window, as in the running program. The listener is in place
        // before the second process starts, or that one would open a window of its own.
        QVERIFY(backend::listenForLaterStarts(
            backend::platformName(), fixture::programDataFolder(home->path()), ui::takeRequest));
        // The first entry is selected beforehand, so that the change to 4.2.2 further down can
        // only come from the project handed over.
        QCOMPARE(ui::strvar, QStringLiteral("4.3-stable"));
        QTemporaryDir project;
        QVERIFY(fixture::writeFiles(
            project.path(), {"project.godot=config_version=5\n", ".godot-version=4.2.2-stable"}));

        CapturedStdout console;
        QProcess second;
        second.setProcessEnvironment(fixture::programEnvironment(home->path()));
        // The project is named by its project.godot here, where other tests give the folder; both
        // mean the same project.
        second.start(QStringLiteral(ORLUND_EXECUTABLE),
                     {project.filePath(QStringLiteral("project.godot"))});
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, fixture::programWaitMs);
        QCOMPARE(second.exitCode(), 0);
        // Selecting may end after the second process has, so it is waited for and not compared at
        // once.
        QTRY_COMPARE(ui::strvar, QStringLiteral("4.2.2-stable"));
        const QByteArray printed = console.text();
        QVERIFY2(
            printed.contains(QDir::toNativeSeparators(QFileInfo(project.path()).absoluteFilePath())
                                 .toLocal8Bit() +
                             " asks for Godot 4.2.2-stable, which is not installed"),
            printed.constData());
        QCOMPARE(slotText(), QStringLiteral("Download"));
        // Stops before cleanup() closes the window, so no request can reach a window that is gone.
        backend::stopListening();
    }

    // A project dropped on the window opens as one given on the command line; anything else is
    // refused at the door.
    void droppedProjectOpens() {
        recordEditorStarts();
        const QString editor = fixture::hostEditor(QStringLiteral("4.2.2-stable"));
        // The matching editor is in place before the window starts, so the project can be opened
        // without a download.
        QVERIFY(QFile::copy(QStringLiteral(FAKE_ENGINE), games + u'/' + editor));
        startComplete({}, false);
        QTemporaryDir project;
        QVERIFY(fixture::writeFiles(
            project.path(), {"project.godot=config_version=5\n", ".godot-version=4.2.2-stable"}));
        // Makes the data a file manager would hand over, one local file address. The caller owns
        // the result: the events only point to it, and it has to outlive them.
        const auto drag = [](const QString& path) {
            auto* data = new QMimeData;
            data->setUrls({QUrl::fromLocalFile(path)});
            return data;
        };
        // The events go to the native window and not to a widget, so Qt's own dispatch has to find
        // the widget that takes the drop.
        QWindow* window = ui::FRONTEND->windowHandle();
        const QPoint middle = ui::CANVAS->geometry().center();

        // A file from inside the project that does not name it. It has to be refused when the drag
        // enters, before any drop.
        const std::unique_ptr<QMimeData> notAProject(drag(project.filePath(".godot-version")));
        QDragEnterEvent refused(middle, Qt::CopyAction, notAProject.get(), Qt::LeftButton, {});
        QApplication::sendEvent(window, &refused);
        QVERIFY(!refused.isAccepted());

        const std::unique_ptr<QMimeData> aProject(drag(project.path()));
        QDragEnterEvent enter(middle, Qt::CopyAction, aProject.get(), Qt::LeftButton, {});
        // A drop is taken only after its drag was let in, so the enter event has to go first, with
        // the same data and position.
        QApplication::sendEvent(window, &enter);
        QVERIFY(enter.isAccepted());
        CapturedStdout console;
        QDropEvent drop(middle, Qt::CopyAction, aProject.get(), Qt::LeftButton, {});
        QApplication::sendEvent(window, &drop);
        QVERIFY(drop.isAccepted());
        const QString folder = QFileInfo(project.path()).absoluteFilePath();
        // The editor is a process of its own and writes its line when it gets to it, hence the
        // wait of up to 30 s.
        QTRY_COMPARE_WITH_TIMEOUT(
            editorStarts(),
            editor + QStringLiteral(" --path ") + folder + QStringLiteral(" --editor"), 30000);
        QCOMPARE(console.text(), QStringLiteral("Opened %1 in Godot 4.2.2-stable.\n")
                                     .arg(QDir::toNativeSeparators(folder))
                                     .toLocal8Bit());
        QCOMPARE(ui::strvar, QStringLiteral("4.2.2-stable")); // the list as it was
    }

    // The socket between a window and a later start is the user's alone: in the data folder, or
    // for a long path in the user's runtime folder, never in the temporary folder every user
    // shares; on Windows, where every user's pipes share one namespace, named after the user.
    void socketIsWhereOnlyItsUserReachesIt_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("dataFolder");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("runtimeFolder");
        QTest::addColumn<QString>("name"); // HASH: the data folder's
        const QString inHome = QStringLiteral("/home/ann/.orlund_data/");
        // Linux takes at most 108 bytes for a socket's path. This folder alone has 6 + 100 + 14 =
        // 120, while the socket in the short home above needs only 36.
        const QString deep = "/home/" + QString(100, u'a') + "/.orlund_data/";
        const QString roaming = QStringLiteral("C:\\Users\\ann\\AppData\\Roaming\\Orlund\\");
        QTest::newRow("Linux, in the data folder") << "Linux" << inHome << "1000"
                                                   << "/run/user/1000" << inHome + "window.socket";
        // The data folder's hash stands in the name because all data folders of one user share the
        // runtime folder.
        QTest::newRow("Linux, a long path: the runtime folder") << "Linux" << deep << "1000"
                                                                << "/run/user/1000"
                                                                << "/run/user/1000/orlund-HASH";
        QTest::newRow("Linux, a long path and no runtime folder") << "Linux" << deep << "1000"
                                                                  << ""
                                                                  << "";
        // A relative folder would depend on where the program was started, so it counts as none,
        // and the empty name says that there is no place for the socket.
        QTest::newRow("Linux, a relative runtime folder") << "Linux" << deep << "1000"
                                                          << "run"
                                                          << "";
        // The runtime folder is too long as well: 101 characters, then 8 for "/orlund-" and 24 for
        // the hash make 133, above the limit of 108.
        QTest::newRow("Linux, a runtime folder too deep") << "Linux" << deep << "1000"
                                                          << "/" + QString(100, u'r') << "";
        // This row and the next differ in the user alone, and the names must differ with them
        // although the data folder is the same.
        QTest::newRow("Windows, the user's pipe") << "Windows" << roaming << "S-1-5-21-7-8-9-1001"
                                                  << ""
                                                  << "orlund-S-1-5-21-7-8-9-1001-HASH";
        QTest::newRow("Windows, another user's pipe")
            << "Windows" << roaming << "S-1-5-21-7-8-9-1002"
            << ""
            << "orlund-S-1-5-21-7-8-9-1002-HASH";
    }

    void socketIsWhereOnlyItsUserReachesIt() {
        QFETCH(QString, os);
        QFETCH(QString, dataFolder);
        QFETCH(QString, user);
        QFETCH(QString, runtimeFolder);
        QFETCH(QString, name);
        // The hash is worked out here again from the folder's UTF-8 text. The name holds the first
        // 24 of its 64 hexadecimal digits, so a change of the text, the algorithm or the length
        // would show.
        const QByteArray hash =
            QCryptographicHash::hash(dataFolder.toUtf8(), QCryptographicHash::Sha256).toHex();
        name.replace(QStringLiteral("HASH"), QString::fromLatin1(hash.left(24)));
        QCOMPARE(backend::instanceSocketName(os, dataFolder, user, runtimeFolder), name);
    }

    // A program that takes the connection but does not answer within two seconds (a window that
    // hangs, or no Orlund at all) has not taken the request: the later start opens its own
    // window.
    void silentSocketIsNoWindow() {
        QTemporaryDir folder;
        const QString dataFolder = QDir::toNativeSeparators(folder.path()) + QDir::separator();
        const QString os = backend::platformName();
        // Listens but takes no connection and sends nothing. The call below holds up this same
        // thread, so nothing could answer meanwhile either.
        QLocalServer silent;
        QVERIFY(silent.listen(backend::instanceSocketName(os, dataFolder)));
        // The system accepts the connection by itself, so connecting alone must not count as
        // success; only an answer does.
        QVERIFY(!backend::handOverToRunningWindow(os, dataFolder, backend::raiseRequest));
    }

    // Nor is another user's program that answers as a window would, where the socket is.
    void anotherUsersWindowIsNoWindow() {
#ifndef Q_OS_LINUX
        QSKIP("a local socket names its peer's user on Linux");
#else
        // Changing to another user takes root, so without it there is nothing to test here.
        if (::geteuid() != 0) QSKIP("another user's program needs root to start it");
        QTemporaryDir folder;
        // The other user has to be able to create the socket in this folder, or the bind in the
        // child would fail.
        fixture::giveToUnprivileged(folder.path());
        const QString dataFolder = folder.path() + u'/';
        const QByteArray path =
            backend::instanceSocketName(QStringLiteral("Linux"), dataFolder).toLocal8Bit();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most the size of the field and always ends the text with a zero byte.
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        // Through this pipe the child says that it is listening. Without it the parent could
        // connect too early and fail for the wrong reason.
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        // The child keeps to plain system calls and leaves through _exit(), so it does not run the
        // destructors or flush the buffers it shares in copy with the test.
        const pid_t other = ::fork();
        QVERIFY(other >= 0);
        if (other == 0) {
            // The other user: listens where the window would, and answers one start as it would.
            const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            // The order matters: the groups go first, then the group, then the user, because once
            // the user is changed the right to change groups is gone. The socket is bound only
            // after that, so both it and the process belong to the other user, and the ready byte
            // is written last of all.
            if (::setgroups(0, nullptr) != 0 ||
                ::setresgid(fixture::nobody, fixture::nobody, fixture::nobody) != 0 ||
                ::setresuid(fixture::nobody, fixture::nobody, fixture::nobody) != 0 ||
                ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(listener, 1) != 0 || ::write(ready[1], "1", 1) != 1)
                ::_exit(1);
            const int start = ::accept(listener, nullptr, nullptr);
            char line[512];
            // Reads the request and answers just as a window would, so the user behind the socket
            // is the one thing that is wrong.
            if (start < 0 || ::read(start, line, sizeof line) < 0 || ::write(start, "ok\n", 3) != 3)
                ::_exit(1);
            ::_exit(0);
        }
        ::close(ready[1]);
        char listening = 0;
        // Gives 1 once the child listens. If the child gives up, it gives 0 instead of waiting
        // forever, because the parent has closed its own writing end before.
        const ssize_t heard = ::read(ready[0], &listening, 1);
        ::close(ready[0]);
        // Only kept here and checked after the child has been killed and collected: a failing
        // check returns at once and would leave the process behind.
        const bool handedOver =
            heard == 1 && backend::handOverToRunningWindow(QStringLiteral("Linux"), dataFolder,
                                                           backend::raiseRequest);
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
        QCOMPARE(heard, ssize_t(1));
        QVERIFY(!handedOver);
#endif
    }

    // A socket that a killed Orlund left behind is taken over, not obeyed: the next start
    // opens its window and listens there itself.
    void deadWindowsSocketIsTakenOver() {
#ifndef Q_OS_UNIX
        QSKIP("a named pipe ends with its process: nothing is left to take over");
#else
        writeSettings(games, token);
        const QString dataFolder = fixture::programDataFolder(home->path());
        const QString socket = backend::instanceSocketName(QStringLiteral("Linux"), dataFolder);
        // What a kill leaves: the socket file, and nobody behind it.
        QVERIFY(QDir().mkpath(dataFolder));
        // A plain socket and not a QLocalServer, because Qt's server would remove its file on
        // closing, and the file left behind is what this test needs.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, socket.toLocal8Bit().constData(), sizeof address.sun_path);
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        // Makes sure that closing has left the file; otherwise the program would start in a clean
        // folder and the test would show nothing.
        QVERIFY(QFileInfo::exists(socket));

        QProcess first;
        QProcessEnvironment environment = fixture::programEnvironment(home->path());
        first.setProcessEnvironment(environment);
        first.start(QStringLiteral(ORLUND_EXECUTABLE), {});
        // Each try uses a new socket and waits up to 100 ms. With nobody behind the old file a
        // connection is refused, so the first that succeeds shows that the program itself listens
        // there now.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QLocalSocket reaches;
                reaches.connectToServer(socket);
                return reaches.waitForConnected(100);
            }(),
            30000);
        // A start that had taken the dead socket for a running window would have handed over and
        // ended.
        QCOMPARE(first.state(), QProcess::Running);
        first.kill();
        first.waitForFinished();
#endif
    }

    void windowMatchesItsLayout() {
        startComplete({}, false);
        QCOMPARE(ui::FRONTEND->windowTitle(), QStringLiteral("Orlund"));
        QCOMPARE(ui::FRONTEND->windowIcon().availableSizes().value(0), QSize(64, 64));
        QCOMPARE(ui::FRONTEND->centralWidget(), ui::CANVAS);
        QCOMPARE(ui::CANVAS->size(), QSize(650, 480));
        // The canvas starts right below the menu bar, so the positions checked below count from
        // the canvas and not from the window's top edge.
        QCOMPARE(ui::CANVAS->y(), ui::FRONTEND->menuBar()->height());
        // Equal limits mean that the window cannot be resized, which is what lets the positions
        // below be fixed numbers.
        QCOMPARE(ui::FRONTEND->minimumSize(), ui::FRONTEND->maximumSize());

        QCOMPARE(ui::HEADING->text(), QStringLiteral("Orlund"));
        // 325 is half of the canvas's 650. One pixel of slack is left because the centre of a
        // rectangle with an even width falls between two pixels and is rounded.
        QVERIFY(qAbs(ui::HEADING->geometry().center().x() - 325) <= 1);
        QVERIFY(qAbs(ui::HEADING->geometry().center().y() - 36) <= 1);
        QCOMPARE(ui::HEADING->font().families().mid(0, 2),
                 QStringList({"JetBrainsMono", "JetBrains Mono"}));
        QCOMPARE(ui::HEADING->font().pointSize(), 24);

        QCOMPARE(ui::VERSION_MENU->geometry(), QRect(202, 120, 256, 36));
        QVERIFY(!ui::VERSION_MENU->isEditable());
        QCOMPARE(ui::VERSION_MENU->maxVisibleItems(), 10);
        QCOMPARE(ui::VERSION_MENU->font().family(), QStringLiteral("Sans"));
        QCOMPARE(ui::VERSION_MENU->font().pointSize(), 12);
        QCOMPARE(ui::MONO_CHECK->geometry(), QRect(488, 126, 128, 24));
        QCOMPARE(ui::MONO_CHECK->text(), QStringLiteral("Mono Version"));
        QCOMPARE(ui::PRE_RELEASE_CHECK->geometry(), QRect(488, 160, 128, 24));
        // Asked through the accessibility interface, so what counts is the name a screen reader is
        // given.
        QCOMPARE(
            QAccessible::queryAccessibleInterface(ui::PRE_RELEASE_CHECK)->text(QAccessible::Name),
            QStringLiteral("Pre-releases"));
        QVERIFY(!ui::PRE_RELEASE_CHECK->isChecked());
        QCOMPARE(ui::PRE_RELEASE_CHECK->font(), ui::MONO_CHECK->font());
        QCOMPARE(ui::LAUNCH_BUTTON->geometry(), QRect(358, 380, 72, 36));
        QCOMPARE(ui::LAUNCH_BUTTON->text(), QStringLiteral("Launch"));
        QCOMPARE(ui::DOWNLOAD_BUTTON->geometry(), QRect(221, 380, 72, 36));
        // The very rectangle of the Download button: the two take turns in one place, as
        // slotText() relies on.
        QCOMPARE(ui::REMOVE_BUTTON->geometry(), QRect(221, 380, 72, 36));

        QCOMPARE(pixel(ui::CANVAS, {5, 5}), QColor("#11a9a9"));
        QCOMPARE(pixel(ui::LAUNCH_BUTTON, {5, 5}), QColor("#888"));
        // At x 125 of 128 the point lies near the right end of the box and so shows its
        // background, not its text.
        QCOMPARE(pixel(ui::MONO_CHECK, {125, 12}), QColor("#45b6be"));
        QTest::mouseMove(ui::LAUNCH_BUTTON, {5, 5});
        // The new colour comes with a repaint after the mouse has moved, so it is waited for and
        // not read once.
        QTRY_COMPARE(pixel(ui::LAUNCH_BUTTON, {5, 5}), QColor("#aaa"));
        QCOMPARE(pixel(ui::PRE_RELEASE_CHECK, {125, 12}), QColor("#45b6be"));
        QTest::mouseMove(ui::MONO_CHECK, {40, 12});
        QTRY_COMPARE(pixel(ui::MONO_CHECK, {125, 12}), QColor("#4ed8cc"));
        QTest::mouseMove(ui::PRE_RELEASE_CHECK, {40, 12});
        QTRY_COMPARE(pixel(ui::PRE_RELEASE_CHECK, {125, 12}), QColor("#4ed8cc"));
        // The highlight has to go with the mouse: the first box is back in its resting colour once
        // the second is pointed at.
        QCOMPARE(pixel(ui::MONO_CHECK, {125, 12}), QColor("#45b6be"));

        const QList<QAction*> menus = ui::FRONTEND->menuBar()->actions();
        QCOMPARE(menus.size(), 1);
        QCOMPARE(menus.first()->text(), QStringLiteral("File"));
        QMenu* file = menus.first()->menu();
        QVERIFY(!file->isTearOffEnabled());
        QStringList items;
        // Separators have no text, so they are written as a dash and their place in the menu is
        // checked as well.
        for (QAction* action : file->actions())
            items << (action->isSeparator() ? "-" : action->text());
        QCOMPARE(items, QStringList({"Projects…", "Settings", "-", "Exit"}));
        QCOMPARE(file->actions().constFirst()->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    }

    // The list follows the online/installed pattern as the flavour is switched or settings saved.
    void listUpdates_data() {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("steps"); // "tick", "untick", "save"
        QTest::addColumn<QStringList>(
            "expected"); // the list after start-up, then after each step, "|"-joined

        // Lists are written as one text per step, so the table needs a single column for sequences
        // of different length.
        const QString onlineText = online.join(u'|');
        QTest::newRow("nothing installed")
            << QStringList{} << QStringList{"tick", "untick"}
            << QStringList{onlineText, "No options available", onlineText};
        // At start-up the online list shows although 4.2 is installed. Ticking leaves no mono
        // version to show, unticking brings the installed one alone, and saving the settings
        // brings the online list back.
        QTest::newRow("one standard version")
            << QStringList{"f:Godot_v4.2-stable_x11.64"} << QStringList{"tick", "untick", "save"}
            << QStringList{onlineText, "No options available", "4.2-stable", onlineText};
        // Two files, one version: the selector must name it once.
        QTest::newRow("an editor and its console twin, once")
            << QStringList{"f:Godot_v4.2-stable_win64.exe", "f:Godot_v4.2-stable_win64_console.exe"}
            << QStringList{"tick", "untick"}
            << QStringList{onlineText, "No options available", "4.2-stable"};
        // Ticking shows the installed 4.2-stable, and unticking brings the online list back, where
        // the single standard version two rows above stays with the installed one.
        QTest::newRow("same version in both flavours")
            << QStringList{"f:Godot_v4.2-stable_x11.64", "d:Godot_v4.2-stable_mono_x11_64"}
            << QStringList{"tick", "untick"} << QStringList{onlineText, "4.2-stable", onlineText};
    }

    void listUpdates() {
        QFETCH(QStringList, installed);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        startComplete(installed, true);
        QCOMPARE(shownEntries().join(u'|'), expected.at(0));

        for (qsizetype i = 0; i < steps.size(); ++i) {
            // The last entry is selected before each step, so that the return to the first one
            // afterwards is a real change whenever the list has more than one.
            ui::VERSION_MENU->setCurrentIndex(ui::VERSION_MENU->count() - 1);
            // Ticking and unticking are the same click. The two words only say which state the box
            // ends in, so they have to alternate, beginning with tick.
            if (steps[i] == u"tick") QTest::mouseClick(ui::MONO_CHECK, Qt::LeftButton);
            if (steps[i] == u"untick") QTest::mouseClick(ui::MONO_CHECK, Qt::LeftButton);
            if (steps[i] == u"save") {
                ui::openSettings();
                QWidget* dialog = openDialogs().first();
                // The dialog opens with an empty token field, so the token has to be entered again
                // for the settings to stay complete.
                field(dialog, QLineEdit::Password)->setText(token);
                QTest::mouseClick(button(dialog, QStringLiteral("Save")), Qt::LeftButton);
            }
            QCOMPARE(shownEntries().join(u'|'), expected.at(i + 1));
            QCOMPARE(ui::VERSION_MENU->currentIndex(), 0);
            QCOMPARE(ui::strvar, shownEntries().first());
        }
    }

    // A newer patch of an installed line is said once the list is online, in each flavour, and
    // never again at a later start.
    void updatesAreSaidOnceAcrossStarts() {
        QVERIFY(fixture::fill(games, {"f:Godot_v4.2-stable_x11.64",
                                      "d:Godot_v4.2-stable_mono_linux_x86_64",
                                      "f:Godot_v4.3-stable_x11.64"}));
        writeSettings(games, token);
        setNetwork(true);
        // Two starts on the same home: the first says both lines, the second none. What was said
        // must therefore be kept in the home, as the window in between is closed.
        for (const QStringList& said :
             {QStringList{"Godot 4.2.2-stable is out; 4.2-stable is installed.",
                          "Godot 4.2.2-stable (mono) is out; 4.2-stable (mono) is installed."},
              QStringList{}}) {
            CapturedStdout console;
            start();
            QVERIFY(shownEntries().contains(QStringLiteral("4.10-stable"))); // the online list
            // Qt Test's own warnings share the stream.
            QStringList news = QString::fromUtf8(console.text()).split(u'\n');
            news.removeIf([](const QString& line) { return !line.contains(u" is out; "); });
            QCOMPARE(news, said);
            fixture::closeWindow();
        }
    }

    // A person ticks "Pre-releases", installs a release candidate beside the release of the same
    // number, starts it and removes it again; the release is never touched.
    void releaseCandidateBesideItsRelease() {
        // The local name hides the function release(), which is why the calls below are written
        // with a leading ::.
        const QString release = fixture::hostEditor(QStringLiteral("4.6-stable"));
        const QString candidate = fixture::hostEditor(QStringLiteral("4.6-rc1"));
        // Each editor names itself in this file when it starts.
        const QString starts = home->path() + QStringLiteral("/starts");
        qputenv("FAKE_ENGINE_STARTS", QDir::toNativeSeparators(starts).toLocal8Bit());
        // Reads the record anew on each call. The last line ends in a line break, so one start
        // gives two entries, the editor's name and an empty text.
        const auto started = [&] {
            QFile file(starts);
            return file.open(QIODevice::ReadOnly) ? fixture::linesOf(file.readAll())
                                                  : QStringList();
        };
        // The release is installed beforehand and the candidate comes by download, so the removal
        // at the end can show that only the candidate's file goes.
        QVERIFY(QFile::copy(QStringLiteral(FAKE_ENGINE), games + u'/' + release));
        const QByteArray candidateArchive =
            fixture::zipArchive({{candidate, fixture::fakeEngine(), true}});
        github->route(QStringLiteral("/rc1.zip"), {200, candidateArchive, {}});
        github->serveReleases(releasesTagged({"4.6-stable", "4.5-stable", "4.4-stable"}));
        // The digest is computed from the very archive that is served, so the download has to
        // match it. The other releases carry no assets because nobody downloads them.
        const QJsonObject candidateAsset{
            {"name", candidate + ".zip"},
            {"browser_download_url", github->url(QStringLiteral("/rc1.zip")).toString()},
            {"digest", QStringLiteral("sha256:") +
                           QString::fromLatin1(QCryptographicHash::hash(candidateArchive,
                                                                        QCryptographicHash::Sha256)
                                                   .toHex())}};
        // 4.6-stable is served by both repositories; once pre-releases are shown it still has to
        // appear a single time.
        github->serveReleases({::release(QStringLiteral("4.6-rc1"), {candidateAsset}),
                               ::release(QStringLiteral("4.6-beta2")),
                               ::release(QStringLiteral("4.6-stable"))},
                              QStringLiteral("godotengine/godot-builds"));
        startComplete({}, true);
        // Of 4.6, 4.5 and 4.4 the last is not shown, and 4.6-rc1 does not appear while the box is
        // clear.
        QCOMPARE(shownEntries(), QStringList({"4.6-stable", "4.5-stable"}));
        QCOMPARE(slotText(), QStringLiteral("Remove"));

        fixture::clickThroughWindow(ui::PRE_RELEASE_CHECK);
        QVERIFY(ui::PRE_RELEASE_CHECK->isChecked());
        QCOMPARE(shownEntries(), QStringList({"4.6-stable", "4.6-rc1", "4.6-beta2", "4.5-stable"}));
        // Ticking the box adds entries but leaves the release selected, so a press right after it
        // does not act on a candidate.
        QCOMPARE(ui::strvar, QStringLiteral("4.6-stable"));
        QCOMPARE(slotText(), QStringLiteral("Remove"));

        // Picked as a person picks it: the selector opens its list, one entry down, Return.
        fixture::clickThroughWindow(ui::VERSION_MENU);
        // The open list is a top-level window of its own, so the keys have to go there and not to
        // the main window.
        QWidget* openList = ui::VERSION_MENU->view()->window();
        QVERIFY(QTest::qWaitForWindowExposed(openList));
        QTest::keyClick(openList->windowHandle(), Qt::Key_Down);
        QTest::keyClick(openList->windowHandle(), Qt::Key_Return);
        QTRY_VERIFY(!openList->isVisible());
        QCOMPARE(ui::strvar, QStringLiteral("4.6-rc1"));
        QCOMPARE(slotText(), QStringLiteral("Download")); // its release is no candidate

        // What the console says to one press, with nothing on standard error.
        const auto press = [](QPushButton* pressed) {
            CapturedStdout console;
            CapturedStderr errors;
            fixture::clickThroughWindow(pressed);
            return errors.text() + console.text();
        };
        // Only the last line is compared, since unpacking may print lines of its own before it.
        QVERIFY(fixture::lastLineIs(press(ui::DOWNLOAD_BUTTON), "Download was successful"));
        QCOMPARE(slotText(), QStringLiteral("Remove"));
        QStringList entries = fixture::listingOrder(games);
        entries.sort();
        QCOMPARE(entries, QStringList({candidate, release}));

        QCOMPARE(press(ui::LAUNCH_BUTTON), QByteArray("Launched successfully\n"));
        // The launched line appears when the process has been started; the editor writes its name
        // a little later, so the file is polled.
        QTRY_COMPARE_WITH_TIMEOUT(started(), QStringList({candidate, QString()}), 30000);
        // Once nothing started from the install folder runs, every start has said what it was.
        QTRY_COMPARE_WITH_TIMEOUT(fixture::runningFrom(games), 0, 30000);
        QCOMPARE(started(), QStringList({candidate, QString()}));
        // The start is recorded for prune, of the candidate alone.
        QCOMPARE(backend::readUsage().keys(), QStringList{QStringLiteral("4.6-rc1")});

        QCOMPARE(press(ui::REMOVE_BUTTON), QByteArray("Godot 4.6-rc1 was removed.\n"));
        QCOMPARE(fixture::listingOrder(games), QStringList{release});
        QCOMPARE(slotText(), QStringLiteral("Download"));
        // Still a single start on record: neither the removal nor anything since has started an
        // editor.
        QCOMPARE(started(), QStringList({candidate, QString()}));

        // Cleared, the box brings back the releases alone, online at once.
        fixture::clickThroughWindow(ui::PRE_RELEASE_CHECK);
        QCOMPARE(shownEntries(), QStringList({"4.6-stable", "4.5-stable"}));
        QCOMPARE(slotText(), QStringLiteral("Remove"));
    }

    void incompleteSettingsOpenTheDialog() {
        // A path without a token counts as incomplete, which is the state both buttons are pressed
        // in below.
        writeSettings(games, QString());
        setNetwork(false);
        start();
        CapturedStdout console;
        QTest::mouseClick(ui::LAUNCH_BUTTON, Qt::LeftButton);
        QCOMPARE(openDialogs().size(), 1);
        QTest::mouseClick(ui::REMOVE_BUTTON, Qt::LeftButton);
        // Each press opens a further dialog even while one is open; the dialogs do not block the
        // window, so the second button can still be pressed.
        QCOMPARE(openDialogs().size(), 2);
        QCOMPARE(slotText(), QStringLiteral("Remove"));
        QCOMPARE(console.text(), QByteArray());
    }

    void handlersReportOnTheConsole_data() {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<bool>("networkUp");
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("slotAfter");

        // Two files that belong to one version. A single press on Remove has to delete both and
        // print its line once, after which the button offers the download again.
        const QStringList two{"f:Godot_v4.2-stable_x11.64", "f:Godot_v4.2-stable_x11.64.console"};
        QTest::newRow("launch, not installed")
            << QStringList{} << true << "4.3-stable"
            << "Launch" << QByteArray("Godot couldn't be launched\n") << "Download";
        QTest::newRow("remove") << QStringList{"f:Godot_v4.2-stable_x11.64"} << false
                                << "4.2-stable"
                                << "Remove" << QByteArray("Godot 4.2-stable was removed.\n")
                                << "Download";
        QTest::newRow("remove, every file of the version")
            << two << false << "4.2-stable"
            << "Remove" << QByteArray("Godot 4.2-stable was removed.\n") << "Download";
        // The placeholder is no version, so the download has to fail with a message rather than
        // ask for something of that name.
        QTest::newRow("download on the placeholder")
            << QStringList{} << false << "No options available"
            << "Download" << QByteArray("Something went wrong\n") << "Download";
        QTest::newRow("download") << QStringList{} << true << "4.2.2-stable"
                                  << "Download" << QByteArray("Download was successful\n")
                                  << "Remove";
    }

    void handlersReportOnTheConsole() {
        QFETCH(QStringList, installed);
        QFETCH(bool, networkUp);
        QFETCH(QString, select);
        QFETCH(QString, press);
        QFETCH(QByteArray, line);
        QFETCH(QString, slotAfter);

        // The name a build for this machine has, used for both the asset and the file inside the
        // archive, so that the download is recognised as installed afterwards.
        const QString engine = fixture::hostEditor(QStringLiteral("4.2.2-stable"));
        github->serveReleases(
            {release(QStringLiteral("4.3-stable")),
             release(QStringLiteral("4.2.2-stable"),
                     {QJsonObject{{"name", engine + ".zip"},
                                  {"browser_download_url",
                                   github->url(QStringLiteral("/engine.zip")).toString()}}}),
             release(QStringLiteral("3.6-stable"))});
        github->route(QStringLiteral("/engine.zip"),
                      {200, fixture::zipArchive({{engine, "#!/bin/sh\n", true}}), {}});
        startComplete(installed, networkUp);
        ui::VERSION_MENU->setCurrentIndex(ui::VERSION_MENU->findText(select));
        // A version missing from the list would give index -1 and no selection; this check catches
        // that before the button is pressed.
        QCOMPARE(ui::strvar, select);
        const QStringList listBefore = shownEntries();

        CapturedStdout console;
        CapturedStderr errors;
        QPushButton* pressed = press == u"Launch" ? ui::LAUNCH_BUTTON : button(ui::CANVAS, press);
        QVERIFY(pressed->isVisible());
        QTest::mouseClick(pressed, Qt::LeftButton);
        errors.text();
        // unzip talks on standard output too; the handler's line comes last, once.
        const QByteArray printed = console.text();
        // Launch and Remove must print exactly their line. For Download more may stand before it,
        // but the line has to begin after a line break and end the output.
        QVERIFY2(printed == line || (press == u"Download" && printed.endsWith('\n' + line)),
                 printed.constData());
        QCOMPARE(slotText(), slotAfter);
        // Installing or removing changes the button alone, not the entries: a version just removed
        // stays in the list, ready to be downloaded again.
        QCOMPARE(shownEntries(), listBefore);
        QVERIFY(openDialogs().isEmpty());
    }

    // Add templates and Remove templates, through the window system, with the progress window
    // meanwhile; the exact files land where the editor looks for them.
    void templatesFromTheWindow() {
        QTemporaryDir data;
        // Kept so that it can be put back at the end. Both variables are redirected because the
        // templates' place depends on one on Linux and on the other on Windows.
        const QByteArray appData = qgetenv("APPDATA");
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        qputenv("APPDATA", QDir::toNativeSeparators(data.path()).toLocal8Bit());
        const QString tpz = QStringLiteral("Godot_v4.2.2-stable_export_templates.tpz");
        // The files lie under templates/ in the archive, but the folder checked below is named
        // after the version and holds them directly, so that first level has to be dropped.
        const QByteArray archive =
            fixture::zipArchive({{"templates/", {}},
                                 {"templates/version.txt", "4.2.2.stable\n"},
                                 {"templates/web_release.zip", QByteArray(100000, 'w')}});
        github->route(u'/' + tpz, {200, archive, {}});
        const QString digest =
            QStringLiteral("sha256:") +
            QString::fromLatin1(
                QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex());
        const QJsonObject asset{{"name", tpz},
                                {"browser_download_url", github->url(u'/' + tpz).toString()},
                                {"digest", digest}};
        github->serveReleases({::release(QStringLiteral("4.3-stable")),
                               ::release(QStringLiteral("4.2.2-stable"), {asset})});
        // Offline, the list is the installed version alone, which puts 4.2.2-stable at the first
        // place without any selecting.
        startComplete({"f:" + fixture::hostEditor(QStringLiteral("4.2.2-stable"))}, false);
        backend::testing::setApiBase(github->base()); // back for the download
        QCOMPARE(ui::strvar, QStringLiteral("4.2.2-stable"));
        QVERIFY(ui::TEMPLATES_BUTTON->isVisible());
        QCOMPARE(ui::TEMPLATES_BUTTON->geometry(), QRect(495, 380, 136, 36));
        QCOMPARE(ui::TEMPLATES_BUTTON->text(), QStringLiteral("Add templates"));

        bool progressShown = false;
        QTimer watch;
        // The progress window is gone again when the click returns, so a timer looks for it every
        // 5 ms and remembers having seen it.
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (qobject_cast<QProgressDialog*>(window) && window->isVisible())
                    progressShown = true;
        });
        watch.start(5);
        CapturedStdout console;
        fixture::clickThroughWindow(ui::TEMPLATES_BUTTON);
        QTRY_VERIFY(!ui::busy());
        QVERIFY(
            console.text().endsWith("Export templates for Godot 4.2.2-stable were installed.\n"));
        QVERIFY(progressShown);
        // The tag 4.2.2-stable becomes the folder 4.2.2.stable, the spelling that version.txt in
        // the archive uses too.
        const QString folder =
            fixture::hostTemplatesRoot(data.path()) + QStringLiteral("/4.2.2.stable");
        QStringList files = fixture::listingOrder(folder);
        files.sort();
        QCOMPARE(files, (QStringList{"version.txt", "web_release.zip"}));
        // The folder above must hold nothing else, so no half-unpacked or temporary folder is left
        // beside the templates.
        QCOMPARE(fixture::listingOrder(QFileInfo(folder).path()), QStringList{"4.2.2.stable"});
        QCOMPARE(ui::TEMPLATES_BUTTON->text(), QStringLiteral("Remove templates"));

        CapturedStdout again;
        fixture::clickThroughWindow(ui::TEMPLATES_BUTTON);
        QCOMPARE(again.text(),
                 QByteArray("Export templates for Godot 4.2.2-stable were removed.\n"));
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(ui::TEMPLATES_BUTTON->text(), QStringLiteral("Add templates"));
        // Back to the folder shared by all tests; the temporary one of this test is removed on
        // return, and later installs must not point there.
        qputenv("XDG_DATA_HOME", dataHome->path().toLocal8Bit());
        qputenv("APPDATA", appData);
    }

    void dialogsShareThePath() {
        startComplete({}, false);
        ui::openSettings();
        ui::openSettings();
        // Both dialogs are open at once, since neither is modal. The pointers stay good up to the
        // save below, which closes only the second.
        const QList<QWidget*> dialogs = openDialogs();
        QCOMPARE(dialogs.size(), 2);
        for (QWidget* dialog : dialogs) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Settings"));
            QCOMPARE(dialog->size(), QSize(480, 320));
            QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
            QVERIFY(!dialog->isModal());
            QVERIFY(qobject_cast<QDialog*>(dialog));
            QCOMPARE(dialog->parentWidget(), ui::FRONTEND.data());
            QCOMPARE(QAccessible::queryAccessibleInterface(dialog)->role(), QAccessible::Dialog);
            QCOMPARE(field(dialog, QLineEdit::Normal)->text(), games);
            // The saved token is not shown, not even as asterisks; the field starts empty.
            QCOMPARE(field(dialog, QLineEdit::Password)->text(), QString());
        }
        QLineEdit* first = field(dialogs[0], QLineEdit::Normal);
        first->clear();
        // Typed by keys, so the path travels with each one: the other dialog and ui::app_path
        // follow before anything is saved.
        QTest::keyClicks(first, QStringLiteral("/new/place"));
        QCOMPARE(field(dialogs[1], QLineEdit::Normal)->text(), QStringLiteral("/new/place"));
        QCOMPARE(ui::app_path, QStringLiteral("/new/place"));

        QLineEdit* tokenField = field(dialogs[1], QLineEdit::Password);
        QTest::keyClicks(tokenField, QStringLiteral("abc"));
        QCOMPARE(tokenField->displayText(), QStringLiteral("***"));

        // A cancelled chooser answers an empty folder, which every dialog then shows.
        QString startedIn;
        ui::testing::setFolderChooser([&](QWidget*, const QString& start) {
            startedIn = start;
            return QString();
        });
        QTest::mouseClick(button(dialogs[1], QStringLiteral("...")), Qt::LeftButton);
        // The chooser starts in the home folder although the path field reads /new/place at that
        // moment.
        QCOMPARE(startedIn, QDir::homePath());
        QCOMPARE(field(dialogs[0], QLineEdit::Normal)->text(), QString());
        QCOMPARE(field(dialogs[1], QLineEdit::Normal)->text(), QString());

        // Each dialog saves its own token field; the one saved closes, the other stays.
        ui::testing::setFolderChooser([&](QWidget*, const QString&) { return games; });
        // The folder is picked in the first dialog and saved from the second, which works because
        // the path is shared. The token saved is the second dialog's own abc.
        QTest::mouseClick(button(dialogs[0], QStringLiteral("...")), Qt::LeftButton);
        QTest::mouseClick(button(dialogs[1], QStringLiteral("Save")), Qt::LeftButton);
        QCOMPARE(openDialogs(), QList<QWidget*>{dialogs[0]});
        QCOMPARE(backend::APP_PATH, games);
        QCOMPARE(backend::TOKEN, QStringLiteral("abc"));
    }

    // The platform's folder chooser, opened from a settings dialog, takes keys and clicks like
    // any dialog and closes; the settings dialog then saves as before.
    void chooserTakesInputAndCloses_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("chosen"); // the folder stands in the path field afterwards
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("its Cancel button") << "cancel" << false;
        QTest::newRow("a folder typed and chosen") << "choose" << true;
    }

    void chooserTakesInputAndCloses() {
#ifdef Q_OS_WIN
        QSKIP("Windows' own folder chooser opens here, a window of the system's, not of Qt's");
#endif
        QFETCH(QString, how);
        QFETCH(bool, chosen);
        // An empty function takes away the replacement from init(), so the platform's chooser
        // really opens.
        ui::testing::setFolderChooser({});
        startComplete({}, false);
        ui::openSettings();
        QWidget* dialog = openDialogs().first();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));

        // The chooser waits for its answer inside the click that opened it: what a person does
        // in it happens meanwhile.
        bool acted = false;
        bool wasBusy = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
            auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Each tick returns at once until the chooser is on screen, and again after the one
            // action. It does not wait inside the timer, because the chooser needs the event loop
            // to appear.
            if (acted || !chooser || !QTest::qWaitForWindowExposed(chooser, 0)) return;
            acted = true;
            // Read while the chooser is open and checked after it has closed, since a failing
            // check in here would not end the test.
            wasBusy = ui::busy();
            QWindow* window = chooser->windowHandle();
            if (how == u"escape") return QTest::keyClick(window, Qt::Key_Escape);
            if (how == u"cancel")
                return fixture::clickThroughWindow(
                    chooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel));
            auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            name->setFocus();
            // The path is typed key by key, as a person would, so the chooser's completions come
            // into play.
            for (const QChar c : games)
                QTest::keyClick(window, c.toLatin1());
            // The completions shown meanwhile go first, as a person sends them away.
            if (QWidget* completions = QApplication::activePopupWidget())
                QTest::keyClick(completions->windowHandle(), Qt::Key_Escape);
            fixture::clickThroughWindow(
                chooser->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open));
        });
        poll.start(20);
        // A path that is neither the chosen folder nor empty, so the result tells a cancelled
        // chooser, which empties the field, from one that left it alone.
        field(dialog, QLineEdit::Normal)->setText(QStringLiteral("/before"));
        fixture::clickThroughWindow(button(dialog, QStringLiteral("...")));
        QTRY_VERIFY(acted);
        QTRY_VERIFY(!ui::busy());
        QVERIFY(wasBusy); // nothing else could start meanwhile
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(field(dialog, QLineEdit::Normal)->text(), chosen ? games : QString());

        // The saved path shows which dialog state was taken: the chosen folder in one row, an
        // empty path in the two cancelled ones.
        QTest::keyClicks(field(dialog, QLineEdit::Password), QStringLiteral("t"));
        fixture::clickThroughWindow(button(dialog, QStringLiteral("Save")));
        QVERIFY(openDialogs().isEmpty());
        QCOMPARE(backend::APP_PATH, chosen ? games : QString());
    }

    // Tab goes round the window as a person reads it; hidden widgets are passed over.
    void tabFollowsTheLayout() {
        startComplete({}, true);
        // Tab moves the focus only in the active window.
        QVERIFY(QTest::qWaitForWindowActive(ui::FRONTEND));
        QStringList order;
        // Ten presses make two rounds of the five widgets, so the step from the last back to the
        // first is seen as well.
        for (int i = 0; i < 10; ++i) {
            QTest::keyClick(ui::FRONTEND->windowHandle(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            order.append(focused == ui::VERSION_MENU ? QStringLiteral("selector")
                         : qobject_cast<QAbstractButton*>(focused)
                             ? qobject_cast<QAbstractButton*>(focused)->text()
                             : QStringLiteral("?"));
        }
        const QStringList round{"selector", "Mono Version", "Pre-releases", "Download", "Launch"};
        // The round may begin anywhere, so the first widget reached fixes the offset. Had it been
        // Launch, at index 4, the next expected would be index 5 % 5 = 0, the selector.
        const qsizetype from = round.indexOf(order.first());
        QVERIFY2(from >= 0, qPrintable(order.join(u',')));
        for (qsizetype i = 0; i < order.size(); ++i)
            QCOMPARE(order[i], round[(from + i) % round.size()]);
    }

    void failedSaveKeepsTheDialogOpen() {
        startComplete({}, false);
        ui::openSettings();
        QWidget* dialog = openDialogs().first();
        // Both values differ from the saved ones, so the checks below can tell whether a failed
        // save has let either through.
        field(dialog, QLineEdit::Normal)->setText(QStringLiteral("/somewhere/else/entirely"));
        field(dialog, QLineEdit::Password)->setText(QStringLiteral("another-token"));
        // A folder where the file should be: the new file cannot take its place.
        QVERIFY(QFile::remove(settingsPath()));
        QVERIFY(QDir().mkdir(settingsPath()));

        CapturedStderr errors;
        QTest::mouseClick(button(dialog, QStringLiteral("Save")), Qt::LeftButton);
        QVERIFY(errors.text().contains("Cannot write the settings file"));
        QCOMPARE(openDialogs(), QList<QWidget*>{dialog});
        // The running program must go on with the old values: they may change only after the file
        // has been written.
        QCOMPARE(backend::APP_PATH, games);
        QCOMPARE(backend::TOKEN, token);
        // Lists files only, so the folder put in the way does not count, while a temporary file
        // left over from the failed write would.
        QCOMPARE(QDir(fixture::programDataFolder(home->path())).entryList(QDir::Files),
                 QStringList());
    }

    void slotFollowsTheSelectionWithoutFocus() {
        // 4.2.2 is the one version installed. With the online list of 4.3, 4.2.2 and 4.10 the
        // button therefore has to change at the middle entry and change back at the last.
        startComplete({"f:" + fixture::hostEditor(QStringLiteral("4.2.2-stable"))}, true);
        QCOMPARE(shownEntries(), online);
        QCOMPARE(slotText(), QStringLiteral("Download"));
        QVERIFY(!ui::VERSION_MENU->hasFocus());

        // An angle of -120 is one notch towards the user, which moves the selection one entry
        // down. The event goes straight to the selector, so it gets it without having the focus.
        QWheelEvent down(QPointF(10, 10), ui::VERSION_MENU->mapToGlobal(QPointF(10, 10)), {},
                         {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(ui::VERSION_MENU, &down);
        QCOMPARE(ui::strvar, QStringLiteral("4.2.2-stable"));
        QCOMPARE(slotText(), QStringLiteral("Remove"));
        ui::VERSION_MENU->setCurrentIndex(2);
        QCOMPARE(slotText(), QStringLiteral("Download"));
    }

    void handlerFailureLeavesTheWindowUsable() {
        startComplete({}, false);
        // The file is spoilt after the start, so the error can only arise if the button reads the
        // settings again when it is pressed.
        QFile::remove(settingsPath());
        QVERIFY(QDir().mkdir(settingsPath())); // unreadable as a file
        CapturedStdout console;
        CapturedStderr errors;
        QTest::mouseClick(ui::LAUNCH_BUTTON, Qt::LeftButton);
        QVERIFY(errors.text().contains("settings file"));
        QCOMPARE(console.text(), QByteArray());
        // The failure ends at the message: the window stays, and no settings dialog opens as it
        // does for settings that are merely incomplete.
        QVERIFY(ui::FRONTEND->isVisible());
        QVERIFY(openDialogs().isEmpty());
    }
};

// Creates a full QApplication, which the widgets need. The moc include below belongs to the class
// above, as its Q_OBJECT stands in a source file and not in a header.
QTEST_MAIN(WindowTest)
#include "test_window.moc"
