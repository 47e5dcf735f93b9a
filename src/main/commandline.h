// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The two questions a desktop program answers on its command line without opening a window or
// touching its settings: --help and --version. Every other argument is Qt's to read.
namespace ui {

// What to print before exiting with 0, given the program's arguments (its name first); nothing:
// start as usual.
std::optional<QString> answerCommandLine(const QStringList& arguments);

} // namespace ui
