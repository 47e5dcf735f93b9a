// SPDX-License-Identifier: MIT
// Orlund's start-up as the program runs it (core, first list update with the network down, window
// shown), for timing and memory beside bare_window. With "idle" it waits a second once shown and
// prints its resident memory; otherwise it quits as soon as the window is first shown.
#include "mainwindow.h"

#include "backend.h"
#include "testing.h"

#include <QApplication>
#include <QMainWindow>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include "idle.h"

int main(int argc, char* argv[]) {
    QTemporaryDir home;
    QTcpServer closed; // bound for its number, then closed: the probe is refused at once
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    backend::testing::setProbeTarget(QStringLiteral("127.0.0.1"), port, std::chrono::seconds(3));

    backend::startCore(QStringLiteral("Linux"), home.path());
    QApplication application(argc, argv);
    ui::startUp();
    return runUntilShown(ui::FRONTEND, argc > 1 && qstrcmp(argv[1], "idle") == 0);
}
