// SPDX-License-Identifier: MIT
// Start-up to a window on the screen, timed as a person sees it: from the start of the process to
// the moment the X server maps its window, read from the server's own MapNotify event (a poll
// would cost as much as what it measures). Runs the program (orlund_bench: the program built
// with its network probe and GitHub on a local port) and bare_window (a Qt window of Orlund's
// size with a File menu; with "empty" an empty one) in turn, pair by pair, and prints
// the medians, the median of the ratios pair by pair and their spread: offline (GitHub's port
// refuses at once) and with a GitHub that answers after 2 s, which the window must not wait for.
// With "memory" it reads instead each one's resident memory (VmRSS) a second after the map. With
// "project", it times `orlund PROJECT` for a project whose version is installed, to the map of the
// editor's window, beside that editor started directly; bare_window stands in for the editor. A
// desktop session runs an accessibility bus, which Qt joins at start: the bench starts one
// (at-spi-bus-launcher) unless told "nobus". Run it under an X server and inside a session bus:
//   xvfb-run -a dbus-run-session -- build/bench/startup_map
//   [offline|slow|memory|project|empty|nobus] [RUNS]
#include "median.h"
#include "startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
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

// A process's resident memory (VmRSS), in kB; -1 when it cannot be read.
double residentKilobytes(qint64 processId) {
    QFile status(QStringLiteral("/proc/%1/status").arg(processId));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble();
    return -1;
}

// Seconds from the start of `program` to its window's map, or with `memory` its resident memory
// in kB a second later, while it runs on; -1 when no window came.
double startToMap(xcb_connection_t* connection, const QString& program,
                  const QStringList& arguments, bool memory) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start();
    const bool mapped = waitForMap(connection, 20000);
    double answer = clock.nsecsElapsed() / 1e9;
    if (mapped && memory) {
        QThread::msleep(1000);
        answer = residentKilobytes(process.processId());
    }
    process.kill();
    process.waitForFinished();
    return mapped ? answer : -1;
}

// The accessibility bus of a desktop session, started for the bench's length when there is a
// session bus to register it on and no bus of its own running yet.
std::unique_ptr<QProcess> startAccessibilityBus() {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        std::fprintf(stderr, "No session bus: run this inside dbus-run-session.\n");
        return nullptr;
    }
    const QString launcher = QStandardPaths::findExecutable(
        QStringLiteral("at-spi-bus-launcher"),
        {QStringLiteral("/usr/libexec"), QStringLiteral("/usr/lib/at-spi2-core")});
    if (launcher.isEmpty()) {
        std::fprintf(stderr, "No at-spi-bus-launcher (Debian's at-spi2-core): timing without "
                             "the accessibility bus.\n");
        return nullptr;
    }
    auto bus = std::make_unique<QProcess>();
    bus->setProcessChannelMode(QProcess::ForwardedChannels);
    bus->start(launcher, {QStringLiteral("--launch-immediately")});
    if (!bus->waitForStarted()) return nullptr;
    QThread::sleep(1); // its own bus daemon up and its address on the session bus
    return bus;
}

