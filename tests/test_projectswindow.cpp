// SPDX-License-Identifier: MIT
#include "capturedoutput.h"
#include "cases.h"
#include "datahome.h"
#include "fakegithub.h"
#include "hostbuilds.h"
#include "installfolder.h"
#include "mainwindow.h"
#include "probelistener.h"
#include "projectopening.h"
#include "projects.h"
#include "projectswindow.h"
#include "running.h"
#include "settingsdialog.h"
#include "testing.h"
#include "windowfixture.h"
#include "zipwriter.h"

#include "backend.h"

#include <QAbstractItemModel>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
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

// An icon file of one colour, in a format Qt writes: "png", "webp", "jpeg".
QByteArray pictureOf(const QColor& colour, const QByteArray& format, QSize size = {64, 64}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    return image.save(&buffer, format.constData(), 100) ? buffer.data() : QByteArray();
}

// Where the start of the first row's Name cell, the icon's room before the name, shows pixels
// near `colour` in a grab of the table: the box around them, empty for none.
QRect colouredBox(const QColor& colour) {
    const QImage grab = ui::PROJECTS_TABLE->viewport()->grab().toImage();
    const qreal ratio = grab.devicePixelRatio();
    const QRect cell =
        ui::PROJECTS_TABLE->visualRect(ui::PROJECTS_SHOWN->index(0, ui::ProjectsModel::Name));
    const int iconEnd = cell.left() + ui::PROJECTS_TABLE->iconSize().width() + 4;
    QRect box;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= qMin(cell.right(), iconEnd); ++x) {
            const QColor seen = grab.pixelColor(QPoint(x, y) * ratio);
            if (qAbs(seen.red() - colour.red()) < 40 && qAbs(seen.green() - colour.green()) < 40 &&
                qAbs(seen.blue() - colour.blue()) < 40)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

QPushButton* dialogButton(QWidget* dialog, const QString& name) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->accessibleName() == name || button->text() == name) return button;
    return nullptr;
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

    // A project folder below `projects` with these files ("NAME=TEXT", or "NAME" and its bytes).
    QString makeProjectWith(const QString& folder, const QString& settings,
                            const QMap<QString, QByteArray>& files = {}) {
        const QString path = projects + u'/' + folder;
        if (!QDir().mkpath(path) ||
            !fixture::writeFiles(path, {QStringLiteral("project.godot=config_version=5\n"
                                                       "[application]\n") +
                                            settings,
                                        QStringLiteral(".godot-version=") + installed}))
            return QString();
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            QDir().mkpath(QFileInfo(path + u'/' + file.key()).path());
            QFile out(path + u'/' + file.key());
            if (!out.open(QIODevice::WriteOnly) || out.write(file.value()) != file.value().size())
                return QString();
        }
        return QFileInfo(path).absoluteFilePath();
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
                 (QStringList{"beta-game |  | 4.3-stable (not installed) | today",
                              "Alpha |  | 4.2.2-stable | 3 days ago",
                              "gone |  | (folder missing) | 1 month ago"}));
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

        ui::PROJECTS_WINDOW->resize(860, 333);
        QCheckBox* atStart = ui::PROJECTS_WINDOW->findChild<QCheckBox*>();
        QVERIFY(!atStart->isChecked());
        fixture::clickThroughWindow(atStart);
        QVERIFY(atStart->isChecked());
        QVERIFY(ui::PROJECTS_WINDOW->close());
        QTRY_VERIFY(!ui::PROJECTS_WINDOW);
        QCOMPARE(backend::projectsWindowSize(), QSize(860, 333));

        fixture::closeWindow();
        QVERIFY(fixture::startWindow(home->path()));
        QTRY_VERIFY_WITH_TIMEOUT(ui::PROJECTS_WINDOW && ui::PROJECTS_WINDOW->isVisible(), 20000);
        QCOMPARE(ui::PROJECTS_WINDOW->size(), QSize(860, 333));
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
                                   "Run",
                                   "Addons",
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
    // Each row starts with its project's icon, as tall as the row has room for; a project
    // without one, or whose icon cannot be read or lies outside its folder, has the placeholder.
    void iconsAreDrawn_data() {
        QTest::addColumn<QString>("icon"); // config/icon's value, without quotes; empty: no line
        QTest::addColumn<QString>("file"); // the file written, inside the project
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QColor>("colour"); // drawn; invalid for the placeholder
        const QByteArray blueSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" "
                                   "height=\"32\"><rect width=\"32\" height=\"32\" "
                                   "fill=\"#0000ff\"/></svg>";
        const QByteArray red = pictureOf(Qt::red, "png");
        QTest::newRow("a red PNG") << "res://icon.png"
                                   << "icon.png" << red << QColor(Qt::red);
        QTest::newRow("a blue SVG") << "res://art/icon.svg"
                                    << "art/icon.svg" << blueSvg << QColor(Qt::blue);
        QTest::newRow("a green WebP")
            << "res://icon.webp"
            << "icon.webp" << pictureOf(Qt::green, "webp") << QColor(Qt::green);
        QTest::newRow("a red JPEG") << "res://icon.jpg"
                                    << "icon.jpg" << pictureOf(Qt::red, "jpeg") << QColor(Qt::red);
        QTest::newRow("a tall PNG")
            << "res://icon.png"
            << "icon.png" << pictureOf(Qt::red, "png", {16, 64}) << QColor(Qt::red);
        QTest::newRow("none") << ""
                              << "icon.png" << red << QColor();
        QTest::newRow("missing") << "res://gone.png"
                                 << "icon.png" << red << QColor();
        QTest::newRow("garbage") << "res://icon.png"
                                 << "icon.png" << QByteArray("\x89PNG junk") << QColor();
        QTest::newRow("out of the folder") << "res://../icon.png"
                                           << "icon.png" << red << QColor();
        QTest::newRow("absolute") << "PROJECTS/icon.png"
                                  << "icon.png" << red << QColor();
        QTest::newRow("too large to be an icon")
            << "res://icon.png"
            << "icon.png" << pictureOf(Qt::red, "png", {4000, 10}) << QColor();
    }

    void iconsAreDrawn() {
        QFETCH(QString, icon);
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QColor, colour);
#ifdef Q_OS_WIN
        // The Qt the Windows build is made with brings no SVG or WebP plugin.
        if (!QImageReader::supportedImageFormats().contains(QFileInfo(file).suffix().toLatin1()))
            QSKIP("this Qt reads no such picture");
