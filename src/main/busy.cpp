#include "busy.h"

#include "backend.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace ui {

namespace {

int depth = 0;
QPointer<QWidget> allowedWindow;

InputBlocker& blocker() {
    static InputBlocker instance;
    return instance;
}

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave: return true;
    default: return false;
    }
}

} // namespace

bool InputBlocker::eventFilter(QObject* receiver, QEvent* event) {
    if (!isUserInput(event->type())) return false;
    const auto* widget = qobject_cast<QWidget*>(receiver);
    return !(allowedWindow && widget && widget->window() == allowedWindow);
}

BusyScope::BusyScope() {
    if (depth++ > 0) return;
    QCoreApplication::instance()->installEventFilter(&blocker());
    // The core's waits may now take input: the filter drops what is not for the allowed window.
    backend::setInputAllowedWhileWaiting(true);
}

BusyScope::~BusyScope() {
    if (--depth > 0) return;
    backend::setInputAllowedWhileWaiting(false);
    QCoreApplication::instance()->removeEventFilter(&blocker());
    allowedWindow = nullptr;
}

void allowInputTo(QWidget* window) {
    allowedWindow = window;
}

bool busy() {
    return depth > 0;
}

} // namespace ui
