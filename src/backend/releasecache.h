// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <optional>

// The last release list a repository's query got, with its ETag, kept in the data folder: the next
// query asks "if none match" and an unchanged list comes back as a short 304, which GitHub does not
// count against the rate limit. A cache: losing it costs one full reply, never an error.
namespace backend {

struct CachedReply {
    QByteArray etag;
    QByteArray body;
    QJsonArray releases = {}; // the body, read once: an unchanged list is not read again
};

// The file's bytes: a line "ETag: <etag>", then the reply's body as it came.
QByteArray encodeCachedReply(const CachedReply& reply);
// Nothing for anything but a complete file holding a JSON array.
std::optional<CachedReply> decodeCachedReply(const QByteArray& bytes);

// One file for each repository asked, such as "godotengine/godot".
QString releaseCachePath(const QString& repository);
std::optional<CachedReply> readReleaseCache(const QString& repository);
// Written privately and atomically; a failure only means the next query costs more.
void keepReleaseCache(const QString& repository, const CachedReply& reply);

} // namespace backend
