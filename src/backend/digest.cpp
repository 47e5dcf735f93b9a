#include "digest.h"

#include <QFile>
#include <QList>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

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

std::optional<QByteArray> fileDigest(const QString& path, const QString& algorithm) {
    // OpenSSL rather than QCryptographicHash: it uses the processor's hashing instructions, so
    // checking a 100 MB archive costs well under a second.
    const EVP_MD* method = algorithm == u"sha256"   ? EVP_sha256()
                           : algorithm == u"sha512" ? EVP_sha512()
                                                    : nullptr;
    QFile file(path);
    if (!method || !file.open(QIODevice::ReadOnly)) return std::nullopt;

    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), method, nullptr) != 1) return std::nullopt;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (qint64 read = file.read(buffer.data(), buffer.size()); read != 0;
         read = file.read(buffer.data(), buffer.size())) {
        if (read < 0 || EVP_DigestUpdate(context.get(), buffer.constData(), size_t(read)) != 1)
            return std::nullopt;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(digest), length).toHex();
}

} // namespace backend
