// SPDX-License-Identifier: MIT
#pragma once

#include "project.h"
#include "scanner.h"

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// The `godot` command: Orlund started under the editor's own name runs the editor that the
// project at hand asks for, as if it were that editor. A third front end, beside the window and
// the command line, that needs neither a window nor, mostly, an event loop.
namespace cli {

// Whether a program started as `programPath` is the godot command: its file name is "godot",
// and on Windows "godot.exe" or "godot" in any case.
bool isGodotCommand(const QString& programPath, const QString& os);

// The project folder the godot command looks at for Godot's own `arguments`: the one they name
// (--path DIR, a project.godot), else the first folder from `current` upwards that holds a
// project or a pin; nothing when there is none.
std::optional<QString> godotFolderFor(const QStringList& arguments, const QString& current);

// What the godot command runs: what is asked for, and the installed version that answers it.
struct GodotPick {
    backend::ProjectWants wants;
    std::optional<QString> version;  // nothing: not installed
    backend::InstallListing listing; // what the install folder held when it was chosen
};

// From ORLUND_GODOT and ORLUND_GODOT_MONO in the environment, else the project in `folder`, else
// the newest installed stable release; the reason when a pin names no version. The variables
// are read one by one: the godot command builds no copy of the whole environment.
std::variant<GodotPick, QString> pickGodot(const std::optional<QString>& folder);

// Why that version: "4.4.1-stable, from /game/.godot-version".
QString pickReason(const GodotPick& pick);

// The one line for a version that is not installed: what was asked for, by which file, and the
// command that installs it.
QString notInstalledLine(const backend::ProjectWants& wants);

// Runs as the godot command, with the program's own arguments. On Linux it becomes the editor
// (exec) and returns only when it cannot; on Windows it waits for the editor's console build and
// answers its status. Orlund's own failures answer 1 with a line on standard error.
int runGodot(int argc, char* argv[]);

// What `orlund shim` puts in place on `os`, the running program being `program`: on Linux a
// link "godot" in `folder` to the program. On Windows a copy "godot.exe" of the console program
// (orlund.com) beside the program, where the libraries it loads are; and, for a `folder`
// elsewhere, a "godot.cmd" there that hands its arguments to that copy.
struct ShimFile {
    enum class Kind { Link, Copy, Script } kind;
    QString path;
    QString source;  // Link: its target; Copy: the file copied
    QByteArray text; // Script: its text
};
QList<ShimFile> shimFiles(const QString& os, const QString& program, const QString& folder);

// Whether `folder` is one of the folders in a PATH variable's value on `os` (Windows: separated
// by ";", case and separators aside).
bool onSearchPath(const QString& folder, const QString& searchPath, const QString& os);

// Puts the godot command in `folder` (created if missing) and says whether PATH leads there;
// refuses, changing nothing, where a file of someone else's is in the way. A status.
int makeShim(const QString& folder);

} // namespace cli
