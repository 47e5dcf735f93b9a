// SPDX-License-Identifier: MIT
#include "commands.h"

#include "godot.h"
#include "project.h"
#include "versions.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace cli {

namespace {

// Shared by install and templates. Only success is announced here; any other status goes back to
// the caller unchanged.
int addTemplates(const Invocation& invocation, const QString& version) {
    const int status = downloading(backend::addTemplates, invocation, version);
    if (status == done)
        say(QStringLiteral("Export templates for Godot %1 were installed.").arg(version));
    return status;
}

} // namespace

// The flags are tried in this order and the first one set decides, so longList wins over
// installed. The installed branch returns before the online list is requested.
int list(const Invocation& invocation) {
    if (invocation.longList) return listLong(invocation);
    if (invocation.updates) return listUpdates(invocation);
    if (invocation.installed) {
        for (const QString& version : backend::newestFirst(
                 backend::getAllFiles(flavourOf(invocation)), backend::NumberOrder::Numeric))
            printResult(version);
        return done;
    }
    const std::optional<QStringList> online = backend::onlineList(invocation.preReleases);
    if (!online) return failed; // the reason is said
    for (const QString& version : *online)
        printResult(version);
    return done;
}

// fetch turns the request into an exact version and hands it back through the pointer; the later
// steps use that version, not the text typed.
int install(const Invocation& invocation) {
    QString version;
    const int status =
        fetch(invocation, *backend::parseVersionRequest(invocation.version), &version);
    if (status != done) return status;
    if (invocation.templates) {
        const int added = addTemplates(invocation, version);
        // Returns without printing the editor's path, though nothing here undoes the fetch.
        if (added != done) return added;
    }
    return printEditor(invocation, version);
}

// Adding and removing both work on a version that is already installed; without one, neither is
// tried.
int templates(const Invocation& invocation) {
    const std::optional<QString> version = installedVersion(invocation);
    if (!version) return failed;
    if (invocation.remove) {
        if (backend::removeTemplates(*version, flavourOf(invocation)) != 0) {
            say(QStringLiteral("The export templates for Godot %1 couldn't be removed.")
                    .arg(*version));
            return failed;
        }
        say(QStringLiteral("Export templates for Godot %1 were removed.").arg(*version));
        return done;
    }
    const int status = addTemplates(invocation, *version);
    if (status != done) return status;
    // The folder is printed only once the templates are in place, so a script can use it directly.
    printPath(backend::templatesFolder(*version, flavourOf(invocation)));
    return done;
}

int path(const Invocation& invocation) {
    const std::optional<QString> version = installedVersion(invocation);
    return version ? printEditor(invocation, *version) : failed;
}

int run(const Invocation& invocation) {
    const std::optional<QString> version = installedVersion(invocation);
    if (!version) return failed;
    const std::optional<QString> editor = editorOf(invocation, *version, true);
    if (!editor) return failed;
    // Recorded once an editor is known but before it runs, so a start that then fails is recorded
    // too. The command's status is the one runEditor gives.
    backend::recordUse(*version, flavourOf(invocation));
    return runEditor(*editor, invocation.editorArguments);
}

// What the godot command would run there: the editor on standard output, why on standard error.
int which(const Invocation& invocation) {
    const QString place = invocation.project.isEmpty() ? QDir::currentPath() : invocation.project;
    const QFileInfo named(place);
    if (!named.exists()) {
        say(QStringLiteral("%1 does not exist.").arg(QDir::toNativeSeparators(place)));
        return failed;
    }
    // A file stands for the folder holding it: /games/a/project.godot starts the search in
    // /games/a. The result may be empty, and it goes to pickGodot as it is.
    const std::variant<GodotPick, QString> picked = pickGodot(backend::godotProjectFolder(
        named.isDir() ? named.absoluteFilePath() : named.absolutePath()));
    if (const auto* reason = std::get_if<QString>(&picked)) {
        say(*reason);
        return failed;
    }
    const GodotPick& pick = std::get<GodotPick>(picked);
    if (!pick.version) {
        say(notInstalledLine(pick.wants));
        return failed;
    }
    // The flavour comes from the pick, not from the invocation, whose mono flag this command does
    // not consult.
    const std::optional<QString> editor =
        backend::editorOf(*pick.version, backend::flavourText(pick.wants.mono), backend::OS, true);
    if (!editor) {
        say(QStringLiteral("Godot %1 holds no editor to start.").arg(*pick.version));
        return failed;
    }
    // The only line on standard output, so that a script capturing it gets the path alone.
    printPath(QFileInfo(*editor).absoluteFilePath());
    say(pickReason(pick));
    return done;
}

