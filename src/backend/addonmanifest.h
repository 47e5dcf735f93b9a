// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonParseError>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

// A project's addons as it declares them in addons.json, or addons.jsonc, which allows comments
// and trailing commas. The file is the team's: Orlund reads it, and changes one entry at a time
// in its text, so that comments, order and indentation stay as they were written.
namespace backend {

inline constexpr const char* addonManifestFileName = "addons.json";
inline constexpr const char* commentedAddonManifestFileName = "addons.jsonc";

// Where an addon comes from: a git repository at a URL or on disk, a folder linked in place, a
// zip at a URL, or an asset of Godot's Asset Library.
enum class AddonSource { Remote, Local, Symlink, Zip, AssetLib };

// The word the manifest and the lock write for a source ("remote", "assetlib", ...).
QString addonSourceWord(AddonSource source);
std::optional<AddonSource> addonSourceNamed(const QString& word);

struct AddonEntry {
    QString name; // its folder below the manifest's path; "sub/name" nests
    QString url;  // a URL, a folder, or for the Asset Library the asset's number
    AddonSource source = AddonSource::Remote;
    QString checkout;                  // a branch, tag, commit or version; empty: the newest
    QString subfolder = QString(u'/'); // "/", or a relative path without leading or trailing "/"
    bool enable = true;                // whether its editor plugin is switched on
    friend bool operator==(const AddonEntry&, const AddonEntry&) = default;
};

struct AddonManifest {
    QString path = QStringLiteral("addons");
    QString cache = QStringLiteral(".addons"); // accepted and not used
    QList<AddonEntry> entries;                 // in the file's order
};

// Why `path` cannot name a folder below another one: empty, absolute, holding "..", ".", an empty
// part, a backslash, a colon (a drive letter or a Windows stream) or a control character.
// Nothing when it can. What the manifest names, the lock lists and an archive holds must all pass
// this before any of them becomes a path on disk.
std::optional<QString> relativePathFault(const QString& path);

// The manifest in `text`, or one line naming `fileName`, the line (and column) and the fault.
// A `fileName` ending in ".jsonc" allows // and /* */ comments and trailing commas. A name that
// is no relative folder, two names for one folder (whatever their case, as Windows sees them),
// or one inside another, an unknown source, a missing url: each is refused, naming the entry.
std::variant<AddonManifest, QString> readAddonManifest(const QByteArray& text,
                                                       const QString& fileName);

// `entry` as the JSON object a manifest holds for it: its url and then only the members that
// differ from their defaults, on one line.
QByteArray addonEntryJson(const AddonEntry& entry);

// `text` with the entry `name` set to `entryJson` (a JSON object): replaced in its place, or added
// after the last entry, indented as the file indents its entries. Every other byte stays. An
// empty `text` (no manifest yet) becomes a small file of its own. The fault, as
// readAddonManifest words it, when `text` is no manifest or `entryJson` no object.
std::variant<QByteArray, QString> manifestWithEntry(const QByteArray& text, const QString& fileName,
                                                    const QString& name,
                                                    const QByteArray& entryJson);

// `text` without the entry `name`: its lines go, with a comment that ends the entry's last line,
// and the comma that parted it from the entry before when it was the last. Every other byte
// stays; a text without the entry is given back as it is.
std::variant<QByteArray, QString>
manifestWithoutEntry(const QByteArray& text, const QString& fileName, const QString& name);

// "FILE:LINE:COLUMN: not valid JSON (REASON)" for a fault QJsonDocument found in `text`, its
// offset turned into the line and column a text editor shows.
QString jsonFault(const QByteArray& text, const QJsonParseError& error, const QString& fileName);

} // namespace backend
