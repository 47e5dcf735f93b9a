// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// What a command line asks for, read from its words alone: a pure rule, so that a table of
// argument lists tests it whole.
namespace cli {

enum class Command { List, Install, Path, Run, Remove, Templates, Open, Use, Which, Env, Shim };

struct Invocation {
    Command command = Command::List;
    bool help = false;        // --help: show the command's help
    bool showVersion = false; // --version: show the program's version
    bool mono = false;
    bool preReleases = false;
    bool installed = false;
    bool templates = false; // install: the export templates too
    bool remove = false;    // templates: remove them
    std::optional<QString> dir;
    QString version;             // VERSION as given
    QString project;             // open and which: PATH as given; shim: FOLDER
    QStringList editorArguments; // what follows "--", for the editor
};

// A command line that cannot be carried out, and why.
struct UsageError {
    QString message;
};

std::optional<Command> commandNamed(const QString& word);
QString nameOf(Command command);

// Reads the words after the program's name, the command first. Options may stand before or
// after VERSION; "--" ends Orlund's options.
std::variant<Invocation, UsageError> parseArguments(const QStringList& words);

QString helpFor(Command command);
// The commands in a line each, for the program's own --help.
QString commandSummary();

} // namespace cli
