// SPDX-License-Identifier: MIT
#include "digest.h"

#include "settings.h"
#include "waiting.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QList>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <type_traits>

namespace backend {

namespace {

bool isHex(const QByteArray& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
}

std::optional<Checksum> checksum(const QString& algorithm, const QByteArray& hex) {
    const QByteArray lower = hex.toLower();
    const qsizetype length = algorithm == u"sha256" ? 64 : algorithm == u"sha512" ? 128 : 0;
    if (length == 0 || lower.size() != length || !isHex(lower)) return std::nullopt;
    return Checksum{algorithm, lower};
}

} // namespace

std::optional<Checksum> checksumFromDigest(const QString& digest) {
    const qsizetype colon = digest.indexOf(u':');
    if (colon < 0) return std::nullopt;
    return checksum(digest.left(colon), digest.mid(colon + 1).toLatin1());
}

std::optional<Checksum> checksumFromSums(const QByteArray& sums, const QString& fileName) {
    const QByteArray name = fileName.toUtf8();
    for (const QByteArray& rawLine : sums.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        const qsizetype space = line.indexOf(' ');
        if (space < 0) continue;
        QByteArray listed = line.mid(space + 1).trimmed();
        if (listed.startsWith('*')) listed.remove(0, 1); // binary-mode marker of sha512sum
        if (listed == name) return checksum(QStringLiteral("sha512"), line.left(space));
    }
    return std::nullopt;
}

QString cryptoLibrary(const QString& os, const QString& programFolder) {
    if (os != u"Windows") return QStringLiteral("libcrypto.so.3");
    if (programFolder.isEmpty()) return {};
    QString folder = programFolder;
    folder.replace(u'/', u'\\');
    if (!folder.endsWith(u'\\')) folder += u'\\';
    return folder + QStringLiteral("libcrypto-3-x64.dll");
}

namespace {

// OpenSSL's digests use the processor's hashing instructions, several times faster than
// QCryptographicHash. The library is loaded on the first check rather than linked, since most
// runs never download anything: start-up stays lighter, and a machine without it still works.
struct OpenSsl {
    using Context = struct evp_md_ctx_st;
    using Method = struct evp_md_st;
    Context* (*newContext)() = nullptr;
    void (*freeContext)(Context*) = nullptr;
    const Method* (*sha256)() = nullptr;
    const Method* (*sha512)() = nullptr;
    int (*init)(Context*, const Method*, void*) = nullptr;
    int (*update)(Context*, const void*, size_t) = nullptr;
    int (*final)(Context*, unsigned char*, unsigned int*) = nullptr;

    bool loaded() const {
        return newContext && freeContext && sha256 && sha512 && init && update && final;
    }
};

const OpenSsl& openSsl() {
    static const OpenSsl functions = [] {
        OpenSsl loaded;
        const QString file = cryptoLibrary(platformName(), QCoreApplication::applicationDirPath());
        if (file.isEmpty()) return loaded;
        QLibrary library(file);
        const auto resolve = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                library.resolve(name));
        };
        resolve(loaded.newContext, "EVP_MD_CTX_new");
        resolve(loaded.freeContext, "EVP_MD_CTX_free");
        resolve(loaded.sha256, "EVP_sha256");
        resolve(loaded.sha512, "EVP_sha512");
        resolve(loaded.init, "EVP_DigestInit_ex");
        resolve(loaded.update, "EVP_DigestUpdate");
        resolve(loaded.final, "EVP_DigestFinal_ex");
        return loaded;
    }();
    return functions;
}

} // namespace

// One running digest, from OpenSSL where it loaded, else from Qt.
struct Hasher {
    std::function<bool(const char*, qint64)> add;
    std::function<std::optional<QByteArray>()> result; // lower-case hex
};

