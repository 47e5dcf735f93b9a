// SPDX-License-Identifier: MIT
#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <memory>

// Git's own servers for the repositories a test makes, on 127.0.0.1 alone: git daemon, and git
// http-backend behind a small HTTP server on the test's own thread, which the code under test
// keeps serving while it waits in its event loop.
namespace fixture {

// A port nothing listens on just now.
inline quint16 freePort() {
    QTcpServer server;
    // Port 0 leaves the choice to the system. The listener closes as this function returns, so
    // another process could take the port before the caller binds it.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// git daemon serving every repository below `base`, as git://127.0.0.1:PORT/<path below base>.
class GitDaemon {
  public:
    explicit GitDaemon(const QString& base) : port(freePort()) {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // git-daemon itself, not git's front that starts it: stopping the front would leave
        // the daemon listening.
        QProcess where;
        where.start(QStringLiteral("git"), {QStringLiteral("--exec-path")});
        where.waitForFinished(-1);
        // Git ends its output with a newline, which must go before the program's name is added:
        // "/usr/lib/git-core" and a newline become "/usr/lib/git-core/git-daemon".
        const QString daemon = QString::fromLocal8Bit(where.readAllStandardOutput()).trimmed() +
                               QStringLiteral("/git-daemon");
        // `base` is given twice: --base-path puts it before each requested path, and the last
        // argument limits serving to what lies below it. --export-all spares each repository its
        // git-daemon-export-ok file.
        process.start(daemon,
                      {QStringLiteral("--export-all"), QStringLiteral("--base-path=") + base,
                       QStringLiteral("--reuseaddr"), QStringLiteral("--listen=127.0.0.1"),
                       QStringLiteral("--port=%1").arg(port), base});
        // Ready once it takes a connection; a busy machine may take its time to start it.
        const QDeadlineTimer deadline(std::chrono::minutes(1));
        // Only a connection that was taken sets `accepting`. If the process has ended or the
        // minute is over, the constructor still returns, so a test has to ask ready() first.
        while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(1000)) {
                accepting = true;
                break;
            }
            // A refused connection fails at once, so without this pause the loop would spin.
            QThread::msleep(20);
        }
    }
    ~GitDaemon() { stop(); }
    GitDaemon(const GitDaemon&) = delete;
    GitDaemon& operator=(const GitDaemon&) = delete;

    // Tells how the start went, not whether the daemon still runs: stop() leaves it as it is.
    bool ready() const { return accepting; }
    QString url(const QString& path) const {
        // The path goes in last, so that a "%1" inside it is not taken for a place to fill.
        return QStringLiteral("git://127.0.0.1:%1/%2").arg(port).arg(path);
    }
    // From now on the port is closed.
    void stop() {
        // Lets a test stop the daemon early and the destructor call this again.
        if (process.state() == QProcess::NotRunning) return;
        process.kill();
        // The port is only sure to be closed once the process has ended, hence the wait after the
        // kill.
        process.waitForFinished();
    }

  private:
    quint16 port;
    QProcess process;
    bool accepting = false;
};

