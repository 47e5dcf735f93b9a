// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

#include <optional>

// The last release list a repository's query got, with its ETag, kept in the data folder: the next
// query asks "if none match" and an unchanged list comes back as a short 304, which GitHub does not
// count against the rate limit. A list that comes in pages keeps each page in a file of its own,
// with its own ETag, the address it answers and the address of the page after it. A cache: losing
// it costs one full reply, never an error.
namespace backend {

struct CachedReply {
    QByteArray etag;
    QByteArray body;
    QJsonArray releases = {}; // the body, read once: an unchanged list is not read again
    QByteArray url = {};      // the page's own address; empty for a list of one page
    QByteArray next = {};     // the next page's address; empty for the last page
};

// The file's bytes: a line "ETag: <etag>", a line "URL: <url>" and a line "Next: <next>" where
// they are set, then the reply's body as it came.
QByteArray encodeCachedReply(const CachedReply& reply);
// Nothing for anything but a complete file holding a JSON array.
std::optional<CachedReply> decodeCachedReply(const QByteArray& bytes);

// One file for each repository asked, such as "godotengine/godot", and each page after the first.
QString releaseCachePath(const QString& repository, int page = 1);
std::optional<CachedReply> readReleaseCache(const QString& repository, int page = 1);
// Written privately and atomically; a failure only means the next query costs more.
void keepReleaseCache(const QString& repository, const CachedReply& reply, int page = 1);
// The pages from `page` on, once the list has become shorter.
void forgetReleaseCache(const QString& repository, int page);

} // namespace backend
