// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

// Checking a downloaded archive against the checksum its release publishes.
namespace backend {

struct Checksum {
    QString algorithm; // "sha256" or "sha512"
    QByteArray hex;    // lower case
    friend bool operator==(const Checksum&, const Checksum&) = default;
};

// GitHub's asset "digest" member, such as "sha256:9f86d0...".
std::optional<Checksum> checksumFromDigest(const QString& digest);
// The line for `fileName` in a SHA512-SUMS.txt ("<hex>  <name>", or "<hex> *<name>").
std::optional<Checksum> checksumFromSums(const QByteArray& sums, const QString& fileName);

// The OpenSSL library that hashing loads on `os`: on Windows the one beside the program
// (`programFolder`), by its full path, never a bare name, which Windows also looks for in the
// current folder, where anybody may leave a file of that name; empty: none. Elsewhere the
// system's, by its name, which only the system's folders are searched for.
QString cryptoLibrary(const QString& os, const QString& programFolder);

// The file's digest in lower-case hex; nothing when it cannot be read or the algorithm is unknown.
// The window keeps drawing meanwhile, and `keepGoing` answering false stops it (nothing then).
std::optional<QByteArray> fileDigest(const QString& path, const QString& algorithm,
                                     const std::function<bool()>& keepGoing = {});

// The digest of a file that is still being written, such as a download: each catchUp hashes
// what was added since the last, so that checking the whole file at the end costs only its last
// bytes. A file that shrank, since it was begun again, is hashed again from its start.
struct Hasher;
struct GrowingDigest {
    QString path;
    QString algorithm;
    std::shared_ptr<Hasher> hasher; // none for an unknown algorithm
    qint64 hashed = 0;
    bool failed = false; // a read failed: the end hashes the whole file instead
};
GrowingDigest startDigest(const QString& path, const QString& algorithm);
// Hashes at most `limit` more bytes, without redrawing: it runs inside the window's waits. True
// when it is still behind the file as it was when it began.
bool catchUp(GrowingDigest& digest, qint64 limit);
// Keeps `digest` up with its file while the file grows: each start of `behind` begins a round of
// hashing on the event loop's free turns, some 15 ms at a time so that the window draws between
// them, until it has caught up. Stop `behind` before the digest is finished.
void keepUpWith(GrowingDigest& digest, QTimer& behind);
// The digest of the whole file as it is now, as fileDigest answers it.
std::optional<QByteArray> finishDigest(GrowingDigest& digest,
                                       const std::function<bool()>& keepGoing = {});

} // namespace backend
