// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include <variant>

// Which entries of an addon's archive (or repository) land where in its folder, decided on their
// paths alone before anything is written: nothing may land outside the addon's folder, whatever
// the archive holds.
namespace backend {

struct ArchiveEntry {
    enum class Kind { File, Folder, Link };
    QString path; // as the archive names it; "\" counts as "/", as Windows' tools write it
    Kind kind = Kind::File;
    QString linkTarget; // a link's, as the archive holds it
    friend bool operator==(const ArchiveEntry&, const ArchiveEntry&) = default;
};

// An entry of the archive and where it goes: its path inside the addon's folder.
struct PlacedEntry {
    QString archivePath; // as the archive names it
    QString path;        // relative to the addon's folder, '/' between parts
    ArchiveEntry::Kind kind = ArchiveEntry::Kind::File;
    QString linkTarget;
    friend bool operator==(const PlacedEntry&, const PlacedEntry&) = default;
};

// The entries of `entries` that make the addon `name`, placed in its folder: the one top folder
// every entry sits below is skipped first (GitHub's archives have one), unless `subfolder` is
// found only with it; then `subfolder` ("/" for all) becomes the addon's folder. An entry that is
// absolute, names a drive or holds "..", a link whose target leads out of the addon's folder or
// that an entry lies below, a file where a folder must go, and an archive without `subfolder`:
// each is one line naming the addon, and nothing is placed.
std::variant<QList<PlacedEntry>, QString> placeAddonEntries(const QList<ArchiveEntry>& entries,
                                                            const QString& subfolder,
                                                            const QString& name);

} // namespace backend
