// SPDX-License-Identifier: MIT
#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

// A small HTTP/1.1 server on 127.0.0.1 that plays GitHub: the API's releases and the archives
// they point to. It runs on the test's own thread, which the code under test keeps serving while
// it waits in its event loop.
class FakeGitHub : public QObject {
  public:
    struct Response {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        bool stall = false;     // read the request, never answer
        qsizetype cutAt = -1;   // the connection closes after this many bytes of the body
        qsizetype stallAt = -1; // the body stops after this many bytes; the connection stays
        qsizetype holdAt = -1;  // the body stops after this many bytes until releaseHeld()
        bool ranges = true;     // a request for "bytes=N-" gets 206 and the rest
    };
    struct Request {
        QByteArray method;
        QUrl url;                              // path and query as the server saw them
        QHash<QByteArray, QByteArray> headers; // names in lower case
    };

    enum class Tls {
        None,       // plain HTTP
        Untrusted,  // HTTPS with a self-signed certificate that no client trusts
        TestIssued, // HTTPS with a certificate from the tests' own authority, authorityFile()
    };

    // The tests' own certificate authority, for backend::testing::trustOnly.
    static QString authorityFile() { return QStringLiteral(TEST_SUPPORT_DIR "/testauthority.crt"); }

    explicit FakeGitHub(Tls tls = Tls::None) {
        quint16 port = 0;
        if (tls == Tls::None) {
            server = std::make_unique<QTcpServer>();
        } else if (const std::optional<std::pair<quint16, quint16>> front = tlsFront(tls)) {
            // HTTPS comes from a front on the host, which hands on the plain requests here.
            server = std::make_unique<QTcpServer>();
            std::tie(publicPort, port) = *front;
        } else {
            const bool issued = tls == Tls::TestIssued;
            auto secure = std::make_unique<QSslServer>();
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(
                readPem<QSslCertificate>(issued ? "trusted.crt" : "untrusted.crt"));
            configuration.setPrivateKey(
                QSslKey(readFile(issued ? "trusted.key" : "untrusted.key"), QSsl::Rsa));
            secure->setSslConfiguration(configuration);
            server = std::move(secure);
        }
        https = tls != Tls::None;
        server->listen(QHostAddress::LocalHost, port);
        connect(server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* socket = server->nextPendingConnection())
                serve(socket);
        });
    }

    // Over HTTPS by name: curl with Schannel matches a certificate's names, never its addresses.
    QUrl base() const {
        return QUrl(QStringLiteral("%1://%2:%3")
                        .arg(https ? "https" : "http", https ? "localhost" : "127.0.0.1")
                        .arg(publicPort ? publicPort : server->serverPort()));
    }
    QUrl url(const QString& path) const { return base().resolved(QUrl(path)); }

    void route(const QString& path, const Response& response) { routes.insert(path, {response}); }
    // Answers what no route names from the files in `folder`, as a plain static web server does.
    void serveFolder(const QString& folder) { servedFolder = folder; }
    // Whether the releases carry an ETag, and so can be asked for "if none match".
    void sendEtags(bool send) { etags = send; }
    // Refuses every request that did not come through a proxy, as a network behind a corporate
    // proxy does.
    void refuseDirectRequests() { onlyThroughProxy = true; }
    // Every answer waits this long, as from a slow link.
    void delayAnswers(int milliseconds) { delayMs = milliseconds; }
    // The first request gets the first answer, and so on; the last answer stays.
    void routeInTurn(const QString& path, const QList<Response>& answers) {
        routes.insert(path, answers);
    }
    // Answers `path` with what `answer` makes of each request, such as a search of its query,
    // unless a route answers it.
    void routeBy(const QString& path, std::function<Response(const Request&)> answer) {
        answerers.insert(path, std::move(answer));
    }
    void routeJson(const QString& path, const QJsonValue& json, int status = 200) {
        const QByteArray body = json.isArray() ? QJsonDocument(json.toArray()).toJson()
                                               : QJsonDocument(json.toObject()).toJson();
        route(path, {status, body, {{"Content-Type", "application/json"}}});
    }
    // Serves `body` in pieces of `chunk` bytes, one every `everyMs`, like a slow download.
    void routeSlowly(const QString& path, const QByteArray& body, qsizetype chunk, int everyMs) {
        slowRoutes.insert(path, {body, chunk, everyMs});
    }
    // Serves `body` and then filler without end, `chunk` bytes every `everyMs`, with no length
    // said beforehand, like a server gone wrong; it gives up once `endlessLimit` bytes went.
    static constexpr qsizetype endlessLimit = 16 << 20;
    void routeEndlessly(const QString& path, const QByteArray& body, qsizetype chunk, int everyMs) {
        slowRoutes.insert(path, {body, chunk, everyMs, true});
    }
    // A repository's releases query, answered page by page as GitHub does (30 a page unless
    // asked): each page with its own ETag, and a Link header to the next and the last one, at
    // the address GitHub gives there, by the repository's number.
    void serveReleases(const QJsonArray& served,
                       const QString& repository = QStringLiteral("godotengine/godot")) {
        if (!numbers.contains(repository)) numbers.insert(repository, numbers.size() + 1);
        for (const QString& path : {releasesPath(repository), numberedPath(repository)}) {
            releases.insert(path, served);
            repositoryAt.insert(path, repository);
        }
        pages.clear();
    }

    static QString releasesPath(const QString& repository = QStringLiteral("godotengine/godot")) {
        return QStringLiteral("/repos/") + repository + QStringLiteral("/releases");
    }
    // Where the Link header sends the pages after the first.
    QString numberedPath(const QString& repository) const {
        return QStringLiteral("/repositories/%1/releases").arg(numbers.value(repository));
    }

    QList<Request> requests;
    struct Sent {
        QString path;
        int status;
        qint64 bodyBytes;
        qint64 bytes;       // head and body
        QString query = {}; // of the request answered
    };
    QList<Sent> sent; // each answer, in the order given
    // The requests for one path, in the order they came.
    QList<Request> requestsFor(const QString& path) const {
        QList<Request> found;
        for (const Request& request : requests)
            if (request.url.path() == path) found.append(request);
        return found;
    }
    int openConnections() const { return server->findChildren<QTcpSocket*>().size(); }
    // Sends the rest of every answer held so far, and holds none from now on.
    void releaseHeld() {
        holding = false;
        for (const auto& [socket, rest] : std::exchange(held, {})) {
            if (!socket) continue;
            socket->write(rest);
            socket->disconnectFromHost();
        }
    }

  private:
    std::unique_ptr<QTcpServer> server;
    QHash<QString, QList<Response>> routes;
    QHash<QString, std::function<Response(const Request&)>> answerers;
    int delayMs = 0;
    QString servedFolder;
    bool onlyThroughProxy = false;
    bool etags = true;
    struct Slow {
        QByteArray body;
        qsizetype chunk;
        int everyMs;
        bool endless = false;
    };
    QHash<QString, Slow> slowRoutes;
    QHash<QString, QJsonArray> releases;  // by the path of their query
    QHash<QString, int> numbers;          // each repository's, as GitHub numbers them
    QHash<QString, QString> repositoryAt; // the repository each releases path lists
    QList<std::pair<QPointer<QTcpSocket>, QByteArray>> held; // and the rest of their answers
    bool holding = true;
    // Each page as it was first written: GitHub's own time to answer is not what is measured.
    mutable QHash<QString, QByteArray> pages;

    bool https = false;
    quint16 publicPort = 0; // where clients connect, when a TLS front stands before this server

    // Under Wine, Schannel cannot serve (its CertFindChainInStore is a stub), so the Windows
    // tests get HTTPS from fronts on the host: TLS_FRONTS is
    // "TRUSTED-FRONT:BACK,UNTRUSTED-FRONT:BACK" for the certificates of Tls::TestIssued and
    // Tls::Untrusted.
    static std::optional<std::pair<quint16, quint16>> tlsFront([[maybe_unused]] Tls tls) {
#ifdef TLS_FRONTS
        const QStringList fronts = QStringLiteral(TLS_FRONTS).split(u',');
        const QStringList ports = fronts.value(tls == Tls::TestIssued ? 0 : 1).split(u':');
        return std::pair{quint16(ports.value(0).toUInt()), quint16(ports.value(1).toUInt())};
#else
        return std::nullopt;
#endif
    }

    static QByteArray readFile(const char* name) {
        QFile file(QStringLiteral(TEST_SUPPORT_DIR "/") + QLatin1StringView(name));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    template <typename Pem> static Pem readPem(const char* name) {
        return Pem(readFile(name));
    }

    void serve(QTcpSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            const Request request = parse(buffer->left(end));
            buffer->clear();
            if (onlyThroughProxy && !request.headers.contains("via")) return socket->abort();
            const qsizetype earlier = requestsFor(request.url.path()).size();
            requests.append(request);
            if (delayMs > 0)
                return QTimer::singleShot(delayMs, socket,
                                          [=, this] { answer(socket, request, earlier); });
            answer(socket, request, earlier);
        });
    }

    void answer(QTcpSocket* socket, const Request& request, qsizetype earlier) {
        if (slowRoutes.contains(request.url.path()))
            return sendSlowly(socket, slowRoutes[request.url.path()]);
        const Response response = ranged(respond(request, earlier), request);
        if (response.stall) return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Fake\r\n";
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += "Connection: close\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        socket->write(head + "\r\n");
        sent.append({request.url.path(), response.status, response.body.size(),
                     head.size() + 2 + response.body.size(), request.url.query()});
        if (response.stallAt >= 0) return void(socket->write(response.body.left(response.stallAt)));
        if (response.holdAt >= 0 && holding) {
            socket->write(response.body.left(response.holdAt));
            return held.append({socket, response.body.mid(response.holdAt)});
        }
        if (response.cutAt >= 0) {
            socket->write(response.body.left(response.cutAt));
            return socket->disconnectFromHost();
        }
        socket->write(response.body);
        socket->disconnectFromHost();
    }

    // What a server that knows ranges makes of "Range: bytes=N-".
    static Response ranged(Response response, const Request& request) {
        const QByteArray range = request.headers.value("range");
        if (!response.ranges || response.status != 200 || !range.startsWith("bytes=") ||
            !range.endsWith('-'))
            return response;
        const qsizetype from = range.mid(6, range.size() - 7).toLongLong();
        const qsizetype size = response.body.size();
        if (from >= size)
            return {416, {}, {{"Content-Range", "bytes */" + QByteArray::number(size)}}};
        response.status = 206;
        response.headers.append({"Content-Range", "bytes " + QByteArray::number(from) + '-' +
                                                      QByteArray::number(size - 1) + '/' +
                                                      QByteArray::number(size)});
        response.body = response.body.mid(from);
        return response;
    }

    static void sendSlowly(QTcpSocket* socket, const Slow& slow) {
        const QByteArray length =
            slow.endless ? QByteArray()
                         : "Content-Length: " + QByteArray::number(slow.body.size()) + "\r\n";
        socket->write("HTTP/1.1 200 Fake\r\n" + length + "Connection: close\r\n\r\n");
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, slow, sent] {
            QByteArray piece = slow.body.mid(*sent, slow.chunk);
            if (slow.endless) piece += QByteArray(slow.chunk - piece.size(), 'x');
            socket->write(piece);
            *sent += slow.chunk;
            if (*sent < (slow.endless ? endlessLimit : slow.body.size())) return;
            timer->stop();
            socket->disconnectFromHost();
        });
        timer->start(slow.everyMs);
    }

    static Request parse(const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        Request request{start.value(0), QUrl(QString::fromUtf8(start.value(1))), {}};
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        return request;
    }

    Response respond(const Request& request, qsizetype earlier) const {
        if (const auto served = releases.constFind(request.url.path()); served != releases.cend()) {
            const QUrlQuery query(request.url);
            const int perPage = query.queryItemValue(QStringLiteral("per_page")).toInt();
            const int size = perPage > 0 ? qMin(perPage, 100) : 30;
            const int page = qMax(1, query.queryItemValue(QStringLiteral("page")).toInt());
            const int last = qMax(1, int((served->size() + size - 1) / size));
            QByteArray& body = pages[request.url.path() + u'?' + QString::number(size) + u'&' +
                                     QString::number(page)];
            if (body.isEmpty()) body = QJsonDocument(pageOf(*served, size, page)).toJson();
            QList<std::pair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json"}};
            if (page < last) {
                const auto at = [&](int number) {
                    return "<" +
                           url(QStringLiteral("%1?per_page=%2&page=%3")
                                   .arg(numberedPath(repositoryAt.value(request.url.path())))
                                   .arg(size)
                                   .arg(number))
                               .toEncoded() +
                           ">";
                };
                headers.append(
                    {"Link", at(page + 1) + "; rel=\"next\", " + at(last) + "; rel=\"last\""});
            }
            if (!etags) return {200, body, headers};
            const QByteArray etag =
                "\"" + QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex() + "\"";
            // No Link on a 304, which HTTP does not ask for: the client keeps its own.
            if (request.headers.value("if-none-match") == etag) return {304, {}, {{"ETag", etag}}};
            headers.append({"ETag", etag});
            return {200, body, headers};
        }
        const QList<Response> answers = routes.value(request.url.path());
        if (const auto answerer = answerers.constFind(request.url.path());
            answers.isEmpty() && answerer != answerers.cend())
            return (*answerer)(request);
        if (answers.isEmpty() && !servedFolder.isEmpty() && !request.url.path().contains(u"..")) {
            QFile file(servedFolder + request.url.path());
            if (file.open(QIODevice::ReadOnly)) return Response{200, file.readAll(), {}};
        }
        if (answers.isEmpty()) return Response{404, R"({"message": "Not Found"})", {}};
        return answers.value(qMin(earlier, answers.size() - 1));
    }

    static QJsonArray pageOf(const QJsonArray& all, int size, int number) {
        QJsonArray page;
        for (qsizetype i = qsizetype(number - 1) * size;
             i < all.size() && i < qsizetype(number) * size; ++i)
            page.append(all[i]);
        return page;
    }
};

// Release records with the given tags and assets.
inline QJsonObject release(const QString& tag, const QJsonArray& assets = {}) {
    return QJsonObject{{"tag_name", tag}, {"assets", assets}};
}

inline QJsonArray releasesTagged(const QStringList& tags) {
    QJsonArray records;
    for (const QString& tag : tags)
        records.append(release(tag));
    return records;
}

Q_DECLARE_METATYPE(FakeGitHub::Tls)
