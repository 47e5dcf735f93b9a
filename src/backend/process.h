#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Running the external programs (curl, unzip, tar): found on the search path, given an argument
// list and never a shell, reading nothing (a prompt meets end of input instead of waiting for
// ever), writing to the program's own console.
namespace backend {

struct Command {
    QString program;
    QStringList arguments;
    friend bool operator==(const Command&, const Command&) = default;
};

// The exit code; -1 when the program is missing, cannot start, crashes or is stopped (all but
// the last said on standard error). `whileRunning` is called a few times a second meanwhile.
int runToCompletion(const Command& command, const std::function<void()>& whileRunning = {});
// Ends the program that runToCompletion is waiting for, if there is one.
void stopRunningProgram();

} // namespace backend
