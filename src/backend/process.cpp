/*
 * Runs an external program to its end while an event loop turns, and reduces the outcome to an
 * exit code or -1. Both functions share `running` and `stopped`: runToCompletion sets them before
 * the start, and stopRunningProgram, called during the wait, marks the stop and kills. Runs must
 * not overlap, as a second would overwrite both.
 */
#include "process.h"

#include "console.h"
#include "waiting.h"

#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace backend {

namespace {

QPointer<QProcess> running;
bool stopped = false;

constexpr int pollMilliseconds = 200;

} // namespace

int runToCompletion(const Command& command, const std::function<void()>& whileRunning) {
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

    QEventLoop loop;
    QTimer poll;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that fails to start never emits finished; a crash does, so it needs no quit here.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) loop.quit();
    });
    if (whileRunning) QObject::connect(&poll, &QTimer::timeout, &loop, whileRunning);
    running = &process;
    stopped = false;
    process.start();
    // A start that failed at once has already called quit, which a loop not yet running ignores.
    if (process.state() != QProcess::NotRunning) {
        poll.start(pollMilliseconds);
        waitIn(loop);
    }
    running = nullptr;

    if (process.error() == QProcess::FailedToStart) {
        printError(QStringLiteral("Cannot run %1: %2").arg(command.program, process.errorString()));
        return -1;
    }
    // Tested before the exit status, where a kill can look like a crash.
    if (stopped) return -1;
    if (process.exitStatus() != QProcess::NormalExit) {
        printError(QStringLiteral("%1 stopped unexpectedly.").arg(command.program));
        return -1;
    }
    return process.exitCode();
}

void stopRunningProgram() {
    if (!running) return;
    stopped = true;
    running->kill();
}

} // namespace backend
