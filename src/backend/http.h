// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>

// GETs waited for on the calling thread while the window keeps drawing.
namespace backend {

struct HttpReply {
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText;                     // the transport's words when `error` is set
    int status = 0;                        // the HTTP status; 0 when no answer came
    QHash<QByteArray, QByteArray> headers; // names in lower case
    bool proxied = false;                  // it went through a proxy
};

// Sends Orlund's User-Agent with every request and gives up when no data comes for the
// no-data limit, since a server that stops sending would otherwise hold the program for ever;
// a cancelled action aborts it.
HttpReply httpGet(const QNetworkRequest& request);
// Several at once, each answered in the order asked: the wait is that of the slowest.
QList<HttpReply> httpGet(QList<QNetworkRequest> requests);

// Why a request failed, in a user's words.
QString failureText(const HttpReply& reply);

} // namespace backend
