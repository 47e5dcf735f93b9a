// SPDX-License-Identifier: MIT
#include "addonlock.h"

#include "text.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace backend {

namespace {

// The lock's own format, for a later Orlund that writes it otherwise.
constexpr int lockFormat = 1;

// Takes exactly 64 characters, digits or lower-case a to f: an upper-case digest is refused, not
// converted. An empty text is refused too, so a caller for which a digest may be absent has to
// test for that first.
bool isDigest(const QString& text) {
    if (text.size() != 64) return false;
    for (const QChar c : text)
        if (!isDigit(c) && (c < u'a' || c > u'f')) return false;
    return true;
}

QString quoted(const QString& text) {
    return u'"' + printable(text) + u'"';
}

} // namespace

// Copies only the four members that say what was asked for; the commit, version, download URL and
// digests stay as a new LockedAddon has them. lockStateOf compares these same four, so a member
// added here must be added there, and to the reader and the writer.
LockedAddon lockedEntry(const AddonEntry& entry) {
    LockedAddon locked;
    locked.source = entry.source;
    locked.url = entry.url;
    locked.checkout = entry.checkout;
    locked.subfolder = entry.subfolder;
    return locked;
}

// Answers a whole lock or the text of the first fault met, never a lock read in part. A JSON
// syntax error is worded by jsonFault; the other faults start with the file name.
std::variant<AddonLock, QString> readAddonLock(const QByteArray& text, const QString& fileName) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) return jsonFault(text, error, fileName);
    const auto fault = [&fileName](const QString& what) {
        return QStringLiteral("%1: %2").arg(fileName, what);
    };
    if (!document.isObject()) return fault(QStringLiteral("it does not hold a JSON object"));
    const QJsonObject root = document.object();
    const QJsonValue format = root.value(u"format");
    // Compared as a double, so 1.5 is not cut down to 1 but counts as a later format, as 2 does. A
    // missing format, the text "1" and the number 0 all get the second message.
    if (!format.isDouble() || format.toDouble() != lockFormat)
        return fault(
            format.isDouble() && format.toDouble() > lockFormat
                ? QStringLiteral("a later Orlund wrote it, in its format %1").arg(format.toDouble())
                : QStringLiteral("it has no \"format\": 1"));
    const QJsonValue addons = root.value(u"addons");
    if (!addons.isObject()) return fault(QStringLiteral("it has no \"addons\" object"));

    AddonLock lock;
    const QJsonObject entries = addons.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const QString owner = quoted(it.key()) + QStringLiteral(": ");
        if (const std::optional<QString> reason = relativePathFault(it.key()))
            return fault(QStringLiteral("the addon name %1 %2").arg(quoted(it.key()), *reason));
        if (!it.value().isObject()) return fault(owner + QStringLiteral("not an object"));
        const QJsonObject object = it.value().toObject();
        LockedAddon locked;
        // False means a fault, not absence: a missing optional member answers true and leaves the
        // value as it was. A JSON null is not undefined, so it is refused even where the member is
        // optional.
        const auto textMember = [&](const char* member, QString* value, bool required) {
            const QJsonValue found = object.value(QLatin1StringView(member));
            if (found.isUndefined() && !required) return true;
            if (!found.isString()) return false;
            *value = found.toString();
            return true;
        };
        QString source;
        // The source word must be one addonSourceNamed knows; tested here so that its answer can
        // be dereferenced below.
        if (!textMember("source", &source, true) || !addonSourceNamed(source))
            return fault(owner + QStringLiteral("\"source\" is no source Orlund knows"));
        locked.source = *addonSourceNamed(source);
        QString archive;
        if (!textMember("url", &locked.url, true) ||
            !textMember("checkout", &locked.checkout, true) ||
            !textMember("subfolder", &locked.subfolder, true) ||
            !textMember("commit", &locked.commit, false) ||
            !textMember("download_url", &locked.downloadUrl, false) ||
            !textMember("version", &locked.version, false) ||
            !textMember("archive_sha256", &archive, false))
            return fault(owner + QStringLiteral("a member that must be a text is not one"));
        // "/" alone skips the path check; every other subfolder, the empty one included, goes
        // through relativePathFault.
        if (locked.subfolder != u"/")
            if (const std::optional<QString> reason = relativePathFault(locked.subfolder))
                return fault(owner + QStringLiteral("\"subfolder\" %1").arg(*reason));
        // An empty text passes as no digest, the same as a missing member.
        if (!archive.isEmpty() && !isDigest(archive))
            return fault(owner + QStringLiteral("\"archive_sha256\" is no SHA-256"));
        locked.archiveSha256 = archive.toLatin1();
        const QJsonValue files = object.value(u"files");
        // A missing "files" is allowed: toObject() then gives an empty object and the loop below
        // does not run.
        if (!files.isUndefined() && !files.isObject())
            return fault(owner + QStringLiteral("\"files\" is not an object"));
        const QJsonObject digests = files.toObject();
        for (auto file = digests.begin(); file != digests.end(); ++file) {
            if (const std::optional<QString> reason = relativePathFault(file.key()))
                return fault(owner +
                             QStringLiteral("the file %1 %2").arg(quoted(file.key()), *reason));
            // toString() gives an empty text for a value that is no string, so a number or null
            // fails here as well.
            if (!isDigest(file.value().toString()))
                return fault(owner +
                             QStringLiteral("the file %1 has no SHA-256").arg(quoted(file.key())));
            locked.files.insert(file.key(), file.value().toString().toLatin1());
        }
        lock.addons.insert(it.key(), locked);
    }
    return lock;
}

