// SPDX-License-Identifier: MIT
// Start-up to a window on the screen, timed as a person sees it: from the start of the process to
// the moment the X server maps its window, read from the server's own MapNotify event (a poll
// would cost as much as what it measures). Runs startup_window and bare_window in turn, as many
// times as asked, and prints the medians and the median of the ratios pair by pair. With
// "project", it times `orlund PROJECT` for a project whose version is installed, to the map of
// the editor's window, beside that editor started directly; bare_window stands in for the editor.
// Run it under an X server and inside dbus-run-session, as a desktop runs programs:
//   xvfb-run -a dbus-run-session -- build/bench/startup_map [slow|project] [RUNS]
#include "median.h"
#include "startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <poll.h>

namespace {

// Waits for the map of a new top-level window; false after `timeoutMs`.
bool waitForMap(xcb_connection_t* connection, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    pollfd server{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (waited.elapsed() < timeoutMs) {
        while (const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event{
            xcb_poll_for_event(connection), &std::free}) {
            if ((event->response_type & ~0x80) != XCB_MAP_NOTIFY) continue;
            if (!reinterpret_cast<xcb_map_notify_event_t*>(event.get())->override_redirect)
                return true;
        }
        ::poll(&server, 1, int(timeoutMs - waited.elapsed()));
    }
    return false;
}

// Seconds from the start of `program` to its window's map; -1 when none came.
double secondsToMap(xcb_connection_t* connection, const QString& program,
                    const QStringList& arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start();
    const bool mapped = waitForMap(connection, 20000);
    const double seconds = clock.nsecsElapsed() / 1e9;
    process.kill();
    process.waitForFinished();
    return mapped ? seconds : -1;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toLocal8Bit() + "/orlund-bench-runtime");
    QDir().mkpath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    // Qt wants the runtime folder the user's alone, and says so at every start otherwise.
    QFile::setPermissions(qEnvironmentVariable("XDG_RUNTIME_DIR"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QStringList options = application.arguments().mid(1);
    const bool slow = options.contains(QStringLiteral("slow"));
    const bool project = options.contains(QStringLiteral("project"));
    int runs = 15;
    QString windowsBuild; // wine=FOLDER: orlund.exe and bare_window.exe of that build, under Wine
    for (const QString& option : options) {
        if (option.toInt() > 0) runs = option.toInt();
        if (option.startsWith(u"wine=")) windowsBuild = option.mid(5);
    }

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "No X server: run this under one (xvfb-run -a).\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);

    // Orlund's home and GitHub are made here, once, so that the process timed does only what
    // the program does. GitHub accepts connections (the kernel completes them) and answers
    // nothing while this waits for windows: slower than 2 s, which the window does not wait for.
    QTemporaryDir home;
    QTcpServer github;
    github.listen(QHostAddress::LocalHost);
    const quint16 port = github.serverPort();
    if (!slow) github.close(); // a port that refuses at once: the network is down
    if (!writeBenchSettings(home.path(), slow)) return 1;

    const QString folder = QCoreApplication::applicationDirPath();
    QStringList orlundArguments{QStringLiteral("home=") + home.path(),
                                QStringLiteral("port=%1").arg(port)};
    if (slow) orlundArguments.append(QStringLiteral("slow"));
    QList<double> orlund;
    QList<double> bare;
    QList<double> ratios;
    QString orlundProgram = folder + "/startup_window";
    QString bareProgram = folder + "/bare_window";
    QStringList bareArguments;
    if (!windowsBuild.isEmpty()) {
        // The real program, on a profile folder of its own: the prefix's system proxy, on a
        // closed local port, keeps it offline.
        qputenv("USERPROFILE", "Z:" + QDir::toNativeSeparators(home.path()).toLocal8Bit());
        orlundProgram = bareProgram = QStringLiteral("wine");
        orlundArguments = QStringList{windowsBuild + QStringLiteral("/src/main/orlund.exe")};
        bareArguments = QStringList{windowsBuild + QStringLiteral("/bench/bare_window.exe")};
    }
    if (project) {
        // The editor a project asks for, installed in the install folder the settings name.
        const QString editor = home.filePath(QStringLiteral("Godot_v4.5.1-stable_linux.x86_64"));
        const QString projectFolder = home.filePath(QStringLiteral("project"));
        QDir().mkpath(projectFolder);
        QFile settings(projectFolder + QStringLiteral("/project.godot"));
        QFile pin(projectFolder + QStringLiteral("/.godot-version"));
        if (!QFile::copy(bareProgram, editor) || !settings.open(QIODevice::WriteOnly) ||
            settings.write("config_version=5\n") < 0 || !pin.open(QIODevice::WriteOnly) ||
            pin.write("4.5\n") < 0)
            return 1;
        qputenv("HOME", home.path().toLocal8Bit());
        orlundProgram = QStringLiteral(ORLUND_EXECUTABLE);
        orlundArguments = QStringList{projectFolder};
        bareProgram = editor;
        bareArguments =
            QStringList{QStringLiteral("--path"), projectFolder, QStringLiteral("--editor")};
    }
    for (int run = 0; run <= runs; ++run) { // the first pair warms the caches and is not counted
        const double a = secondsToMap(connection, orlundProgram, orlundArguments);
        const double b = secondsToMap(connection, bareProgram, bareArguments);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "A window never appeared.\n");
            return 1;
        }
        if (run == 0) continue;
        orlund.append(a);
        bare.append(b);
        ratios.append(a / b);
    }
    if (project)
        std::printf("orlund PROJECT to the map of its editor's window (%d runs each, medians): "
                    "%.1f ms, the editor started directly %.1f ms, ratio %.3f (pair by pair: "
                    "%.3f to %.3f)\n",
                    runs, medianOf(orlund) * 1000, medianOf(bare) * 1000, medianOf(ratios),
                    *std::min_element(ratios.cbegin(), ratios.cend()),
                    *std::max_element(ratios.cbegin(), ratios.cend()));
    else
        std::printf(
            "start-up to the mapped window (%s, %d runs each, medians): Orlund %.1f ms, bare Qt "
            "window %.1f ms, ratio %.3f (pair by pair: %.3f to %.3f)\n",
            windowsBuild.isEmpty() ? (slow ? "GitHub answering in 2 s" : "offline")
                                   : "orlund.exe under Wine, offline",
            runs, medianOf(orlund) * 1000, medianOf(bare) * 1000, medianOf(ratios),
            *std::min_element(ratios.cbegin(), ratios.cend()),
            *std::max_element(ratios.cbegin(), ratios.cend()));
    xcb_disconnect(connection);
    return 0;
}
