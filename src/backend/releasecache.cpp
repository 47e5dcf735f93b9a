// SPDX-License-Identifier: MIT
#include "releasecache.h"

#include "catalogue.h"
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
    const QByteArray etag = bytes.mid(etagField.size(), lineEnd - etagField.size()).trimmed();
    const QByteArray body = bytes.mid(lineEnd + 1);
    const QJsonDocument releases = QJsonDocument::fromJson(body);
    if (etag.isEmpty() || !releases.isArray()) return std::nullopt;
    return CachedReply{etag, body, releases.array()};
}

QString releaseCachePath(const QString& repository) {
    // The engine's own list keeps the name it always had; another is named after its repository.
    if (repository == engineRepository) return APPDATA + QStringLiteral("releases.cache");
    return APPDATA + repository.section(u'/', -1) + QStringLiteral(".releases.cache");
}

std::optional<CachedReply> readReleaseCache(const QString& repository) {
    if (APPDATA.isEmpty()) return std::nullopt;
    QFile file(releaseCachePath(repository));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return decodeCachedReply(file.readAll());
}

void keepReleaseCache(const QString& repository, const CachedReply& reply) {
    if (!APPDATA.isEmpty())
        writePrivateFile(releaseCachePath(repository), encodeCachedReply(reply));
}

} // namespace backend
