#pragma once

#include <QString>
#include <QStringList>

// Running the external programs (curl, unzip, tar): found on the search path, given an argument
// list and never a shell, reading nothing (a prompt meets end of input instead of waiting for
// ever), writing to the program's own console.
namespace backend {

struct Command {
    QString program;
    QStringList arguments;
    friend bool operator==(const Command&, const Command&) = default;
};

// The exit code; -1 when the program is missing, cannot start or crashes (said on standard error).
int runToCompletion(const Command& command);

} // namespace backend
