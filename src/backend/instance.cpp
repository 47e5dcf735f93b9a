// SPDX-License-Identifier: MIT
#include "instance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

namespace backend {

namespace {

constexpr int answerWithinMs = 800;
// What fits a Unix socket's address, with room to spare.
constexpr qsizetype longestSocketPath = 100;
const QByteArray taken = "ok\n";

QPointer<QLocalServer> server;

QString hashedName(const QString& dataFolder) {
    const QByteArray hash =
        QCryptographicHash::hash(dataFolder.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("orlund-") + QString::fromLatin1(hash.left(24));
}

} // namespace

QString instanceSocketName(const QString& os, const QString& dataFolder) {
    if (os == u"Windows") return hashedName(dataFolder);
    const QString path = dataFolder + QStringLiteral("window.socket");
    return path.toLocal8Bit().size() <= longestSocketPath ? path : hashedName(dataFolder);
}

bool handOverToRunningWindow(const QString& os, const QString& dataFolder,
                             const QByteArray& request) {
    QLocalSocket socket;
    socket.connectToServer(instanceSocketName(os, dataFolder));
    if (!socket.waitForConnected(answerWithinMs)) return false;
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(answerWithinMs)) return false;
    // The window answers once it has taken the request; a busy one takes it a little later, but
    // it has it.
    while (socket.bytesAvailable() < taken.size() && socket.waitForReadyRead(answerWithinMs)) {
    }
    return true;
}

bool listenForLaterStarts(const QString& os, const QString& dataFolder,
                          const std::function<void(const QByteArray&)>& onRequest) {
    const QString name = instanceSocketName(os, dataFolder);
    auto* listener = new QLocalServer;
    listener->setSocketOptions(QLocalServer::UserAccessOption);
    bool listening = listener->listen(name);
    if (!listening && listener->serverError() == QAbstractSocket::AddressInUseError) {
        // Nobody answered this start's hand-over: what is there is a dead Orlund's socket, unless
        // another window started at the very same moment.
        QLocalSocket alive;
        alive.connectToServer(name);
        if (!alive.waitForConnected(answerWithinMs)) {
            QLocalServer::removeServer(name);
            listening = listener->listen(name);
        }
    }
    if (!listening) {
        delete listener;
        return false;
    }
    QObject::connect(listener, &QLocalServer::newConnection, listener, [listener, onRequest] {
        while (QLocalSocket* client = listener->nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(
                client, &QLocalSocket::readyRead, client, [client, listener, onRequest] {
                    if (!client->canReadLine()) return;
                    const QByteArray request = client->readLine().trimmed();
                    client->write(taken);
                    client->flush();
                    // Not inside the socket's signal: the request may wait for the network in a
                    // nested loop, where the socket, its start gone, would be deleted under it.
                    QTimer::singleShot(0, listener, [onRequest, request] { onRequest(request); });
                });
        }
    });
    delete server;
    server = listener;
    return true;
}

void stopListening() {
    delete server;
}

QByteArray openProjectRequest(const QString& folder) {
    return "open " + folder.toUtf8().toPercentEncoding();
}

std::optional<QString> projectOfRequest(const QByteArray& request) {
    const QByteArray verb = "open ";
    if (!request.startsWith(verb) || request.size() == verb.size()) return std::nullopt;
    return QString::fromUtf8(QByteArray::fromPercentEncoding(request.mid(verb.size())));
}

} // namespace backend
