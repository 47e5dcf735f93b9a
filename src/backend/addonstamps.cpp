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

#include <algorithm>
#include <charconv>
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

// What a walk of whole paths hears of each file and link (walkFiles' arguments, the path whole
// and in UTF-8); answering false ends the walk.
using PathVisit =
    std::function<bool(QByteArrayView path, bool link, const std::optional<FileStamp>& stamp)>;

} // namespace

QByteArray digestStampsText(const DigestStamps& stamps) {
    QByteArray text = header + QByteArray::number(stamps.taken) + '\n';
    for (const QString& folder : stamps.folders)
        if (folder.contains(u'\n') || folder.contains(u'\t') || folder.contains(u'\r'))
            return text + "ready \n\n"; // nothing kept: every file is read each time
    text += "ready " + stamps.ready + '\n' + stamps.folders.join(u'\t').toUtf8() + '\n';
    for (const StampedFile& file : stamps.files) {
        const QByteArray path = file.path.toUtf8();
        // A name with a line break in it gets no stamp: it is read each time.
        if (path.contains('\n') || path.contains('\r') || file.known.digest.contains(' ')) continue;
        const FileStamp& stamp = file.known.stamp;
        text += file.known.digest + ' ' + QByteArray::number(stamp.size) + ' ' +
                QByteArray::number(stamp.modified) + ' ' + QByteArray::number(stamp.changed) + ' ' +
                QByteArray::number(stamp.inode) + ' ' + path + '\n';
    }
    return text;
}

namespace {

// One file's line, "DIGEST SIZE MODIFIED CHANGED INODE PATH" (the path last, as it may hold
// spaces), read without a copy; nothing when it is not one.
struct StampLine {
    QByteArrayView digest;
    FileStamp stamp;
    QByteArrayView path;
};

std::optional<StampLine> stampLine(QByteArrayView line) {
    QByteArrayView fields[5];
    qsizetype from = 0;
    for (QByteArrayView& field : fields) {
        const qsizetype space = line.indexOf(' ', from);
        if (space < 0) return std::nullopt;
        field = line.sliced(from, space - from);
        from = space + 1;
    }
    bool numbers = true;
    // Plain digits, read without the locale machinery that a thousand lines would feel.
    const auto number = [&numbers](QByteArrayView field) {
        qint64 value = 0;
        const auto [end, error] = std::from_chars(field.begin(), field.end(), value);
        numbers = numbers && error == std::errc() && end == field.end();
        return value;
    };
    StampLine read{
        fields[0],
        {number(fields[1]), number(fields[2]), number(fields[3]), quint64(number(fields[4]))},
        line.sliced(from)};
    if (!numbers || read.digest.isEmpty() || read.path.isEmpty()) return std::nullopt;
    return read;
}

// The file's line at `at`, which then moves to the next; nothing when there is none whole.
std::optional<StampLine> nextStampLine(const QByteArray& text, qsizetype& at) {
    const qsizetype end = text.indexOf('\n', at);
    if (at >= text.size() || end < 0) return std::nullopt;
    const QByteArrayView line = QByteArrayView(text).sliced(at, end - at);
    at = end + 1;
    return stampLine(line);
}

// The stamps' first lines, "orlund-addon-stamps 1 TAKEN", "ready MARK" and the folders looked
// at (a tab between them), without the files; `filesAt` is where their lines begin. Nothing when
// they are not those lines.
std::optional<DigestStamps> stampsHead(const QByteArray& text, qsizetype& filesAt) {
    DigestStamps stamps;
    const qsizetype firstEnd = text.indexOf('\n');
    if (!text.startsWith(header) || firstEnd < 0) return std::nullopt;
    bool ok = false;
    stamps.taken =
        QByteArrayView(text).sliced(header.size(), firstEnd - header.size()).toLongLong(&ok);
    if (!ok) return std::nullopt;
    const qsizetype readyEnd = text.indexOf('\n', firstEnd + 1);
    const qsizetype foldersEnd = readyEnd < 0 ? -1 : text.indexOf('\n', readyEnd + 1);
    if (foldersEnd < 0 || text.mid(firstEnd + 1, 6) != "ready ") return std::nullopt;
    stamps.ready = text.mid(firstEnd + 7, readyEnd - firstEnd - 7);
    const QByteArray folders = text.mid(readyEnd + 1, foldersEnd - readyEnd - 1);
    if (!folders.isEmpty()) stamps.folders = QString::fromUtf8(folders).split(u'\t');
    filesAt = foldersEnd + 1;
    return stamps;
}

} // namespace

