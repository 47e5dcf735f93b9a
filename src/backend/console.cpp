// SPDX-License-Identifier: MIT
#include "console.h"

#include <QLocale>

#include <cstdio>

namespace backend {

namespace {

struct Console {
    std::FILE* file;
    bool midLine = false; // another program's output ended without a line break
};
Console output{stdout};
Console error{stderr};
bool resultsOnly = false;

Console& consoleFor(Stream stream) {
    return stream == Stream::Output ? output : error;
}

void write(Console& console, const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), console.file);
    std::fflush(console.file);
    console.midLine = !bytes.endsWith('\n');
}

void writeLine(Console& console, const QString& line) {
    // Both streams often share one terminal: a line left open on either would swallow ours.
    for (Console* open : {&output, &error})
        if (open->midLine) write(*open, "\n");
    write(console, line.toLocal8Bit() + '\n');
}

} // namespace

void printLine(const QString& line) {
    writeLine(output, line);
}
void printError(const QString& line) {
    writeLine(error, line);
}

QString sizeText(qint64 bytes) {
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

void passThrough(Stream stream, const QByteArray& bytes) {
    write(consoleFor(resultsOnly ? Stream::Error : stream), bytes);
}

void keepOutputForResults() {
    resultsOnly = true;
}

} // namespace backend
