// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QJsonValue>
#include <QNetworkProxy>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// What the version selector offers: the engine's releases when online, else what is installed.
namespace backend {

inline const QString noOptions = QStringLiteral("No options available");

// A TCP connect over IPv4 that sends nothing, through `proxy` when one is given; false on any
// failure or after `timeout`.
bool checkConnection(const QString& host, quint16 port, std::chrono::milliseconds timeout,
                     const QNetworkProxy& proxy = QNetworkProxy(QNetworkProxy::NoProxy));
// The same against the built-in probe target (a public DNS resolver) or, where a proxy serves
// the API, a tunnel through it to the API's host on port 443: what proxies allow.
bool checkConnection();

// The decoded releases reply: an array of release records on success, an object for GitHub's
// error replies, nothing (an undefined value) when the query failed. An empty array, without
// any network access, when no token is set.
QJsonValue requestGitHubInfo();

// What GitHub's error reply means, in words a user can act on: a refused token, a rate limit
// with the local time it resets, or GitHub's own message.
QString describeErrorReply(int status, const QHash<QByteArray, QByteArray>& headers,
                           const QString& message);

// Plain character-code order, highest first; equal texts keep their order.
QStringList sortedDescending(QStringList texts);
// The releases' tags, highest first, without the lowest; empty for anything but releases.
QStringList onlineVersions(const QJsonValue& reply);

QStringList loadAltOptions(const QString& mono);
// The list to show, given the one shown now (nothing before the first list).
QStringList verOptions(const QString& mono, const std::optional<QStringList>& curVersion);

} // namespace backend
