// SPDX-License-Identifier: MIT
#include "scanner.h"

#include "flavour.h"
#include "settings.h"
#include "text.h"
#include "versions.h"

#include <QDirIterator>

#include <QFileInfo>
#include <QSet>

#include <limits>

namespace backend {

namespace {

// Tells which versions are installed from the names and kinds of an install folder's direct
// entries, and gathers the paths and programs that make up one version. The functions that take a
// folder path list it once and hand the result to their twins that take a listing, so a caller
// with several questions can reuse one reading. From a version text to a program to start, the
// path runs through itemsOf, programsAmong and editorToStart. The overloads without a folder use
// the global APP_PATH, and find nothing while it is empty.
const QString monoMark = QStringLiteral("mono");
const QString consoleMark = QStringLiteral("_console");

// The name tests come first and are cheap; the kind of entry is asked only of names that pass.
bool hasFlavourKind(const QFileInfo& entry, Flavour flavour) {
    // Both tests follow symbolic links: a link to a folder counts as a folder, and a dangling link
    // as neither kind.
    return flavour == Flavour::Standard ? entry.isFile() : entry.isDir();
}

bool hasFlavourName(QStringView name, Flavour flavour) {
    // The standard flavour lets every name through, even one with "mono" in it; what keeps mono
    // folders out of its results is hasFlavourKind, which wants a file.
    return flavour == Flavour::Standard || countHits(name, {monoMark}) == 1;
}

} // namespace

bool installFolderMissing(const QString& path) {
    // The settings written on a first run hold an empty path, so this is an ordinary state and not
    // a failure.
    if (path.isEmpty()) return true;
    const QFileInfo folder(path);
    // On Unix a folder needs the execute permission too: without it the names can be listed, but
    // the kind of each entry cannot be read.
    return !folder.isDir() || !folder.isReadable() || !folder.isExecutable();
}

QStringList getAllFiles(const QString& mono) {
    return getAllFiles(APP_PATH, mono);
}

InstallListing listInstallFolder(const QString& installFolder) {
    InstallListing listing;
    // A missing folder and an empty one give the same listing; a caller that must tell them apart
    // asks installFolderMissing.
    if (installFolderMissing(installFolder)) return listing;
    // The kind of each entry is as the listing read it: asked only of names that pass.
    QDirIterator entries(installFolder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        listing.append(entries.fileInfo());
    }
    return listing;
}

QStringList getAllFiles(const QString& installFolder, const QString& mono) {
    return versionsIn(listInstallFolder(installFolder), mono);
}

QStringList versionsIn(const InstallListing& listing, const QString& mono) {
    QStringList versions;
    QSet<QString> listed;
    const std::optional<Flavour> flavour = flavourNamed(mono);
    if (!flavour) return versions;
    for (const QFileInfo& entry : listing) {
        const QString name = entry.fileName();
        // A name like notes-stable.txt holds a marker yet names no version: not an install.
        const std::optional<QString> version = versionTextOf(name);
        // An editor and its console twin, or a leftover archive beside them, are one version.
        if (version && !listed.contains(*version) && hasFlavourName(name, *flavour) &&
            hasFlavourKind(entry, *flavour)) {
            // Noted only after an entry has passed every test. Noted earlier, a mono folder met
            // first would hide the standard file of the same version.
            listed.insert(*version);
            versions.append(*version);
        }
    }
    return versions;
}

std::optional<QString> getFile(const QString& cur_version, const QString& mono) {
    return getFile(APP_PATH, cur_version, mono);
}

namespace {

// The installed items of a version, up to `most` of them.
QStringList itemsOf(const InstallListing& listing, const QString& cur_version, const QString& mono,
                    qsizetype most) {
    QStringList found;
    const std::optional<Flavour> flavour = flavourNamed(mono);
    if (!flavour) return found;
    for (const QFileInfo& entry : listing) {
        const QString name = entry.fileName();
        // The flavour first: the listing knows each entry's kind, and reading a version from a
        // name costs more than both.
        if (!hasFlavourName(name, *flavour) || !hasFlavourKind(entry, *flavour)) continue;
        if (!namesVersion(name, cur_version)) continue;
        found.append(entry.filePath());
        // Tested after the append, so `most` has to be at least 1; with 1 the walk ends at the
        // first match.
        if (found.size() >= most) break;
    }
    return found;
}

} // namespace

std::optional<QString> getFile(const QString& installFolder, const QString& cur_version,
                               const QString& mono) {
    const QStringList found = itemsOf(listInstallFolder(installFolder), cur_version, mono, 1);
    if (found.isEmpty()) return std::nullopt;
    return found.constFirst();
}

QStringList getFiles(const QString& installFolder, const QString& cur_version,
                     const QString& mono) {
    return itemsIn(listInstallFolder(installFolder), cur_version, mono);
}

QStringList itemsIn(const InstallListing& listing, const QString& cur_version,
                    const QString& mono) {
    return itemsOf(listing, cur_version, mono, std::numeric_limits<qsizetype>::max());
}

namespace {

QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

// The files inside a mono folder that look like programs, in listing order; sub-folders never.
QStringList programsIn(const QString& folder) {
    QStringList programs;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        const bool looksExecutable =
            name.contains(u"exe") || name.contains(u"x86_64") || name.contains(u"64");
        if (looksExecutable && entries.fileInfo().isFile()) programs.append(entries.filePath());
    }
    return programs;
}

} // namespace

