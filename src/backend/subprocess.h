// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// Running the external programs (curl, unzip, tar, git): found on the search path (on Windows,
// the system's own in its folder, git alone on the search path), given an argument list and never a
// shell, reading nothing and without a terminal (a prompt meets end of input instead of waiting for
// ever), their output passed through to the program's own console, and ended when Orlund ends,
// however it ends.
namespace backend {

// Which file runs for `program` ("curl", "tar") on `os`. On Windows the copy that ships with the
// system, by its full path in %SystemRoot%\System32 (the environment's SystemRoot), never one
// that comes first on the search path, such as Git's GNU tar, which cannot read a zip; empty
// when SystemRoot names no folder. Elsewhere, and for git, which Windows does not ship, the bare
// name, for the search path to find.
QString programFile(const QString& os, const QString& program,
                    const QProcessEnvironment& environment);

struct Command {
    QString program;
    QStringList arguments;
    QStringList environment = {}; // "NAME=value", set for this program alone
    QString folder = {};          // the folder it runs in; empty: ours
    friend bool operator==(const Command&, const Command&) = default;
};

// The exit code; -1 when the program is missing, cannot start, crashes, is stopped or the action
// is cancelled (the first three said on standard error). `whileRunning` is called a few times a
// second meanwhile. With `standardOutput` or `standardError`, what the program writes there is
// kept, not shown.
int runToCompletion(const Command& command, const std::function<void()>& whileRunning = {},
                    QByteArray* standardOutput = nullptr, QByteArray* standardError = nullptr);
// Ends the program that runToCompletion is waiting for, if there is one.
void stopRunningProgram();

} // namespace backend
