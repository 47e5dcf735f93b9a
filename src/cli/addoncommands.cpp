// SPDX-License-Identifier: MIT
#include "addons.h"
#include "assetlibrary.h"
#include "commands.h"
#include "godot.h"
#include "project.h"
#include "templates.h"
#include "text.h"

#include <QDir>
#include <QFileInfo>

namespace cli {

namespace {

// The project the command acts on: --path DIR, else the current folder or the nearest parent
// holding a project.godot, as the godot command finds it; nothing, said, when there is none.
std::optional<QString> projectFolder(const Invocation& invocation) {
    // A --path that holds no project ends the search: the current folder is not tried instead, so
    // the command cannot act on another project than the one named.
    if (invocation.projectPath) {
        const std::optional<QString> folder = backend::projectFolderOf(*invocation.projectPath);
        if (!folder)
            say(QStringLiteral("%1 holds no Godot project (no project.godot).")
                    .arg(QDir::toNativeSeparators(backend::printable(*invocation.projectPath))));
        return folder;
    }
    const std::optional<QString> folder = backend::godotProjectFolder(QDir::currentPath());
    if (!folder)
        say(QStringLiteral("No Godot project here or in a parent folder: go to one, or name it "
                           "with --path DIR."));
    return folder;
}

// Turns a core call's result into an exit status. The interrupt is asked about first, so a stopped
// action ends as interrupted whatever the core returned, even 0.
int status(int core) {
    if (interruptRequested()) return interrupted;
    return core == 0 ? done : failed;
}

int listAddons(const QString& folder) {
    // A project without a manifest is no failure: the hint is said and the status stays done.
    if (backend::addonManifestFile(folder).isEmpty()) {
        say(QStringLiteral("%1 has no %2; 'orlund addons add SOURCE' makes one.")
                .arg(QDir::toNativeSeparators(folder),
                     QString::fromLatin1(backend::addonManifestFileName)));
        return done;
    }
    const std::optional<QList<backend::AddonRow>> rows = backend::addonRows(folder);
    if (!rows) return failed;
    // An empty pin prints as "-", so that a script splitting the line at its tabs finds no blank
    // in that column.
    for (const backend::AddonRow& row : *rows)
        printResult(QStringList{row.name, row.source,
                                row.pinned.isEmpty() ? QStringLiteral("-") : row.pinned, row.state}
                        .join(u'\t'));
    return done;
}

// The Asset Library's addons for the project's engine version.
int searchAddons(const QString& folder, const QString& text) {
    // Stays empty when projectWants answers with something other than a ProjectWants. The search
    // runs all the same, and the message below then leaves out "for Godot".
    QString engine;
    if (const auto wants = backend::projectWants(backend::readProject(folder));
        const auto* wanted = std::get_if<backend::ProjectWants>(&wants))
        engine = backend::assetGodotVersion(wanted->request.text);
    const std::optional<QList<backend::AssetSummary>> found = backend::searchAssets(text, engine);
    // Goes through status, unlike a plain `failed`, so that a search broken off by an interrupt
    // ends as interrupted.
    if (!found) return status(1);
    if (found->isEmpty())
        say(QStringLiteral("The Asset Library has no addon matching \"%1\"%2.")
                .arg(backend::printable(text),
                     engine.isEmpty() ? QString() : QStringLiteral(" for Godot ") + engine));
    for (const backend::AssetSummary& asset : *found)
        printResult(backend::assetLine(asset));
    return done;
}

} // namespace

int addons(const Invocation& invocation) {
    const std::optional<QString> folder = projectFolder(invocation);
    if (!folder) return failed;
    switch (invocation.addonsAction) {
    case AddonsAction::List: return listAddons(*folder);
    case AddonsAction::Install:
        return status(backend::installAddons(*folder, {invocation.frozen, invocation.force}));
    case AddonsAction::Update:
        return status(backend::updateAddons(*folder, invocation.words, invocation.force));
    case AddonsAction::Add: {
        backend::AddonRequest request;
        request.source = invocation.words.value(0);
        request.name = invocation.addonName;
        request.checkout = invocation.checkout;
        request.subfolder = invocation.subfolder;
        // Without --source the request keeps the kind it was made with. A name that stands for no
        // source was already refused by addonsMisuse while the arguments were parsed.
        if (!invocation.sourceKind.isNull())
            request.kind = backend::addonSourceNamed(invocation.sourceKind);
        return status(backend::addAddon(*folder, request));
    }
    case AddonsAction::Remove:
        return status(backend::removeAddons(*folder, invocation.words, invocation.force));
    case AddonsAction::Search: return searchAddons(*folder, invocation.words.join(u' '));
    }
    return failed;
}

// Works in the order editor, export templates, addons, and stops at the first step that does not
// end well, with that step's status. The templates come after the editor because they need its
// exact version.
int sync(const Invocation& invocation) {
    const std::optional<QString> folder = projectFolder(invocation);
    if (!folder) return failed;
    const std::variant<GodotPick, QString> picked = pickGodot(folder);
    if (const auto* reason = std::get_if<QString>(&picked)) {
        say(*reason);
        return failed;
    }
    const GodotPick& pick = std::get<GodotPick>(picked);
    Invocation flavoured = invocation;
    // The flavour comes from the project: parseArguments refuses --mono for sync, so the copy is
    // where the steps below learn of it.
    flavoured.mono = pick.wants.mono;
    QString version = pick.version.value_or(QString());
    // With no version picked, one is fetched, and fetch is handed `version` to fill in, since the
    // templates step needs a version text and not a request such as "4.5".
    if (!pick.version) {
        const int fetched = fetch(flavoured, pick.wants.request, &version);
        if (fetched != done) return fetched;
    }
    const QString flavour = flavourOf(flavoured);
    // Templates are added just for a project that has export presets, and while they are not in
    // place yet, so a second run skips this download.
    if (QFileInfo(*folder + QStringLiteral("/export_presets.cfg")).isFile() &&
        !backend::templatesInPlace(version, flavour)) {
        const int added = downloading(backend::addTemplates, flavoured, version);
        if (added != done) return added;
        say(QStringLiteral("Export templates for Godot %1 were installed.").arg(version));
    }
    return status(backend::installAddons(*folder, {invocation.frozen, invocation.force}));
}

} // namespace cli
