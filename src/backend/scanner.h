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

// The version text a qualifying entry name stands for ("Godot_v3.6_stable_x11.64" gives
// "3.6-stable"); nothing when the name holds no digit 1-9 followed by text and "-stable".
std::optional<QString> versionTextOf(const QString& entryName);

// How often `number` stands in `name` as a whole version number followed by "-" or "_": the
// character before it must be neither a digit nor a dot, so 2.1 never matches inside 4.2.1.
qsizetype countVersionMarks(QStringView name, QStringView number);

// The installed versions of a flavour ("no_mono" or "mono") in the folder's listing order.
QStringList getAllFiles(const QString& mono);
QStringList getAllFiles(const QString& installFolder, const QString& mono);

// The installed item (its path) of the version a version text names, in that flavour.
std::optional<QString> getFile(const QString& cur_version, const QString& mono);
std::optional<QString> getFile(const QString& installFolder, const QString& cur_version,
                               const QString& mono);

} // namespace backend
