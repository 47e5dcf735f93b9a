// SPDX-License-Identifier: MIT
#include "subprocess.h"

#include "console.h"
#include "defaults.h"
#include "settings.h"
#include "waiting.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace backend {

namespace {

// What runTogether is waiting for, and which of them were stopped on purpose.
QList<QPointer<QProcess>> running;
QList<bool> stopped;
#ifdef Q_OS_WIN
// What Windows said of the child just created, whose main thread waits for joinChildrenJob to
// let it run. QProcess keeps it, and the thread's handle open, for as long as the child runs.
PROCESS_INFORMATION* startedChild = nullptr;
#endif

constexpr int pollMilliseconds = 50;

// A child must not outlive us: a curl left behind would go on filling the install folder.
// Nor may it wait on the terminal: in a session of its own it has none, so unzip's question for
// an encrypted archive's password fails at once instead of waiting for an answer nobody sees.
void endWithThisProgram(QProcess& process) {
#ifdef Q_OS_LINUX
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127); // we died before the line above took effect
    });
#elif defined(Q_OS_WIN)
    // curl and tar are console programs: started from the window, each would open a console
    // window of its own. Their output still comes through the pipes. Each starts suspended, and
    // runs only once it is in the job that ends it with us (joinChildrenJob).
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
        arguments->flags |= CREATE_NO_WINDOW | CREATE_SUSPENDED;
        startedChild = arguments->processInformation;
    });
#else
    Q_UNUSED(process);
#endif
}

#ifdef Q_OS_WIN
// Every child joins one job that Windows ends when its last handle, ours, is closed, which
// happens however the program ends. It joins before it runs: one that ran meanwhile would
// outlive us if we were killed before it joined, and go on downloading. Then it runs.
void joinChildrenJob() {
    PROCESS_INFORMATION* const child = std::exchange(startedChild, nullptr);
    if (!child) return;
    static const HANDLE job = [] {
        const HANDLE created = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (created)
            SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits,
                                    sizeof limits);
        return created;
    }();
    if (job) AssignProcessToJobObject(job, child->hProcess);
    ResumeThread(child->hThread);
}
#else
void joinChildrenJob() {}
#endif

// The file to start for `program` here, or nothing, said on standard error.
std::optional<QString> findProgram(const QString& program) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!defaults().systemRoot.isEmpty())
        environment.insert(QStringLiteral("SystemRoot"), defaults().systemRoot);
    const QString os = platformName();
    const QString file = programFile(os, program, environment);
    if (file == program) { // a bare name: the search path's
        const QString path = QStandardPaths::findExecutable(file);
        if (!path.isEmpty()) return path;
        printError(QStringLiteral("Cannot run %1: it is not on the search path.").arg(program));
        return std::nullopt;
    }
    if (file.isEmpty()) {
        printError(
            QStringLiteral("Cannot run %1: SystemRoot names no Windows folder.").arg(program));
        return std::nullopt;
    }
    if (!QFileInfo(file).isFile()) {
        printError(QStringLiteral("Cannot run %1: %2 is missing.").arg(program, file));
        return std::nullopt;
    }
    return file;
}

} // namespace