DigestStamps digestStampsHead(const QByteArray& text) {
    qsizetype at = 0;
    return stampsHead(text, at).value_or(DigestStamps());
}

DigestStamps readDigestStamps(const QByteArray& text) {
    qsizetype at = 0;
    std::optional<DigestStamps> stamps = stampsHead(text, at);
    if (!stamps) return {};
    stamps->files.reserve(text.count('\n') - 3);
    while (at < text.size()) {
        // A cut or broken line makes none of it trusted.
        const std::optional<StampLine> file = nextStampLine(text, at);
        if (!file) return {};
        stamps->files.append(
            {QString::fromUtf8(file->path), {file->stamp, file->digest.toByteArray()}});
    }
    return *stamps;
}

bool stampStands(const StampedDigest& known, const FileStamp& now, qint64 taken) {
    return known.stamp == now && now.size >= 0 && now.modified < taken - coarsestFileTimeTick &&
           now.changed < taken - coarsestFileTimeTick;
}

DigestLook::DigestLook(DigestStamps earlier, qint64 began) : known(std::move(earlier)) {
    seen.taken = began;
    knownAt.reserve(known.files.size());
    for (qsizetype at = 0; at < known.files.size(); ++at)
        knownAt.insert(known.files[at].path, at);
}

QByteArray stampedDigest(const QString& path, const std::optional<FileStamp>& stamp,
                         DigestLook* look) {
    if (look && stamp) {
        // Unchanged folders are walked in the order the last look went: its next file first.
        const qsizetype next = look->seen.files.size();
        qsizetype at = next < look->known.files.size() && look->known.files[next].path == path
                           ? next
                           : look->knownAt.value(path, -1);
        if (at >= 0 && stampStands(look->known.files[at].known, *stamp, look->known.taken)) {
            look->seen.files.append(look->known.files[at]);
            return look->known.files[at].known.digest;
        }
    }
    const QByteArray digest = fileDigest(path, QStringLiteral("sha256")).value_or(QByteArray());
    if (!look) return digest;
    look->learnt = true;
    if (stamp && !digest.isEmpty()) look->seen.files.append({path, {*stamp, digest}});
    return digest;
}

#ifdef Q_OS_WIN

namespace {

// Windows tells no inode or change time that Qt reads, but a file's creation time stands in for
// both: a file put in place of another, as an update or an unpacker puts it, is made anew, while
// its modification time may be the archive's, years old.
FileStamp stampOf(const QFileInfo& info) {
    const QDateTime made = info.birthTime();
    const qint64 modified = info.lastModified().toMSecsSinceEpoch() * 1'000'000;
    return FileStamp{info.size(), modified,
                     made.isValid() ? made.toMSecsSinceEpoch() * 1'000'000 : modified, 0};
}

} // namespace

std::optional<FileStamp> fileStampOf(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink()) return std::nullopt;
    return stampOf(info);
}

// Windows tells size and times in its folder listing, which the walk's QFileInfo holds.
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
            visit(relative, false, stampOf(info));
    }
}

namespace {

bool walkPaths(const QString& folder, const PathVisit& visit) {
    bool going = true;
    const QString prefix = folder + u'/';
    walkFiles(folder,
              [&](const QString& relative, bool link, const std::optional<FileStamp>& stamp) {
                  going = going && visit((prefix + relative).toUtf8(), link, stamp);
              });
    return going;
}

} // namespace

#else

