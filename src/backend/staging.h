// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// An archive is unpacked into a hidden staging folder inside the install folder, on the same
// file system, and its entries are renamed into place only once the whole unpack succeeded: the
// install folder holds a complete version or nothing new, whatever fails or however the program
// ends. The scanner never lists a staging folder; its name holds no version.
namespace backend {

inline const QString stagingPrefix = QStringLiteral(".orlund-unpacking-");

// A new, empty staging folder inside `folder`; nothing when it cannot be made.
std::optional<QString> makeStagingFolder(const QString& folder);

// Renames every entry of `staging` into `folder`, replacing an entry of the same name whole
// (the old one goes into `staging`, to be deleted with it). All or nothing: on failure every
// entry already moved goes back, and the reason is on standard error.
bool moveIntoPlace(const QString& staging, const QString& folder);

// Deletes the staging folders that a program ended mid-unpack left behind.
void removeAbandonedStaging(const QString& folder);

} // namespace backend