QString programFile(const QString& os, const QString& program,
                    const QProcessEnvironment& environment) {
    if (os != u"Windows" || program == u"git") return program;
    // A drive's folder, as Windows sets it ("C:\Windows"): a relative one would be looked for
    // in the current folder, where anybody's files may be.
    static const QRegularExpression driveFolder(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    QString root = environment.value(QStringLiteral("SystemRoot"));
    if (!driveFolder.match(root).hasMatch()) return {};
    while (root.endsWith(u'\\') || root.endsWith(u'/'))
        root.chop(1);
    const QString name =
        program.endsWith(u".exe", Qt::CaseInsensitive) ? program : program + QStringLiteral(".exe");
    return root.replace(u'/', u'\\') + QStringLiteral("\\System32\\") + name;
}

int runToCompletion(const Command& command, const std::function<void()>& whileRunning,
                    QByteArray* standardOutput, QByteArray* standardError) {
    QList<QByteArray> outputs;
    QList<QByteArray> errors;
    const QList<int> codes =
        runTogether({command}, whileRunning, standardOutput ? &outputs : nullptr,
                    standardError ? &errors : nullptr);
    if (standardOutput) *standardOutput += outputs.value(0);
    if (standardError) *standardError += errors.value(0);
    return codes.value(0, -1);
}

QList<int> runTogether(const QList<Command>& commands, const std::function<void()>& whileRunning,
                       QList<QByteArray>* standardOutputs, QList<QByteArray>* standardErrors) {
    QList<int> codes(commands.size(), -1);
    if (standardOutputs) *standardOutputs = QList<QByteArray>(commands.size());
    if (standardErrors) *standardErrors = QList<QByteArray>(commands.size());
    if (actionCancelled()) return codes;

    // Each program's own: a list of them would move them as it grows.
    std::vector<std::unique_ptr<QProcess>> processes;
    QEventLoop loop;
    int unfinished = 0;
    running.clear();
    stopped = QList<bool>(commands.size(), false);
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const Command& command = commands[i];
        processes.push_back(std::make_unique<QProcess>());
        QProcess& process = *processes.back();
        running.append(&process);
        const std::optional<QString> path = findProgram(command.program);
        if (!path) continue;
        process.setProgram(*path);
        process.setArguments(command.arguments);
        process.setStandardInputFile(QProcess::nullDevice());
        if (!command.folder.isEmpty()) process.setWorkingDirectory(command.folder);
        if (!command.environment.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (const QString& setting : command.environment)
                environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
            process.setProcessEnvironment(environment);
        }
        endWithThisProgram(process);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                         [&process, standardOutputs, i] {
                             const QByteArray bytes = process.readAllStandardOutput();
                             if (standardOutputs)
                                 (*standardOutputs)[i] += bytes;
                             else
                                 passThrough(Stream::Output, bytes);
                         });
        QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                         [&process, standardErrors, i] {
                             const QByteArray bytes = process.readAllStandardError();
                             if (standardErrors)
                                 (*standardErrors)[i] += bytes;
                             else
                                 passThrough(Stream::Error, bytes);
                         });
        const auto ended = [&unfinished, &loop] {
            if (--unfinished == 0) loop.quit();
        };
        QObject::connect(&process, &QProcess::finished, &loop, ended);
        QObject::connect(&process, &QProcess::errorOccurred, &loop,
                         [ended](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart) ended();
                         });
        ++unfinished;
        process.start();
        if (process.state() != QProcess::NotRunning) joinChildrenJob();
    }

    if (unfinished > 0) {
        QTimer poll;
        if (whileRunning) QObject::connect(&poll, &QTimer::timeout, &loop, whileRunning);
        poll.start(pollMilliseconds);
        waitIn(loop);
    }
    for (qsizetype i = 0; i < commands.size(); ++i) {
        QProcess& process = *processes[i];
        if (process.state() != QProcess::NotRunning) { // cancelled
            stopped[i] = true;
            process.kill();
            process.waitForFinished();
        }
        if (standardOutputs)
            (*standardOutputs)[i] += process.readAllStandardOutput();
        else
            passThrough(Stream::Output, process.readAllStandardOutput());
        if (standardErrors)
            (*standardErrors)[i] += process.readAllStandardError();
        else
            passThrough(Stream::Error, process.readAllStandardError());
        // Not found, or stopped on purpose: said already, or the caller's to say.
        if (process.program().isEmpty() || stopped[i]) continue;
        if (process.error() == QProcess::FailedToStart)
            printError(QStringLiteral("Cannot run %1: %2")
                           .arg(commands[i].program, process.errorString()));
        else if (process.exitStatus() != QProcess::NormalExit)
            printError(QStringLiteral("%1 stopped unexpectedly.").arg(commands[i].program));
        else
            codes[i] = process.exitCode();
    }
    running.clear();
    return codes;
}

void stopRunningProgram() {
    for (qsizetype i = 0; i < running.size(); ++i)
        stopRunningProgram(i);
}

void stopRunningProgram(qsizetype which) {
    if (which < 0 || which >= running.size() || !running[which]) return;
    if (running[which]->state() == QProcess::NotRunning) return;
    stopped[which] = true;
    running[which]->kill();
}

} // namespace backend
