// SPDX-License-Identifier: MIT
#include "commandline.h"

#include "arguments.h"
#include "commands.h"
#include "godot.h"

#include "backend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <signal.h>
#endif

namespace cli {

namespace {

volatile std::sig_atomic_t signalled = 0;
std::atomic<qint64> editorProcess{0}; // while `run` waits for it

void onSignal(int signal) {
    const qint64 editor = editorProcess.load();
    // A second one ends the program at once, unless an editor runs: its end is the answer.
    backend::noteStopSignal(editor <= 0);
    signalled = signal;
#ifdef Q_OS_UNIX
    // Ctrl+C reaches the editor from the terminal itself; anything else is handed on.
    if (editor > 0 && signal != SIGINT) ::kill(pid_t(editor), signal);
#endif
}

// SIGINT and SIGTERM cancel the running action as Cancel does, while it runs. Then they are
// what they were: a window that `open` hands its project to ends on them as any window does.
struct CancelOnSignal {
    QTimer watch;
    using Handler = void (*)(int);
    Handler formerInterrupt;
    Handler formerTerminate;
    CancelOnSignal()
        : formerInterrupt(std::signal(SIGINT, onSignal)),
          formerTerminate(std::signal(SIGTERM, onSignal)) {
        QObject::connect(&watch, &QTimer::timeout, &watch, [] {
            if (signalled) backend::cancelRunningAction();
        });
        watch.start(50);
    }
    ~CancelOnSignal() {
        std::signal(SIGINT, formerInterrupt == SIG_ERR ? SIG_DFL : formerInterrupt);
        std::signal(SIGTERM, formerTerminate == SIG_ERR ? SIG_DFL : formerTerminate);
    }
    CancelOnSignal(const CancelOnSignal&) = delete;
    CancelOnSignal& operator=(const CancelOnSignal&) = delete;
};

// The settings as the command line takes them: the install folder from --dir, ORLUND_DIR or the
// settings file; the token from the settings file, GITHUB_TOKEN or GH_TOKEN. Never written.
std::optional<int> takeSettings(const Invocation& invocation) {
    std::optional<backend::Settings> stored;
    try {
        stored = backend::readSettingsOnly(backend::platformName(), backend::homeFolder());
    } catch (const std::exception& error) {
        say(QString::fromUtf8(error.what()));
        return failed;
    }
    QString folder = invocation.dir.value_or(qEnvironmentVariable("ORLUND_DIR"));
    if (folder.isEmpty() && stored) folder = stored->appPath;
    QString token = stored ? stored->token : QString();
    if (token.isEmpty()) token = qEnvironmentVariable("GITHUB_TOKEN");
    if (token.isEmpty()) token = qEnvironmentVariable("GH_TOKEN");
    backend::updateSettings(folder, token);
    backend::askWithoutToken = true;
    backend::setDownloadSources(invocation.cache, invocation.mirror);

    // The projects' list and a new project with a named version can do without installs; a pin
    // and the command's link need none.
    const bool needsFolder =
        invocation.command == Command::List
            ? invocation.installed || invocation.updates
            : invocation.command != Command::Projects && invocation.command != Command::Use &&
                  invocation.command != Command::Shim && invocation.command != Command::Mirror &&
                  invocation.command != Command::Cache &&
                  (invocation.command != Command::New || invocation.version.isEmpty());
    if (needsFolder && folder.isEmpty()) {
        say(QStringLiteral("No install folder: pass --dir or choose one in Orlund's settings."));
        return misused;
    }
    if (needsFolder && invocation.command != Command::Install &&
        backend::installFolderMissing(folder)) {
        say(QStringLiteral("The install folder %1 cannot be read.").arg(folder));
        return failed;
    }
    // As the window's start does: what a download that a crash cut short left goes first.
    backend::removeAbandonedDownloads();
    return std::nullopt;
}

} // namespace

bool interruptRequested() {
    return signalled != 0;
}

int runEditor(const QString& editor, const QStringList& arguments) {
    QProcess process;
    process.setProgram(QFileInfo(editor).absoluteFilePath());
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start();
    if (!process.waitForStarted(-1)) {
        say(QStringLiteral("Cannot start %1: %2")
                .arg(QDir::toNativeSeparators(editor), process.errorString()));
        return failed;
    }
    editorProcess = process.processId();
    process.waitForFinished(-1);
    editorProcess = 0;
    return editorStatus(backend::OS, process.exitStatus() == QProcess::CrashExit,
                        process.exitCode());
}

int editorStatus(const QString& os, bool crashed, int code) {
    return crashed && os != u"Windows" ? 128 + code : code;
}

int installForGodot(const backend::VersionRequest& request, bool mono) {
    Invocation invocation;
    invocation.command = Command::Install;
    invocation.mono = mono;
    backend::keepOutputForResults();
    if (const std::optional<int> stop = takeSettings(invocation)) return *stop;
    const CancelOnSignal cancel;
    backend::clearCancel();
    QString version;
    const int status = fetch(invocation, request, &version);
    return signalled ? interrupted : status;
}

QString progressLine(const ProgressReport& report, bool terminal, const ProgressReport& last) {
    const backend::DownloadProgress& now = report.progress;
    const backend::DownloadProgress& before = last.progress;
    const QString line = backend::describeProgress(now, report.elapsedMs, true);
    if (terminal) return line;
    // A log keeps a line a step, and one every 10 % of the transfer.
    if (now.step != before.step || now.assetName != before.assetName ||
        now.attempt != before.attempt)
        return line;
    const auto tenth = [](const backend::DownloadProgress& progress) {
        return progress.total > 0 ? qMin(progress.received, progress.total) * 10 / progress.total
                                  : -1;
    };
    return tenth(now) > tenth(before) ? line : QString();
}

int runCommandLine(const QStringList& words, QString* projectForWindow) {
    const std::variant<Invocation, UsageError> parsed = parseArguments(words);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        // The mistake, then the hint: a line each, as the console prints lines.
        for (const QString& line : (QStringLiteral("orlund: ") + error->message).split(u'\n'))
            say(line);
        return misused;
    }
    const Invocation& invocation = std::get<Invocation>(parsed);
    if (invocation.help) {
        std::fputs(helpFor(invocation.command).toLocal8Bit().constData(), stdout);
        return done;
    }
    if (invocation.showVersion) {
        printResult(QStringLiteral("orlund " ORLUND_VERSION));
        return done;
    }
    backend::keepOutputForResults();
    if (const std::optional<int> stop = takeSettings(invocation)) return *stop;