namespace {

std::shared_ptr<Hasher> openSslHasher(const OpenSsl& ssl, bool sha256) {
    const std::shared_ptr<OpenSsl::Context> context(ssl.newContext(), ssl.freeContext);
    if (!context || ssl.init(context.get(), sha256 ? ssl.sha256() : ssl.sha512(), nullptr) != 1)
        return nullptr;
    return std::make_shared<Hasher>(
        Hasher{[&ssl, context](const char* data, qint64 size) {
                   return ssl.update(context.get(), data, size_t(size)) == 1;
               },
               [&ssl, context]() -> std::optional<QByteArray> {
                   unsigned char digest[64];
                   unsigned int length = 0;
                   if (ssl.final(context.get(), digest, &length) != 1) return std::nullopt;
                   return QByteArray(reinterpret_cast<const char*>(digest), length).toHex();
               }});
}

std::shared_ptr<Hasher> makeHasher(const QString& algorithm) {
    if (algorithm != u"sha256" && algorithm != u"sha512") return nullptr;
    const bool sha256 = algorithm == u"sha256";
    if (const OpenSsl& ssl = openSsl(); ssl.loaded()) return openSslHasher(ssl, sha256);
    const auto hash = std::make_shared<QCryptographicHash>(sha256 ? QCryptographicHash::Sha256
                                                                  : QCryptographicHash::Sha512);
    return std::make_shared<Hasher>(
        Hasher{[hash](const char* data, qint64 size) {
                   hash->addData(QByteArrayView(data, size));
                   return true;
               },
               [hash]() -> std::optional<QByteArray> { return hash->result().toHex(); }});
}

constexpr qint64 blockSize = 1 << 20;
// One turn of hashing a file as it grows: some 15 ms of work, so the window stays smooth.
constexpr qint64 hashedPerTurn = 24 << 20;
// Between redraws: some 10 ms of hashing, so a Cancel press is seen at once.
constexpr int blocksBetweenRedraws = 16;

// Hashes the file from `digest.hashed` on, at most `limit` bytes (all: -1); false when it cannot
// be read or `keepGoing` says stop. Redraws between blocks only when asked, since a caller that
// runs inside a redraw must not be entered again.
bool hashMore(GrowingDigest& digest, qint64 limit, bool redraw,
              const std::function<bool()>& keepGoing) {
    QFile file(digest.path);
    if (!file.open(QIODevice::ReadOnly) || (digest.hashed > 0 && !file.seek(digest.hashed)))
        return false;
    QByteArray buffer(blockSize, Qt::Uninitialized);
    for (int blocks = 1; limit != 0; ++blocks) {
        const qint64 read =
            file.read(buffer.data(), limit < 0 ? blockSize : qMin(limit, blockSize));
        if (read == 0) return true;
        if (read < 0 || !digest.hasher->add(buffer.constData(), read)) return false;
        digest.hashed += read;
        if (limit > 0) limit -= read;
        if (redraw && blocks % blocksBetweenRedraws == 0) {
            keepDrawing();
            if (keepGoing && !keepGoing()) return false;
        }
    }
    return true;
}

} // namespace

GrowingDigest startDigest(const QString& path, const QString& algorithm) {
    return {path, algorithm, makeHasher(algorithm), 0, false};
}

bool catchUp(GrowingDigest& digest, qint64 limit) {
    if (!digest.hasher || digest.failed) return false;
    const QFileInfo file(digest.path);
    if (!file.exists() || file.size() < digest.hashed) { // not there yet, or begun again
        if (digest.hashed > 0) digest = startDigest(digest.path, digest.algorithm);
        if (!file.exists()) return false;
    }
    digest.failed = !hashMore(digest, limit, false, {});
    return !digest.failed && digest.hashed < file.size();
}

void keepUpWith(GrowingDigest& digest, QTimer& behind) {
    behind.setSingleShot(true);
    behind.setInterval(0);
    QObject::connect(&behind, &QTimer::timeout, &behind, [&digest, &behind] {
        if (catchUp(digest, hashedPerTurn)) behind.start();
    });
}

std::optional<QByteArray> finishDigest(GrowingDigest& digest,
                                       const std::function<bool()>& keepGoing) {
    if (!digest.hasher) return std::nullopt;
    if (digest.failed || (digest.hashed > 0 && QFileInfo(digest.path).size() < digest.hashed))
        digest = startDigest(digest.path, digest.algorithm);
    if (!hashMore(digest, -1, true, keepGoing)) return std::nullopt;
    const std::optional<QByteArray> result = digest.hasher->result();
    digest.hasher = nullptr; // a digest is finished once
    return result;
}

namespace {

// A file up to this size is hashed by Qt: loading OpenSSL and readying its digest for each file
// costs more than Qt's slower hashing of a few pages, and an addon is mostly small scripts.
constexpr qint64 smallFile = 64 << 10;

std::optional<QByteArray> smallFileDigest(QFile& file, const QString& algorithm) {
    QCryptographicHash hash(algorithm == u"sha256" ? QCryptographicHash::Sha256
                                                   : QCryptographicHash::Sha512);
    char buffer[16 << 10];
    // To its end, whatever its size was when it was opened.
    for (;;) {
        const qint64 read = file.read(buffer, sizeof buffer);
        if (read == 0) return hash.result().toHex();
        if (read < 0) return std::nullopt;
        hash.addData(QByteArrayView(buffer, read));
    }
}

} // namespace

std::optional<QByteArray> fileDigest(const QString& path, const QString& algorithm,
                                     const std::function<bool()>& keepGoing) {
    if (algorithm != u"sha256" && algorithm != u"sha512") return std::nullopt;
    if (QFile file(path); file.open(QIODevice::ReadOnly) && file.size() <= smallFile)
        return smallFileDigest(file, algorithm);
    GrowingDigest digest = startDigest(path, algorithm);
    return finishDigest(digest, keepGoing);
}

} // namespace backend
