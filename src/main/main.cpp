// SPDX-License-Identifier: MIT
#include "arguments.h"
#include "commandline.h"
#include "godot.h"
#include "options.h"

#include "backend.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <cstdio>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#ifdef ORLUND_BENCH_NETWORK
#include "testing.h"
#endif

#ifdef ORLUND_WINDOW_LINKED
extern "C" int orlundRunWindow(int argc, char* argv[], const char* project);
#endif

namespace {

#ifdef ORLUND_WINDOW_LINKED
int runWindow(int argc, char* argv[], const QString& project) {
    return orlundRunWindow(argc, argv, project.toUtf8().constData());
}
#else
// The window's module: beside the program in a build, in its private library folder once
// installed, wherever the install rules put that (the build knows it, relative to the program's
// own folder). `project`, when not empty, is a project folder for the window to open.
int runWindow(int argc, char* argv[], const QString& project) {
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString folder = QFileInfo(program).path();
    // The GUI libraries look up thousands of names as they load, each first among the command
    // line's libraries, which define none of them: deep binding looks among the window's own
    // first, which takes a tenth of the window's start. Not under a preloaded library (an
    // allocator, a profiler), which must see every call and which deep binding would go round.
    const bool bindWindowDeep = qEnvironmentVariableIsEmpty("LD_PRELOAD") &&
                                !QFileInfo::exists(QStringLiteral("/etc/ld.so.preload"));
    QStringList candidates;
    if (!program.isEmpty())
        candidates << folder + QStringLiteral("/" ORLUND_WINDOW_MODULE)
                   << folder + QStringLiteral("/" ORLUND_PRIVATE_LIBDIR_FROM_BINDIR
                                              "/" ORLUND_WINDOW_MODULE);
    candidates << QStringLiteral(ORLUND_WINDOW_MODULE);
    QString why;
    for (const QString& candidate : std::as_const(candidates)) {
        QLibrary module(candidate);
        if (bindWindowDeep) module.setLoadHints(QLibrary::DeepBindHint);
        if (!QFileInfo::exists(candidate) && candidate != candidates.constLast()) continue;
        using Entry = int (*)(int, char**, const char*);
        if (const auto entry = reinterpret_cast<Entry>(module.resolve("orlundRunWindow")))
            return entry(argc, argv, project.toUtf8().constData());
        why = module.errorString();
    }
    backend::printError(QStringLiteral("Cannot open the window: %1").arg(why));
    return 1;
}
#endif

// A GUI program on Windows starts with no console. Output it was given (a pipe, a file, the
// console handles of the .com beside it) is kept; only a stream with no handle at all goes to
// the console of whoever started it, if any, so that lines typed for reach that console and a
// start from Explorer opens none.
void reachStartersConsole() {
#ifdef Q_OS_WIN
    const auto inherited = [](DWORD stream) {
        const HANDLE handle = GetStdHandle(stream);
        return handle != nullptr && handle != INVALID_HANDLE_VALUE;
    };
    const bool output = inherited(STD_OUTPUT_HANDLE);
    const bool error = inherited(STD_ERROR_HANDLE);
    if ((output && error) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    // As bytes, like the handles it inherits: the core ends its lines itself.
    if (!output && std::freopen("CONOUT$", "wb", stdout)) _setmode(_fileno(stdout), _O_BINARY);
    if (!error && std::freopen("CONOUT$", "wb", stderr)) _setmode(_fileno(stderr), _O_BINARY);
#endif
}

#ifdef ORLUND_BENCH_NETWORK
// The benchmarks' build of the program, timed as the program itself: its network probe and its
// GitHub are a port on this machine, ORLUND_BENCH_PORT, and nothing else differs.
void useBenchNetwork() {
    const auto port = quint16(qEnvironmentVariableIntValue("ORLUND_BENCH_PORT"));
    backend::testing::setProbeTarget(QStringLiteral("127.0.0.1"), port, std::chrono::seconds(3));
    backend::testing::setApiBase(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
}
#endif

} // namespace

int main(int argc, char* argv[]) {
#ifdef ORLUND_BENCH_NETWORK
    useBenchNetwork();
#endif
    reachStartersConsole();
    // Under the editor's own name the program is that editor: nothing else of ours runs.
    if (argc > 0 && cli::isGodotCommand(QString::fromLocal8Bit(argv[0]), backend::platformName()))
        return cli::runGodot(argc, argv);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // A command runs without a window, and so without a display. A project is opened as `open`
    // opens it; only one whose version is not installed may need the window, to download it.
    const bool command = cli::commandNamed(arguments.value(1)).has_value();
    const std::optional<QString> answer =
        command ? std::nullopt : cli::answerCommandLine(arguments);
    if (answer) {
        std::fputs(answer->toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (command || cli::namesProject(arguments)) {
        const QStringList words =
            command ? arguments.mid(1) : QStringList{QStringLiteral("open")} + arguments.mid(1);
        const bool opens = words.constFirst() == u"open" ||
                           (words.constFirst() == u"new" && words.contains(u"--open"));
        const bool windowMayOpen =
            opens &&
            cli::hasDisplay(backend::platformName(), QProcessEnvironment::systemEnvironment());
        QString project;
        int status = cli::failed;
        {
            const QCoreApplication application(argc, argv);
            status = cli::runCommandLine(words, windowMayOpen ? &project : nullptr);
        }
        if (status != cli::leftToWindow) return status;
        return runWindow(argc, argv, project);
    }
    if (const std::optional<QString> misuse = cli::misusedCommandLine(arguments)) {
        for (const QString& line : misuse->split(u'\n'))
            backend::printError(line);
        return cli::misused;
    }
    // With no display, Qt would end the window's start in an abort, with a hint to reinstall.
    if (!cli::hasDisplay(backend::platformName(), QProcessEnvironment::systemEnvironment())) {
        backend::printError(QStringLiteral("Cannot open the window: there is no display to open "
                                           "it on. The commands need none: orlund --help lists "
                                           "them."));
        return cli::failed;
    }
    return runWindow(argc, argv, QString());
}
