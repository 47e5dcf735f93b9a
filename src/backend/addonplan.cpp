// SPDX-License-Identifier: MIT
#include "addonplan.h"

#include "text.h"

#include <QSet>

namespace backend {

namespace {

// Compares what stands in each addon's folder with what the lock recorded, and turns the outcome
// into one step per addon and a line for each refusal. diffOf makes the comparison, planAddons
// weighs it against the entry's lock state and the options, and addonStateText words the same
// comparison for a listing. Folder contents arrive as digests already taken, so a plan can be made
// and shown before any addon is touched.
const QString lockName = QString::fromLatin1(addonLockFileName);

// How an addon's folder stands against what the lock says Orlund put there.
struct FolderDiff {
    QStringList changed;
    QStringList untracked;
    // A link where Orlund's files belong, or files where its link belongs.
    enum class Kind { Same, LinkInstead, NoLink } kind = Kind::Same;
    // Untracked files do not count: a folder with only extra files is not refused, and its step
    // carries their names on.
    bool differs() const { return kind != Kind::Same || !changed.isEmpty(); }
};

// Against what Orlund put there, as `locked` says; with nothing locked, nothing in the folder
// is Orlund's, and the entry's `source` says whether a link belongs there. A gone file counts as
// changed when `goneCounts`.
FolderDiff diffOf(const LockedAddon* locked, AddonSource source, const AddonFolder& folder,
                  bool goneCounts) {
    FolderDiff diff;
    // The lock outranks the manifest: an entry rewritten from a zip to a symlink is still judged
    // by the files installed earlier, so that edit alone does not read as a change in the folder.
    if (locked) source = locked->source;
    if (source == AddonSource::Symlink) {
        if (!folder.link) diff.kind = FolderDiff::Kind::NoLink;
        return diff;
    }
    if (folder.link) {
        diff.kind = FolderDiff::Kind::LinkInstead;
        return diff;
    }
    // Named so that the reference below has something to bind to without copying the lock's map.
    const QMap<QString, QByteArray> none;
    const QMap<QString, QByteArray>& files = locked ? locked->files : none;
    for (auto it = files.begin(); it != files.end(); ++it) {
        const auto found = folder.files.constFind(it.key());
        // The end check comes first because a gone file has no digest to read. With a.gd and b.gd
        // locked, and a folder holding an edited a.gd and a new c.gd, changed is a.gd, plus b.gd
        // when goneCounts, and untracked is c.gd.
        if (found == folder.files.constEnd() ? goneCounts : *found != it.value())
            diff.changed.append(it.key());
    }
    for (auto it = folder.files.begin(); it != folder.files.end(); ++it)
        if (!files.contains(it.key())) diff.untracked.append(it.key());
    return diff;
}

// Expects a diff that differs: for Kind::Same the line is built from the changed files.
QString refusal(const QString& name, const FolderDiff& diff, bool removing) {
    const QString shown = printable(name);
    const QString verb = removing ? QStringLiteral("deletes") : QStringLiteral("replaces");
    switch (diff.kind) {
    case FolderDiff::Kind::LinkInstead:
        return QStringLiteral(
                   "%1: its folder is a link, not the files Orlund installed; it is left "
                   "as it is, --force %2 it")
            .arg(shown, verb);
    case FolderDiff::Kind::NoLink:
        return QStringLiteral("%1: its folder is not the link Orlund made; it is left as it is, "
                              "--force %2 it")
            .arg(shown, verb);
    case FolderDiff::Kind::Same: break;
    }
    QStringList files;
    for (const QString& file : diff.changed)
        files.append(printable(file));
    // One arg call fills all the places in a single pass, so a file name containing "%1" is not
    // itself filled in.
    return QStringLiteral("%1: %2 from %3 (%4); it is left as it is, --force %5 them")
        .arg(shown,
             diff.changed.size() == 1 ? QStringLiteral("1 file differs")
                                      : QStringLiteral("%1 files differ").arg(diff.changed.size()),
             lockName, files.join(QStringLiteral(", ")), verb);
}

} // namespace

AddonPlan planAddons(const AddonManifest& manifest, const AddonLock& lock,
                     const AddonFolders& folders, const AddonPlanOptions& options) {
    AddonPlan plan;
    QStringList frozenRefusals;
    QSet<QString> named;
    for (const AddonEntry& entry : manifest.entries) {
        named.insert(entry.name);
        const LockState state = lockStateOf(entry, lock);
        const auto locked = lock.addons.constFind(entry.name);
        const auto folder = folders.constFind(entry.name);
        const FolderDiff diff = folder == folders.constEnd()
                                    ? FolderDiff{}
                                    : diffOf(locked == lock.addons.constEnd() ? nullptr : &*locked,
                                             entry.source, *folder, true);
        AddonStep step{entry.name, AddonAction::Keep, diff.changed, diff.untracked};
        // Gathered apart while the loop goes on, so one frozen run names every entry out of step.
        if (state == LockState::Missing && options.frozen)
            frozenRefusals.append(
                QStringLiteral("%1 is not in %2").arg(printable(entry.name), lockName));
        else if (state == LockState::Stale && options.frozen)
            frozenRefusals.append(QStringLiteral("%1 changed since %2 was written")
                                      .arg(printable(entry.name), lockName));
        // Tested before the lock state, so a stale entry does not get its edited files replaced.
        // An unchanged entry with one edited file is Refuse, or Fetch with force; with its folder
        // gone it is Fetch either way.
        if (folder != folders.constEnd() && diff.differs() && !options.force) {
            step.action = AddonAction::Refuse;
            // Each Refuse step adds exactly one line, in step order; addonRefusals pairs them by
            // position.
            plan.refusals.append(refusal(entry.name, diff, false));
        } else if (state != LockState::Unchanged) {
            step.action = AddonAction::Resolve;
        } else if (folder == folders.constEnd() || diff.differs()) {
            step.action = AddonAction::Fetch;
        }
        plan.steps.append(step);
    }
    for (auto locked = lock.addons.begin(); locked != lock.addons.end(); ++locked) {
        if (named.contains(locked.key())) continue;
        if (options.frozen)
            frozenRefusals.append(QStringLiteral("%1 is in %2 but no longer in the manifest")
                                      .arg(printable(locked.key()), lockName));
        const auto folder = folders.constFind(locked.key());
        // A file already gone needs no deleting.
        const FolderDiff diff = folder == folders.constEnd()
                                    ? FolderDiff{}
                                    : diffOf(&*locked, locked->source, *folder, false);
        AddonStep step{locked.key(), AddonAction::Remove, diff.changed, diff.untracked};
        if (diff.differs() && !options.force) {
            step.action = AddonAction::Refuse;
            plan.refusals.append(refusal(locked.key(), diff, true));
        }
        plan.steps.append(step);
    }
    // Ordinary refusals leave the other steps standing; a frozen one clears them all, and runPlan
    // stops on refusals without steps.
    if (!frozenRefusals.isEmpty()) {
        plan.steps.clear();
        plan.refusals = frozenRefusals + plan.refusals;
    }
    return plan;
}

QString addonStateText(const AddonEntry& entry, const AddonLock& lock,
                       const AddonFolders& folders) {
    // Comes before the folder check, so an entry out of step with the lock reads so even when its
    // folder is gone.
    if (lockStateOf(entry, lock) != LockState::Unchanged)
        return QStringLiteral("differs from the lock");
    const auto folder = folders.constFind(entry.name);
    if (folder == folders.constEnd()) return QStringLiteral("missing");
    const LockedAddon locked = lock.addons.value(entry.name);
    // Gone files count here: one deleted out of three locked gives "changed (1 file)".
    const FolderDiff diff = diffOf(&locked, entry.source, *folder, true);
    switch (diff.kind) {
    case FolderDiff::Kind::LinkInstead: return QStringLiteral("changed (a link)");
    case FolderDiff::Kind::NoLink: return QStringLiteral("changed (not a link)");
    case FolderDiff::Kind::Same: break;
    }
    if (diff.changed.size() == 1) return QStringLiteral("changed (1 file)");
    if (!diff.changed.isEmpty())
        return QStringLiteral("changed (%1 files)").arg(diff.changed.size());
    return QStringLiteral("installed");
}

} // namespace backend
