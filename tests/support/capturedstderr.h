/*
 * Points standard error's descriptor at a temporary file until text() or the destructor puts the
 * saved duplicate back.
 */
#pragma once

#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

// Everything this process writes to standard error while it lives, for checking messages.
class CapturedStderr {
  public:
    CapturedStderr() {
        file.open();
        std::fflush(stderr);
        saved = ::dup(STDERR_FILENO);
        ::dup2(file.handle(), STDERR_FILENO);
    }
    ~CapturedStderr() { restore(); }

    QByteArray text() {
        restore();
        file.seek(0);
        return file.readAll();
    }

  private:
    QTemporaryFile file;
    int saved = -1;

    void restore() {
        // After text() has run, the destructor finds -1 here and does nothing.
        if (saved < 0) return;
        // Text still buffered must reach the file before the descriptor leaves it.
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        saved = -1;
    }
};
