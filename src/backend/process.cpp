#include "process.h"

#include "console.h"

#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>

namespace backend {

int runToCompletion(const Command& command) {
    const QString path = QStandardPaths::findExecutable(command.program);
    if (path.isEmpty()) {
        printError(
            QStringLiteral("Cannot run %1: it is not on the search path.").arg(command.program));
        return -1;
    }
    QProcess process;
    process.setProgram(path);
    process.setArguments(command.arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedChannels);

    // Waiting in an event loop that takes no user input: nothing else can start meanwhile.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) loop.quit();
    });
    process.start();
    if (process.state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (process.error() == QProcess::FailedToStart) {
        printError(QStringLiteral("Cannot run %1: %2").arg(command.program, process.errorString()));
        return -1;
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        printError(QStringLiteral("%1 stopped unexpectedly.").arg(command.program));
        return -1;
    }
    return process.exitCode();
}

} // namespace backend
