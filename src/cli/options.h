// SPDX-License-Identifier: MIT
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

// The two questions a desktop program answers on its command line without opening a window or
// touching its settings: --help and --version. Commands are the command line's; options are
// Qt's to read; any other word is a mistake.
namespace cli {

// What to print before exiting with 0, given the program's arguments (its name first); nothing:
// start as usual.
std::optional<QString> answerCommandLine(const QStringList& arguments);
// Whether the program's first argument names a Godot project (its folder or its project.godot),
// which the program then opens as 'orlund open' does, so that a file manager can hand it one.
bool namesProject(const QStringList& arguments);
// Whether a window could open: Windows always has a desktop; elsewhere the display server that
// Qt would draw on is named, or Qt is told to draw on a platform that needs none.
bool hasDisplay(const QString& os, const QProcessEnvironment& environment);
// Why the program's arguments (its name first) are no way to start the window; nothing: they are.
std::optional<QString> misusedCommandLine(const QStringList& arguments);

} // namespace cli
