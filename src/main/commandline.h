// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The two questions a desktop program answers on its command line without opening a window or
// touching its settings: --help and --version. Every other argument is Qt's to read.
namespace ui {

struct CommandLineAnswer {
    QString text; // for standard output
    int exitCode = 0;
};

// The answer to the program's arguments (the program's name first), or nothing: start as usual.
std::optional<CommandLineAnswer> answerCommandLine(const QStringList& arguments);

} // namespace ui
