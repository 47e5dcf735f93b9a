// SPDX-License-Identifier: MIT
#include "commands.h"

#include "project.h"
#include "projects.h"
#include "text.h"
#include "versions.h"

#include <QDir>
#include <QElapsedTimer>

#include <cstdio>

namespace cli {

// The project's own editor, started for it and left running; Orlund ends at once. A project
// whose version is not installed goes to the window, when there is one to take it.
int openProject(const Invocation& invocation, QString* projectForWindow) {
    // The variant holds either the project or the text of why it cannot be read, and that text is
    // what the user sees.
    const std::variant<backend::Project, QString> read = backend::projectAt(invocation.project);
    if (const auto* reason = std::get_if<QString>(&read)) {
        say(*reason);
        return failed;
    }
    // Both names are references into read, which therefore has to live until the end of the
    // function.
    const auto& [folder, wants] = std::get<backend::Project>(read);
    const std::optional<QString> version = backend::installedVersionFor(wants);
    // A null projectForWindow means nobody can take the project over, and the missing version is
    // then explained in text below.
    if (!version && projectForWindow) {
        *projectForWindow = folder;
        return leftToWindow;
    }
    if (!version) {
        QString line = QStringLiteral("The project asks for %1, which is not installed in %2.")
                           .arg(backend::wishText(wants), backend::APP_PATH);
        // The hint appears only if the wish itself parses as a version. A wish of 4.3 with mono
        // ends in "orlund install 4.3 --mono".
        if (backend::parseVersionRequest(wants.request.text))
            line += QStringLiteral(" Install it with: orlund install %1%2")
                        .arg(wants.request.text, wants.mono ? u" --mono"_qs : QString());
        say(line);
        return failed;
    }
    // A fresh checkout opens with the addons its lock names; one that cannot be had is said,
    // and the editor opens all the same. Ctrl+C stops the opening.
    backend::installMissingAddons(folder);
    if (interruptRequested()) return interrupted;
    if (const std::optional<QString> why =
            backend::startEditorFor(folder, *version, backend::flavourText(wants.mono))) {
        say(*why);
        return failed;
    }
    // Reached only after the editor has started, so a start that fails leaves the list of projects
    // as it was.
    backend::rememberProject(folder); // a failure is said; the editor runs all the same
    return done;
}

namespace {

// A project that cannot be fully described still gets its line: the reason goes to standard error,
// while standard output keeps three tab-separated fields per project.
int listProjects() {
    for (const backend::RememberedProject& remembered : backend::rememberedProjects()) {
        // An interrupt shortens the list between two projects, and the command still ends with
        // done.
        if (interruptRequested()) break;
        const backend::ProjectRow row = backend::describeProject(remembered);
        if (!row.reason.isEmpty()) say(row.reason);
        printResult(
            QStringList{row.name, row.version, QDir::toNativeSeparators(row.folder)}.join(u'\t'));
    }
    return done;
}

// A refused path does not hold back the others. Of three paths with one refused, two are
// remembered and printed, and the result is failed.
int addProjects(const Invocation& invocation) {
    QStringList folders;
    int status = done;
    for (const QString& path : invocation.paths) {
        if (const std::optional<QString> folder = backend::projectFolderOf(path)) {
            // The key goes in rather than the path as typed, so that duplicates are compared in
            // the same form that is stored.
            folders.append(backend::projectKey(*folder));
            continue;
        }
        say(QStringLiteral("%1 is no Godot project: it is not a project.godot, nor a folder "
                           "holding one.")
                .arg(QDir::toNativeSeparators(path)));
        status = failed;
    }
    folders.removeDuplicates();
    if (folders.isEmpty()) return status;
    // Saved before printing, so a folder on standard output is one that was remembered.
    if (backend::rememberProjects(folders) != 0) return failed;
    for (const QString& folder : folders)
        printPath(folder);
    return status;
}

// The scan's progress on standard error: a terminal's line redrawn, a log's line now and then.
struct ScanPrinter {
    bool terminal = stderrIsTerminal();
    // True while a progress line without a newline stands on the terminal. Anything else printed
    // meanwhile needs endLine first. It stays false in a log.
    bool lineOpen = false;
    QElapsedTimer clock;