    const CancelOnSignal cancel;
    backend::clearCancel();
    // One command, one look at each release list: what it finds there is fetched from it too.
    backend::holdReleaseLists(true);
    const auto forget = qScopeGuard([] { backend::holdReleaseLists(false); });
    int status = failed;
    switch (invocation.command) {
    case Command::List: status = list(invocation); break;
    case Command::Install: status = install(invocation); break;
    case Command::Path: status = path(invocation); break;
    case Command::Run: return run(invocation);
    case Command::Remove: status = remove(invocation); break;
    case Command::Templates: status = templates(invocation); break;
    case Command::Open: status = openProject(invocation, projectForWindow); break;
    case Command::Projects: status = projects(invocation); break;
    case Command::New: status = newProject(invocation, projectForWindow); break;
    case Command::Use: status = use(invocation); break;
    case Command::Which: status = which(invocation); break;
    case Command::Env: status = env(invocation); break;
    case Command::Mirror: status = mirror(invocation); break;
    case Command::Cache: status = cache(invocation); break;
    case Command::Upgrade: status = upgrade(invocation); break;
    case Command::Prune: status = prune(invocation); break;
    case Command::Addons: status = addons(invocation); break;
    case Command::Sync: status = sync(invocation); break;
    case Command::Shim:
        status = makeShim(invocation.project.isEmpty() && backend::OS != u"Windows"
                              ? QDir(backend::homeFolder()).filePath(QStringLiteral(".local/bin"))
                          : invocation.project.isEmpty() ? QCoreApplication::applicationDirPath()
                                                         : invocation.project);
        break;
    }
    return signalled ? interrupted : status;
}

} // namespace cli