// Git's smart HTTP: each request handed to git http-backend as CGI asks, for the repositories
// below `root`, at http://127.0.0.1:PORT/<path below root>.
class GitHttpBackend : public QObject {
  public:
    explicit GitHttpBackend(const QString& folder) : root(folder) {
        server.listen(QHostAddress::LocalHost, 0);
        // One signal may stand for several connections, so the handler empties the queue each
        // time.
        connect(&server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection())
                serve(socket);
        });
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server.serverPort()).arg(path);
    }

  private:
    QString root;
    QTcpServer server;

    struct Request {
        QByteArray method;
        QByteArray target;
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    // The request whole once it all came: its body as long as it says, or in chunks up to the
    // last, empty one.
    static std::optional<Request> whole(const QByteArray& bytes) {
        // Without the blank line the headers are still coming: nullopt tells serve() to wait for
        // more bytes.
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end < 0) return std::nullopt;
        const QList<QByteArray> lines = bytes.left(end).split('\n');
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        Request request{start.value(0), start.value(1), {}, {}};
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (const qsizetype colon = lines[i].indexOf(':'); colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        const QByteArray rest = bytes.mid(end + 4);
        if (request.headers.value("transfer-encoding").toLower() == "chunked") {
            // Each round takes one chunk, `at` being where its size line starts. For
            // "5\r\nhello\r\n0\r\n\r\n" the first round finds lineEnd 1 and size 5, adds "hello"
            // and moves `at` to 10; the second reads size 0 and needs the line end at 13 to
            // finish.
            for (qsizetype at = 0;;) {
                const qsizetype lineEnd = rest.indexOf("\r\n", at);
                if (lineEnd < 0) return std::nullopt;
                // Chunk sizes are hexadecimal: "1f" means 31 bytes.
                const qsizetype size = rest.mid(at, lineEnd - at).toLongLong(nullptr, 16);
                if (size == 0)
                    return rest.indexOf("\r\n", lineEnd + 2) < 0 ? std::nullopt
                                                                 : std::optional(request);
                if (rest.size() < lineEnd + 2 + size + 2) return std::nullopt;
                request.body += rest.mid(lineEnd + 2, size);
                at = lineEnd + 2 + size + 2;
            }
        }
        // A missing header reads as 0, so a GET is whole as soon as its headers are.
        const qsizetype length = request.headers.value("content-length").toLongLong();
        if (rest.size() < length) return std::nullopt;
        request.body = rest.left(length);
        return request;
    }

    void serve(QTcpSocket* socket) {
        // Shared with the handler below, since one request may come in several reads; each read
        // parses all the bytes so far from the start.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            if (const std::optional<Request> request = whole(*buffer)) {
                // One request per connection: bytes that come later must not start a second answer
                // on the same socket.
                socket->disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                answer(socket, *request);
            }
        });
    }

    void answer(QTcpSocket* socket, const Request& request) {
        // Splits "/a.git/info/refs?service=git-upload-pack" into the path for PATH_INFO, decoded,
        // and the query, which CGI wants still encoded.
        const QUrl target(QString::fromUtf8(request.target));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GIT_PROJECT_ROOT"), root);
        environment.insert(QStringLiteral("GIT_HTTP_EXPORT_ALL"), QStringLiteral("1"));
        environment.insert(QStringLiteral("REQUEST_METHOD"), QString::fromLatin1(request.method));
        environment.insert(QStringLiteral("PATH_INFO"), target.path());
        environment.insert(QStringLiteral("QUERY_STRING"), target.query(QUrl::FullyEncoded));
        environment.insert(QStringLiteral("REMOTE_ADDR"), QStringLiteral("127.0.0.1"));
        // Counted from the body as whole() put it together, so a chunked request, which states no
        // length, gets its true one.
        environment.insert(QStringLiteral("CONTENT_LENGTH"), QString::number(request.body.size()));
        environment.insert(QStringLiteral("CONTENT_TYPE"),
                           QString::fromLatin1(request.headers.value("content-type")));
        // Passed on only when the client sent them: the first asks for a protocol version, the
        // second tells git that the body is compressed, as it does for larger requests.
        for (const auto& [header, variable] :
             {std::pair{"git-protocol", "GIT_PROTOCOL"},
              std::pair{"content-encoding", "HTTP_CONTENT_ENCODING"}})
            if (request.headers.contains(header))
                environment.insert(QString::fromLatin1(variable),
                                   QString::fromLatin1(request.headers.value(header)));
        // The socket owns the process, so a client that leaves early takes its backend with it.
        auto* backend = new QProcess(socket);
        backend->setProcessEnvironment(environment);
        backend->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(backend, &QProcess::finished, socket, [socket, backend] {
            const QByteArray output = backend->readAllStandardOutput();
            const qsizetype end = output.indexOf("\r\n\r\n");
            // CGI leaves the Status line out on success; "Status: 404 Not Found" becomes "404 Not
            // Found" in the first line of the answer instead of a header.
            QByteArray status = "200 OK";
            QByteArray headers;
            for (const QByteArray& line : output.left(qMax<qsizetype>(end, 0)).split('\n')) {
                const QByteArray header = line.trimmed();
                if (header.toLower().startsWith("status:"))
                    status = header.mid(7).trimmed();
                else if (!header.isEmpty())
                    headers += header + "\r\n";
            }
            socket->write("HTTP/1.1 " + status + "\r\nConnection: close\r\n" + headers + "\r\n" +
                          (end < 0 ? QByteArray() : output.mid(end + 4)));
            // Closes only after the written bytes are sent. The close also marks the end of the
            // body, and it leads to the deleteLater() set up in serve().
            socket->disconnectFromHost();
        });
        backend->start(QStringLiteral("git"), {QStringLiteral("http-backend")});
        backend->write(request.body);
        // Git sees the end of its input once the queued body is written.
        backend->closeWriteChannel();
    }
};

} // namespace fixture
