// SPDX-License-Identifier: MIT
// The program's window, started as the program starts it but on a temporary home and a loopback
// network, for tests that need it in a process of its own under a real X server. Once the window
// is shown it starts one action and says so on standard output ("busy" and the window's X id), so
// that a test can close the window meanwhile, as a person closes it with the window manager.
// Usage: window_helper list   the first list update, while GitHub takes 2 s to answer
//        window_helper remove the removal of a mono version of 30,000 files
#include "handlers.h"
#include "mainwindow.h"

#include "backend.h"
#include "testing.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

const QString monoFolder = QStringLiteral("Godot_v4.2-stable_mono_linux_x86_64");

bool fillMonoFolder(const QString& folder, int files) {
    if (!QDir().mkpath(folder)) return false;
    for (int i = 0; i < files; ++i) {
        QFile file(folder + QStringLiteral("/file%1.txt").arg(i));
        if (!file.open(QIODevice::WriteOnly)) return false;
    }
    return true;
}

void say(const QString& line) {
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode != u"list" && mode != u"remove") return 2;
    QApplication application(argc, argv);
    QTemporaryDir home;
    const QString games = home.path() + QStringLiteral("/games");
    QTcpServer github; // answers each request after 2 s; connections complete, so probes succeed
    github.listen(QHostAddress::LocalHost);
    const quint16 port = github.serverPort();
    if (mode == u"remove") {
        github.close(); // the network is down: the list is what is installed
        if (!fillMonoFolder(games + u'/' + monoFolder, 30000)) return 3;
    }
    QDir().mkpath(games);
    backend::testing::setProbeTarget(QStringLiteral("127.0.0.1"), port, std::chrono::seconds(3));
    backend::testing::setApiBase(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    backend::startCore(QStringLiteral("Linux"), home.path());
    backend::suddenSet(games, QStringLiteral("token"));
    QObject::connect(&github, &QTcpServer::pendingConnectionAvailable, &github, [&] {
        while (QTcpSocket* socket = github.nextPendingConnection())
            QTimer::singleShot(2000, socket, [socket] {
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n[]");
                socket->disconnectFromHost();
            });
    });
    ui::startUp();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (!ui::FRONTEND->windowHandle() || !ui::FRONTEND->windowHandle()->isExposed()) return;
        poll.stop();
        // The window's X id, for whoever closes it.
        const QString busy = QStringLiteral("busy %1").arg(ui::FRONTEND->winId());
        if (mode == u"list") return say(busy); // the first list update waits for GitHub now
        QTimer::singleShot(0, [busy] {
            ui::MONO_CHECK->setChecked(true);
            say(busy);
            ui::tryRemove();
            say(QStringLiteral("removed"));
        });
    });
    poll.start(1);
    const int status = QApplication::exec();
    say(QStringLiteral("ended"));
    return status;
}
