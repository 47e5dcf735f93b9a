// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>

// Runs the event loop until `window` has been drawn once, then quits, or with `idle` waits a
// second more and prints the resident memory (VmRSS) first.
inline int runUntilShown(QWidget* window, bool idle) {
    QTimer::singleShot(0, window, [idle] {
        if (!idle) return QApplication::quit();
        QTimer::singleShot(1000, [] {
            QFile status(QStringLiteral("/proc/self/status"));
            status.open(QIODevice::ReadOnly);
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmRSS")) std::printf("%s\n", line.constData());
            QApplication::quit();
        });
    });
    return QApplication::exec();
}
