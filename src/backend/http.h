#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>

// One GET at a time, waited for on the calling thread without taking user input.
namespace backend {

struct HttpReply {
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorText; // the transport's words when `error` is set
};

// Sends Orlund's User-Agent with every request.
HttpReply httpGet(QNetworkRequest request);

// Outside text, such as a server's message, made safe to print on one console line.
QString printable(QString text);

} // namespace backend
