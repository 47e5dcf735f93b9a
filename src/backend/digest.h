#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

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

// The file's digest in lower-case hex; nothing when it cannot be read or the algorithm is unknown.
// The window keeps drawing meanwhile, and `keepGoing` answering false stops it (nothing then).
std::optional<QByteArray> fileDigest(const QString& path, const QString& algorithm,
                                     const std::function<bool()>& keepGoing = {});

} // namespace backend
