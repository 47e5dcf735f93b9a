#include "waiting.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace backend {

namespace {
bool inputAllowed = false;
}

void waitIn(QEventLoop& loop) {
    loop.exec(inputAllowed ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

void keepDrawing() {
    QCoreApplication::processEvents(inputAllowed ? QEventLoop::AllEvents
                                                 : QEventLoop::ExcludeUserInputEvents);
}

void setInputAllowedWhileWaiting(bool allowed) {
    inputAllowed = allowed;
}

} // namespace backend