bool isConsoleBuild(QStringView fileName) {
    return fileName.contains(consoleMark);
}

// Works in two passes, since the console twin may be listed before its editor: the first settles
// the engines, the second looks for the twin of the first engine only.
Programs programsAmong(const QStringList& candidates, const QString& mono) {
    Programs programs;
    for (const QString& candidate : candidates) {
        if (isConsoleBuild(fileNameOf(candidate))) continue;
        programs.engines.append(candidate);
        if (!isMono(mono)) break;
    }
    // Without an editor there is nothing to pair a console build with, and constFirst below needs
    // a list that is not empty.
    if (programs.engines.isEmpty()) return programs;
    const QString editor = fileNameOf(programs.engines.constFirst());
    for (const QString& candidate : candidates) {
        const QString name = fileNameOf(candidate);
        // For the editor tool.exe, tool_console.exe becomes tool.exe and matches, while
        // other_console.exe does not. The mark is removed from a copy.
        if (isConsoleBuild(name) && QString(name).remove(consoleMark) == editor) {
            programs.consoleTwin = candidate;
            break;
        }
    }
    return programs;
}

std::optional<InstalledVersion> installedVersion(const QString& installFolder,
                                                 const QString& cur_version, const QString& mono) {
    return installedVersionIn(listInstallFolder(installFolder), cur_version, mono);
}

std::optional<InstalledVersion>
installedVersionIn(const InstallListing& listing, const QString& cur_version, const QString& mono) {
    InstalledVersion installed{
        itemsOf(listing, cur_version, mono, std::numeric_limits<qsizetype>::max()), {}};
    if (installed.items.isEmpty()) return std::nullopt;
    if (!isMono(mono)) {
        installed.programs = programsAmong(installed.items, mono);
        return installed;
    }
    // When no folder holds an editor, the version still counts as installed, with its items but no
    // programs, so removal can still find the folders.
    for (const QString& folder : std::as_const(installed.items)) {
        installed.programs = programsAmong(programsIn(folder), mono);
        if (!installed.programs.engines.isEmpty()) break;
    }
    return installed;
}

std::optional<QString> editorToStart(const Programs& programs, const QString& os, bool console) {
    if (programs.engines.isEmpty()) return std::nullopt;
    // Without a twin, or on another platform, a console start falls through to the editor itself.
    if (console && os == u"Windows" && programs.consoleTwin) return programs.consoleTwin;
    return programs.engines.constFirst();
}

} // namespace backend
