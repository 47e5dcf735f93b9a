// SPDX-License-Identifier: MIT
#include "addonplace.h"

#include "console.h"
#include "digest.h"
#include "staging.h"
#include "text.h"
#include "tree.h"
#include "waiting.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#include <winioctl.h>
#endif

namespace backend {

namespace {

std::filesystem::path nativePath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

// A link's target as it is written, which Qt gives only made absolute.
QString linkTargetOf(const QString& link) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(nativePath(link), error);
    return error ? QString() : QString::fromStdU16String(target.generic_u16string());
}

// A link, or on Windows a junction: what stands there leads elsewhere.
bool isLink(const QString& path) {
    const QFileInfo info(path);
    return info.isSymLink() || info.isJunction();
}

#ifdef Q_OS_WIN
// A junction at `at` to the folder `linked`: what Windows lets every user make, where a symbolic
// link needs a privilege most do not have. The empty reason when it was made.
QString makeJunction(const QString& linked, const QString& at) {
    const std::wstring target =
        L"\\??\\" + QDir::toNativeSeparators(QFileInfo(linked).absoluteFilePath()).toStdWString();
    const std::wstring shown =
        QDir::toNativeSeparators(QFileInfo(linked).absoluteFilePath()).toStdWString();
    const std::wstring atPath = QDir::toNativeSeparators(at).toStdWString();
    if (!CreateDirectoryW(atPath.c_str(), nullptr)) return QStringLiteral("cannot make the folder");
    const HANDLE handle =
        CreateFileW(atPath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        RemoveDirectoryW(atPath.c_str());
        return QStringLiteral("cannot open the folder");
    }
    // The layout of a mount point's reparse data: its tag and length, then where the substitute
    // and the print name lie in the path buffer, both ending in a null.
    const WORD substituteBytes = WORD(target.size() * sizeof(wchar_t));
    const WORD printBytes = WORD(shown.size() * sizeof(wchar_t));
    std::vector<char> buffer(8 + 8 + substituteBytes + 2 + printBytes + 2, 0);
    const auto put = [&buffer](size_t offset, auto value) {
        std::memcpy(&buffer[offset], &value, sizeof value);
    };
    put(0, DWORD(IO_REPARSE_TAG_MOUNT_POINT));
    put(4, WORD(buffer.size() - 8));
    put(8, WORD(0)); // the substitute name's offset
    put(10, substituteBytes);
    put(12, WORD(substituteBytes + 2)); // the print name's offset
    put(14, printBytes);
    std::memcpy(&buffer[16], target.data(), substituteBytes);
    std::memcpy(&buffer[16 + substituteBytes + 2], shown.data(), printBytes);
    DWORD returned = 0;
    const bool made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(),
                                      DWORD(buffer.size()), nullptr, 0, &returned, nullptr);
    CloseHandle(handle);
    if (made) return {};
    RemoveDirectoryW(atPath.c_str());
    return QStringLiteral("Windows refused the junction (error %1)").arg(GetLastError());
}
#endif

// Makes `at` a link to the folder `linked`: the reason when it cannot.
QString makeFolderLink(const QString& linked, const QString& at) {
#ifdef Q_OS_WIN
    return makeJunction(linked, at);
#else
    std::error_code error;
    std::filesystem::create_directory_symlink(nativePath(linked), nativePath(at), error);
    return error ? QString::fromLocal8Bit(error.message()) : QString();
#endif
}

QString said(const QString& name) {
    return printable(name) + QStringLiteral(": ");
}

// Discards a staging folder whose entries never went in: `target`'s folder is as it was.
void abandon(Staging& staging, const QString& parent) {
    staging.lock->unlock();
    discardStaging(staging.path, parent);
}

// The folder of an unpacked archive, relative to it ("" for the whole, else ending in '/'),
// whose entries are exactly `placed`, each at its place: every entry's name in the archive is
// that folder followed by its place. Nothing when the entries lie otherwise.
std::optional<QString> wholeFolderOf(const QList<PlacedEntry>& placed) {
    if (placed.isEmpty()) return std::nullopt;
    std::optional<QString> folder;
    for (const PlacedEntry& entry : placed) {
        if (entry.path.isEmpty() || !entry.archivePath.endsWith(entry.path)) return std::nullopt;
        const QString above = entry.archivePath.chopped(entry.path.size());
        if (!above.isEmpty() && !above.endsWith(u'/')) return std::nullopt;
        if (folder && *folder != above) return std::nullopt;
        folder = above;
    }
    return folder;
}

} // namespace

QList<ArchiveEntry> treeEntries(const QString& folder) {
    QList<ArchiveEntry> entries;
    const QDir root(folder);
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QFileInfo info = walk.fileInfo();
        ArchiveEntry entry;
        entry.path = root.relativeFilePath(path);
        if (info.isSymLink()) {
            entry.kind = ArchiveEntry::Kind::Link;
            entry.linkTarget = linkTargetOf(path);
        } else if (info.isDir()) {
            entry.kind = ArchiveEntry::Kind::Folder;
        }
        entries.append(entry);
    }
    return entries;
}

QByteArray linkDigest(const QString& target) {
    return QCryptographicHash::hash(target.toUtf8(), QCryptographicHash::Sha256).toHex();
}

