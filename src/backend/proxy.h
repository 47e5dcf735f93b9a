// SPDX-License-Identifier: MIT
#pragma once

#include <QNetworkProxy>
#include <QProcessEnvironment>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

// The one place that says how the network is reached: on Linux through the proxy the usual
// variables name (https_proxy, HTTPS_PROXY, all_proxy, no_proxy), on Windows through the
// system's. The probe, the HTTP requests and curl all take it from here.
namespace backend {

// The proxy that `environment` names for `target`, as curl reads it: https_proxy (or
// HTTPS_PROXY) for https, http_proxy for http, else all_proxy (or ALL_PROXY); none when
// no_proxy (or NO_PROXY) names the host, one of its parent domains or a network holding its
// address, or is "*" alone.
std::optional<QUrl> proxyFromEnvironment(const QUrl& target,
                                         const QProcessEnvironment& environment);

// Qt reaches http and SOCKS5 proxies only: for any other kind, the reason it is refused by name
// rather than reached as another kind ("socks4:// proxies are not supported; ...").
std::optional<QString> unsupportedProxy(const QUrl& proxy);
// The same for the proxy that `target` would go through on `os`; nothing when it may go.
std::optional<QString> proxyRefusal(const QUrl& target, const QString& os);

// A supported proxy address as Qt takes it; a missing port is 1080, as curl assumes.
QNetworkProxy networkProxy(const QUrl& proxy);

// The proxy for `target` on platform `os`; nothing: connect directly.
std::optional<QUrl> proxyFor(const QUrl& target, const QString& os);

// Hands every request of `manager` its proxy from proxyFor.
void useProxies(QNetworkAccessManager& manager);

} // namespace backend
