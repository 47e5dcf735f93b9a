// SPDX-License-Identifier: MIT
#include "addonstamps.h"

#include "digest.h"
#include "settings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <QDirIterator>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#endif

namespace backend {

namespace {

const QByteArray header = "orlund-addon-stamps 1 ";

} // namespace

QByteArray digestStampsText(const DigestStamps& stamps) {
    QByteArray text = header + QByteArray::number(stamps.taken) + '\n';
    for (auto it = stamps.files.begin(); it != stamps.files.end(); ++it) {
        const QByteArray path = it.key().toUtf8();
        // A name with a line break in it gets no stamp: it is read each time.
        if (path.contains('\n') || path.contains('\r') || it->digest.contains(' ')) continue;
        const FileStamp& stamp = it->stamp;
        text += it->digest + ' ' + QByteArray::number(stamp.size) + ' ' +
                QByteArray::number(stamp.modified) + ' ' + QByteArray::number(stamp.changed) + ' ' +
                QByteArray::number(stamp.inode) + ' ' + path + '\n';
    }
    return text;
}

DigestStamps readDigestStamps(const QByteArray& text) {
    DigestStamps stamps;
    const qsizetype firstEnd = text.indexOf('\n');
    if (!text.startsWith(header) || firstEnd < 0) return {};
    bool ok = false;
    stamps.taken = text.mid(header.size(), firstEnd - header.size()).toLongLong(&ok);
    if (!ok) return {};
    qsizetype at = firstEnd + 1;
    while (at < text.size()) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0) return {}; // cut short: none of it is trusted
        const QByteArrayView line(text.constData() + at, end - at);
        at = end + 1;
        // DIGEST SIZE MODIFIED CHANGED INODE PATH, the path last as it may hold spaces.
        QByteArrayView fields[5];
        qsizetype from = 0;
        for (QByteArrayView& field : fields) {
            const qsizetype space = line.indexOf(' ', from);
            if (space < 0) return {};
            field = line.sliced(from, space - from);
            from = space + 1;
        }
        StampedDigest known;
        bool numbers = true;
        const auto number = [&numbers](QByteArrayView field) {
            bool fine = false;
            const qint64 value = field.toLongLong(&fine);
            numbers = numbers && fine;
            return value;
        };
        known.digest = fields[0].toByteArray();
        known.stamp.size = number(fields[1]);
        known.stamp.modified = number(fields[2]);
        known.stamp.changed = number(fields[3]);
        known.stamp.inode = quint64(number(fields[4]));
        if (!numbers || known.digest.isEmpty() || from >= line.size()) return {};
        stamps.files.insert(QString::fromUtf8(line.sliced(from)), known);
    }
    return stamps;
}

bool stampStands(const StampedDigest& known, const FileStamp& now, qint64 taken) {
    return known.stamp == now && now.size >= 0 && now.modified < taken - coarsestFileTimeTick &&
           now.changed < taken - coarsestFileTimeTick;
}

bool DigestLook::learnt() const {
    return !fresh.isEmpty() || confirmed.size() != known.files.size();
}

DigestStamps DigestLook::seen() const {
    DigestStamps stamps{taken, fresh};
    for (const QString& path : confirmed)
        stamps.files.insert(path, known.files.value(path));
    return stamps;
}

QByteArray stampedDigest(const QString& path, const std::optional<FileStamp>& stamp,
                         DigestLook* look) {
    if (look && stamp) {
        const auto known = look->known.files.constFind(path);
        if (known != look->known.files.constEnd() &&
            stampStands(*known, *stamp, look->known.taken)) {
            look->confirmed.append(path);
            return known->digest;
        }
    }
    const QByteArray digest = fileDigest(path, QStringLiteral("sha256")).value_or(QByteArray());
    if (look && stamp && !digest.isEmpty()) look->fresh.insert(path, {*stamp, digest});
    return digest;
}

#ifdef Q_OS_WIN

// Windows tells size and times in its folder listing, which the walk's QFileInfo holds; it keeps
// no inode or change time that Qt tells.
void walkFiles(const QString& folder,
               const std::function<void(const QString& relative, bool link,
                                        const std::optional<FileStamp>& stamp)>& visit) {
    QDirIterator walk(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::AllDirs,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QFileInfo info = walk.fileInfo();
        if (info.fileName() == u"." || info.fileName() == u"..") continue;
        const QString relative = path.mid(folder.size() + 1);
        if (info.isSymLink() || info.isJunction())
            visit(relative, true, std::nullopt);
        else if (info.isFile())
            visit(
                relative, false,
                FileStamp{info.size(), info.lastModified().toMSecsSinceEpoch() * 1'000'000, 0, 0});
    }
}

#else

namespace {

qint64 nanoseconds(const timespec& time) {
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The entries of the open folder `handle` (which this takes), below `relative` ("" or ending
// in '/').
void walkBelow(
    int handle, const QString& relative,
    const std::function<void(const QString&, bool, const std::optional<FileStamp>&)>& visit) {
    DIR* listing = ::fdopendir(handle);
    if (!listing) {
        ::close(handle);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat status {};
        if (::fstatat(::dirfd(listing), name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        const QString path = relative + QFile::decodeName(name);
        if (S_ISDIR(status.st_mode)) {
            const int child =
                ::openat(::dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) walkBelow(child, path + u'/', visit);
        } else if (S_ISLNK(status.st_mode)) {
            visit(path, true, std::nullopt);
        } else if (S_ISREG(status.st_mode)) {
            visit(path, false,
                  FileStamp{qint64(status.st_size), nanoseconds(status.st_mtim),
                            nanoseconds(status.st_ctim), quint64(status.st_ino)});
        }
    }
    ::closedir(listing);
}

} // namespace

void walkFiles(const QString& folder,
               const std::function<void(const QString& relative, bool link,
                                        const std::optional<FileStamp>& stamp)>& visit) {
    const int handle =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle >= 0) walkBelow(handle, QString(), visit);
}

#endif

QString digestStampsFile(const QString& addonsRoot) {
    const QByteArray digest =
        QCryptographicHash::hash(QFileInfo(addonsRoot).absoluteFilePath().toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex();
    return APPDATA + QStringLiteral("addon-stamps/") + QString::fromLatin1(digest);
}

DigestStamps loadDigestStamps(const QString& addonsRoot) {
    QFile file(digestStampsFile(addonsRoot));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return readDigestStamps(file.readAll());
}

void keepDigestStamps(const QString& addonsRoot, const DigestStamps& stamps) {
    const QString path = digestStampsFile(addonsRoot);
    if (!QDir().mkpath(QFileInfo(path).path())) return;
    // Written beside and renamed over, unsynced: a crash leaves the old stamps, or none, which
    // only cost a read of each file.
    const QString written =
        path + QStringLiteral(".new-") + QString::number(QCoreApplication::applicationPid());
    QFile file(written);
    const QByteArray text = digestStampsText(stamps);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() ||
        !file.flush()) {
        file.close();
        QFile::remove(written);
        return;
    }
    file.close();
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(written.toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), error);
    if (error) QFile::remove(written);
}

} // namespace backend
