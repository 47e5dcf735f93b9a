// SPDX-License-Identifier: MIT
#pragma once

#include "mainwindow.h"

#include "backend.h"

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

// The core starts, the window is built with its first list, then shown.
inline bool startWindow(const QString& home) {
    backend::startCore(QStringLiteral("Linux"), home);
    ui::buildWindow();
    ui::FRONTEND->show();
    return QTest::qWaitForWindowExposed(ui::FRONTEND);
}

inline void closeWindow() {
    delete ui::FRONTEND;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace fixture
