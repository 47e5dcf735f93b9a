// SPDX-License-Identifier: MIT
#include "waiting.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QList>

namespace backend {

namespace {
bool cancelled = false;
QList<QEventLoop*> running; // innermost last
} // namespace

void waitIn(QEventLoop& loop) {
    if (cancelled) return;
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
    return cancelled;
}

void clearCancel() {
    cancelled = false;
}

} // namespace backend
