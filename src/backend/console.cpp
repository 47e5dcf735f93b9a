// SPDX-License-Identifier: MIT
#include "console.h"

#include "text.h"

#include <QLocale>

#include <cstdio>
#include <utility>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#endif

namespace backend {

namespace {

// The streams are written as bytes, so that another program's output, which ends its lines
// itself, passes through unchanged; Orlund's own lines end as the platform ends them.
#ifdef Q_OS_WIN
const QByteArray lineEnd = QByteArrayLiteral("\r\n");
[[maybe_unused]] const bool binaryStreams =
    _setmode(_fileno(stdout), _O_BINARY) != -1 && _setmode(_fileno(stderr), _O_BINARY) != -1;
#else
const QByteArray lineEnd = QByteArrayLiteral("\n");
#endif

struct Console {
    std::FILE* file;
    bool midLine = false; // another program's output ended without a line break
    bool redrawn = false; // the open line is our own, drawn again in place
};
Console output{stdout};
Console error{stderr};
bool resultsOnly = false;
LineListener lineListener;

Console& consoleFor(Stream stream) {
    return stream == Stream::Output ? output : error;
}

void write(Console& console, const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), console.file);
    std::fflush(console.file);
    console.midLine = !bytes.endsWith('\n');
    console.redrawn = false;
}

// Both streams often share one terminal: a line left open on either would swallow what follows.
void endOpenLines() {
    for (Console* open : {&output, &error})
        if (open->midLine) write(*open, lineEnd);
}

void writeLine(Console& console, const QString& line) {
    endOpenLines();
    write(console, withoutControls(line).toLocal8Bit() + lineEnd);
}

void tellListener(Stream stream, const QString& line) {
    if (lineListener) lineListener(stream, withoutControls(line));
}

} // namespace

void printLine(const QString& line) {
    writeLine(output, line);
    tellListener(Stream::Output, line);
}
void printError(const QString& line) {
    writeLine(error, line);
    tellListener(Stream::Error, line);
}

QString sizeText(qint64 bytes) {
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

void redrawLine(const QString& line) {
    // Over the line's own earlier text only: another program's unfinished line stays.
    if (!error.redrawn) endOpenLines();
    // Back to the line's start, the new text, and away with what the old one had more.
    write(error, '\r' + withoutControls(line).toLocal8Bit() + "\x1b[K");
    error.redrawn = true;
}

void endRedrawnLine() {
    if (error.redrawn) write(error, lineEnd);
}

void passThrough(Stream stream, const QByteArray& bytes) {
    // Another program's words start below our redrawn line; its own unfinished line continues.
    if (!bytes.isEmpty()) endRedrawnLine();
    write(consoleFor(resultsOnly ? Stream::Error : stream), bytes);
}

void keepOutputForResults() {
    resultsOnly = true;
}

LineListener setLineListener(LineListener listener) {
    return std::exchange(lineListener, std::move(listener));
}

} // namespace backend
