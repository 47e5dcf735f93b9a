// SPDX-License-Identifier: MIT
#pragma once

#include "busy.h"
#include "mainwindow.h"

#include "backend.h"
#include "offline.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTest>

// The program's start-up, in-process, on a temporary home folder.
namespace fixture {

inline QString settingsPath(const QString& home) {
    return home + QStringLiteral("/.orlund_data/settings.json");
}

inline bool writeSettings(const QString& home, const QString& appPath, const QString& token) {
    QDir().mkpath(home + QStringLiteral("/.orlund_data"));
    QFile file(settingsPath(home));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(backend::encodeSettings({appPath, token})) > 0;
}

// The program's start-up: the core starts, the window is shown, and its first list comes in.
inline bool startWindow(const QString& home) {
    backend::startCore(QStringLiteral("Linux"), home);
    ui::startUp();
    return QTest::qWaitForWindowExposed(ui::FRONTEND) &&
           QTest::qWaitFor([] { return ui::CUR_VERSION.has_value() && !ui::busy(); }, 10000);
}

// A click as the window system delivers it: to the widget's window, at the widget's place.
inline void clickThroughWindow(QWidget* widget) {
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(window, widget->rect().center()));
}

inline void closeWindow() {
    delete ui::FRONTEND;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace fixture
