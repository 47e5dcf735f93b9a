// SPDX-License-Identifier: MIT
#pragma once

#include "versions.h"

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QNetworkProxy>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

// What the version selector offers: the engine's releases when online, else what is installed.
namespace backend {

inline const QString noOptions = QStringLiteral("No options available");

// Where the engine's releases are published, and where its dev snapshots, alphas, betas and
// release candidates are, beside copies of the releases, with the same assets.
inline const QString engineRepository = QStringLiteral("godotengine/godot");
inline const QString buildsRepository = QStringLiteral("godotengine/godot-builds");

// A TCP connect over IPv4 that sends nothing, through `proxy` when one is given; false on any
// failure or after `timeout`.
bool checkConnection(const QString& host, quint16 port, std::chrono::milliseconds timeout,
                     const QNetworkProxy& proxy = QNetworkProxy(QNetworkProxy::NoProxy));
// Whether the network is up: a connection to the built-in probe target (a public DNS resolver)
// or to the API's host, both tried at once within the probe's time limit; or, where a proxy
// serves the API, a tunnel through it to the API's host on port 443: what proxies allow.
bool checkConnection();

// The decoded releases reply of a repository, the engine's when none is named: an array of
// release records on success, an object for GitHub's error replies, nothing (an undefined
// value) when the query failed. The engine's is one page of 100; the builds repository's follows
// GitHub's pages to its end. Releases whose tags are no names (isSafeTag) are left out, and said
// once. An empty array, without any network access, when no token is set, unless
// askWithoutToken is set: GitHub answers a few queries an hour without one.
QJsonValue requestGitHubInfo(const QString& repository = engineRepository);
extern bool askWithoutToken;
// Several repositories' replies, in the order named; asked for at once, so that the wait is
// that of the slowest.
QList<QJsonValue> requestGitHubInfo(const QStringList& repositories);
// While held, each repository's list is asked for once and, once it came whole, answers every
// later request too: a command that finds a version in the list then plans its download from the
// same list, without a second round trip to GitHub. Letting go forgets them.
void holdReleaseLists(bool hold);

// The address of the next page that a reply's Link header names (rel="next"), resolved against
// the page's own address; nothing on the last page.
std::optional<QUrl> nextPageOf(const QByteArray& link, const QUrl& page);

// What GitHub's error reply means, in words a user can act on: a refused token, a rate limit
// with the local time it resets, or GitHub's own message.
QString describeErrorReply(int status, const QHash<QByteArray, QByteArray>& headers,
                           const QString& message);

// The releases' tags, newest first, without the oldest; empty for anything but releases.
QStringList onlineVersions(const QJsonValue& reply, NumberOrder order = NumberOrder::Text);
// Every release's tag, in reply order.
QStringList releaseTags(const QJsonValue& reply);
// The tags of the pre-releases among the releases, in reply order.
QStringList preReleaseVersions(const QJsonValue& reply);

// Exactly the versions the window offers online, in version order (numbers as numbers), newest
// first; nothing when a query failed (its reason is on standard error). No connectivity probe:
// the query says for itself whether the network is there.
std::optional<QStringList> onlineList(bool withPreReleases);

// What is installed, newest first, or the one entry "No options available".
QStringList loadAltOptions(const QString& mono, NumberOrder order = NumberOrder::Text);
// The list to show, given the one shown now (nothing before the first list). With pre-releases,
// the online list adds those of the builds repository to the engine's releases, and both lists
// are in version order, numbers compared as numbers.
QStringList verOptions(const QString& mono, const std::optional<QStringList>& curVersion,
                       bool withPreReleases = false);
// The releases of the online list that verOptions last made, once: nothing when it has made none
// since the last call. The window tells of updates from it.
std::optional<QStringList> takeOnlineList();

} // namespace backend