// Pins the project found from the current folder (else the current folder itself) to the
// exact version VERSION stands for, so that the pin means the same tomorrow.
int use(const Invocation& invocation) {
    const QString folder =
        backend::godotProjectFolder(QDir::currentPath()).value_or(QDir::currentPath());
    // Read only for the flavour. A wish that cannot be read is no error here: wanted is then null
    // and the invocation alone decides.
    const std::variant<backend::ProjectWants, QString> asked =
        backend::projectWants(backend::readProject(folder));
    const auto* wanted = std::get_if<backend::ProjectWants>(&asked);
    Invocation flavoured = invocation;
    // A project that asks for mono gets it without the flag being given, but the flag's absence
    // cannot turn mono off.
    flavoured.mono = invocation.mono || (wanted && wanted->mono);
    const backend::VersionRequest request = *backend::parseVersionRequest(invocation.version);
    std::optional<QString> version;
    switch (request.kind) {
    // Exact and Release are taken without a look at what is installed; a version that is absent is
    // pinned all the same and mentioned at the end.
    case backend::VersionRequest::Kind::Exact: version = request.text; break;
    case backend::VersionRequest::Kind::Release:
        version = request.text + QStringLiteral("-stable");
        break;
    case backend::VersionRequest::Kind::Line:
        // Installed versions of the chosen flavour come first, so pinning a line prefers what can
        // already be started.
        version = backend::resolveVersion(request, backend::getAllFiles(flavourOf(flavoured)));
        if (!version) version = listedVersion(request);
        break;
    }
    // Only the Line case can leave the version empty, after its lookups found nothing or were
    // cancelled.
    if (!version) return backend::actionCancelled() ? interrupted : failed;
    // Checked before the pin is touched, so a refused name leaves the project's present pin alone.
    if (!backend::isSafeTag(*version)) {
        say(QStringLiteral("'%1' can name no version of Godot.").arg(*version));
        return misused;
    }
    const QString pin = QDir(folder).filePath(QString::fromLatin1(backend::pinFileName));
    // QSaveFile writes to a temporary file and replaces the pin on commit, so a failed write keeps
    // the earlier pin whole.
    QSaveFile file(pin);
    const QByteArray text = version->toUtf8() + '\n';
    // The order matters, as each step runs only if the one before succeeded. A write shorter than
    // the text counts as a failure and is never committed.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        say(QStringLiteral("Cannot write %1: %2")
                .arg(QDir::toNativeSeparators(pin), file.errorString()));
        return failed;
    }
    printResult(*version);
    say(QStringLiteral("%1 now names %2.")
            .arg(QDir::toNativeSeparators(pin), describe(flavoured, *version)));
    // A missing version is no failure, since the pin is written and the result is done. The hint
    // carries the exact version, as in "orlund install 4.3-stable --mono".
    if (!backend::getFile(*version, flavourOf(flavoured)))
        say(QStringLiteral("%1 is not installed yet. Install it with: orlund install %2%3")
                .arg(describe(flavoured, *version), *version,
                     flavoured.mono ? QStringLiteral(" --mono") : QString()));
    return done;
}

// The editor's path as CI jobs take it from their environment files.
int env(const Invocation& invocation) {
    const std::optional<QString> version = installedVersion(invocation);
    if (!version) return failed;
    const std::optional<QString> editor = editorOf(invocation, *version, true);
    if (!editor) return failed;
    // The path is made absolute so that it still holds for a later step that runs in another
    // folder.
    printResult(QStringLiteral("GODOT=") +
                QDir::toNativeSeparators(QFileInfo(*editor).absoluteFilePath()));
    return done;
}

// Unlike prune, this does not ask which remembered projects want the version: naming it is enough.
int remove(const Invocation& invocation) {
    const std::optional<QString> version = installedVersion(invocation);
    if (!version) return failed;
    if (backend::removeGodot(*version, flavourOf(invocation)) != 0) {
        say(QStringLiteral("Couldn't be removed."));
        return failed;
    }
    say(QStringLiteral("Godot %1 was removed.").arg(*version));
    return done;
}

} // namespace cli
