// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The install folder is the only record of what is installed: versions are recognised by the
// names of its direct entries, files for the standard flavour and folders for "mono".
namespace backend {

// Empty, nothing there, not a folder, or a folder that cannot be listed.
bool installFolderMissing(const QString& path);

// The installed versions of a flavour ("no_mono" or "mono") in the folder's listing order.
QStringList getAllFiles(const QString& mono);
QStringList getAllFiles(const QString& installFolder, const QString& mono);

// The installed item (its path) of the version a version text names, in that flavour: a
// pre-release is found only under its own status, and a release never as a pre-release.
std::optional<QString> getFile(const QString& cur_version, const QString& mono);
std::optional<QString> getFile(const QString& installFolder, const QString& cur_version,
                               const QString& mono);

// Every installed item of that version and flavour, in listing order: getFile answers the first.
QStringList getFiles(const QString& installFolder, const QString& cur_version, const QString& mono);

} // namespace backend
