// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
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
// The same for several programs at once, each with its exit code, in the order given: the wait
// is that of the slowest. `standardOutputs` and `standardErrors` keep what each one writes there.
QList<int> runTogether(const QList<Command>& commands,
                       const std::function<void()>& whileRunning = {},
                       QList<QByteArray>* standardOutputs = nullptr,
                       QList<QByteArray>* standardErrors = nullptr);
// Ends the programs that runToCompletion or runTogether is waiting for, if there are any; or
// only the one at `which` in runTogether's list.
void stopRunningProgram();
void stopRunningProgram(qsizetype which);

} // namespace backend
