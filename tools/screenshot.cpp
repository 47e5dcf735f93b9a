// SPDX-License-Identifier: MIT
// Takes the pictures in docs/: the main window, the settings dialog and the Projects window, with a
// few versions installed in a throw-away folder and the network probe pointed at a closed local
// port, so that nothing leaves this machine. Run under a display server: xvfb-run
// build/tools/screenshot docs
#include "mainwindow.h"
#include "projectswindow.h"
#include "settingsdialog.h"

#include "backend.h"
#include "testing.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Copies the window's pixels from the screen instead of rendering the widget, so the window must
// be shown, and anything lying over it can end up in the picture. A failed write is only printed:
// the caller gets no result and the exit code stays the same.
void save(QWidget* window, const QString& path) {
    // qWait keeps the event loop running, so pending paints and moves are handled before the grab.
    QTest::qWait(300);
    const QPixmap picture = window->screen()->grabWindow(window->winId());
    std::printf("%s %s\n", qPrintable(path), picture.save(path) ? "written" : "NOT written");
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // The folder has to exist already, since saving a pixmap does not create it; without one, each
    // picture is reported as NOT written.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // Deleted with everything in it when main returns, on the early returns too.
    QTemporaryDir home;
    const QString games = home.path() + QStringLiteral("/godot");
    QDir().mkpath(games);
    // Opening for writing creates each file empty, and the temporary QFile closes it again at the
    // end of the statement.
    for (const char* name : {"Godot_v4.3-stable_linux.x86_64", "Godot_v4.2.2-stable_linux.x86_64",
                             "Godot_v4.3-rc2_linux.x86_64", "Godot_v3.6-stable_x11.64"})
        QFile(games + u'/' + QLatin1StringView(name)).open(QIODevice::WriteOnly);

    QTcpServer closed; // bound for its number, then closed: connections there are refused
    closed.listen(QHostAddress::LocalHost);
    // Read before close(), because a server that is not listening reports port 0.
    const quint16 port = closed.serverPort();
    closed.close();
    backend::testing::setProbeTarget(QStringLiteral("127.0.0.1"), port, std::chrono::seconds(1));

    backend::startCore(QStringLiteral("Linux"), home.path());
    backend::suddenSet(games, QStringLiteral("token"));
    ui::startUp();
    // Runs the event loop until a version is set; on timeout the program ends with 1 before any
    // picture is taken.
    if (!QTest::qWaitFor([] { return ui::CUR_VERSION.has_value(); })) return 1;
    save(ui::FRONTEND, out + QStringLiteral("/main-window.png"));

    ui::app_path = QStringLiteral("/home/ann/godot"); // a tidier path than the temporary one
    ui::openSettings();
    QWidget* dialog = ui::FRONTEND->findChild<QWidget*>(QStringLiteral("settingsCanvas"));
    // Placed relative to the main window: with that at (100, 100), the dialog goes to (185, 180).
    dialog->move(ui::FRONTEND->geometry().topLeft() + QPoint(85, 80));
    // Overwrites what the masked fields hold, so the picture shows a mask for these 11 characters.
    for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
        if (field->echoMode() == QLineEdit::Password) field->setText(QStringLiteral("ghp_example"));
    save(dialog, out + QStringLiteral("/settings-dialog.png"));
    dialog->close();

    // A few projects, with their icons and tags: two in installed versions, one asking for a
    // missing one, one only added (never opened), one whose folder is gone.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QByteArray mossIcon =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
        "<rect width=\"64\" height=\"64\" rx=\"12\" fill=\"#3b7d4f\"/>"
        "<path d=\"M8 48 Q20 20 32 40 T56 30 V56 H8 Z\" fill=\"#a7d39a\"/></svg>";
    const QByteArray jamIcon =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
        "<rect width=\"64\" height=\"64\" rx=\"12\" fill=\"#c2554a\"/>"
        "<circle cx=\"32\" cy=\"32\" r=\"16\" fill=\"#f4d35e\"/></svg>";
    const struct {
        const char* folder;
        const char* name;
        const char* version;
        const char* tags;
        QByteArray icon;
        qint64 daysAgo; // -1: added, never opened
    } projects[] = {
        {"platformer", "Moss Platformer", "4.3-stable", "\"2d\", \"platformer\"", mossIcon, 0},
        {"jam-2024", "Jam Entry", "4.2.2-stable", "\"jam\"", jamIcon, 3},
        {"rts", "Tiny RTS", "4.4.1-stable", "\"3d\", \"strategy\"", {}, 16},
        {"shaders", "Shader Sketches", "4.3-stable", "", {}, -1},
        {"old-demo", "", "", "", {}, 90}};
    for (const auto& project : projects) {
        const QString folder = home.path() + QStringLiteral("/projects/") + project.folder;
        // An empty version marks the project whose folder is gone: nothing is created for
        // old-demo, yet its path is still remembered below.
        if (*project.version) {
            QDir().mkpath(folder);
            QFile settings(folder + QStringLiteral("/project.godot"));
            settings.open(QIODevice::WriteOnly);
            settings.write(QByteArrayLiteral("config_version=5\n[application]\nconfig/name=\"") +
                           project.name + "\"\n");
            // The tags carry their own quotes and are pasted in as they are, giving
            // config/tags=PackedStringArray("2d", "platformer") for the first project.
            if (*project.tags)
                settings.write(QByteArrayLiteral("config/tags=PackedStringArray(") + project.tags +
                               ")\n");
            if (!project.icon.isEmpty()) {
                settings.write("config/icon=\"res://icon.svg\"\n");
                QFile icon(folder + QStringLiteral("/icon.svg"));
                icon.open(QIODevice::WriteOnly);
                icon.write(project.icon);
            }
            // The pin holds the bare version without a newline. For rts that is 4.4.1-stable,
            // which matches none of the four files created above. The files written in this block
            // close at its end, so their contents are flushed before the project is remembered.
            QFile pin(folder + QStringLiteral("/.godot-version"));
            pin.open(QIODevice::WriteOnly);
            pin.write(project.version);
        }
        // A negative daysAgo takes the list call with a time one minute back; otherwise the time
        // is whole days back, so 3 gives now minus three days.
        if (project.daysAgo < 0)
            backend::rememberProjects({folder}, now.addSecs(-60));
        else
            backend::rememberProject(folder, now.addDays(-project.daysAgo));
    }
    ui::openProjectsWindow();
    ui::PROJECTS_WINDOW->move(ui::FRONTEND->geometry().topLeft() + QPoint(40, 60));
    // The 5 must equal the number of entries in projects, or the wait times out and main returns 1
    // with the first two pictures already taken. The count is tested first, so the last row exists
    // when its Version cell is read; text there is the sign that the rows are filled in.
    if (!QTest::qWaitFor([] {
            const int rows = ui::PROJECTS_SHOWN->rowCount();
            return rows == 5 && !ui::PROJECTS_SHOWN->index(rows - 1, ui::ProjectsModel::Version)
                                     .data()
                                     .toString()
                                     .isEmpty();
        }))
        return 1;
    save(ui::PROJECTS_WINDOW, out + QStringLiteral("/projects-window.png"));
    return 0;
}
