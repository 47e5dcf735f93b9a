// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

// Everything this process writes to one of its standard streams while the capture lives.
template <int Descriptor> class CapturedStream {
  public:
    CapturedStream() {
        file.open();
        flush();
        saved = ::dup(Descriptor);
        ::dup2(file.handle(), Descriptor);
    }
    ~CapturedStream() { restore(); }
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    // Ends the capture and answers what was written, with Windows' CR LF line ends read as LF:
    // the command line's own tests check the ends themselves.
    QByteArray text() {
        restore();
        file.seek(0);
        return file.readAll().replace("\r\n", "\n");
    }

  private:
    QTemporaryFile file;
    int saved = -1;

    static void flush() {
        std::fflush(stdout);
        std::fflush(stderr);
    }
    void restore() {
        if (saved < 0) return;
        flush();
        ::dup2(saved, Descriptor);
        ::close(saved);
        saved = -1;
    }
};

using CapturedStdout = CapturedStream<STDOUT_FILENO>;
using CapturedStderr = CapturedStream<STDERR_FILENO>;

// What a command run in this process answered, and what it wrote to each stream.
struct Outcome {
    int status;
    QByteArray out;
    QByteArray err;
};

template <typename Command> Outcome outcomeOf(Command command) {
    CapturedStdout out;
    CapturedStderr err;
    const int status = command();
    return {status, out.text(), err.text()};
}
