// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// The export templates of an installed version: the archive its release publishes
// ("Godot_v4.5.1-stable_export_templates.tpz"), unpacked the way an editor is, with its checksum
// checked, through a staging folder, into the folder where that editor looks for them:
// <data>/export_templates/<the text of the archive's templates/version.txt>/.
namespace backend {

// The folder name an archive's version.txt gives ("4.5.1.stable", "4.6.rc1", "4.5.stable.mono"):
// its text with surrounding white space trimmed, at least three dot-separated parts of letters
// and digits; nothing for anything else.
std::optional<QString> templatesVersionOf(const QByteArray& versionTxt);

// What a version text's templates are called, as a folder and as its release's asset.
QString templatesFolderName(const QString& versionText, const QString& mono);
QString templatesAssetName(const QString& versionText, const QString& mono);

// Where an editor looks for export templates: in self-contained mode `editor_data` beside it;
// otherwise its data folder, on Linux $XDG_DATA_HOME/godot or ~/.local/share/godot, on Windows
// %APPDATA%\Godot. `editor` may be empty when no editor is installed.
QString exportTemplatesRoot(const QString& os, const QProcessEnvironment& environment,
                            const QString& home, const QString& editor, bool selfContained);
// Every folder that export templates for the editors in `installFolder` may go to: the user's,
// and each self-contained editor's there that exists.
QStringList templatesRoots(const QString& installFolder);
// A file "._sc_" or "_sc_" beside the editor puts it in self-contained mode.
bool isSelfContained(const QString& editor);

// The templates folder of a version for its installed editor, or where an editor of it would
// look when none is installed.
QString templatesFolder(const QString& versionText, const QString& mono);
bool templatesInPlace(const QString& versionText, const QString& mono);

// 0 when the templates are in place, 1 otherwise; the reason is on standard error. Adding needs
// the version's editor installed, and replaces templates already there whole or not at all.
int addTemplates(const QString& versionText, const QString& mono);
int removeTemplates(const QString& versionText, const QString& mono);

} // namespace backend
