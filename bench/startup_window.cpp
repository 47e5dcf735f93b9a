// SPDX-License-Identifier: MIT
// Orlund's start-up as the program runs it (core, window shown, first list update), for timing
// and memory beside bare_window. By default the network is down; with "slow" the network is up,
// a token is set and GitHub takes 2 s to answer. With "idle" it waits a second once shown and
// prints its resident memory; otherwise it quits as soon as the window is first shown.
#include "mainwindow.h"

#include "backend.h"
#include "testing.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include "idle.h"
#include "startup.h"

namespace {

// The value of a "name=value" word among `words`.
QString valueOf(const QStringList& words, const QString& name) {
    for (const QString& word : words)
        if (word.startsWith(name + u'=')) return word.mid(name.size() + 1);
    return {};
}

} // namespace

int main(int argc, char* argv[]) {
    const QStringList modes = [&] {
        QStringList words;
        for (int i = 1; i < argc; ++i)
            words.append(QString::fromLocal8Bit(argv[i]));
        return words;
    }();
    const bool slow = modes.contains(QStringLiteral("slow"));
    // Only now: a server made before the application has no event loop to hear it.
    QApplication application(argc, argv);
    // What the start-up needs (a home with settings, a GitHub) comes ready from whoever times
    // it with "home=DIR port=N", so that none of it is timed; else it is made here.
    QString homePath = valueOf(modes, QStringLiteral("home"));
    quint16 port = quint16(valueOf(modes, QStringLiteral("port")).toUInt());
    QTemporaryDir home;
    QTcpServer github; // answers nothing for 2 s; connections to it complete, so the probe succeeds
    if (homePath.isEmpty()) {
        homePath = home.path();
        github.listen(QHostAddress::LocalHost);
        port = github.serverPort();
        if (!slow) github.close(); // now its port refuses at once: the network is down
        // A second start, as most are: the settings are there already.
        if (!writeBenchSettings(homePath, slow)) return 1;
        QObject::connect(&github, &QTcpServer::pendingConnectionAvailable, &github, [&] {
            while (QTcpSocket* socket = github.nextPendingConnection())
                QTimer::singleShot(2000, socket, [socket] {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n[]");
                    socket->disconnectFromHost();
                });
        });
    }
    backend::testing::setProbeTarget(QStringLiteral("127.0.0.1"), port, std::chrono::seconds(3));
    backend::testing::setApiBase(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    backend::startCore(QStringLiteral("Linux"), homePath);
    ui::startUp();
    return runUntilShown(ui::FRONTEND, modes.contains(QStringLiteral("idle")));
}
