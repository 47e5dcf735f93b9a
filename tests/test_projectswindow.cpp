// SPDX-License-Identifier: MIT
#include "capturedoutput.h"
#include "cases.h"
#include "datahome.h"
#include "hostbuilds.h"
#include "installfolder.h"
#include "mainwindow.h"
#include "probelistener.h"
#include "projects.h"
#include "projectswindow.h"
#include "running.h"
#include "settingsdialog.h"
#include "testing.h"
#include "windowfixture.h"

#include "backend.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

const QString token = QStringLiteral("ghp_projects_test");
const QString installed = QStringLiteral("4.2.2-stable");

// What the table shows, a row a line, the columns apart by " | ".
QStringList shownRows(int columns = ui::ProjectsModel::ColumnCount) {
    QStringList rows;
    for (int row = 0; row < ui::PROJECTS_SHOWN->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < columns; ++column)
            cells.append(ui::PROJECTS_SHOWN->index(row, column).data().toString());
        rows.append(cells.join(QStringLiteral(" | ")));
    }
    return rows;
}

bool allRowsRead() {
    for (int row = 0; row < ui::PROJECTS_SHOWN->rowCount(); ++row)
        if (ui::PROJECTS_SHOWN->index(row, ui::ProjectsModel::Version).data().toString().isEmpty())
            return false;
    return true;
}

QPushButton* projectsButton(const QString& name) {
    for (QPushButton* button : ui::PROJECTS_WINDOW->findChildren<QPushButton*>())
        if (button->accessibleName() == name) return button;
    return nullptr;
}

void typeInto(QWindow* window, const QString& text) {
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

QStringList rememberedFolders() {
    QStringList folders;
    for (const backend::RememberedProject& project : backend::rememberedProjects())
        folders.append(project.folder);
    return folders;
}

// Runs `act` on the modal dialog a click is about to open, once it is on screen: the click
// returns only when the dialog has closed.
void whenDialogOpens(QObject* context, const std::function<void(QDialog*)>& act) {
    auto* look = new QTimer(context);
    QObject::connect(look, &QTimer::timeout, context, [look, act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        look->deleteLater();
        look->stop();
        act(dialog);
    });
    look->start(20);
}

} // namespace

// Stands in for the file manager: Qt hands it the folders to show.
class UrlRecorder : public QObject {
    Q_OBJECT

  public:
    QList<QUrl> urls;

  public Q_SLOTS:
    void show(const QUrl& url) { urls.append(url); }
};

class ProjectsWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<fixture::DataHome> dataHome;
    QString games;
    QString projects; // where the tests' projects live

    QString editorStarts() const {
        return fixture::editorStarts(home->filePath(QStringLiteral("starts")));
    }

    // A project folder below `projects` asking for `version`, named in its settings or not.
    QString makeProject(const QString& folder, const QString& version, const QString& name) {
        const QString path = projects + u'/' + folder;
        if (!QDir().mkpath(path)) return QString();
        QString settings = QStringLiteral("config_version=5\n");
        if (!name.isEmpty())
            settings += QStringLiteral("[application]\nconfig/name=\"%1\"\n").arg(name);
        const bool written =
            fixture::writeFiles(path, {QStringLiteral("project.godot=") + settings,
                                       QStringLiteral(".godot-version=") + version});
        return written ? QFileInfo(path).absoluteFilePath() : QString();
    }

    // The window started with the stand-in editor of 4.2.2 installed and the network down.
    void startWindow() {
        backend::testing::setProbeTarget(QStringLiteral("127.0.0.1"), ProbeListener::closedPort(),
                                         10s);
        backend::testing::setApiBase(
            QUrl(QStringLiteral("http://127.0.0.1:%1").arg(ProbeListener::closedPort())));
        QVERIFY(fixture::startWindow(home->path()));
    }

    // Ctrl+P as a person presses it, in the main window, and the Projects window on screen with
    // every row's files read.
    void pressCtrlP() {
        QTRY_VERIFY(!ui::FRONTEND->menuBar()->actions().constFirst()->menu()->isEmpty());
        QTest::keyClick(ui::FRONTEND->windowHandle(), Qt::Key_P, Qt::ControlModifier);
        QTRY_VERIFY_WITH_TIMEOUT(ui::PROJECTS_WINDOW && ui::PROJECTS_WINDOW->isVisible(), 20000);
        QVERIFY(QTest::qWaitForWindowExposed(ui::PROJECTS_WINDOW));
        QTRY_VERIFY_WITH_TIMEOUT(
            ui::PROJECTS_MODEL->rowCount() == backend::rememberedProjects().size() && allRowsRead(),
            20000);
    }

  private Q_SLOTS:
    void initTestCase() { dataHome = std::make_unique<fixture::DataHome>(); }
    void cleanupTestCase() { dataHome.reset(); }

    void init() {
        home = std::make_unique<QTemporaryDir>();
        games = home->filePath(QStringLiteral("games"));
        projects = home->filePath(QStringLiteral("projects"));
        QVERIFY(QDir().mkpath(games) && QDir().mkpath(projects));
        QVERIFY(QFile::copy(QStringLiteral(FAKE_ENGINE),
                            games + u'/' + fixture::hostEditor(installed)));
        QVERIFY(fixture::writeSettings(home->path(), games, token));
        fixture::startCore(home->path()); // the list lives in its data folder
        qputenv("FAKE_ENGINE_STARTS",
                QDir::toNativeSeparators(home->filePath(QStringLiteral("starts"))).toLocal8Bit());
        ui::testing::setFolderChooser([](QWidget*, const QString&) { return QString(); });
    }

    void cleanup() {
        fixture::closeWindow();
        backend::testing::reset();
        ui::testing::setFolderChooser({});
        qunsetenv("FAKE_ENGINE_STARTS");
    }

    void lastOpenedText_data() {
        QTest::addColumn<QDateTime>("then");
        QTest::addColumn<QString>("text");
        const QDateTime now(QDate(2026, 3, 10), QTime(9, 30));
        QTest::newRow("earlier today") << now.addSecs(-3600) << "today";
        QTest::newRow("late last night")
            << QDateTime(QDate(2026, 3, 9), QTime(23, 50)) << "yesterday";
        QTest::newRow("later today, a clock set back") << now.addSecs(3600) << "today";
        QTest::newRow("days") << now.addDays(-3) << "3 days ago";
        QTest::newRow("one week") << now.addDays(-7) << "1 week ago";
        QTest::newRow("weeks") << now.addDays(-20) << "2 weeks ago";
        QTest::newRow("one month") << now.addDays(-31) << "1 month ago";
        QTest::newRow("months") << now.addDays(-200) << "6 months ago";
        QTest::newRow("years") << now.addDays(-800) << "2 years ago";
        QTest::newRow("no time") << QDateTime() << "never";
    }

    void lastOpenedText() {
        QFETCH(QDateTime, then);
        QFETCH(QString, text);
        QCOMPARE(ui::lastOpenedText(then, QDateTime(QDate(2026, 3, 10), QTime(9, 30))), text);
    }

    // The list as a person meets it: Ctrl+P, newest first, each row's version (missing ones
    // muted), typing narrows it, Enter opens the project in its version, Delete forgets one.
    void openFilterAndForget() {
        const QString alpha =
            makeProject(QStringLiteral("alpha"), installed, QStringLiteral("Alpha"));
        const QString beta =
            makeProject(QStringLiteral("beta-game"), QStringLiteral("4.3-stable"), QString());
        const QString gone = projects + QStringLiteral("/gone");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QCOMPARE(backend::rememberProject(alpha, now.addDays(-3)), 0);
        QCOMPARE(backend::rememberProject(beta, now.addSecs(-60)), 0);
        QCOMPARE(backend::rememberProject(gone, now.addDays(-40)), 0);
        startWindow();
        pressCtrlP();

        QCOMPARE(ui::PROJECTS_WINDOW->windowTitle(), QStringLiteral("Orlund — Projects"));
        QCOMPARE(QApplication::focusWidget(), ui::PROJECTS_FILTER);
        QCOMPARE(shownRows(ui::ProjectsModel::Folder),
                 (QStringList{"beta-game | 4.3-stable (not installed) | today",
                              "Alpha | 4.2.2-stable | 3 days ago",
                              "gone | (folder missing) | 1 month ago"}));
        const auto colour = [](int row, int column) {
            return ui::PROJECTS_SHOWN->index(row, column).data(Qt::ForegroundRole);
        };
        QVERIFY(colour(0, ui::ProjectsModel::Version).isValid());  // not installed: muted
        QVERIFY(!colour(1, ui::ProjectsModel::Version).isValid()); // installed: as any text
        QVERIFY(colour(2, ui::ProjectsModel::Name).isValid());     // the whole row greyed

        QWindow* window = ui::PROJECTS_WINDOW->windowHandle();
        typeInto(window, QStringLiteral("ALP"));
        QCOMPARE(shownRows(1), QStringList{"Alpha"});
        QTest::keyClick(window, Qt::Key_Backspace);
        QTest::keyClick(window, Qt::Key_Backspace);
        QTest::keyClick(window, Qt::Key_Backspace);
        typeInto(window, QStringLiteral("-game")); // the folder's name, not the version
        QCOMPARE(shownRows(1), QStringList{"beta-game"});
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(window, Qt::Key_Backspace);
        typeInto(window, QStringLiteral("alpha"));

        CapturedStdout console;
        QTest::keyClick(window, Qt::Key_Return);
        const QString opened = fixture::hostEditor(installed) + QStringLiteral(" --path ") + alpha +
                               QStringLiteral(" --editor");
        QTRY_COMPARE_WITH_TIMEOUT(editorStarts(), opened, 30000);
        // Once nothing started from the install folder runs, every start has said what it was:
        // a second one, wrong, would show.
        QTRY_COMPARE_WITH_TIMEOUT(fixture::runningFrom(games), 0, 30000);
        QCOMPARE(editorStarts(), opened);
        QCOMPARE(rememberedFolders().constFirst(), alpha); // opened now: first
        QVERIFY(console.text().startsWith("Opened "));

        QTest::keyClick(window, Qt::Key_Down); // from the filter to the table
        QCOMPARE(QApplication::focusWidget(), ui::PROJECTS_TABLE);
        QTest::keyClick(window, Qt::Key_Delete);
        QCOMPARE(rememberedFolders(), (QStringList{beta, gone}));
        QVERIFY(QFileInfo::exists(alpha + QStringLiteral("/project.godot"))); // files stay
        QTest::keyClick(window, Qt::Key_Tab, Qt::ShiftModifier);              // back to the filter
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Backspace); // the filter is empty again
        QTRY_COMPARE(ui::PROJECTS_SHOWN->rowCount(), 2);
    }

    // One window at a time, beside the main one, the size it had when it was closed, and the
    // check box that opens it at the next start.
    void oneWindowThatRemembers() {
        startWindow();
        pressCtrlP();
        const QPointer<QWidget> first = ui::PROJECTS_WINDOW;
        QTest::keyClick(ui::FRONTEND->windowHandle(), Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(ui::FRONTEND->findChildren<QWidget*>(QStringLiteral("projects")).size(), 1);
        QCOMPARE(ui::PROJECTS_WINDOW, first);

        ui::PROJECTS_WINDOW->resize(700, 333);
        QCheckBox* atStart = ui::PROJECTS_WINDOW->findChild<QCheckBox*>();
        QVERIFY(!atStart->isChecked());
        fixture::clickThroughWindow(atStart);
        QVERIFY(atStart->isChecked());
        QVERIFY(ui::PROJECTS_WINDOW->close());
        QTRY_VERIFY(!ui::PROJECTS_WINDOW);
        QCOMPARE(backend::projectsWindowSize(), QSize(700, 333));

        fixture::closeWindow();
        QVERIFY(fixture::startWindow(home->path()));
        QTRY_VERIFY_WITH_TIMEOUT(ui::PROJECTS_WINDOW && ui::PROJECTS_WINDOW->isVisible(), 20000);
        QCOMPARE(ui::PROJECTS_WINDOW->size(), QSize(700, 333));
    }

    // Tab goes as the eye reads the window: the filter, the table, the buttons left to right,
    // the check box; every control has a name a screen reader says.
    void tabFollowsTheLayout() {
        startWindow();
        pressCtrlP();
        const QStringList expected{"Filter",
                                   "Projects",
                                   "New project",
                                   "Add a project",
                                   "Scan a folder for projects",
                                   "Open",
                                   "Remove from list",
                                   "Show folder",
                                   "Show projects at start"};
        QStringList visited{QApplication::focusWidget()->accessibleName()};
        for (qsizetype i = 1; i < expected.size(); ++i) {
            QTest::keyClick(ui::PROJECTS_WINDOW->windowHandle(), Qt::Key_Tab);
            visited.append(QApplication::focusWidget()->accessibleName());
        }
        QCOMPARE(visited, expected);
    }

    // Add… takes a project's folder and refuses another; Scan… adds what it finds below the
    // folder chosen; Show folder hands the folder to the file manager.
    void addScanAndShow() {
        const QString alpha =
            makeProject(QStringLiteral("alpha"), installed, QStringLiteral("Alpha"));
        const QString nested = makeProject(QStringLiteral("games/one"), installed, QString());
        const QString hidden = makeProject(QStringLiteral(".cache/two"), installed, QString());
        startWindow();
        pressCtrlP();

        QString chosen = projects;
        ui::testing::setFolderChooser([&chosen](QWidget*, const QString&) { return chosen; });
        CapturedStderr errors;
        fixture::clickThroughWindow(projectsButton(QStringLiteral("Add a project")));
        QTRY_VERIFY(errors.text().contains("holds no project.godot"));
        QVERIFY(rememberedFolders().isEmpty());

        chosen = alpha;
        fixture::clickThroughWindow(projectsButton(QStringLiteral("Add a project")));
        QTRY_COMPARE(rememberedFolders(), QStringList{alpha});
        QTRY_COMPARE(ui::PROJECTS_SHOWN->rowCount(), 1);

        chosen = projects;
        CapturedStdout console;
        fixture::clickThroughWindow(projectsButton(QStringLiteral("Scan a folder for projects")));
        QTRY_VERIFY_WITH_TIMEOUT(console.text().contains("Found 2 projects below"), 20000);
        QStringList found = rememberedFolders();
        found.sort();
        QCOMPARE(found, (QStringList{alpha, nested}));
        QVERIFY(!found.contains(hidden));
        QTRY_COMPARE(ui::PROJECTS_SHOWN->rowCount(), 2);

        UrlRecorder fileManager;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &fileManager, "show");
        ui::PROJECTS_TABLE->selectRow(0);
        const QString folder = ui::PROJECTS_MODEL->folderAt(
            ui::PROJECTS_SHOWN->mapToSource(ui::PROJECTS_SHOWN->index(0, 0)).row());
        fixture::clickThroughWindow(projectsButton(QStringLiteral("Show folder")));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(fileManager.urls, QList<QUrl>{QUrl::fromLocalFile(folder)});
    }

    // New… makes the project in the version chosen and opens it there.
    void newProjectOpens() {
        startWindow();
        pressCtrlP();
        ui::testing::setFolderChooser([this](QWidget*, const QString&) { return projects; });
        QString offered;
        whenDialogOpens(this, [&offered](QDialog* dialog) {
            offered = dialog->findChild<QComboBox*>()->currentText();
            QWindow* window = dialog->windowHandle();
            // Keys go where the focus is, once the window system has made the dialog active.
            QLineEdit* name = nullptr;
            for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
                if (field->accessibleName() == u"Name") name = field;
            if (!QTest::qWaitFor([name] { return QApplication::focusWidget() == name; }, 20000))
                return;
            typeInto(window, QStringLiteral("Dune"));
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->accessibleName() == u"Choose the parent folder")
                    fixture::clickThroughWindow(button);
            QTest::keyClick(window, Qt::Key_Return);
        });
        CapturedStdout console;
        fixture::clickThroughWindow(projectsButton(QStringLiteral("New project")));
        QCOMPARE(offered, installed);
        const QString made = QFileInfo(projects + QStringLiteral("/Dune")).absoluteFilePath();
        const QString opened = fixture::hostEditor(installed) + QStringLiteral(" --path ") + made +
                               QStringLiteral(" --editor");
        QTRY_COMPARE_WITH_TIMEOUT(editorStarts(), opened, 30000);
        // Once nothing started from the install folder runs, every start has said what it was:
        // a second one, wrong, would show.
        QTRY_COMPARE_WITH_TIMEOUT(fixture::runningFrom(games), 0, 30000);
        QCOMPARE(editorStarts(), opened);
        QVERIFY(QFileInfo::exists(made + QStringLiteral("/project.godot")));
        QCOMPARE(rememberedFolders(), QStringList{made});
    }

    // The renderers offered are the chosen version's own: a Godot 3 version has no Forward+,
    // and its project is made with the first one offered.
    void newProjectOffersTheVersionsRenderers() {
        const QString godot3 = QStringLiteral("3.6-stable");
        QVERIFY(
            QFile::copy(QStringLiteral(FAKE_ENGINE), games + u'/' + fixture::hostEditor(godot3)));
        startWindow();
        pressCtrlP();
        ui::testing::setFolderChooser([this](QWidget*, const QString&) { return projects; });
        const auto offered = [](QDialog* dialog) {
            QStringList items;
            for (QComboBox* box : dialog->findChildren<QComboBox*>())
                if (box->accessibleName() == u"Renderer")
                    for (int i = 0; i < box->count(); ++i)
                        items.append(box->itemText(i) + u'=' + box->itemData(i).toString());
            return items;
        };
        QStringList forNewest;
        QStringList forGodot3;
        whenDialogOpens(this, [&](QDialog* dialog) {
            QWindow* window = dialog->windowHandle();
            QLineEdit* name = nullptr;
            for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
                if (field->accessibleName() == u"Name") name = field;
            if (!QTest::qWaitFor([name] { return QApplication::focusWidget() == name; }, 20000))
                return;
            forNewest = offered(dialog);
            typeInto(window, QStringLiteral("Old"));
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->accessibleName() == u"Choose the parent folder")
                    fixture::clickThroughWindow(button);
            // Alt+V to the versions, the next one down: the Godot 3 version.
            QTest::keyClick(window, Qt::Key_V, Qt::AltModifier);
            QTest::keyClick(window, Qt::Key_Down);
            forGodot3 = offered(dialog);
            QTest::keyClick(window, Qt::Key_Return);
            // A refusal keeps the dialog open: it goes, so that the click returns.
            if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 20000))
                dialog->reject();
        });
        QByteArray said; // the console's, kept apart from this test's own report
        {
            CapturedStdout console;
            CapturedStderr errors;
            fixture::clickThroughWindow(projectsButton(QStringLiteral("New project")));
            said = console.text() + errors.text();
        }
        QCOMPARE(forNewest, (QStringList{"Forward+=forward_plus", "Mobile=mobile",
                                         "Compatibility=gl_compatibility"}));
        QCOMPARE(forGodot3, (QStringList{"GLES3=mobile", "GLES2=gl_compatibility"}));
        const QString made = QFileInfo(projects + QStringLiteral("/Old")).absoluteFilePath();
        QFile pin(made + QStringLiteral("/.godot-version"));
        QVERIFY2(pin.open(QIODevice::ReadOnly), said.constData());
        QCOMPARE(pin.readAll(), (godot3 + u'\n').toUtf8());
        const QString opened = fixture::hostEditor(godot3) + QStringLiteral(" --path ") + made +
                               QStringLiteral(" --editor");
        QTRY_COMPARE_WITH_TIMEOUT(editorStarts(), opened, 30000);
        // Once nothing started from the install folder runs, every start has said what it was:
        // a second one, wrong, would show.
        QTRY_COMPARE_WITH_TIMEOUT(fixture::runningFrom(games), 0, 30000);
        QCOMPARE(editorStarts(), opened);
    }
};

QTEST_MAIN(ProjectsWindowTest)
#include "test_projectswindow.moc"
