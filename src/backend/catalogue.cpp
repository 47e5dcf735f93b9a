// SPDX-License-Identifier: MIT
#include "catalogue.h"

#include "console.h"
#include "defaults.h"
#include "http.h"
#include "proxy.h"
#include "releasecache.h"
#include "scanner.h"
#include "settings.h"
#include "text.h"
#include "waiting.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <vector>

namespace backend {

namespace {

using std::chrono::milliseconds;

int portOf(const QUrl& url) {
    return url.port(url.scheme() == u"http" ? 80 : 443);
}

struct ProbeTarget {
    QString host;
    quint16 port;
    QAbstractSocket::NetworkLayerProtocol protocol;
};

// TCP connections that send nothing, to every target at once: true as soon as one connects,
// false once each has failed or `timeout` has passed.
bool anyConnects(const QList<ProbeTarget>& targets, milliseconds timeout,
                 const QNetworkProxy& proxy = QNetworkProxy(QNetworkProxy::NoProxy)) {
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    const auto connected = [&sockets] {
        return std::any_of(sockets.cbegin(), sockets.cend(), [](const auto& socket) {
            return socket->state() == QAbstractSocket::ConnectedState;
        });
    };
    const auto settled = [&] {
        return connected() || std::all_of(sockets.cbegin(), sockets.cend(), [](const auto& socket) {
                   return socket->state() == QAbstractSocket::UnconnectedState;
               });
    };
    QEventLoop loop;
    const auto quitWhenSettled = [&] {
        if (settled()) loop.quit();
    };
    while (sockets.size() < std::size_t(targets.size())) {
        auto& socket = sockets.emplace_back(std::make_unique<QTcpSocket>());
        socket->setProxy(proxy);
        QObject::connect(socket.get(), &QTcpSocket::connected, &loop, quitWhenSettled);
        QObject::connect(socket.get(), &QTcpSocket::stateChanged, &loop, quitWhenSettled);
        QObject::connect(socket.get(), &QTcpSocket::errorOccurred, &loop, quitWhenSettled);
    }
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Started once every socket is watched: a refusal may come before the next one starts.
    for (std::size_t i = 0; i < sockets.size(); ++i)
        sockets[i]->connectToHost(targets[qsizetype(i)].host, targets[qsizetype(i)].port,
                                  QIODevice::ReadWrite, targets[qsizetype(i)].protocol);
    deadline.start(timeout);
    if (!settled()) waitIn(loop);
    const bool up = connected();
    for (const auto& socket : sockets) {
        socket->disconnect(&loop);
        socket->abort();
    }
    return up;
}

QNetworkRequest releasesRequest(const QString& repository) {
    QUrl url = defaults().apiBase;
    url.setPath(url.path() + QStringLiteral("/repos/") + repository + QStringLiteral("/releases"));
    url.setQuery(QStringLiteral("per_page=100"));
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/vnd.github+json");
    if (!TOKEN.isEmpty()) request.setRawHeader("Authorization", "Bearer " + TOKEN.toUtf8());
    request.setRawHeader("X-GitHub-Api-Version", "2022-11-28");
    // The token goes to the API's own origin and nowhere else.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

void reportQueryFailure(const QString& repository, const QString& why) {
    const QString what = repository == buildsRepository ? QStringLiteral("pre-releases")
                                                        : QStringLiteral("releases");
    printError(
        QStringLiteral("Could not get the engine's %1 from GitHub: %2").arg(what, printable(why)));
}

// Each tag left out is said once a run, not at every list update.
QSet<QString> tagsSaidUnsafe;

// The releases whose tags can be versions; the others are left out, and said.
QJsonArray withSafeTags(const QJsonArray& releases) {
    QJsonArray kept;
    for (const QJsonValue& release : releases) {
        const QJsonValue tag = release.toObject().value(QStringLiteral("tag_name"));
        if (!tag.isString() || isSafeTag(tag.toString())) {
            kept.append(release);
            continue;
        }
        if (tagsSaidUnsafe.contains(tag.toString())) continue;
        tagsSaidUnsafe.insert(tag.toString());
        printError(QStringLiteral("Left out the release tagged \"%1\" on GitHub: a version is a "
                                  "plain name, without \"/\", \"\\\", \"..\", blanks or control "
                                  "characters, not starting with \".\" or \"-\".")
                       .arg(printable(tag.toString())));
    }
    return kept;
}

// The reply as callers take it; an unchanged list comes from the kept copy, a new one is kept.
QJsonValue decodeReleases(const QString& repository, const HttpReply& reply,
                          const std::optional<CachedReply>& cached) {
    if (cached && reply.status == 304) return withSafeTags(cached->releases); // unchanged since
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parse);
    if (parse.error == QJsonParseError::NoError && document.isArray()) {
        if (const QByteArray etag = reply.headers.value("etag");
            reply.status == 200 && !etag.isEmpty())
            keepReleaseCache(repository, {etag, reply.body});
        return withSafeTags(document.array());
    }
    if (parse.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject error = document.object();
        reportQueryFailure(
            repository,
            describeErrorReply(
                reply.status, reply.headers,
                error.value(QStringLiteral("message")).toString(QStringLiteral("an error reply"))));
        return error;
    }
    reportQueryFailure(repository, reply.error != QNetworkReply::NoError
                                       ? failureText(reply)
                                       : QStringLiteral("the reply is not JSON"));
    return QJsonValue(QJsonValue::Undefined);
}

// The engine's releases and, when asked, the builds repository's pre-releases, newest first;
// nothing when a query failed.
std::optional<QStringList> queryOnline(bool withPreReleases) {
    if (!withPreReleases) {
        const QJsonValue reply = requestGitHubInfo();
        if (!reply.isArray()) return std::nullopt;
        return onlineVersions(reply);
    }
    const QList<QJsonValue> replies = requestGitHubInfo({engineRepository, buildsRepository});
    if (!replies[0].isArray() || !replies[1].isArray()) return std::nullopt;
    QStringList versions = onlineVersions(replies[0], NumberOrder::Numeric);
    if (versions.isEmpty()) return versions; // no releases: the list falls back as without
    versions.removeIf(isPreRelease);         // the builds repository has them all
    return newestFirst(versions + preReleaseVersions(replies[1]), NumberOrder::Numeric);
}

} // namespace

bool askWithoutToken = false;

QStringList releaseTags(const QJsonValue& reply) {
    QStringList tags;
    for (const QJsonValue& release : reply.toArray()) {
        const QJsonValue tag = release.toObject().value(QStringLiteral("tag_name"));
        if (tag.isString()) tags.append(tag.toString());
    }
    return tags;
}

std::optional<QStringList> onlineList(bool withPreReleases) {
    const std::optional<QStringList> online = queryOnline(withPreReleases);
    if (!online) return std::nullopt;
    return newestFirst(*online, NumberOrder::Numeric);
}

bool checkConnection(const QString& host, quint16 port, milliseconds timeout,
                     const QNetworkProxy& proxy) {
    return anyConnects({{host, port, QAbstractSocket::IPv4Protocol}}, timeout, proxy);
}

bool checkConnection() {
    const Defaults& probe = defaults();
    // Whether the network is up cannot be told through a proxy Qt cannot reach; the query then
    // says why it cannot go.
    if (proxyRefusal(probe.apiBase, OS)) return true;
    if (const std::optional<QUrl> proxy = proxyFor(probe.apiBase, OS))
        return checkConnection(probe.apiBase.host(), 443, probe.probeTimeout, networkProxy(*proxy));
    // A network that keeps DNS to its own resolvers, or has no IPv4 route, may still reach
    // GitHub: its API's host answering counts as well, asked at the same time, by any protocol.
    QList<ProbeTarget> targets{{probe.probeHost, probe.probePort, QAbstractSocket::IPv4Protocol}};
    if (!probe.apiBase.host().isEmpty())
        targets.append(
            {probe.apiBase.host(), quint16(portOf(probe.apiBase)), QAbstractSocket::AnyIPProtocol});
    return anyConnects(targets, probe.probeTimeout);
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

QJsonValue requestGitHubInfo(const QString& repository) {
    return requestGitHubInfo(QStringList{repository}).constFirst();
}

QList<QJsonValue> requestGitHubInfo(const QStringList& repositories) {
    if (TOKEN.isEmpty() && !askWithoutToken)
        return QList<QJsonValue>(repositories.size(), QJsonArray());

    QList<std::optional<CachedReply>> cached;
    QList<QNetworkRequest> requests;
    for (const QString& repository : repositories) {
        cached.append(readReleaseCache(repository));
        requests.append(releasesRequest(repository));
        if (cached.constLast()) requests.last().setRawHeader("If-None-Match", cached.last()->etag);
    }
    const QList<HttpReply> replies = httpGet(requests);
    QList<QJsonValue> decoded;
    for (qsizetype i = 0; i < repositories.size(); ++i)
        decoded.append(decodeReleases(repositories[i], replies[i], cached[i]));
    return decoded;
}

QStringList onlineVersions(const QJsonValue& reply, NumberOrder order) {
    QStringList tags = newestFirst(releaseTags(reply), order);
    if (!tags.isEmpty()) tags.removeLast(); // the oldest release is never offered
    return tags;
}

QStringList preReleaseVersions(const QJsonValue& reply) {
    QStringList tags = releaseTags(reply);
    tags.removeIf([](const QString& tag) { return !isPreRelease(tag); });
    return tags;
}

QStringList loadAltOptions(const QString& mono, NumberOrder order) {
    const QStringList installed = newestFirst(getAllFiles(mono), order);
    return installed.isEmpty() ? QStringList{noOptions} : installed;
}

QStringList verOptions(const QString& mono, const std::optional<QStringList>& curVersion,
                       bool withPreReleases) {
    const NumberOrder order = withPreReleases ? NumberOrder::Numeric : NumberOrder::Text;
    const QStringList installed = loadAltOptions(mono, order);
    if (!checkConnection()) return installed;
    // Online only at the first list, or when the list shown is what is installed now: so a
    // flavour switch shows what is installed, and the next switch back goes online again.
    const bool goOnline = !curVersion || *curVersion == installed;
    if (!goOnline || !checkConnection()) return installed;
    const QStringList online = queryOnline(withPreReleases).value_or(QStringList());
    // One release leaves no tag once the lowest is dropped; the selector needs an entry.
    return online.isEmpty() ? installed : online;
}

} // namespace backend