    void report(const backend::ScanProgress& progress, qsizetype found) {
        // The clock is invalid until the first report, which therefore passes at once. Later ones
        // wait 1000 ms on a terminal and 10000 ms in a log. A skipped report loses nothing,
        // because the counts are running totals.
        if (clock.isValid() && clock.elapsed() < (terminal ? 1000 : 10000)) return;
        clock.start();
        // The folder is filled in last: a %2 within its name would otherwise be replaced by a
        // later arg call.
        const QString line =
            QStringLiteral("Scanning: %1 folders, %2 projects, at %3")
                .arg(progress.foldersSeen)
                .arg(found)
                .arg(backend::printable(QDir::toNativeSeparators(progress.current)));
        if (!terminal) {
            say(line);
            return;
        }
        // The carriage return goes back to the start of the line, and the escape sequence erases
        // what a longer previous line left behind it.
        std::fputs((u'\r' + line + QStringLiteral("\x1b[K")).toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        lineOpen = true;
    }

    // Does nothing when no line is open, so callers need not know whether progress was drawn.
    void endLine() {
        if (!lineOpen) return;
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        lineOpen = false;
    }
};

// New folders are printed as the walk meets them but saved together afterwards, in a single call.
int scanProjects(const Invocation& invocation) {
    // Needs at least one path in the invocation; only the first is scanned.
    const QString dir = invocation.paths.constFirst();
    QStringList remembered;
    for (const backend::RememberedProject& project : backend::rememberedProjects())
        remembered.append(project.folder);
    QStringList added;
    qsizetype found = 0;
    ScanPrinter printer;
    // Ctrl+C ends the walk at the next folder; what was found is kept below.
    const int walked = backend::scanForProjects(
        dir,
        [&](const QString& folder) {
            // Counted before the lookup, so known projects are included. With five met and two of
            // them remembered, the last line says 5 found, 3 new.
            ++found;
            if (!backend::rememberedAs(remembered, folder)) {
                added.append(folder);
                // Both streams may share one terminal, where the path would otherwise land on the
                // progress line.
                printer.endLine();
                printPath(folder);
            }
            return !interruptRequested();
        },
        [&](const backend::ScanProgress& progress) {
            // Without a current folder there is nothing to show, yet the interrupt is still
            // answered.
            if (!progress.current.isEmpty()) printer.report(progress, found);
            return !interruptRequested();
        });
    printer.endLine();
    // This returns before the save, so a walk stopped by Ctrl+C has to come back as 0 for its
    // finds to be kept.
    if (walked != 0) return failed;
    if (!added.isEmpty() && backend::rememberProjects(added) != 0) return failed;
    say(QStringLiteral("%1 %2 found, %3 new%4.")
            .arg(found)
            .arg(found == 1 ? QStringLiteral("project") : QStringLiteral("projects"))
            .arg(added.size())
            .arg(interruptRequested() ? QStringLiteral("; the scan was stopped") : QString()));
    return done;
}

int forgetProjects(const Invocation& invocation) {
    QStringList remembered;
    for (const backend::RememberedProject& project : backend::rememberedProjects())
        remembered.append(project.folder);
    QStringList forgotten;
    int status = done;
    for (const QString& path : invocation.paths) {
        // A project.godot names its folder; a folder that is gone is taken as named.
        const QString folder = backend::projectKey(backend::projectFolderOf(path).value_or(path));
        // The list's own entry is what gets forgotten, not the path as typed.
        const std::optional<QString> listed = backend::rememberedAs(remembered, folder);
        if (!listed) {
            say(QStringLiteral("%1 is not in the list.").arg(QDir::toNativeSeparators(path)));
            status = failed;
            continue;
        }
        forgotten.append(*listed);
    }
    // The entries go in one call, and if it fails none is reported as forgotten.
    if (!forgotten.isEmpty() && backend::forgetProjects(forgotten) != 0) return failed;
    for (const QString& folder : forgotten)
        say(QStringLiteral("Forgot %1; its files stay.").arg(QDir::toNativeSeparators(folder)));
    return status;
}

// The version a new project is made for: VERSION as `install` takes it, looked up among the
// installed versions first; without one, the newest stable release installed.
std::optional<QString> versionForNew(const Invocation& invocation) {
    const QStringList installed = backend::getAllFiles(flavourOf(invocation));
    if (invocation.version.isEmpty()) {
        // Pre-releases are passed over: with 4.4-rc1 and 4.3-stable installed, 4.3-stable is
        // returned.
        for (const QString& version :
             backend::newestFirst(installed, backend::NumberOrder::Numeric))
            if (!backend::isPreRelease(version)) return version;
        say(QStringLiteral("No stable release of Godot%1 is installed in %2: name the version "
                           "with --version.")
                .arg(backend::flavourSuffix(invocation.mono), backend::APP_PATH));
        return std::nullopt;
    }
    // Dereferenced unchecked, so a version that is not empty must already be known to parse.
    const backend::VersionRequest request = *backend::parseVersionRequest(invocation.version);
    switch (request.kind) {
    case backend::VersionRequest::Kind::Exact: return request.text;
    // A text of 4.2.1 becomes 4.2.1-stable, whether or not that is installed.
    case backend::VersionRequest::Kind::Release: return request.text + QStringLiteral("-stable");
    case backend::VersionRequest::Kind::Line: break;
    }
    // A line can stand for several versions, so an installed match wins and listedVersion is asked
    // only when there is none.
    if (const std::optional<QString> version = backend::resolveVersion(request, installed))
        return version;
    return listedVersion(request);
}

} // namespace

int projects(const Invocation& invocation) {
    switch (invocation.projectsAction) {
    case ProjectsAction::List: break;
    case ProjectsAction::Add: return addProjects(invocation);
    case ProjectsAction::Scan: return scanProjects(invocation);
    case ProjectsAction::Remove: return forgetProjects(invocation);
    }
    return listProjects();
}

int newProject(const Invocation& invocation, QString* projectForWindow) {
    const std::optional<QString> version = versionForNew(invocation);
    // An empty version can mean a failure or a cancelled action, and only actionCancelled tells
    // them apart for the exit status.
    if (!version) return backend::actionCancelled() ? interrupted : failed;
    // Without a choice, the version's own default; a version with none is refused below.
    const backend::Renderer renderer =
        invocation.renderer
            ? *backend::rendererNamed(*invocation.renderer)
            : backend::renderersFor(*version).value(0, backend::Renderer::ForwardPlus);
    const backend::CreatedProject made =
        backend::createProject(invocation.parent.value_or(QDir::currentPath()), invocation.name,
                               *version, invocation.mono, renderer);
    if (!made.error.isEmpty()) {
        say(made.error);
        return failed;
    }
    // Printed before any opening, so the new folder is known even if the editor then fails to
    // start.
    printPath(made.folder);
    if (!invocation.openAfter) return done;
    // openProject reads the folder from the invocation, which is const here, hence the copy. Its
    // status is passed on, leftToWindow included.
    Invocation open = invocation;
    open.project = made.folder;
    return openProject(open, projectForWindow);
}

} // namespace cli