// Writes what readAddonLock takes back. The four members it requires are written even when empty;
// the others are left out when empty, which reads back as the same empty value.
QByteArray addonLockText(const AddonLock& lock) {
    QJsonObject addons;
    for (auto it = lock.addons.begin(); it != lock.addons.end(); ++it) {
        const LockedAddon& locked = it.value();
        QJsonObject object{{QStringLiteral("source"), addonSourceWord(locked.source)},
                           {QStringLiteral("url"), locked.url},
                           {QStringLiteral("checkout"), locked.checkout},
                           {QStringLiteral("subfolder"), locked.subfolder}};
        const auto optional = [&object](const QString& member, const QString& value) {
            if (!value.isEmpty()) object.insert(member, value);
        };
        optional(QStringLiteral("commit"), locked.commit);
        optional(QStringLiteral("download_url"), locked.downloadUrl);
        optional(QStringLiteral("version"), locked.version);
        optional(QStringLiteral("archive_sha256"), QString::fromLatin1(locked.archiveSha256));
        if (!locked.files.isEmpty()) {
            QJsonObject files;
            for (auto file = locked.files.begin(); file != locked.files.end(); ++file)
                files.insert(file.key(), QString::fromLatin1(file.value()));
            object.insert(QStringLiteral("files"), files);
        }
        addons.insert(it.key(), object);
    }
    const QJsonObject root{{QStringLiteral("format"), lockFormat},
                           {QStringLiteral("addons"), addons}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Compares only what was asked for, without reaching the repository. With "main" locked, an entry
// that now says "v2" is Stale; while it still says "main" it is Unchanged, even if that branch has
// moved since.
LockState lockStateOf(const AddonEntry& entry, const AddonLock& lock) {
    const auto found = lock.addons.constFind(entry.name);
    if (found == lock.addons.constEnd()) return LockState::Missing;
    const LockedAddon from = lockedEntry(entry);
    const LockedAddon& locked = *found;
    const bool same = locked.source == from.source && locked.url == from.url &&
                      locked.checkout == from.checkout && locked.subfolder == from.subfolder;
    return same ? LockState::Unchanged : LockState::Stale;
}

} // namespace backend
