// SPDX-License-Identifier: MIT
#pragma once

#include "addonmanifest.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <variant>

// addons.lock.json: what each addon of the manifest resolved to and what was installed of it,
// written by Orlund and committed with the project, so that every checkout installs the same
// bytes and a file changed by hand is told from one Orlund put there.
namespace backend {

inline constexpr const char* addonLockFileName = "addons.lock.json";

struct LockedAddon {
    // The manifest's entry it was resolved from: when that changes, the lock no longer holds.
    AddonSource source = AddonSource::Remote;
    QString url;
    QString checkout;
    QString subfolder = QString(u'/');
    // What the entry resolved to; empty where the source has none.
    QString commit;           // a git repository's commit id
    QString downloadUrl;      // a zip's URL after redirects, an asset's download URL
    QString version;          // an asset's version_string
    QByteArray archiveSha256; // the archive fetched, in lower-case hex
    // Each file installed, by its path inside the addon's folder ('/' between parts), to its
    // SHA-256 in lower-case hex. A linked addon has none: its files are not Orlund's.
    QMap<QString, QByteArray> files;
    friend bool operator==(const LockedAddon&, const LockedAddon&) = default;
};

struct AddonLock {
    QMap<QString, LockedAddon> addons; // by name, as the manifest names them
    friend bool operator==(const AddonLock&, const AddonLock&) = default;
};

// A lock entry that starts from the manifest's `entry`, nothing resolved yet.
LockedAddon lockedEntry(const AddonEntry& entry);

// The lock in `text`, or one line naming `fileName` and the fault. Every name and file path in
// it must pass relativePathFault and every digest be one: what it lists is what a removal
// deletes.
std::variant<AddonLock, QString> readAddonLock(const QByteArray& text, const QString& fileName);

// The lock's text: members sorted, indented, one file a line, a line break at the end, so that
// the same lock is the same bytes and a change shows as a small diff.
QByteArray addonLockText(const AddonLock& lock);

// Whether the lock holds for the manifest's `entry`: locked from this very entry, locked from an
// entry that changed since, or not there.
enum class LockState { Unchanged, Stale, Missing };
LockState lockStateOf(const AddonEntry& entry, const AddonLock& lock);

} // namespace backend
