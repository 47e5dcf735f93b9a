// SPDX-License-Identifier: MIT
#include "releasecache.h"

#include "settings.h"

#include <QFile>
#include <QJsonDocument>

namespace backend {

namespace {
const QByteArray etagField = "ETag: ";
}

QByteArray encodeCachedReply(const CachedReply& reply) {
    return etagField + reply.etag + '\n' + reply.body;
}

std::optional<CachedReply> decodeCachedReply(const QByteArray& bytes) {
    const qsizetype lineEnd = bytes.indexOf('\n');
    if (!bytes.startsWith(etagField) || lineEnd < 0) return std::nullopt;
    CachedReply reply{bytes.mid(etagField.size(), lineEnd - etagField.size()).trimmed(),
                      bytes.mid(lineEnd + 1)};
    if (reply.etag.isEmpty() || !QJsonDocument::fromJson(reply.body).isArray()) return std::nullopt;
    return reply;
}

QString releaseCachePath() {
    return APPDATA + QStringLiteral("releases.cache");
}

std::optional<CachedReply> readReleaseCache() {
    if (APPDATA.isEmpty()) return std::nullopt;
    QFile file(releaseCachePath());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return decodeCachedReply(file.readAll());
}

void keepReleaseCache(const CachedReply& reply) {
    if (!APPDATA.isEmpty()) writePrivateFile(releaseCachePath(), encodeCachedReply(reply));
}

} // namespace backend