// "median (pair by pair: min to max, middle half q1 to q3)" of the pair ratios.
QByteArray spreadOf(QList<double> ratios) {
    std::sort(ratios.begin(), ratios.end());
    const qsizetype n = ratios.size();
    return QStringLiteral("ratio %1 (pair by pair: %2 to %3, middle half %4 to %5)")
        .arg(medianOf(ratios), 0, 'f', 3)
        .arg(ratios.first(), 0, 'f', 3)
        .arg(ratios.last(), 0, 'f', 3)
        .arg(ratios.at(n / 4), 0, 'f', 3)
        .arg(ratios.at((3 * n) / 4), 0, 'f', 3)
        .toUtf8();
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
    const bool project = options.contains(QStringLiteral("project"));
    const bool memory = options.contains(QStringLiteral("memory"));
    int runs = 11;
    QString windowsBuild; // wine=FOLDER: orlund.exe and bare_window.exe of that build, under Wine
    for (const QString& option : options) {
        if (option.toInt() > 0) runs = option.toInt();
        if (option.startsWith(u"wine=")) windowsBuild = option.mid(5);
    }
    // Both network cases unless one is named; memory is read offline unless told "slow".
    QList<bool> slowCases;
    if (options.contains(QStringLiteral("offline")) || memory || project) slowCases.append(false);
    if (options.contains(QStringLiteral("slow"))) slowCases = {true};
    if (slowCases.isEmpty()) slowCases = {false, true};

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "No X server: run this under one (xvfb-run -a).\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    std::unique_ptr<QProcess> accessibilityBus;
    if (!options.contains(QStringLiteral("nobus"))) accessibilityBus = startAccessibilityBus();
    const char* bus = accessibilityBus ? "accessibility bus running" : "no accessibility bus";

    for (const bool slow : std::as_const(slowCases)) {
        // Orlund's home and GitHub are made here, once, so that the process timed does only
        // what the program does. GitHub accepts connections (the kernel completes them) and
        // answers nothing while this waits for windows: slower than 2 s, which the window does
        // not wait for.
        QTemporaryDir home;
        QTcpServer github;
        github.listen(QHostAddress::LocalHost);
        const quint16 port = github.serverPort();
        if (!slow) github.close(); // a port that refuses at once: the network is down
        if (!writeBenchSettings(home.path(), slow)) return 1;

        const QString folder = QCoreApplication::applicationDirPath();
        // The program itself, at home in the bench's folder, with its network on the port.
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("ORLUND_BENCH_PORT", QByteArray::number(port));
        QString orlundProgram = QStringLiteral(ORLUND_BENCH_EXECUTABLE);
        QStringList orlundArguments;
        QString bareProgram = folder + "/bare_window";
        QStringList bareArguments;
        if (options.contains(QStringLiteral("empty")))
            bareArguments.append(QStringLiteral("empty"));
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
            const QString editor =
                home.filePath(QStringLiteral("Godot_v4.5.1-stable_linux.x86_64"));
            const QString projectFolder = home.filePath(QStringLiteral("project"));
            QDir().mkpath(projectFolder);
            QFile settings(projectFolder + QStringLiteral("/project.godot"));
            QFile pin(projectFolder + QStringLiteral("/.godot-version"));
            if (!QFile::copy(bareProgram, editor) || !settings.open(QIODevice::WriteOnly) ||
                settings.write("config_version=5\n") < 0 || !pin.open(QIODevice::WriteOnly) ||
                pin.write("4.5\n") < 0)
                return 1;
            orlundProgram = QStringLiteral(ORLUND_EXECUTABLE);
            orlundArguments = QStringList{projectFolder};
            bareProgram = editor;
            bareArguments =
                QStringList{QStringLiteral("--path"), projectFolder, QStringLiteral("--editor")};
        }
        if (memory) bareArguments.append(QStringLiteral("stay"));
        const auto measure = [&](const QString& program, const QStringList& arguments) {
            return startToMap(connection, program, arguments, memory);
        };
        QList<double> orlund;
        QList<double> bare;
        QList<double> ratios;
        // The first pair warms the caches and is not counted.
        for (int run = 0; run <= runs; ++run) {
            const double a = measure(orlundProgram, orlundArguments);
            const double b = measure(bareProgram, bareArguments);
            if (a < 0 || b < 0) {
                std::fprintf(stderr, "A window never appeared.\n");
                return 1;
            }
            if (run == 0) continue;
            orlund.append(a);
            bare.append(b);
            ratios.append(a / b);
        }
        const QByteArray spread = spreadOf(ratios);
        if (memory)
            std::printf("resident memory a second after the window shows (%s, %s, %d pairs, "
                        "medians): Orlund %.1f MB, bare Qt window %.1f MB, %s\n",
                        slow ? "GitHub answering in 2 s" : "offline", bus, runs,
                        medianOf(orlund) / 1024, medianOf(bare) / 1024, spread.constData());
        else if (project)
            std::printf("orlund PROJECT to the map of its editor's window (%s, %d pairs, "
                        "medians): %.1f ms, the editor started directly %.1f ms, %s\n",
                        bus, runs, medianOf(orlund) * 1000, medianOf(bare) * 1000,
                        spread.constData());
        else
            std::printf("start-up to the mapped window (%s, %s, %d pairs, medians): Orlund %.1f "
                        "ms, bare Qt window %.1f ms, %s\n",
                        windowsBuild.isEmpty() ? (slow ? "GitHub answering in 2 s" : "offline")
                                               : "orlund.exe under Wine, offline",
                        bus, runs, medianOf(orlund) * 1000, medianOf(bare) * 1000,
                        spread.constData());
        std::fflush(stdout);
    }
    if (accessibilityBus) {
        accessibilityBus->terminate();
        accessibilityBus->waitForFinished();
    }
    xcb_disconnect(connection);
    return 0;
}
