// SPDX-License-Identifier: MIT
#include "proxy.h"

#include "http.h"
#include "settings.h"
#include "text.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>

namespace backend {

namespace {

QString variable(const QProcessEnvironment& environment, const QString& name) {
    const QString lower = environment.value(name.toLower());
    return lower.isEmpty() ? environment.value(name.toUpper()) : lower;
}

// The leading digits of `text` as a number, as C's atoi reads them; 0 without any.
int leadingNumber(QStringView text) {
    qsizetype digits = 0;
    while (digits < text.size() && digits < 4 && isDigit(text[digits]))
        ++digits;
    return text.left(digits).toInt();
}

// An address entry, "127.0.0.0/8" or "::1": a network with an optional prefix length, where no
// length, or 0, means the address itself.
bool addressMatches(const QHostAddress& address, QStringView entry) {
    const qsizetype slash = entry.indexOf(u'/');
    const int bits = slash < 0 ? 0 : leadingNumber(entry.mid(slash + 1));
    const QHostAddress network(entry.left(slash < 0 ? entry.size() : slash).toString());
    if (network.isNull() || network.protocol() != address.protocol()) return false;
    const int width = address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
    if (bits > width) return false;
    if (bits == 0 || bits == width) return address == network;
    return address.isInSubnet(network, bits);
}

// Whether no_proxy sends `host` past the proxy, read as curl 7.88 reads it: "*" alone is every
// host; otherwise its entries are separated by commas or blanks. A name matches an entry that is
// the name or one of its parent domains (case aside, and a dot at either end of either aside); an
// address matches only address entries, which may name a network ("127.0.0.0/8").
bool bypassed(const QString& host, const QString& noProxy) {
    if (noProxy == u"*") return true;
    const QHostAddress address(host);
    QString name = host.toLower();
    if (name.endsWith(u'.')) name.chop(1);
    // Split by hand: a pattern would load the expression engine at every start for this alone.
    QStringList entries{QString()};
    for (const QChar c : noProxy) {
        if (c != u' ' && c != u'\t' && c != u',')
            entries.last() += c;
        else if (!entries.last().isEmpty())
            entries.append(QString());
    }
    if (entries.last().isEmpty()) entries.removeLast();
    for (QString entry : std::as_const(entries)) {
        if (!address.isNull()) {
            if (addressMatches(address, entry)) return true;
            continue;
        }
        entry = entry.toLower();
        if (entry.endsWith(u'.')) entry.chop(1);
        if (entry.startsWith(u'.')) entry.remove(0, 1);
        if (!entry.isEmpty() && (name == entry || name.endsWith(u'.' + entry))) return true;
    }
    return false;
}

// Qt asks this for every connection it makes; Qt wants a class for it.
class ProxyFactory : public QNetworkProxyFactory {
  public:
    // httpGet refuses a request through an unsupported proxy before Qt asks here.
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

std::optional<QString> unsupportedProxy(const QUrl& proxy) {
    const QString scheme = proxy.scheme().toLower();
    if (scheme == u"http" || scheme == u"socks5" || scheme == u"socks5h") return std::nullopt;
    return QStringLiteral("%1:// proxies are not supported; use http:// or socks5://")
        .arg(printable(scheme));
}

std::optional<QString> proxyRefusal(const QUrl& target, const QString& os) {
    const std::optional<QUrl> proxy = proxyFor(target, os);
    return proxy ? unsupportedProxy(*proxy) : std::nullopt;
}

QNetworkProxy networkProxy(const QUrl& proxy) {
    const QString scheme = proxy.scheme().toLower();
    if (!scheme.startsWith(u"socks5"))
        return QNetworkProxy(QNetworkProxy::HttpProxy, proxy.host(), quint16(proxy.port(1080)),
                             proxy.userName(), proxy.password());
    QNetworkProxy socks(QNetworkProxy::Socks5Proxy, proxy.host(), quint16(proxy.port(1080)),
                        proxy.userName(), proxy.password());
    // socks5h hands the proxy the host's name; plain socks5 looks it up here, as curl does.
    if (scheme == u"socks5")
        socks.setCapabilities(socks.capabilities() & ~QNetworkProxy::HostNameLookupCapability);
    return socks;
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
