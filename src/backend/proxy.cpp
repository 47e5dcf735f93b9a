// SPDX-License-Identifier: MIT
#include "proxy.h"

#include "settings.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>

namespace backend {

namespace {

QString variable(const QProcessEnvironment& environment, const QString& name) {
    const QString lower = environment.value(name.toLower());
    return lower.isEmpty() ? environment.value(name.toUpper()) : lower;
}

bool bypassed(const QString& host, const QString& noProxy) {
    const QString name = host.toLower();
    for (QString entry : noProxy.split(u',', Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry == u"*") return true;
        if (entry.startsWith(u'.')) entry.remove(0, 1);
        if (!entry.isEmpty() && (name == entry || name.endsWith(u'.' + entry))) return true;
    }
    return false;
}

// Qt asks this for every connection it makes; Qt wants a class for it.
class ProxyFactory : public QNetworkProxyFactory {
  public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        const std::optional<QUrl> proxy = proxyFor(query.url(), OS);
        return {proxy ? networkProxy(*proxy) : QNetworkProxy(QNetworkProxy::NoProxy)};
    }
};

} // namespace

std::optional<QUrl> proxyFromEnvironment(const QUrl& target,
                                         const QProcessEnvironment& environment) {
    if (bypassed(target.host(), variable(environment, QStringLiteral("no_proxy"))))
        return std::nullopt;
    // Plain http takes the lower-case name only, as curl does: a web server's CGI environment
    // sets HTTP_PROXY from a request's "Proxy:" header.
    QString address = target.scheme() == u"https"
                          ? variable(environment, QStringLiteral("https_proxy"))
                          : environment.value(QStringLiteral("http_proxy"));
    if (address.isEmpty()) address = variable(environment, QStringLiteral("all_proxy"));
    if (address.isEmpty()) return std::nullopt;
    if (!address.contains(u"://")) address.prepend(u"http://");
    const QUrl proxy(address, QUrl::StrictMode);
    if (!proxy.isValid() || proxy.host().isEmpty()) return std::nullopt;
    return proxy;
}

QNetworkProxy networkProxy(const QUrl& proxy) {
    const QString scheme = proxy.scheme().toLower();
    const auto type =
        scheme.startsWith(u"socks") ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy;
    return QNetworkProxy(type, proxy.host(), quint16(proxy.port(1080)), proxy.userName(),
                         proxy.password());
}

std::optional<QUrl> proxyFor(const QUrl& target, const QString& os) {
    if (os != u"Windows")
        return proxyFromEnvironment(target, QProcessEnvironment::systemEnvironment());
    const QList<QNetworkProxy> system =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(target));
    for (const QNetworkProxy& proxy : system) {
        if (proxy.type() == QNetworkProxy::NoProxy) return std::nullopt;
        if (proxy.type() != QNetworkProxy::HttpProxy && proxy.type() != QNetworkProxy::Socks5Proxy)
            continue;
        QUrl address;
        address.setScheme(proxy.type() == QNetworkProxy::HttpProxy ? QStringLiteral("http")
                                                                   : QStringLiteral("socks5"));
        address.setHost(proxy.hostName());
        address.setPort(proxy.port());
        return address;
    }
    return std::nullopt;
}

void useProxies(QNetworkAccessManager& manager) {
    // The manager's own factory: Qt's application-wide one is never asked about loopback hosts.
    manager.setProxyFactory(new ProxyFactory); // owned by the manager from here on
}

} // namespace backend
