// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QLockFile;

// An archive is unpacked into a hidden staging folder inside the install folder, on the same
// file system, and its entries are renamed into place only once the whole unpack succeeded: the
// install folder holds a complete version or nothing new, whatever fails or however the program
// ends. The scanner never lists a staging folder; its name holds no version.
//
// An entry that a new one replaces first waits in the staging folder's ".replaced" folder, so
// that at every moment one whole copy of it exists: in its place, or there. Whoever finds a
// staging folder that nobody uses any more, at start-up or after a failure, first puts back
// every waiting entry whose place is empty, and deletes the staging folder only if all of them
// went back.
namespace backend {

inline const QString stagingPrefix = QStringLiteral(".orlund-unpacking-");

// A staging folder in use: its lock tells every other Orlund, a window or a command line, to
// keep its hands off it while this one lives.
struct Staging {
    QString path;
    std::shared_ptr<QLockFile> lock;
};

// A new, empty staging folder inside `folder`, locked; nothing when it cannot be made.
std::optional<Staging> makeStagingFolder(const QString& folder);

// Renames every entry of `staging` into `folder`, replacing an entry of the same name whole
// (the old one goes into ".replaced" in the staging folder). All or nothing: on failure every
// entry already moved goes back, and the reason is on standard error.
bool moveIntoPlace(const QString& staging, const QString& folder);

// Puts back into `folder` what waits in the staging folder's ".replaced" and has no entry in its
// place, then deletes the staging folder. A staging folder whose entries could not all go back
// is left where it is, said on standard error, so that no copy is lost. True when it is gone.
bool discardStaging(const QString& staging, const QString& folder);

// Discards the staging folders that a program ended mid-unpack left behind, but none that
// another running Orlund holds.
void removeAbandonedStaging(const QString& folder);

} // namespace backend
