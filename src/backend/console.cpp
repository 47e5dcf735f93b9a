#include "console.h"

#include <cstdio>

namespace backend {

namespace {

void writeLine(std::FILE* stream, const QString& line) {
    const QByteArray bytes = line.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void printLine(const QString& line) {
    writeLine(stdout, line);
}
void printError(const QString& line) {
    writeLine(stderr, line);
}

} // namespace backend
