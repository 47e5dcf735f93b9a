// SPDX-License-Identifier: MIT
#include "http.h"

#include "defaults.h"
#include "proxy.h"
#include "settings.h"
#include "text.h"
#include "waiting.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <algorithm>

namespace backend {

namespace {

QPointer<QNetworkAccessManager> manager;

// Gone while the application still is: its connections close on a thread of its own, and a TLS
// connection's closing asks for the application, which Qt warns of once it is gone.
void letGoOfNetwork() {
    delete manager;
}

QNetworkAccessManager& network() {
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        useProxies(*manager);
        qAddPostRoutine(letGoOfNetwork);
    }
    return *manager;
}

} // namespace

HttpReply httpGet(const QNetworkRequest& request) {
    return httpGet(QList<QNetworkRequest>{request}).constFirst();
}

QList<HttpReply> httpGet(QList<QNetworkRequest> requests) {
    // A proxy of a kind Qt cannot reach is named, and nothing is sent past it.
    for (const QNetworkRequest& request : std::as_const(requests))
        if (const std::optional<QString> refused = proxyRefusal(request.url(), OS)) {
            const HttpReply refusal{{}, QNetworkReply::ProtocolUnknownError, *refused, 0, {}, true};
            return QList<HttpReply>(requests.size(), refusal);
        }
    QList<QNetworkReply*> replies;
    for (QNetworkRequest& request : requests) {
        // Every request names its program: GitHub's API refuses requests without a User-Agent.
        request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("Orlund/" ORLUND_VERSION));
        request.setTransferTimeout(int(defaults().noDataLimit.count()));
        if (!defaults().authorities.isEmpty()) {
            QSslConfiguration tls = request.sslConfiguration();
            tls.setCaCertificates(QSslCertificate::fromPath(defaults().authorities));
            request.setSslConfiguration(tls);
        }
        replies.append(network().get(request));
    }
    const auto allFinished = [&replies] {
        return std::all_of(replies.cbegin(), replies.cend(),
                           [](const QNetworkReply* reply) { return reply->isFinished(); });
    };
    if (!allFinished()) {
        QEventLoop loop;
        for (QNetworkReply* reply : replies)
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
                if (allFinished()) loop.quit();
            });
        waitIn(loop);
        for (QNetworkReply* reply : replies)
            if (!reply->isFinished()) reply->abort(); // cancelled
    }

    QList<HttpReply> results;
    for (qsizetype i = 0; i < replies.size(); ++i) {
        QNetworkReply* reply = replies[i];
        // A reply cut off by its time limit is closed; there is nothing to read then.
        HttpReply result{reply->isOpen() ? reply->readAll() : QByteArray(),
                         reply->error(),
                         reply->errorString(),
                         reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                         {},
                         false};
        // Only a failure needs to know; resolving the proxy again costs time on Windows.
        if (result.error != QNetworkReply::NoError)
            result.proxied = proxyFor(requests[i].url(), OS).has_value();
        for (const auto& [name, value] : reply->rawHeaderPairs())
            result.headers.insert(name.toLower(), value);
        reply->deleteLater();
        results.append(result);
    }
    return results;
}

QString failureText(const HttpReply& reply) {
    // Qt names its own time limit as if the request had been cancelled.
    if (reply.error == QNetworkReply::OperationCanceledError && !actionCancelled())
        return QStringLiteral("no answer within %1 seconds")
            .arg(defaults().noDataLimit.count() / 1000.0);
    // Behind a proxy, the proxy is all we connect to: a connection that fails is its refusal.
    const bool connectionFailed = reply.error > QNetworkReply::NoError &&
                                  reply.error <= QNetworkReply::UnknownProxyError &&
                                  reply.error != QNetworkReply::OperationCanceledError;
    if (reply.proxied && connectionFailed)
        return QStringLiteral("the proxy refused the connection (%1)")
            .arg(printable(reply.errorText));
    return printable(reply.errorText);
}

} // namespace backend
