// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The console is the program's only report: one line per message, flushed at once so that a
// pipe or a log sees it while the program still runs. The external programs' output passes
// through here too, so that each of our own lines starts on a line of its own even where a
// program's last words ended without a line break.
namespace backend {

// Each line goes through withoutControls (text.h): whatever it holds, no terminal escape.
void printLine(const QString& line);  // standard output
void printError(const QString& line); // standard error

// A line on standard error that a terminal draws again in place, such as a download's progress:
// whatever is printed next, by Orlund or by another program, starts on a line below it.
void redrawLine(const QString& line);
// Ends the redrawn line, when one is open, keeping what it says.
void endRedrawnLine();

// A size as the console and the window give it: "61.4 MB".
QString sizeText(qint64 bytes);

enum class Stream { Output, Error };
void passThrough(Stream stream, const QByteArray& bytes);
// Where standard output holds results alone (the command line's versions and paths), what other
// programs write there goes to standard error instead.
void keepOutputForResults();

// Whoever shows the lines besides the console, such as a window that says what its action did:
// told each line that printLine or printError prints, as printed, and the stream it went to. An
// empty function tells no one. Answers the listener it replaces, to be put back after.
using LineListener = std::function<void(Stream stream, const QString& line)>;
LineListener setLineListener(LineListener listener);

} // namespace backend
