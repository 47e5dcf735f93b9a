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

// The widget an event is for: the widget itself, the widget whose window a QWindow is, or the
// widget that owns the receiver, such as the progress window's Escape shortcut.
QWidget* widgetOf(QObject* receiver) {
    if (auto* widget = qobject_cast<QWidget*>(receiver)) return widget;
    if (auto* window = qobject_cast<QWindow*>(receiver)) {
        for (QWidget* topLevel : QApplication::topLevelWidgets())
            if (topLevel->windowHandle() == window) return topLevel;
        return nullptr;
    }
    for (QObject* owner = receiver ? receiver->parent() : nullptr; owner; owner = owner->parent())
        if (auto* widget = qobject_cast<QWidget*>(owner)) return widget;
    return nullptr;
}

// Input from the window system reaches a window's QWindow first, then its widgets. What the
// allowed window opens in turn, such as a chooser's drop-down list or its question whether to
// make a folder, belongs to it too.
bool isForAllowedWindow(QObject* receiver) {
    if (!allowedWindow) return false;
    QWidget* const target = widgetOf(receiver);
    // A popup, such as a path field's completions, may have no parent at all; while input is
    // blocked, only the allowed window can have opened one.
    if (target && target->window()->windowType() == Qt::Popup) return true;
    for (QWidget* widget = target; widget; widget = widget->parentWidget())
        if (widget == allowedWindow) return true;
    return false;
}

bool postponeClose(QObject* receiver, QEvent* event) {
    auto* window = qobject_cast<QWidget*>(receiver);
    // A dialog ends by closing itself: the allowed window's close is its own business.
    if (!window || !window->isWindow() || isForAllowedWindow(window)) return false;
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

QWidget* allowInputTo(QWidget* window) {
    return std::exchange(allowedWindow, window);
}

bool busy() {
    return depth > 0;
}

} // namespace ui
