// SPDX-License-Identifier: MIT
#include "tree.h"

#include "waiting.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace backend {

namespace {

constexpr int entriesBetweenRedraws = 256;

bool removeFile(const QString& path) {
    if (QFile::remove(path)) return true;
    // Windows will not delete a read-only file.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteUser);
    return QFile::remove(path);
}

// A link to a folder, or on Windows a junction, which Qt tells apart from a link but which
// leads elsewhere all the same: what is below it is someone else's, never walked.
bool isLinkToo(const QFileInfo& entry) {
    return entry.isSymLink() || entry.isJunction();
}

bool removeLink(const QFileInfo& entry) {
    // A junction is a folder to Windows, which a file's removal does not take.
    return entry.isJunction() ? QDir().rmdir(entry.filePath()) : removeFile(entry.filePath());
}

bool removeTree(const QString& folder, int& removed) {
    bool complete = true;
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        const bool gone = isLinkToo(entry) ? removeLink(entry)
                          : entry.isDir()  ? removeTree(entries.filePath(), removed)
                                           : removeFile(entries.filePath());
        complete = gone && complete;
        if (++removed % entriesBetweenRedraws == 0) keepDrawing();
    }
    return QDir().rmdir(folder) && complete;
}

#ifdef Q_OS_UNIX
qint64 bytesOf(const struct stat& status) {
    return qint64(status.st_blocks) * 512;
}

// What the open folder `folder` holds, through the system's own calls, as `du` walks: each entry
// is looked at once, relative to its folder, with no path built for it.
qint64 sizeBelow(int folder) {
    DIR* listing = ::fdopendir(folder);
    if (!listing) {
        ::close(folder);
        return 0;
    }
    qint64 total = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        struct stat status = {};
        if (::fstatat(::dirfd(listing), name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        total += bytesOf(status);
        if (!S_ISDIR(status.st_mode)) continue;
        const int below =
            ::openat(::dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (below >= 0) total += sizeBelow(below);
    }
    ::closedir(listing);
    return total;
}
#endif

} // namespace

qint64 sizeOnDisk(const QString& path) {
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    struct stat status = {};
    if (::lstat(name.constData(), &status) != 0) return 0;
    if (!S_ISDIR(status.st_mode)) return bytesOf(status);
    const int folder = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return bytesOf(status) + (folder >= 0 ? sizeBelow(folder) : 0);
#else
    const QFileInfo item(path);
    if (!item.isDir() || item.isSymLink()) return item.exists() ? item.size() : 0;
    qint64 total = 0;
    QDirIterator entries(path,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        if (!entry.isDir()) total += entry.size();
    }
    return total;
#endif
}

bool removeItem(const QString& path) {
    const QFileInfo item(path);
    if (isLinkToo(item)) return removeLink(item);
    if (!item.isDir()) return removeFile(path);
    int removed = 0;
    return removeTree(path, removed);
}

} // namespace backend
