// SPDX-License-Identifier: MIT
#include "scanner.h"

#include "settings.h"
#include "text.h"

#include <QDirIterator>
#include <QFileInfo>

namespace backend {

namespace {

const QString stableDash = QStringLiteral("-stable");
const QString stableUnderscore = QStringLiteral("_stable");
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

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

bool installFolderMissing(const QString& path) {
    if (path.isEmpty()) return true;
    const QFileInfo folder(path);
    return !folder.isDir() || !folder.isReadable() || !folder.isExecutable();
}

std::optional<QString> versionTextOf(const QString& entryName) {
    QString name = entryName;
    name.replace(stableUnderscore, stableDash);
    // The leftmost digit 1-9 with at least one character and then "-stable" after it, taken up
    // to the last such "-stable" on the same line.
    for (qsizetype start = 0; start < name.size(); ++start) {
        if (name[start] < u'1' || name[start] > u'9') continue;
        qsizetype lineEnd = name.indexOf(u'\n', start);
        if (lineEnd < 0) lineEnd = name.size();
        const qsizetype latestStart = lineEnd - stableDash.size();
        if (latestStart < start + 2) continue;
        const qsizetype end = name.lastIndexOf(stableDash, latestStart);
        if (end >= start + 2) return name.mid(start, end + stableDash.size() - start);
    }
    return std::nullopt;
}

qsizetype countVersionMarks(QStringView name, QStringView number) {
    if (number.isEmpty()) return 0;
    qsizetype count = 0;
    qsizetype from = 0;
    for (qsizetype at = name.indexOf(number, from); at >= 0; at = name.indexOf(number, from)) {
        const qsizetype after = at + number.size();
        const bool wholeStart = at == 0 || (!isDigit(name[at - 1]) && name[at - 1] != u'.');
        const bool marked = after < name.size() && (name[after] == u'-' || name[after] == u'_');
        if (wholeStart && marked) {
            ++count;
            from = after + 1;
        } else {
            from = at + 1;
        }
    }
    return count;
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
        if (countHits(name, {stableDash, stableUnderscore}) != 1) return true;
        if (!hasFlavourName(name, flavour) || !hasFlavourKind(entry, flavour)) return true;
        // A name like notes-stable.txt passes the tests yet names no version: not an install.
        if (const std::optional<QString> version = versionTextOf(name)) versions.append(*version);
        return true;
    });
    return versions;
}

std::optional<QString> getFile(const QString& cur_version, const QString& mono) {
    return getFile(APP_PATH, cur_version, mono);
}

std::optional<QString> getFile(const QString& installFolder, const QString& cur_version,
                               const QString& mono) {
    const Flavour flavour = flavourOf(mono);
    if (flavour == Flavour::Unknown || installFolderMissing(installFolder)) return std::nullopt;
    const QString number = versionNumber(cur_version);
    std::optional<QString> found;
    forEachEntry(installFolder, [&](const QDirIterator& entry) {
        const QString name = entry.fileName();
        if (countVersionMarks(name, number) != 1) return true;
        if (!hasFlavourName(name, flavour) || !hasFlavourKind(entry, flavour)) return true;
        found = entry.filePath();
        return false;
    });
    return found;
}

} // namespace backend
