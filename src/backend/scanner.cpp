// SPDX-License-Identifier: MIT
#include "scanner.h"

#include "settings.h"
#include "text.h"
#include "versions.h"

#include <QDirIterator>

#include <QFileInfo>
#include <limits>

namespace backend {

namespace {

const QString monoMark = QStringLiteral("mono");

enum class Flavour { Standard, Mono, Unknown };

Flavour flavourOf(const QString& mono) {
    if (mono == u"no_mono") return Flavour::Standard;
    if (mono == u"mono") return Flavour::Mono;
    return Flavour::Unknown;
}

// The name tests come first and are cheap; the kind of entry is asked only of names that pass.
bool hasFlavourKind(const QDirIterator& entry, Flavour flavour) {
    const QFileInfo info = entry.fileInfo();
    return flavour == Flavour::Standard ? info.isFile() : info.isDir();
}

bool hasFlavourName(QStringView name, Flavour flavour) {
    return flavour == Flavour::Standard || countHits(name, {monoMark}) == 1;
}

// Every direct entry, in the order the file system lists them; `visit` returns false to stop.
template <typename Visit> void forEachEntry(const QString& folder, Visit visit) {
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        if (!visit(entries)) return;
    }
}

} // namespace

bool installFolderMissing(const QString& path) {
    if (path.isEmpty()) return true;
    const QFileInfo folder(path);
    return !folder.isDir() || !folder.isReadable() || !folder.isExecutable();
}

QStringList getAllFiles(const QString& mono) {
    return getAllFiles(APP_PATH, mono);
}

QStringList getAllFiles(const QString& installFolder, const QString& mono) {
    QStringList versions;
    const Flavour flavour = flavourOf(mono);
    if (flavour == Flavour::Unknown || installFolderMissing(installFolder)) return versions;
    forEachEntry(installFolder, [&](const QDirIterator& entry) {
        const QString name = entry.fileName();
        // A name like notes-stable.txt holds a marker yet names no version: not an install.
        const std::optional<QString> version = versionTextOf(name);
        if (version && hasFlavourName(name, flavour) && hasFlavourKind(entry, flavour))
            versions.append(*version);
        return true;
    });
    return versions;
}

std::optional<QString> getFile(const QString& cur_version, const QString& mono) {
    return getFile(APP_PATH, cur_version, mono);
}

namespace {

// The installed items of a version, up to `most` of them.
QStringList itemsOf(const QString& installFolder, const QString& cur_version, const QString& mono,
                    qsizetype most) {
    QStringList found;
    const Flavour flavour = flavourOf(mono);
    if (flavour == Flavour::Unknown || installFolderMissing(installFolder)) return found;
    forEachEntry(installFolder, [&](const QDirIterator& entry) {
        const QString name = entry.fileName();
        if (!namesVersion(name, cur_version)) return true;
        if (!hasFlavourName(name, flavour) || !hasFlavourKind(entry, flavour)) return true;
        found.append(entry.filePath());
        return found.size() < most;
    });
    return found;
}

} // namespace

std::optional<QString> getFile(const QString& installFolder, const QString& cur_version,
                               const QString& mono) {
    const QStringList found = itemsOf(installFolder, cur_version, mono, 1);
    if (found.isEmpty()) return std::nullopt;
    return found.constFirst();
}

QStringList getFiles(const QString& installFolder, const QString& cur_version,
                     const QString& mono) {
    return itemsOf(installFolder, cur_version, mono, std::numeric_limits<qsizetype>::max());
}

} // namespace backend
