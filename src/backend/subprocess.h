// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// Running the external programs (curl, unzip, tar): found on the search path, given an argument
// list and never a shell, reading nothing and without a terminal (a prompt meets end of input
// instead of waiting for ever), their output passed through to the program's own console, and
// ended when Orlund ends, however it ends.
namespace backend {

struct Command {
    QString program;
    QStringList arguments;
    QStringList environment = {}; // "NAME=value", set for this program alone
    friend bool operator==(const Command&, const Command&) = default;
};

// The exit code; -1 when the program is missing, cannot start, crashes, is stopped or the action
// is cancelled (the first three said on standard error). `whileRunning` is called a few times a
// second meanwhile. With `standardOutput`, what the program writes there is kept, not shown.
int runToCompletion(const Command& command, const std::function<void()>& whileRunning = {},
                    QByteArray* standardOutput = nullptr);
// Ends the program that runToCompletion is waiting for, if there is one.
void stopRunningProgram();

} // namespace backend
