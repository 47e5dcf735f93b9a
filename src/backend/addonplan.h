// SPDX-License-Identifier: MIT
#pragma once

#include "addonlock.h"
#include "addonmanifest.h"

#include <QMap>
#include <QString>
#include <QStringList>

// What an install does to each addon, decided before anything is fetched or written: from the
// manifest, the lock and what the addons' folders hold. A file the user changed is never
// overwritten or deleted without --force, and --frozen never changes the lock.
namespace backend {

// What stands at an addon's folder.
struct AddonFolder {
    bool link = false; // a link (a junction on Windows), never walked: it has no files here
    QMap<QString, QByteArray> files; // each file below it, by its path with '/', to its SHA-256
};
// By addon name; a name that is not there has no folder.
using AddonFolders = QMap<QString, AddonFolder>;

enum class AddonAction {
    Keep,    // installed as the lock says
    Fetch,   // install what the lock says
    Resolve, // resolve the entry again, install it and lock it
    Refuse,  // leave it as it is: it holds what the user changed
    Remove,  // in the lock, no longer in the manifest: delete what Orlund installed
};

struct AddonStep {
    QString name;
    AddonAction action = AddonAction::Keep;
    QStringList changed;   // files of the lock whose digest differs, or that are gone
    QStringList untracked; // files the lock does not list: carried over, or kept at a removal
    friend bool operator==(const AddonStep&, const AddonStep&) = default;
};

struct AddonPlanOptions {
    bool frozen = false; // the lock must hold as it is for every addon
    bool force = false;  // replace and delete what the user changed
};

struct AddonPlan {
    QList<AddonStep> steps; // the manifest's order, then the removals in the lock's
    QStringList refusals;   // one line each; any ends the command with status 1
};

// The plan for every addon of `manifest` and `lock`, given what `folders` hold. Under --frozen an
// entry the lock does not hold as it is, or an addon only the lock still names, is refused,
// and then the plan has no step at all: nothing is installed.
AddonPlan planAddons(const AddonManifest& manifest, const AddonLock& lock,
                     const AddonFolders& folders, const AddonPlanOptions& options);

// What `orlund addons` says of `entry`: "installed", "missing", "changed (N files)" (a link
// where files belong, or files where the link belongs: "changed (a link)", "changed (not a
// link)") or "differs from the lock" (not locked as it is now written).
QString addonStateText(const AddonEntry& entry, const AddonLock& lock, const AddonFolders& folders);

} // namespace backend