AddonFolder addonFolderAt(const QString& folder, DigestLook* look) {
    AddonFolder found;
    if (isLink(folder)) {
        found.link = true;
        return found;
    }
    walkFiles(folder,
              [&](const QString& relative, bool link, const std::optional<FileStamp>& stamp) {
                  const QString path = folder + u'/' + relative;
                  found.files.insert(relative, link ? linkDigest(linkTargetOf(path))
                                                    : stampedDigest(path, stamp, look));
              });
    return found;
}

std::optional<QMap<QString, QByteArray>> placeAddon(const QString& name, const QString& scratch,
                                                    const QList<PlacedEntry>& placed,
                                                    const QStringList& carried,
                                                    const QString& target) {
    const QString parent = QFileInfo(target).absolutePath();
    const QString leaf = QFileInfo(target).fileName();
    if (!QDir().mkpath(parent)) {
        printError(said(name) + QStringLiteral("cannot make the folder %1.").arg(parent));
        return std::nullopt;
    }
    std::optional<Staging> staging = makeStagingFolder(parent);
    if (!staging) return std::nullopt;
    const QString made = staging->path + u'/' + leaf;
    QMap<QString, QByteArray> digests;
    const auto fail = [&](const QString& why) {
        printError(said(name) + why);
        abandon(*staging, parent);
        return std::nullopt;
    };
    // Where the placed entries are a folder of the scratch one as it lies, as they mostly are,
    // that folder is moved in whole, not file by file.
    const std::optional<QString> whole = wholeFolderOf(placed);
    if (whole ? !QDir().rename(scratch + u'/' + *whole, made) : !QDir().mkpath(made))
        return fail(QStringLiteral("cannot write in %1.").arg(parent));
    for (const PlacedEntry& entry : placed) {
        const QString to = made + u'/' + entry.path;
        const QString from = scratch + u'/' + entry.archivePath;
        if (entry.kind == ArchiveEntry::Kind::Folder) {
            if (!whole && !QDir().mkpath(to))
                return fail(QStringLiteral("cannot make %1.").arg(entry.path));
            continue;
        }
        if (!whole && (!QDir().mkpath(QFileInfo(to).absolutePath()) || !QFile::rename(from, to)))
            return fail(QStringLiteral("cannot place %1.").arg(printable(entry.path)));
        if (entry.kind == ArchiveEntry::Kind::Link) {
            digests.insert(entry.path, linkDigest(entry.linkTarget));
            continue;
        }
        const std::optional<QByteArray> digest = fileDigest(to, QStringLiteral("sha256"));
        if (!digest) return fail(QStringLiteral("cannot read %1.").arg(printable(entry.path)));
        digests.insert(entry.path, *digest);
        if (actionCancelled()) return fail(QStringLiteral("cancelled."));
    }
    // The user's files go on with the addon; what the new version brings at the same place wins.
    for (const QString& file : carried) {
        const QString to = made + u'/' + file;
        if (QFileInfo::exists(to) || isLink(to)) continue;
        const QString from = target + u'/' + file;
        const bool copied =
            QDir().mkpath(QFileInfo(to).absolutePath()) &&
            (isLink(from) ? QFile::link(linkTargetOf(from), to) : QFile::copy(from, to));
        if (!copied) return fail(QStringLiteral("cannot keep %1.").arg(printable(file)));
    }
    if (!moveIntoPlace(staging->path, parent)) return fail(QStringLiteral("cannot move it in."));
    staging->lock->unlock();
    discardStaging(staging->path, parent); // what it replaced
    return digests;
}

bool linkAddon(const QString& name, const QString& linked, const QString& target) {
    const QString parent = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(parent)) {
        printError(said(name) + QStringLiteral("cannot make the folder %1.").arg(parent));
        return false;
    }
    std::optional<Staging> staging = makeStagingFolder(parent);
    if (!staging) return false;
    const QString refused =
        makeFolderLink(linked, staging->path + u'/' + QFileInfo(target).fileName());
    if (!refused.isEmpty() || !moveIntoPlace(staging->path, parent)) {
        if (!refused.isEmpty())
            printError(said(name) +
                       QStringLiteral("cannot link %1: %2").arg(printable(linked), refused));
        abandon(*staging, parent);
        return false;
    }
    staging->lock->unlock();
    discardStaging(staging->path, parent);
    return true;
}

bool removeAddonFiles(const QString& name, const QString& target, const QStringList& files) {
    if (isLink(target)) {
        if (QFileInfo(target).isJunction() ? QDir().rmdir(target) : QFile::remove(target))
            return true;
        printError(said(name) + QStringLiteral("cannot remove the link %1.").arg(target));
        return false;
    }
    bool removed = true;
    QStringList folders;
    for (const QString& file : files) {
        const QString path = target + u'/' + file;
        if ((QFileInfo::exists(path) || isLink(path)) && !QFile::remove(path)) {
            printError(said(name) + QStringLiteral("cannot delete %1.").arg(printable(file)));
            removed = false;
        }
        for (QString folder = QFileInfo(file).path(); folder != u".";
             folder = QFileInfo(folder).path())
            if (!folders.contains(folder)) folders.append(folder);
    }
    // The deepest first, so that a folder is empty by the time it is tried.
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.count(u'/') > b.count(u'/'); });
    for (const QString& folder : std::as_const(folders))
        QDir(target).rmdir(folder);
    QDir(QFileInfo(target).absolutePath()).rmdir(QFileInfo(target).fileName());
    return removed;
}

void removeAbandonedAddonStaging(const QStringList& parents) {
    for (const QString& parent : parents)
        if (QFileInfo(parent).isDir()) removeAbandonedStaging(parent);
}

} // namespace backend