#endif
        QVERIFY(!bytes.isEmpty());
        icon.replace(QStringLiteral("PROJECTS"), projects);
        const QString settings =
            icon.isEmpty() ? QString() : QStringLiteral("config/icon=\"%1\"\n").arg(icon);
        // The same picture out of the project's folder, beside it, as the icon of no project.
        QFile outside(projects + QStringLiteral("/icon.png"));
        QVERIFY(outside.open(QIODevice::WriteOnly) && outside.write(bytes) == bytes.size());
        outside.close();
        const QString alpha = makeProjectWith(QStringLiteral("alpha"), settings, {{file, bytes}});
        QVERIFY(!alpha.isEmpty());
        QCOMPARE(backend::rememberProject(alpha), 0);
        startWindow();
        pressCtrlP();
        ui::PROJECTS_TABLE->clearSelection(); // the row's own colours, not the selection's
        const int side = ui::PROJECTS_TABLE->iconSize().height();
        QVERIFY(side >= 16);
        QVERIFY(ui::PROJECTS_TABLE->rowHeight(0) >= side);

        const QRect drawn = colouredBox(colour.isValid() ? colour : QColor(Qt::red));
        const QRect blue = colouredBox(Qt::blue);
        if (!colour.isValid()) {
            QVERIFY2(drawn.isEmpty() && blue.isEmpty(), "a picture where none belongs");
            // The placeholder: a grey square where the icon would be.
            const QRect grey = colouredBox(QColor(200, 200, 200));
            QVERIFY(!grey.isEmpty());
            QVERIFY(grey.height() <= side && grey.height() >= side / 2);
            return;
        }
        QVERIFY2(!drawn.isEmpty(), "no icon drawn");
        QVERIFY2(qAbs(drawn.height() - side) <= 1, qPrintable(QString::number(drawn.height())));
        // At the start of the cell, before the name.
        const QRect cell =
            ui::PROJECTS_TABLE->visualRect(ui::PROJECTS_SHOWN->index(0, ui::ProjectsModel::Name));
        QVERIFY(drawn.left() - cell.left() < side);
    }

    // A project's tags show muted in their column, and the filter finds a project by its tag.
    void tagsAreShownAndFiltered() {
        makeProjectWith(QStringLiteral("tagged"), QStringLiteral("config/name=\"Racer\"\n"
                                                                 "config/tags=PackedStringArray("
                                                                 "\"jam\", \"3d\")\n"));
        makeProjectWith(QStringLiteral("plain"), QStringLiteral("config/name=\"Plain\"\n"));
        QCOMPARE(backend::rememberProjects(
                     {projects + QStringLiteral("/tagged"), projects + QStringLiteral("/plain")}),
                 0);
        startWindow();
        pressCtrlP();
        QStringList shown = shownRows(ui::ProjectsModel::Version);
        shown.sort();
        QCOMPARE(shown, (QStringList{"Plain | ", "Racer | jam, 3d"}));
        QVERIFY(ui::PROJECTS_SHOWN->index(0, ui::ProjectsModel::Tags)
                    .data(Qt::ForegroundRole)
                    .isValid());

        typeInto(ui::PROJECTS_WINDOW->windowHandle(), QStringLiteral("JAM"));
        QCOMPARE(shownRows(1), QStringList{"Racer"});
        QTest::keyClick(ui::PROJECTS_WINDOW->windowHandle(), Qt::Key_Backspace);
        QTest::keyClick(ui::PROJECTS_WINDOW->windowHandle(), Qt::Key_Backspace);
        QTest::keyClick(ui::PROJECTS_WINDOW->windowHandle(), Qt::Key_Backspace);
        typeInto(ui::PROJECTS_WINDOW->windowHandle(), QStringLiteral("3d"));
        QCOMPARE(shownRows(1), QStringList{"Racer"});
    }

    // Run, by its button or Ctrl+R, starts the project itself in its version, as a player sees
    // it: the editor's program without --editor; the project is used now, first in the list.
    void runStartsTheGame_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Ctrl+R") << true;
        QTest::newRow("the Run button") << false;
    }

    void runStartsTheGame() {
        QFETCH(bool, byKey);
        const QString alpha =
            makeProject(QStringLiteral("alpha"), installed, QStringLiteral("Alpha"));
        const QString beta = makeProject(QStringLiteral("beta"), installed, QStringLiteral("Beta"));
        QCOMPARE(backend::rememberProject(alpha, QDateTime::currentDateTimeUtc().addDays(-2)), 0);
        QCOMPARE(backend::rememberProject(beta), 0);
        startWindow();
        pressCtrlP();
        QWindow* window = ui::PROJECTS_WINDOW->windowHandle();
        typeInto(window, QStringLiteral("alpha"));
        QCOMPARE(shownRows(1), QStringList{"Alpha"});

        QByteArray said; // the console's, kept apart from this test's own report
        {
            CapturedStdout console;
            if (byKey)
                QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
            else
                fixture::clickThroughWindow(projectsButton(QStringLiteral("Run")));
            said = console.text();
        }
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(home->filePath(QStringLiteral("starts"))),
                                 30000);
        QTRY_COMPARE_WITH_TIMEOUT(fixture::runningFrom(games), 0, 30000);
        QCOMPARE(editorStarts(),
                 fixture::hostEditor(installed) + QStringLiteral(" --path ") + alpha);
        QVERIFY2(said.startsWith("Ran " + QDir::toNativeSeparators(alpha).toLocal8Bit() +
                                 " in Godot " + installed.toLocal8Bit()),
                 said.constData());
        QCOMPARE(rememberedFolders().constFirst(), alpha);
    }

    // Addons… and Ctrl+D open the selected project's addons.
    void addonsOpenForTheSelectedProject_data() {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Ctrl+D") << true;
        QTest::newRow("the Addons button") << false;
    }

    void addonsOpenForTheSelectedProject() {
        QFETCH(bool, byKey);
        makeProject(QStringLiteral("alpha"), installed, QStringLiteral("Alpha"));
        const QString beta = makeProject(QStringLiteral("beta"), installed, QStringLiteral("Beta"));
        QCOMPARE(backend::rememberProject(beta), 0);
        startWindow();
        pressCtrlP();
        QWindow* window = ui::PROJECTS_WINDOW->windowHandle();
        typeInto(window, QStringLiteral("beta"));
        QCOMPARE(shownRows(1), QStringList{"Beta"});
        if (byKey)
            QTest::keyClick(window, Qt::Key_D, Qt::ControlModifier);
        else
            fixture::clickThroughWindow(projectsButton(QStringLiteral("Addons")));
        const auto opened = [] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->isVisible() && widget->windowTitle() == u"Orlund — Addons of Beta")
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(opened(), 20000);
    }

    // Run for a project whose version is missing offers its download, as Open does, and runs
    // it once it is there.
    void runWaitsForItsVersion() {
        const QString old =
            makeProject(QStringLiteral("old"), QStringLiteral("4.1-stable"), QStringLiteral("Old"));
        QCOMPARE(backend::rememberProject(old), 0);
        startWindow();
        pressCtrlP();
        QByteArray said;
        {
            CapturedStdout console;
            QTest::keyClick(ui::PROJECTS_WINDOW->windowHandle(), Qt::Key_R, Qt::ControlModifier);
            said = console.text();
        }
        QVERIFY2(said.contains("once it is downloaded, the project runs in it."), said.constData());
        QCOMPARE(editorStarts(), QString());
    }

    // Added or found by a scan, a project was never opened: its Last opened says so until it is.
    void listedProjectsWereNeverOpened() {
        const QString alpha =
            makeProject(QStringLiteral("alpha"), installed, QStringLiteral("Alpha"));
        startWindow();
        pressCtrlP();
        ui::testing::setFolderChooser([&alpha](QWidget*, const QString&) { return alpha; });
        fixture::clickThroughWindow(projectsButton(QStringLiteral("Add a project")));
        QTRY_COMPARE(ui::PROJECTS_SHOWN->rowCount(), 1);
        QTRY_VERIFY(allRowsRead());
        QCOMPARE(ui::PROJECTS_SHOWN->index(0, ui::ProjectsModel::LastOpened).data().toString(),
                 QStringLiteral("never"));

        {
            CapturedStdout console; // the opening's line, kept from this test's report
            fixture::clickThroughWindow(projectsButton(QStringLiteral("Open")));
        }
        QTRY_COMPARE(ui::PROJECTS_SHOWN->index(0, ui::ProjectsModel::LastOpened).data().toString(),
                     QStringLiteral("today"));
        QTRY_COMPARE_WITH_TIMEOUT(fixture::runningFrom(games), 0, 30000);
    }

    // The New dialog's folder field has its label's Alt+I, the & shown as a mnemonic, not as text.
    void newDialogLabelsItsFolder() {
        startWindow();
        pressCtrlP();
        QString focused;
        QString labelText;
        whenDialogOpens(this, [&](QDialog* dialog) {
            QWindow* window = dialog->windowHandle();
            if (!QTest::qWaitFor(
                    [] {
                        return QApplication::focusWidget() &&
                               QApplication::focusWidget()->accessibleName() == u"Name";
                    },
                    20000))
                return;
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->text().contains(QStringLiteral("In folder"))) {
                    labelText = label->text();
                    if (!label->buddy()) labelText += QStringLiteral(" (shown as typed)");
                }
            QTest::keyClick(window, Qt::Key_I, Qt::AltModifier);
            focused = QApplication::focusWidget()->accessibleName();
            dialog->reject();
        });
        fixture::clickThroughWindow(projectsButton(QStringLiteral("New project")));
        QCOMPARE(focused, QStringLiteral("Parent folder"));
        QCOMPARE(labelText, QStringLiteral("&In folder:"));
    }

    // With no version installed, the New dialog says so, offers no Create, and downloads the
    // newest release in its place, after which the list offers it and Create makes the project.
    void newDialogOffersADownload() {
        const QString tag = QStringLiteral("4.3-stable");
        QVERIFY(QFile::remove(games + u'/' + fixture::hostEditor(installed)));
        FakeGitHub github;
        ProbeListener probe;
        github.route(
            QStringLiteral("/standard.zip"),
            {200,
             fixture::zipArchive({{fixture::hostEditor(tag), fixture::fakeEngine(), true}}),
             {}});
        github.serveReleases(
            {release(QStringLiteral("4.4-beta1")),
             release(tag, {QJsonObject{{"name", fixture::hostEditor(tag) + QStringLiteral(".zip")},
                                       {"browser_download_url",
                                        github.url(QStringLiteral("/standard.zip")).toString()}}}),
             release(QStringLiteral("4.2-stable"))});
        backend::testing::setApiBase(github.base());
        backend::testing::setProbeTarget(QStringLiteral("127.0.0.1"), probe.port(), 10s);
        backend::testing::setNoDataLimit(5s);
        backend::testing::setProcessor(QStringLiteral("x86_64"));
        QVERIFY(fixture::startWindow(home->path()));
        pressCtrlP();
        ui::testing::setFolderChooser([this](QWidget*, const QString&) { return projects; });

        QString saidBefore;
        bool createBefore = true;
        QString tabbedTo;
        QStringList offered;
        bool createAfter = false;
        bool saidAfter = true;
        whenDialogOpens(this, [&](QDialog* dialog) {
            QWindow* window = dialog->windowHandle();
            if (!QTest::qWaitFor(
                    [] {
                        return QApplication::focusWidget() &&
                               QApplication::focusWidget()->accessibleName() == u"Name";
                    },
                    20000))
                return;
            QPushButton* create = dialogButton(dialog, QStringLiteral("Create"));
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (label->isVisible() && label->text().startsWith(QStringLiteral("No ")))
                    saidBefore = label->text();
            createBefore = create->isEnabled();
            // Alt+V to the (empty) list, Tab on to the download offered in its place.
            QTest::keyClick(window, Qt::Key_V, Qt::AltModifier);
            QTest::keyClick(window, Qt::Key_Tab);
            tabbedTo = QApplication::focusWidget()->accessibleName();
            QTest::keyClick(window, Qt::Key_Space);
            for (QComboBox* box : dialog->findChildren<QComboBox*>())
                if (box->accessibleName() == u"Version")
                    for (int i = 0; i < box->count(); ++i)
                        offered.append(box->itemText(i));
            createAfter = create->isEnabled();
            saidAfter =
                dialogButton(dialog, QStringLiteral("Download the newest release"))->isVisible();
            // The keyboard is the dialog's again once the progress window has gone.
            if (!QTest::qWaitFor(
                    [dialog] {
                        return QApplication::focusWidget() &&
                               QApplication::focusWidget()->window() == dialog;
                    },
                    20000))
                return dialog->reject();
            QTest::keyClick(window, Qt::Key_N, Qt::AltModifier);
            typeInto(window, QStringLiteral("Fresh"));
            fixture::clickThroughWindow(
                dialogButton(dialog, QStringLiteral("Choose the parent folder")));
            QTest::keyClick(window, Qt::Key_Return);
            if (!QTest::qWaitFor([dialog] { return !dialog->isVisible(); }, 20000))
                dialog->reject();
        });
        QByteArray said;
        {
            CapturedStdout console;
            fixture::clickThroughWindow(projectsButton(QStringLiteral("New project")));
            said = console.text();
        }
        QCOMPARE(saidBefore, QStringLiteral("No version is installed."));
        QVERIFY(!createBefore);
        QCOMPARE(tabbedTo, QStringLiteral("Download the newest release"));
        QCOMPARE(offered, QStringList{tag});
        QVERIFY(createAfter);
        QVERIFY(!saidAfter);
        QVERIFY2(said.contains("Download was successful"), said.constData());
        QVERIFY(QFileInfo::exists(games + u'/' + fixture::hostEditor(tag)));
        const QString made = QFileInfo(projects + QStringLiteral("/Fresh")).absoluteFilePath();
        QTRY_COMPARE_WITH_TIMEOUT(editorStarts(),
                                  fixture::hostEditor(tag) + QStringLiteral(" --path ") + made +
                                      QStringLiteral(" --editor"),
                                  30000);
    }
};

QTEST_MAIN(ProjectsWindowTest)
#include "test_projectswindow.moc"
