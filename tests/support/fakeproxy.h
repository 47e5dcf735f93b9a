// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

// A small HTTP proxy on 127.0.0.1 that stands in for a corporate one: it opens tunnels (CONNECT)
// to port 443 only, which it takes to `tunnelTo` on 127.0.0.1 (the fake GitHub), and forwards
// plain-http requests with a Via header, by which a server can tell them from direct ones.
class FakeProxy : public QObject {
  public:
    explicit FakeProxy(quint16 tunnelTo) : tunnelPort(tunnelTo) {
        server.listen(QHostAddress::LocalHost);
        connect(&server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* client = server.nextPendingConnection())
                serve(client);
        });
    }

    QString address() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    }

    QList<QByteArray> requestLines; // as the proxy received them

  private:
    QTcpServer server;
    quint16 tunnelPort;

    void serve(QTcpSocket* client) {
        auto buffer = std::make_shared<QByteArray>();
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, client, [this, client, buffer] {
            if (client->property("piped").toBool()) return;
            *buffer += client->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            const QByteArray head = buffer->left(end + 4);
            const QByteArray rest = buffer->mid(end + 4);
            const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
            requestLines.append(head.left(head.indexOf("\r\n")));
            const QByteArray method = line.value(0);
            const QByteArray target = line.value(1);
            if (method == "CONNECT") {
                if (!target.endsWith(":443")) {
                    client->write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
                    return client->disconnectFromHost();
                }
                pipe(client, tunnelPort, "HTTP/1.1 200 Connection established\r\n\r\n", rest);
                return;
            }
            // Forwarded: "GET http://host:port/path HTTP/1.1" becomes "GET /path HTTP/1.1".
            const QUrl url(QString::fromLatin1(target));
            QByteArray forwarded = method + ' ' + url.path(QUrl::FullyEncoded).toLatin1();
            if (url.hasQuery()) forwarded += '?' + url.query(QUrl::FullyEncoded).toLatin1();
            forwarded += ' ' + line.value(2) +
                         head.mid(head.indexOf("\r\n"), head.size() - 4 - head.indexOf("\r\n"));
            forwarded += "\r\nVia: 1.1 fakeproxy\r\n\r\n";
            pipe(client, quint16(url.port()), {}, forwarded + rest);
        });
    }

    // Joins `client` to a new connection to 127.0.0.1:`port`, both ways, until either ends.
    void pipe(QTcpSocket* client, quint16 port, const QByteArray& toClient,
              const QByteArray& toServer) {
        client->setProperty("piped", true);
        auto* upstream = new QTcpSocket(client);
        QPointer<QTcpSocket> guardedClient(client);
        connect(upstream, &QTcpSocket::connected, upstream, [=] {
            if (!toClient.isEmpty()) client->write(toClient);
            upstream->write(toServer);
        });
        connect(upstream, &QTcpSocket::readyRead, upstream,
                [=] { client->write(upstream->readAll()); });
        connect(client, &QTcpSocket::readyRead, upstream,
                [=] { upstream->write(client->readAll()); });
        connect(upstream, &QTcpSocket::disconnected, client, [=] {
            if (guardedClient) guardedClient->disconnectFromHost();
        });
        connect(client, &QTcpSocket::disconnected, upstream,
                [=] { upstream->disconnectFromHost(); });
        upstream->connectToHost(QHostAddress::LocalHost, port);
    }
};
