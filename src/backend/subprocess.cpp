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

#include <optional>
#include <utility>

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

QPointer<QProcess> running;
bool stopped = false;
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
    if (actionCancelled()) return -1;
    const std::optional<QString> path = findProgram(command.program);
    if (!path) return -1;
    QProcess process;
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

    const auto passOutput = [&] {
        const QByteArray bytes = process.readAllStandardOutput();
        if (standardOutput)
            *standardOutput += bytes;
        else
            passThrough(Stream::Output, bytes);
    };
    const auto passErrors = [&] {
        const QByteArray bytes = process.readAllStandardError();
        if (standardError)
            *standardError += bytes;
        else
            passThrough(Stream::Error, bytes);
    };
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, passOutput);
    QObject::connect(&process, &QProcess::readyReadStandardError, &process, passErrors);

    QEventLoop loop;
    QTimer poll;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) loop.quit();
    });
    if (whileRunning) QObject::connect(&poll, &QTimer::timeout, &loop, whileRunning);
    running = &process;
    stopped = false;
    process.start();
    if (process.state() != QProcess::NotRunning) {
        joinChildrenJob();
        poll.start(pollMilliseconds);
        waitIn(loop);
        if (process.state() != QProcess::NotRunning) { // cancelled
            stopped = true;
            process.kill();
            process.waitForFinished();
        }
    }
    running = nullptr;
    passOutput();
    passErrors();

    if (process.error() == QProcess::FailedToStart) {
        printError(QStringLiteral("Cannot run %1: %2").arg(command.program, process.errorString()));
        return -1;
    }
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
