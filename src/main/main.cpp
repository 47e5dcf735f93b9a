// SPDX-License-Identifier: MIT
#include "arguments.h"
#include "commandline.h"
#include "options.h"

#include "backend.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>

#include <cstdio>

namespace {

// The window's module: beside the program in a build, in its private library folder once
// installed; on Windows the system looks beside the program itself.
int runWindow(int argc, char* argv[]) {
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString folder = QFileInfo(program).path();
    QStringList candidates;
    if (!program.isEmpty())
        candidates << folder + QStringLiteral("/" ORLUND_WINDOW_MODULE)
                   << folder + QStringLiteral("/../lib/orlund/" ORLUND_WINDOW_MODULE);
    candidates << QStringLiteral(ORLUND_WINDOW_MODULE);
    QString why;
    for (const QString& candidate : std::as_const(candidates)) {
        QLibrary module(candidate);
        if (!QFileInfo::exists(candidate) && candidate != candidates.constLast()) continue;
        using Entry = int (*)(int, char**);
        if (const auto entry = reinterpret_cast<Entry>(module.resolve("orlundRunWindow")))
            return entry(argc, argv);
        why = module.errorString();
    }
    backend::printError(QStringLiteral("Cannot open the window: %1").arg(why));
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // A command runs without a window, and so without a display.
    if (cli::commandNamed(arguments.value(1))) {
        QCoreApplication application(argc, argv);
        return cli::runCommandLine(arguments.mid(1));
    }
    if (const std::optional<QString> answer = cli::answerCommandLine(arguments)) {
        std::fputs(answer->toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (const std::optional<QString> misuse = cli::misusedCommandLine(arguments)) {
        backend::printError(*misuse);
        return cli::misused;
    }
    return runWindow(argc, argv);
}
