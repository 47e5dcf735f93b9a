// SPDX-License-Identifier: MIT
#pragma once

#include "addonpaths.h"
#include "addonplan.h"
#include "addonstamps.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Putting one addon's files in its folder below the project, as the engine's versions are put
// in theirs: gathered in a hidden staging folder beside it and moved in by one rename, so that
// the folder holds the old addon or the new one, whole, whatever happens meanwhile.
namespace backend {

// The entries of the tree in `folder`, as an archive lists its own: files, folders and links
// (their targets as written, never followed), paths relative to `folder`.
QList<ArchiveEntry> treeEntries(const QString& folder);

// What the lock keeps for a link inside an addon, in place of a file's digest: the digest of
// its target's text, so that a link changed by hand shows as a changed file.
QByteArray linkDigest(const QString& target);

// What stands at `folder`: a link, or the digest of each file below it (links inside as
// linkDigest has them), read only where `look` cannot vouch for them. A folder that is not there
// is an empty, unlinked one.
AddonFolder addonFolderAt(const QString& folder, DigestLook* look = nullptr);

// Makes `target`, the addon `name`'s folder, hold the `placed` entries of `scratch` (a folder
// on the same disk, whose entries are moved, not copied), and the `carried` files of the folder
// it replaces, which are copied so that the old folder stays whole until the rename. Answers the
// digest of each file and link placed, or nothing, said, when anything failed: then `target`
// holds what it held before.
std::optional<QMap<QString, QByteArray>> placeAddon(const QString& name, const QString& scratch,
                                                    const QList<PlacedEntry>& placed,
                                                    const QStringList& carried,
                                                    const QString& target);

// Makes `target` a link to the folder `linked` (a junction on Windows), replacing what stands
// there whole; false, said, when it cannot.
bool linkAddon(const QString& name, const QString& linked, const QString& target);

// Deletes from `target` the files and links `files` lists, and then the folders left empty; the
// folder itself goes when nothing else is in it. A link standing at `target` is removed as a
// link. False, said, when anything could not be deleted.
bool removeAddonFiles(const QString& name, const QString& target, const QStringList& files);

// Discards what an install that never finished left in the folders below the project's addons
// folder that hold its addons (`parents`): staging folders that no running Orlund holds.
void removeAbandonedAddonStaging(const QStringList& parents);

} // namespace backend
