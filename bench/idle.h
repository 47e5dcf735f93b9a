// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

// Runs the event loop until `window` is exposed on the screen, then quits, or with `idle` waits
// a second more and prints the resident memory (VmRSS) first.
inline int runUntilShown(QWidget* window, bool idle) {
    QTimer poll; // looks between events, nested waits included, whether the window is up yet
    QObject::connect(&poll, &QTimer::timeout, &poll, [&poll, window, idle] {
        if (!window->windowHandle() || !window->windowHandle()->isExposed()) return;
        poll.stop();
        if (!idle) return QApplication::quit();
        QTimer::singleShot(1000, [] {
            QFile status(QStringLiteral("/proc/self/status"));
            status.open(QIODevice::ReadOnly);
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmRSS")) std::printf("%s\n", line.constData());
            QApplication::quit();
        });
    });
    poll.start(1);
    return QApplication::exec();
}
