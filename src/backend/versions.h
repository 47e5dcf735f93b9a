// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Version texts such as "4.2.1-stable" and "4.6-rc1": a version number, then after the first
// "-" a status. Dev snapshots, alphas, betas and release candidates ("dev3", "alpha1", "beta2",
// "rc1", the number optional) are pre-releases; any other status counts as a release.
namespace backend {

bool isPreRelease(const QString& versionText);

// Whether a release's tag can be a version text at all: a name, never a path, since versions name
// files and folders (menu entries, export templates). Not empty, with no "/", "\", "..", blank,
// control or format character, and not starting with "." or "-" (an export templates folder
// turns each "-" into ".", so "-." would name the folder above).
bool isSafeTag(const QString& tag);

// How version numbers compare: as plain text, character by character (4.2 after 4.10, the
// order the list has always had), or part by part as numbers (4.10 after 4.9).
enum class NumberOrder { Text, Numeric };

// Newest first. The numbers decide first; then dev < alpha < beta < rc < any release, and the
// number after the status counts as a number (rc10 after rc9); ties go by plain text, and equal
// texts keep their order.
QStringList newestFirst(QStringList texts, NumberOrder order);

// The version text an entry of the install folder stands for, when its name holds exactly one
// version marker: one "-stable" or "_stable" ("Godot_v3.6_stable_x11.64" gives "3.6-stable"),
// or, with none of those, one version number directly followed by a pre-release status
// ("Godot_v4.6-rc1_linux.x86_64" gives "4.6-rc1"). Nothing otherwise, and nothing for a name
// with no digit 1-9 followed by text and "-stable".
std::optional<QString> versionTextOf(const QString& entryName);

// Whether an entry's name holds the version a version text names: its number stands there
// exactly once as a whole number followed by "-" or "_" (the character before it neither a digit
// nor a dot, so 2.1 never matches inside 4.2.1), and the status after it agrees. A pre-release
// matches only its own status
// ("4.6-rc1" never "4.6-rc10" nor "4.6-beta2"); a release matches wherever the number is not
// followed by a pre-release status, so "4.6-stable" never answers an item of 4.6-rc1.
bool namesVersion(QStringView name, const QString& versionText);

// A version as a person names it on the command line: an exact version text ("4.5.1-stable",
// "4.6-rc1"), a three-part number for its stable release ("4.5.1"), or a two-part number for
// the newest stable release of that line ("4.5"). Nothing for anything else. A patch number of 0,
// as .NET's tools write it ("4.5.0", "4.5.0-rc1"), names the release without one, as Godot's tags
// do ("4.5-stable", "4.5-rc1"): an exact version text.
struct VersionRequest {
    enum class Kind { Exact, Release, Line } kind;
    QString text; // the version text, the release's number, or the line
};
std::optional<VersionRequest> parseVersionRequest(const QString& text);

// The newest of `candidates` in a line ("4.5": 4.5 and every 4.5.x; "3": every 3.x; "": all),
// numbers compared as numbers: of its stable releases, or with `preReleases` of its pre-releases.
// Nothing when the line has none.
std::optional<QString> newestOfLine(const QStringList& candidates, const QString& line,
                                    bool preReleases);

// The version text among `candidates` that `request` names; nothing when none is.
std::optional<QString> resolveVersion(const VersionRequest& request, const QStringList& candidates);

} // namespace backend
