// SPDX-License-Identifier: MIT
#include "catalogue.h"

#include "console.h"
#include "defaults.h"
#include "http.h"
#include "proxy.h"
#include "releasecache.h"
#include "scanner.h"
#include "settings.h"
#include "waiting.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace backend {

namespace {

using std::chrono::milliseconds;

const QString releasesPath = QStringLiteral("/repos/godotengine/godot/releases");

QNetworkRequest releasesRequest() {
    QUrl url = defaults().apiBase;
    url.setPath(url.path() + releasesPath);
    url.setQuery(QStringLiteral("per_page=100"));
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/vnd.github+json");
    request.setRawHeader("Authorization", "Bearer " + TOKEN.toUtf8());
    request.setRawHeader("X-GitHub-Api-Version", "2022-11-28");
    // The token goes to the API's own origin and nowhere else.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

void reportQueryFailure(const QString& why) {
    printError(QStringLiteral("Could not get the engine's releases from GitHub: ") +
               printable(why));
}

} // namespace

bool checkConnection(const QString& host, quint16 port, milliseconds timeout,
                     const QNetworkProxy& proxy) {
    QTcpSocket socket;
    socket.setProxy(proxy);
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&socket, &QTcpSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    socket.connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
    deadline.start(timeout);
    if (socket.state() != QAbstractSocket::UnconnectedState) waitIn(loop);
    const bool connected = socket.state() == QAbstractSocket::ConnectedState;
    socket.abort();
    return connected;
}

bool checkConnection() {
    const Defaults& probe = defaults();
    if (const std::optional<QUrl> proxy = proxyFor(probe.apiBase, OS))
        return checkConnection(probe.apiBase.host(), 443, probe.probeTimeout, networkProxy(*proxy));
    return checkConnection(probe.probeHost, probe.probePort, probe.probeTimeout);
}

QString describeErrorReply(int status, const QHash<QByteArray, QByteArray>& headers,
                           const QString& message) {
    if (status == 401) return QStringLiteral("GitHub refused the token: ") + printable(message);
    if (status == 403 || status == 429) {
        bool known = false;
        const qint64 reset = headers.value("x-ratelimit-reset").toLongLong(&known);
        if (headers.value("x-ratelimit-remaining") == "0" && known)
            return QStringLiteral("GitHub's rate limit is used up; it resets at %1.")
                .arg(QDateTime::fromSecsSinceEpoch(reset).toLocalTime().toString(
                    QStringLiteral("HH:mm")));
        const int wait = headers.value("retry-after").toInt(&known);
        if (known)
            return QStringLiteral("GitHub asks to wait %1 seconds before asking again.").arg(wait);
    }
    return printable(message);
}

QJsonValue requestGitHubInfo() {
    if (TOKEN.isEmpty()) return QJsonArray();

    const std::optional<CachedReply> cached = readReleaseCache();
    QNetworkRequest request = releasesRequest();
    if (cached) request.setRawHeader("If-None-Match", cached->etag);
    HttpReply reply = httpGet(request);
    if (cached && reply.status == 304) reply.body = cached->body; // unchanged since
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parse);
    if (parse.error == QJsonParseError::NoError && document.isArray()) {
        if (const QByteArray etag = reply.headers.value("etag");
            reply.status == 200 && !etag.isEmpty())
            keepReleaseCache({etag, reply.body});
        return document.array();
    }
    if (parse.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject error = document.object();
        reportQueryFailure(describeErrorReply(
            reply.status, reply.headers,
            error.value(QStringLiteral("message")).toString(QStringLiteral("an error reply"))));
        return error;
    }
    reportQueryFailure(reply.error != QNetworkReply::NoError
                           ? failureText(reply)
                           : QStringLiteral("the reply is not JSON"));
    return QJsonValue(QJsonValue::Undefined);
}

QStringList sortedDescending(QStringList texts) {
    std::stable_sort(texts.begin(), texts.end(), std::greater<>());
    return texts;
}

QStringList onlineVersions(const QJsonValue& reply) {
    QStringList tags;
    for (const QJsonValue& release : reply.toArray()) {
        const QJsonValue tag = release.toObject().value(QStringLiteral("tag_name"));
        if (tag.isString()) tags.append(tag.toString());
    }
    tags = sortedDescending(tags);
    if (!tags.isEmpty()) tags.removeLast(); // the lowest release is never offered
    return tags;
}

QStringList loadAltOptions(const QString& mono) {
    const QStringList installed = sortedDescending(getAllFiles(mono));
    return installed.isEmpty() ? QStringList{noOptions} : installed;
}

QStringList verOptions(const QString& mono, const std::optional<QStringList>& curVersion) {
    const QStringList installed = loadAltOptions(mono);
    if (!checkConnection()) return installed;
    // Online only at the first list, or when the list shown is what is installed now: so a
    // flavour switch shows what is installed, and the next switch back goes online again.
    const bool goOnline = !curVersion || *curVersion == installed;
    if (!goOnline || !checkConnection()) return installed;
    const QStringList online = onlineVersions(requestGitHubInfo());
    // One release leaves no tag once the lowest is dropped; the selector needs an entry.
    return online.isEmpty() ? installed : online;
}

} // namespace backend