namespace {

qint64 nanoseconds(const timespec& time) {
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileStamp stampOf(const struct stat& status) {
    return FileStamp{qint64(status.st_size), nanoseconds(status.st_mtim),
                     nanoseconds(status.st_ctim), quint64(status.st_ino)};
}

// The entries of the open folder `handle` (which this takes), each with its whole path as the
// system's bytes, built in `path` (which ends in '/') with no text made of it; stops when `visit`
// answers false.
bool walkPathsBelow(int handle, QByteArray& path, const PathVisit& visit) {
    DIR* listing = ::fdopendir(handle);
    if (!listing) {
        ::close(handle);
        return true;
    }
    const qsizetype above = path.size();
    bool going = true;
    while (const dirent* entry = going ? ::readdir(listing) : nullptr) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat status {};
        if (::fstatat(::dirfd(listing), name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        path.truncate(above);
        path.append(name);
        if (S_ISDIR(status.st_mode)) {
            const int child =
                ::openat(::dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            path.append('/');
            if (child >= 0) going = walkPathsBelow(child, path, visit);
        } else if (S_ISLNK(status.st_mode)) {
            going = visit(path, true, std::nullopt);
        } else if (S_ISREG(status.st_mode)) {
            going = visit(path, false, stampOf(status));
        }
    }
    path.truncate(above);
    ::closedir(listing);
    return going;
}

bool walkPaths(const QString& folder, const PathVisit& visit) {
    QByteArray path = QFile::encodeName(folder);
    const int handle = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    path.append('/');
    return handle < 0 || walkPathsBelow(handle, path, visit);
}

} // namespace

std::optional<FileStamp> fileStampOf(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return stampOf(status);
}

void walkFiles(const QString& folder,
               const std::function<void(const QString& relative, bool link,
                                        const std::optional<FileStamp>& stamp)>& visit) {
    const qsizetype prefix = QFile::encodeName(folder).size() + 1;
    walkPaths(folder, [&](QByteArrayView path, bool link, const std::optional<FileStamp>& stamp) {
        visit(QFile::decodeName(path.sliced(prefix).toByteArray()), link, stamp);
        return true;
    });
}

#endif

void forgetDigestStamps(const QString& project, const QStringList& folders) {
    if (folders.isEmpty()) return;
    DigestStamps stamps = loadDigestStamps(project);
    if (stamps.files.isEmpty() && stamps.ready.isEmpty()) return;
    stamps.ready.clear();
    stamps.files.removeIf([&folders](const StampedFile& file) {
        return std::any_of(folders.begin(), folders.end(), [&file](const QString& folder) {
            return file.path.startsWith(folder + u'/');
        });
    });
    keepDigestStamps(project, stamps);
}

QByteArray readyMark(const QString& manifestFile, const QString& lockFile,
                     const QStringList& parents, qint64 taken) {
    QCryptographicHash mark(QCryptographicHash::Sha256);
    for (const QString& file : {manifestFile, lockFile}) {
        const std::optional<FileStamp> stamp = fileStampOf(file);
        if (!stamp || !stampStands({*stamp, {}}, *stamp, taken)) return {};
        mark.addData(file.toUtf8() + '\0' + QByteArray::number(stamp->size) + ' ' +
                     QByteArray::number(stamp->modified) + ' ' +
                     QByteArray::number(stamp->changed) + ' ' + QByteArray::number(stamp->inode) +
                     '\0');
    }
    for (const QString& parent : parents) {
        const QDir folder(parent);
        if (!folder.exists()) return {};
        mark.addData(
            parent.toUtf8() + '\0' +
            folder
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                           QDir::Name)
                .join(u'\0')
                .toUtf8() +
            '\0');
    }
    return mark.result().toHex();
}

bool foldersAsStamped(const QByteArray& text) {
    qsizetype at = 0;
    const std::optional<DigestStamps> head = stampsHead(text, at);
    if (!head) return false;
    for (const QString& folder : head->folders) {
        const QFileInfo info(folder);
        if (!info.isDir() || info.isSymLink() || info.isJunction()) return false;
        const bool asStamped = walkPaths(
            folder, [&](QByteArrayView path, bool link, const std::optional<FileStamp>& stamp) {
                // File for file in the order they were stamped: a folder walked in another order
                // since is simply looked at again.
                const std::optional<StampLine> known = nextStampLine(text, at);
                return !link && stamp && known && known->path == path &&
                       stampStands({known->stamp, {}}, *stamp, head->taken);
            });
        if (!asStamped) return false;
    }
    return at == text.size();
}

QString digestStampsFile(const QString& project) {
    const QByteArray digest =
        QCryptographicHash::hash(QFileInfo(project).absoluteFilePath().toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex();
    return APPDATA + QStringLiteral("addon-stamps/") + QString::fromLatin1(digest);
}

QByteArray keptDigestStamps(const QString& project) {
    QFile file(digestStampsFile(project));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

DigestStamps loadDigestStamps(const QString& project) {
    return readDigestStamps(keptDigestStamps(project));
}

void keepDigestStamps(const QString& project, const DigestStamps& stamps) {
    const QString path = digestStampsFile(project);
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
