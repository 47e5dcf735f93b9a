// SPDX-License-Identifier: MIT
#pragma once

#include "busy.h"
#include "mainwindow.h"

#include "backend.h"
#include "hostbuilds.h"
#include "offline.h"
#include "program.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTest>

// The program's start-up, in-process, on a temporary home folder, with the rules of the platform
// the tests run on.
namespace fixture {

inline QString settingsPath(const QString& home) {
    return programSettingsPath(home);
}

inline bool writeSettings(const QString& home, const QString& appPath, const QString& token) {
    QDir().mkpath(programDataFolder(home));
    QFile file(settingsPath(home));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(backend::encodeSettings({appPath, token})) > 0;
}

// The core's start. A Windows profile always holds AppData\Roaming; a test's new home does not.
inline void startCore(const QString& home) {
    if (onWindows()) QDir(home).mkpath(QStringLiteral("AppData/Roaming"));
    backend::startCore(backend::platformName(), QDir::toNativeSeparators(home));
}

// The program's start-up: the core starts, the window is shown, and its first list comes in.
inline bool startWindow(const QString& home) {
    startCore(home);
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

// Whether the console's last line is this one, whatever the unpacker said before it: unzip lists
// what it unpacks, tar.exe says nothing.
inline bool lastLineIs(const QByteArray& console, const QByteArray& line) {
    return console == line + '\n' || console.endsWith('\n' + line + '\n');
}

// The first line each stand-in editor wrote to `starts` as it started: its name and arguments,
// one start after another.
inline QString editorStarts(const QString& starts) {
    QFile file(starts);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    QStringList lines = linesOf(file.readAll());
    lines.removeAll(QString());
    return lines.join(u'|');
}

inline void closeWindow() {
    delete ui::FRONTEND;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace fixture
