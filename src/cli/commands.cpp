// SPDX-License-Identifier: MIT
#include "commands.h"

#include "text.h"
#include "versions.h"

#include <QDir>

#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace cli {

bool stderrIsTerminal() {
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) != 0;
#endif
}

void say(const QString& line) {
    backend::printError(line);
}

void printResult(const QString& line) {
    backend::printLine(line);
}

void printPath(const QString& path) {
    printResult(QDir::toNativeSeparators(path));
}

QString flavourOf(const Invocation& invocation) {
    return backend::flavourText(invocation.mono);
}

QString describe(const Invocation& invocation, const QString& version) {
    return QStringLiteral("Godot %1%2").arg(version, backend::flavourSuffix(invocation.mono));
}

ProgressPrinter::ProgressPrinter() : terminal(stderrIsTerminal()) {
    // The listener captures this, so reports reach the printer at this one address: the reason it
    // cannot be copied, and must clear the listener before it goes.
    backend::setDownloadListener(
        [this](const backend::DownloadProgress& progress) { report(progress); });
}

ProgressPrinter::~ProgressPrinter() {
    // The listener goes first, so that no later report calls into a destroyed printer or redraws
    // the line ended just below.
    backend::setDownloadListener({});
    if (terminal) backend::endRedrawnLine();
}

void ProgressPrinter::report(const backend::DownloadProgress& progress) {
    // The clock starts with the first report of the Download step, not with the printer: reports
    // before it carry 0 milliseconds. Once started it runs on, so the steps after the transfer
    // still count from its beginning.
    if (progress.step == backend::DownloadStep::Download && !clock.isValid()) clock.start();
    const ProgressReport now{progress, clock.isValid() ? clock.elapsed() : 0};
    // An empty line means there is nothing new to show. `last` is then left alone, so the next
    // report is compared with the last one that was shown, not the last one received.
    const QString line = progressLine(now, terminal, last);
    if (line.isEmpty()) return;
    // The transfer's last figures stay on the terminal; the steps after it start below.
    if (terminal && last.progress.step == backend::DownloadStep::Download &&
        progress.step != backend::DownloadStep::Download)
        backend::endRedrawnLine();
    last = now;
    if (terminal)
        backend::redrawLine(line);
    else
        say(line);
}

std::optional<QString> installedVersion(const Invocation& invocation) {
    const std::optional<backend::VersionRequest> request =
        backend::parseVersionRequest(invocation.version);
    // The request is dereferenced unchecked: invocation.version must be a text that
    // parseVersionRequest accepts before this is called.
    const std::optional<QString> version =
        backend::resolveVersion(*request, backend::getAllFiles(flavourOf(invocation)));
    if (!version)
        say(QStringLiteral("%1 is not installed in %2.")
                .arg(describe(invocation, invocation.version),
                     QDir::toNativeSeparators(backend::APP_PATH)));
    return version;
}

std::optional<QString> editorOf(const Invocation& invocation, const QString& version,
                                bool console) {
    const std::optional<QString> editor =
        backend::editorOf(version, flavourOf(invocation), backend::OS, console);
    if (!editor)
        say(QStringLiteral("%1 holds no editor to start.").arg(describe(invocation, version)));
    return editor;
}

int printEditor(const Invocation& invocation, const QString& version) {
    const std::optional<QString> editor = editorOf(invocation, version, false);
    if (!editor) return failed;
    printPath(*editor);
    return done;
}

std::optional<QString> listedVersion(const backend::VersionRequest& request) {
    // Only an exact request can name a pre-release, and those are looked up in the builds
    // repository. A number or a line goes to the engine's repository.
    const bool preRelease =
        request.kind == backend::VersionRequest::Kind::Exact && backend::isPreRelease(request.text);
    const QJsonValue reply = backend::requestGitHubInfo(preRelease ? backend::buildsRepository
                                                                   : backend::engineRepository);
    if (!reply.isArray()) return std::nullopt; // the reason is said
    const std::optional<QString> version =
        backend::resolveVersion(request, backend::releaseTags(reply));
    if (!version)
        say(QStringLiteral("GitHub lists no release of Godot that %1 names.").arg(request.text));
    return version;
}

int downloading(int (*operation)(const QString&, const QString&), const Invocation& invocation,
                const QString& version) {
    int result = 0;
    {
        // The inner block ends the printer's life before anything else is said, so the redrawn
        // line is finished and the error below starts on a line of its own.
        const ProgressPrinter progress;
        result = operation(version, flavourOf(invocation));
    }
    // Cancelling is asked first, because a cancelled operation may also give a nonzero result: it
    // should answer interrupted, without the error line.
    if (backend::actionCancelled()) return interrupted;
    if (result != 0) {
        say(QStringLiteral("Something went wrong"));
        return failed;
    }
    return done;
}

int fetch(const Invocation& invocation, const backend::VersionRequest& request,
          QString* installed) {
    const QString folder = backend::APP_PATH;
    if (!QDir().mkpath(folder)) {
        say(QStringLiteral("Cannot make the install folder %1.").arg(folder));
        return failed;
    }
    // A version named exactly, and installed already, needs nothing from the network.
    std::optional<QString> version;
    // A line is not looked up among the installed versions: GitHub may list a newer release of it
    // than the one on disk.
    if (request.kind != backend::VersionRequest::Kind::Line)
        version = backend::resolveVersion(request, backend::getAllFiles(flavourOf(invocation)));
    if (!version) version = listedVersion(request);
    // listedVersion has no way to tell a cancelled request from a failed one in its answer, so the
    // status is chosen here.
    if (!version) return backend::actionCancelled() ? interrupted : failed;

    // A version found on GitHub may be installed already; then the download is skipped.
    // `installed` is written only on the way to done, so callers must not read it after another
    // status.
    if (!backend::getFile(*version, flavourOf(invocation))) {
        const int status = downloading(backend::downloadGodot, invocation, *version);
        if (status != done) return status;
    }
    *installed = *version;
    return done;
}

} // namespace cli
