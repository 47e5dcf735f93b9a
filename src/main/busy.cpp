// SPDX-License-Identifier: MIT
#include "busy.h"

#include "backend.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace ui {

namespace {

int depth = 0;
QPointer<QWidget> allowedWindow;
QList<QPointer<QWidget>> closeWhenDone;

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

// Input from the window system reaches a window's QWindow first, then its widgets, or what
// belongs to one of them, such as the progress window's Escape shortcut.
bool isForAllowedWindow(QObject* receiver) {
    if (!allowedWindow) return false;
    if (receiver == allowedWindow->windowHandle()) return true;
    for (QObject* owner = receiver; owner; owner = owner->parent())
        if (const auto* widget = qobject_cast<QWidget*>(owner))
            return widget->window() == allowedWindow;
    return false;
}

bool postponeClose(QObject* receiver, QEvent* event) {
    auto* window = qobject_cast<QWidget*>(receiver);
    if (!window || !window->isWindow() || window == allowedWindow) return false;
    if (!closeWhenDone.contains(window)) closeWhenDone.append(window);
    event->ignore();
    backend::cancelRunningAction();
    return true;
}

} // namespace

bool InputBlocker::eventFilter(QObject* receiver, QEvent* event) {
    if (event->type() == QEvent::Close) return postponeClose(receiver, event);
    return isUserInput(event->type()) && !isForAllowedWindow(receiver);
}

BusyScope::BusyScope() {
    if (depth++ > 0) return;
    backend::clearCancel();
    QCoreApplication::instance()->installEventFilter(&blocker());
}

BusyScope::~BusyScope() {
    if (--depth > 0) return;
    backend::clearCancel(); // a cancel ends its own action and no later one
    QCoreApplication::instance()->removeEventFilter(&blocker());
    allowedWindow = nullptr;
    for (const QPointer<QWidget>& window : std::exchange(closeWhenDone, {}))
        if (window) QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
}

void allowInputTo(QWidget* window) {
    allowedWindow = window;
}

bool busy() {
    return depth > 0;
}

} // namespace ui
