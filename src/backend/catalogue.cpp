// SPDX-License-Identifier: MIT
#include "catalogue.h"

#include "console.h"
#include "defaults.h"
#include "http.h"
#include "scanner.h"
#include "settings.h"
#include "waiting.h"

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

bool checkConnection(const QString& host, quint16 port, milliseconds timeout) {
    QTcpSocket socket;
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
    return checkConnection(defaults().probeHost, defaults().probePort, defaults().probeTimeout);
}

QJsonValue requestGitHubInfo() {
    if (TOKEN.isEmpty()) return QJsonArray();

    const HttpReply reply = httpGet(releasesRequest());
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parse);
    if (parse.error == QJsonParseError::NoError && document.isArray()) return document.array();
    if (parse.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject error = document.object();
        reportQueryFailure(
            error.value(QStringLiteral("message")).toString(QStringLiteral("an error reply")));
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
