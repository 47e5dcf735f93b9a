// SPDX-License-Identifier: MIT
#include "releasecache.h"

#include "catalogue.h"
#include "settings.h"

#include <QFile>
#include <QJsonDocument>

namespace backend {

namespace {

// Turns a page of a release list into one file and back. Reading goes from path to bytes to
// decodeCachedReply, which takes the header lines off the front by moving one shared offset and
// leaves the rest as body. Encoder and decoder must therefore keep the same field order: ETag,
// URL, Next.
const QByteArray etagField = "ETag: ";
const QByteArray urlField = "URL: ";
const QByteArray nextField = "Next: ";

// The value of the line `field` at `at`, moving `at` past it; nothing, and `at` unmoved, when
// the line there is another.
std::optional<QByteArray> takeField(const QByteArray& bytes, qsizetype& at,
                                    const QByteArray& field) {
    const qsizetype lineEnd = bytes.indexOf('\n', at);
    // The field names hold no line break, so a match ends before lineEnd and the length below
    // cannot go negative. With "ETag: x\n" at 0, the value is "x" and `at` becomes 8.
    if (lineEnd < 0 || bytes.mid(at, field.size()) != field) return std::nullopt;
    const QByteArray value = bytes.mid(at + field.size(), lineEnd - at - field.size()).trimmed();
    at = lineEnd + 1;
    return value;
}

} // namespace

// `releases` is not written, since decoding rebuilds it from the body. A reply with an empty ETag
// still encodes, but decodeCachedReply turns it down.
QByteArray encodeCachedReply(const CachedReply& reply) {
    QByteArray bytes = etagField + reply.etag + '\n';
    if (!reply.url.isEmpty()) bytes += urlField + reply.url + '\n';
    if (!reply.next.isEmpty()) bytes += nextField + reply.next + '\n';
    return bytes + reply.body;
}

std::optional<CachedReply> decodeCachedReply(const QByteArray& bytes) {
    qsizetype at = 0;
    const std::optional<QByteArray> etag = takeField(bytes, at, etagField);
    if (!etag || etag->isEmpty()) return std::nullopt;
    // An absent optional line leaves `at` where it was, so the next field, or the body, is read
    // from the same spot.
    const QByteArray url = takeField(bytes, at, urlField).value_or(QByteArray());
    const QByteArray next = takeField(bytes, at, nextField).value_or(QByteArray());
    const QByteArray body = bytes.mid(at);
    const QJsonDocument releases = QJsonDocument::fromJson(body);
    // A body cut short fails to parse and ends here too, so the caller sees no cache rather than
    // part of a list.
    if (!releases.isArray()) return std::nullopt;
    return CachedReply{*etag, body, releases.array(), url, next};
}

QString releaseCachePath(const QString& repository, int page) {
    // The engine's own list keeps the name it always had; another is named after its repository.
    const QString name = repository == engineRepository
                             ? QStringLiteral("releases")
                             : repository.section(u'/', -1) + QStringLiteral(".releases");
    // Page 2 of "owner/tool" becomes "tool.releases.2.cache"; page 1 carries no number.
    const QString pageNumber = page > 1 ? u'.' + QString::number(page) : QString();
    return APPDATA + name + pageNumber + QStringLiteral(".cache");
}

std::optional<CachedReply> readReleaseCache(const QString& repository, int page) {
    // With APPDATA empty the path would be relative to the working directory.
    if (APPDATA.isEmpty()) return std::nullopt;
    QFile file(releaseCachePath(repository, page));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return decodeCachedReply(file.readAll());
}

void keepReleaseCache(const QString& repository, const CachedReply& reply, int page) {
    if (!APPDATA.isEmpty())
        writePrivateFile(releaseCachePath(repository, page), encodeCachedReply(reply));
}

void forgetReleaseCache(const QString& repository, int page) {
    if (APPDATA.isEmpty()) return;
    // Stops at the first page it cannot remove, so it counts on pages being numbered without gaps.
    // Page 1 is never removed: starting there does nothing.
    while (page > 1 && QFile::remove(releaseCachePath(repository, page)))
        ++page;
}

} // namespace backend
