// SPDX-License-Identifier: MIT
#pragma once

#include "addonmanifest.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A project's addons, brought to what its addons.json asks and its addons.lock.json pins: each
// resolved, fetched (from the cache where it is there), checked, and put in its folder whole.
// Every command answers 0, or 1 with one line said for each thing that failed; the project is
// then as it was, but for the addons that were done before.
namespace backend {

// Where fetched addons are kept, archives by digest and repositories by commit: ORLUND_CACHE,
// shared as the engine's archives are, else a folder of the data folder.
QString addonCacheFolder();

// The manifest file of the project in `folder`: addons.json, else addons.jsonc; empty when it
// has neither.
QString addonManifestFile(const QString& folder);

struct AddonInstallOptions {
    bool frozen = false; // never change the lock: what it lacks is refused, nothing installed
    bool force = false;  // replace and delete files the user changed
};

// Installs what the manifest asks: as the lock says, where it holds; resolved again, and
// locked, where an entry changed. A project without a manifest has nothing to install.
int installAddons(const QString& project, const AddonInstallOptions& options);

// Installs, as the lock says, the locked addons whose folders are missing, and nothing else:
// what opening a fresh checkout needs, with no entry resolved again and no file replaced.
int installMissingAddons(const QString& project);

// Resolves the addons `names` (all when empty) again, branches and newest versions, installs
// them and says each that moved as "NAME OLD → NEW".
int updateAddons(const QString& project, const QStringList& names, bool force);

// What `orlund addons add` is given.
struct AddonRequest {
    QString source; // a git URL, a zip URL, a folder, or an asset's number
    QString name;   // empty: worked out
    QString checkout;
    QString subfolder; // empty: worked out
    std::optional<AddonSource> kind;
    bool force = false; // replace what the user changed in the addons the install touches
};
// Adds the entry to the manifest (made when there is none) and installs it.
int addAddon(const QString& project, const AddonRequest& request);

// Takes the addons `names` out of the manifest and the lock and deletes what Orlund installed of
// them: files the user changed are refused and files it did not install kept, unless `force`.
int removeAddons(const QString& project, const QStringList& names, bool force);

// What `orlund addons` lists of each addon.
struct AddonRow {
    QString name;
    QString source; // the manifest's word
    QString pinned; // the commit, version or archive digest the lock holds, shortened
    QString state;  // as addonStateText says it
};
// Nothing, said, when the manifest or the lock cannot be read.
std::optional<QList<AddonRow>> addonRows(const QString& project);

// An addon that an action would leave as it is, without --force, for what the user changed in
// its folder.
struct AddonRefusal {
    QString name;
    QStringList changed;   // files that differ from the lock, or are gone; none when its folder
                           // is a link where files belong, or the reverse
    QStringList untracked; // files Orlund did not install, which --force deletes with an addon
                           // that is removed
    QString line;          // what the action says of it
};
// What an install, an update or an add (`removing` empty), or the removal of the addons
// `removing`, would refuse: worked out beforehand, as the action plans, so that a front end can
// ask first. --force holds for the whole run, so this is every addon it would replace or delete,
// not only those asked for. Nothing when the manifest or the lock cannot be read: the action
// says why.
QList<AddonRefusal> addonRefusals(const QString& project, const QStringList& removing);

} // namespace backend
