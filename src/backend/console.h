#pragma once

#include <QString>

// The console is the program's only report: one line per message, flushed at once so that a
// pipe or a log sees it while the program still runs.
namespace backend {

void printLine(const QString& line);  // standard output
void printError(const QString& line); // standard error

} // namespace backend
