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
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace backend {

namespace {

using std::chrono::milliseconds;

// The builds repository holds every dev snapshot, alpha, beta and release candidate, far more
// than one page: its list follows GitHub's pages, up to this many, so that a chain of pages that
// never ends still ends. The engine's releases are one page, as they have always been.
constexpr int pageLimit = 30;

bool followsPages(const QString& repository) {
    return repository == buildsRepository;
}

int portOf(const QUrl& url) {
    return url.port(url.scheme() == u"http" ? 80 : 443);
}

bool sameOrigin(const QUrl& one, const QUrl& other) {
    return one.scheme() == other.scheme() && one.host() == other.host() &&
           portOf(one) == portOf(other);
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

QUrl firstPage(const QString& repository) {
    QUrl url = defaults().apiBase;
    url.setPath(url.path() + QStringLiteral("/repos/") + repository + QStringLiteral("/releases"));
    url.setQuery(QStringLiteral("per_page=100"));
    return url;
}

QNetworkRequest releasesRequest(const QUrl& url, const std::optional<CachedReply>& cached) {
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/vnd.github+json");
    if (!TOKEN.isEmpty()) request.setRawHeader("Authorization", "Bearer " + TOKEN.toUtf8());
    request.setRawHeader("X-GitHub-Api-Version", "2022-11-28");
    if (cached) request.setRawHeader("If-None-Match", cached->etag);
    // The token goes to the API's own origin and nowhere else.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

// The kept copy of a page, where it answers `url`. A list kept before it came in pages knows no
// next page, so it is asked for whole once.
std::optional<CachedReply> keptPage(const QString& repository, int page, const QUrl& url) {
    std::optional<CachedReply> kept = readReleaseCache(repository, page);
    if (kept && followsPages(repository) && kept->url != url.toEncoded()) return std::nullopt;
    return kept;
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

// One page of a repository's list, as callers take it: an array of releases, an object for an
// error reply, undefined when the query failed; and the next page's address, if any.
struct Page {
    QJsonValue releases;
    QByteArray next;
};

// An unchanged page comes from its kept copy; a new one is kept.
Page decodePage(const QString& repository, int page, const QUrl& url, const HttpReply& reply,
                const std::optional<CachedReply>& kept) {
    if (kept && reply.status == 304) return {withSafeTags(kept->releases), kept->next};
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parse);
    if (parse.error == QJsonParseError::NoError && document.isArray()) {
        QByteArray next;
        if (followsPages(repository))
            if (const std::optional<QUrl> found = nextPageOf(reply.headers.value("link"), url))
                next = found->toEncoded();
        if (const QByteArray etag = reply.headers.value("etag");
            reply.status == 200 && !etag.isEmpty())
            keepReleaseCache(repository,
                             {etag,
                              reply.body,
                              {},
                              followsPages(repository) ? url.toEncoded() : QByteArray(),
                              next},
                             page);
        return {withSafeTags(document.array()), next};
    }
    if (parse.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonObject error = document.object();
        reportQueryFailure(
            repository,
            describeErrorReply(
                reply.status, reply.headers,
                error.value(QStringLiteral("message")).toString(QStringLiteral("an error reply"))));
        return {error, {}};
    }
    reportQueryFailure(repository, reply.error != QNetworkReply::NoError
                                       ? failureText(reply)
                                       : QStringLiteral("the reply is not JSON"));
    return {QJsonValue(QJsonValue::Undefined), {}};
}

// One repository's list, gathered page by page.
struct Walk {
    QString repository;
    int page = 1;
    QUrl url; // of the page wanted now
    QJsonArray releases = {};
    // A release that a new one pushed onto the next page while the pages came is listed once.
    QSet<QString> tags = {};
    std::optional<QJsonValue> outcome = std::nullopt; // once the walk is over
    struct Answer {
        QUrl url;
        std::optional<CachedReply> kept;
        HttpReply reply;
    };
    QHash<int, Answer> answers = {}; // by page
};

struct Ask {
    qsizetype walk;
    int page;
    QUrl url;
    std::optional<CachedReply> kept;
};

// Takes in the walk's pages, in order, as far as they have been answered.
void advance(Walk& walk) {
    while (!walk.outcome) {
        const auto answer = walk.answers.constFind(walk.page);
        if (answer == walk.answers.cend() || answer->url != walk.url) return;
        const Page page =
            decodePage(walk.repository, walk.page, answer->url, answer->reply, answer->kept);
        if (!page.releases.isArray()) {
            walk.outcome = page.releases;
            return;
        }
        for (const QJsonValue& release : page.releases.toArray()) {
            const QString tag = release.toObject().value(QStringLiteral("tag_name")).toString();
            if (walk.page > 1 && walk.tags.contains(tag)) continue;
            walk.tags.insert(tag);
            walk.releases.append(release);
        }
        const QUrl next = QUrl::fromEncoded(page.next);
        // The next page carries the token too: it is asked for at the API's origin alone.
        if (page.next.isEmpty() || walk.page == pageLimit ||
            !sameOrigin(next, defaults().apiBase)) {
            walk.outcome = walk.releases;
            if (followsPages(walk.repository)) forgetReleaseCache(walk.repository, walk.page + 1);
            return;
        }
        ++walk.page;
        walk.url = next;
    }
}

// The first page of each repository and, beside it, every later page kept from the last time,
// so that an unchanged list of many pages costs one round of short 304s.
QList<Ask> firstAsks(const QList<Walk>& walks) {
    QList<Ask> asks;
    for (qsizetype i = 0; i < walks.size(); ++i) {
        QUrl url = walks[i].url;
        for (int page = 1; page <= pageLimit; ++page) {
            const std::optional<CachedReply> kept = keptPage(walks[i].repository, page, url);
            if (page > 1 && !kept) break;
            asks.append({i, page, url, kept});
            if (!kept || kept->next.isEmpty() || !followsPages(walks[i].repository)) break;
            url = QUrl::fromEncoded(kept->next);
            if (!sameOrigin(url, defaults().apiBase)) break;
        }
    }
    return asks;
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

namespace {
std::optional<QStringList> lastOnlineList;
} // namespace

std::optional<QStringList> takeOnlineList() {
    return std::exchange(lastOnlineList, std::nullopt);
}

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

namespace {

// While held (holdReleaseLists): each repository's list as it first came whole.
std::optional<QHash<QString, QJsonValue>> heldLists;

bool isHeld(const QString& repository) {
    return heldLists && heldLists->contains(repository);
}

} // namespace

void holdReleaseLists(bool hold) {
    if (hold)
        heldLists.emplace();
    else
        heldLists.reset();
}

QList<QJsonValue> requestGitHubInfo(const QStringList& repositories) {
    if (TOKEN.isEmpty() && !askWithoutToken)
        return QList<QJsonValue>(repositories.size(), QJsonArray());

    // Which answers are held, as it stands before any of these is kept: a repository named twice
    // is then walked twice, and each answer stays in its place.
    QList<bool> held;
    QList<Walk> walks;
    for (const QString& repository : repositories) {
        held.append(isHeld(repository));
        if (!held.constLast()) walks.append(Walk{repository, 1, firstPage(repository)});
    }
    // Each round asks, at once, for the page each unfinished walk waits for.
    for (QList<Ask> asks = firstAsks(walks); !asks.isEmpty();) {
        QList<QNetworkRequest> requests;
        for (const Ask& ask : std::as_const(asks))
            requests.append(releasesRequest(ask.url, ask.kept));
        const QList<HttpReply> replies = httpGet(requests);
        for (qsizetype k = 0; k < asks.size(); ++k)
            walks[asks[k].walk].answers.insert(asks[k].page,
                                               {asks[k].url, asks[k].kept, replies[k]});
        asks.clear();
        for (qsizetype i = 0; i < walks.size(); ++i) {
            Walk& walk = walks[i];
            advance(walk);
            if (walk.outcome) continue;
            if (actionCancelled()) {
                walk.outcome = QJsonValue(QJsonValue::Undefined);
                continue;
            }
            asks.append({i, walk.page, walk.url, keptPage(walk.repository, walk.page, walk.url)});
        }
    }
    QList<QJsonValue> decoded;
    qsizetype walked = 0;
    for (qsizetype i = 0; i < repositories.size(); ++i) {
        if (held[i]) {
            decoded.append(heldLists->value(repositories[i]));
            continue;
        }
        const QJsonValue& outcome = *walks[walked++].outcome;
        if (heldLists && outcome.isArray()) heldLists->insert(repositories[i], outcome);
        decoded.append(outcome);
    }
    return decoded;
}

std::optional<QUrl> nextPageOf(const QByteArray& link, const QUrl& page) {
    // Link: <https://…?page=2>; rel="next", <https://…?page=5>; rel="last"
    static const QRegularExpression entry(QStringLiteral("<([^>]*)>([^,<]*)"));
    static const QRegularExpression relation(
        QStringLiteral("(?:^|;)\\s*rel\\s*=\\s*(?:\"([^\"]*)\"|([^\\s;\"]*))"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QRegularExpressionMatch& found : entry.globalMatch(QString::fromLatin1(link))) {
        const QRegularExpressionMatch rel = relation.match(found.captured(2));
        const QString kinds = rel.captured(1) + rel.captured(2);
        if (!kinds.split(u' ', Qt::SkipEmptyParts)
                 .contains(QStringLiteral("next"), Qt::CaseInsensitive))
            continue;
        const QUrl next(found.captured(1).trimmed(), QUrl::StrictMode);
        if (next.isValid()) return page.resolved(next);
    }
    return std::nullopt;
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
    if (!online.isEmpty()) lastOnlineList = online;
    // One release leaves no tag once the lowest is dropped; the selector needs an entry.
    return online.isEmpty() ? installed : online;
}

} // namespace backend
