// SPDX-License-Identifier: MIT
#include "waiting.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>

#include <csignal>
#include <cstdlib>

namespace backend {

namespace {
bool cancelled = false;
QList<QEventLoop*> running; // innermost last
volatile std::sig_atomic_t stopSignalled = 0;
} // namespace

// The test comes before the loop starts because cancelRunningAction reaches just the loops already
// in `running`: a wait begun after the cancel would never be told to quit.
void waitIn(QEventLoop& loop) {
    if (actionCancelled()) return;
    running.append(&loop);
    loop.exec();
    running.removeOne(&loop);
}

void keepDrawing() {
    QCoreApplication::processEvents();
}

void cancelRunningAction() {
    cancelled = true;
    for (QEventLoop* loop : std::as_const(running))
        loop->quit();
}

bool actionCancelled() {
    return cancelled || stopSignalled != 0;
}

void clearCancel() {
    cancelled = false;
}

void noteStopSignal(bool endOnSecond) {
    // _Exit runs no destructors and no atexit handlers, so it may be called inside a signal
    // handler.
    if (stopSignalled != 0 && endOnSecond) std::_Exit(130);
    stopSignalled = 1;
}

} // namespace backend
