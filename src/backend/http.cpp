// SPDX-License-Identifier: MIT
#include "http.h"

#include "defaults.h"
#include "waiting.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QPointer>

namespace backend {

namespace {

QNetworkAccessManager& network() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        // Proxies come from the platform, as curl takes them from the same environment.
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return *manager;
}

} // namespace

HttpReply httpGet(QNetworkRequest request) {
    // Every request names its program: GitHub's API refuses requests without a User-Agent.
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("Orlund/" ORLUND_VERSION));
    request.setTransferTimeout(int(defaults().noDataLimit.count()));
    QNetworkReply* reply = network().get(request);
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        waitIn(loop);
        if (!reply->isFinished()) reply->abort(); // cancelled
    }
    // A reply cut off by its time limit is closed; there is nothing to read then.
    HttpReply result{reply->isOpen() ? reply->readAll() : QByteArray(), reply->error(),
                     reply->errorString(),
                     reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()};
    reply->deleteLater();
    return result;
}

QString failureText(const HttpReply& reply) {
    // Qt names its own time limit as if the request had been cancelled.
    if (reply.error == QNetworkReply::OperationCanceledError && !actionCancelled())
        return QStringLiteral("no answer within %1 seconds")
            .arg(defaults().noDataLimit.count() / 1000.0);
    return printable(reply.errorText);
}

QString printable(QString text) {
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control) c = u' ';
    return text.simplified();
}

} // namespace backend
