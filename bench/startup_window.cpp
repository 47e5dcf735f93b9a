// SPDX-License-Identifier: MIT
// Orlund's start-up as the program runs it (core, window shown, first list update), for timing
// and memory beside bare_window. By default the network is down; with "slow" the network is up,
// a token is set and GitHub takes 2 s to answer. With "idle" it waits a second once shown and
// prints its resident memory; otherwise it quits as soon as the window is first shown.
#include "mainwindow.h"

#include "backend.h"
#include "testing.h"

#include <QApplication>
#include <QMainWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include "idle.h"

int main(int argc, char* argv[]) {
    const QStringList modes = [&] {
        QStringList words;
        for (int i = 1; i < argc; ++i)
            words.append(QString::fromLocal8Bit(argv[i]));
        return words;
    }();
    QTemporaryDir home;
    QTcpServer github; // answers nothing for 2 s; connections to it complete, so the probe succeeds
    github.listen(QHostAddress::LocalHost);
    const quint16 port = github.serverPort();
    const bool slow = modes.contains(QStringLiteral("slow"));
    if (!slow) github.close(); // now its port refuses at once: the network is down
    backend::testing::setProbeTarget(QStringLiteral("127.0.0.1"), port, std::chrono::seconds(3));
    backend::testing::setApiBase(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));

    backend::startCore(QStringLiteral("Linux"), home.path());
    if (slow) backend::suddenSet(home.path(), QStringLiteral("token"));
    QApplication application(argc, argv);
    QObject::connect(&github, &QTcpServer::pendingConnectionAvailable, &github, [&] {
        while (QTcpSocket* socket = github.nextPendingConnection())
            QTimer::singleShot(2000, socket, [socket] {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n[]");
                socket->disconnectFromHost();
            });
    });
    ui::startUp();
    return runUntilShown(ui::FRONTEND, modes.contains(QStringLiteral("idle")));
}
