// SPDX-License-Identifier: MIT
#pragma once

#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The install folder is the only record of what is installed: versions are recognised by the
// names of its direct entries, files for the standard flavour and folders for "mono".
namespace backend {

// Empty, nothing there, not a folder, or a folder that cannot be listed.
bool installFolderMissing(const QString& path);

// The installed versions of a flavour ("no_mono" or "mono") in the folder's listing order, each
// once, however many entries it has.
QStringList getAllFiles(const QString& mono);
QStringList getAllFiles(const QString& installFolder, const QString& mono);

// One listing of the install folder, in the order the file system gives, for a caller that asks
// it several things: which versions are there, then what makes up the one it picks. Empty when
// the folder is missing.
using InstallListing = QList<QFileInfo>;
InstallListing listInstallFolder(const QString& installFolder);

// getAllFiles, of a listing.
QStringList versionsIn(const InstallListing& listing, const QString& mono);

// The installed item (its path) of the version a version text names, in that flavour: a
// pre-release is found only under its own status, and a release never as a pre-release.
std::optional<QString> getFile(const QString& cur_version, const QString& mono);
std::optional<QString> getFile(const QString& installFolder, const QString& cur_version,
                               const QString& mono);

// Every installed item of that version and flavour, in listing order: getFile answers the first.
QStringList getFiles(const QString& installFolder, const QString& cur_version, const QString& mono);
// getFiles, of a listing.
QStringList itemsIn(const InstallListing& listing, const QString& cur_version, const QString& mono);

// A console build: the editor's twin that keeps a console window open, as a Windows archive
// unpacks "…_console.exe" beside "….exe". It belongs to its editor's version and is never
// started as the editor; told by its file name, on every platform.
bool isConsoleBuild(QStringView fileName);

// The programs an installed version starts.
struct Programs {
    // What Launch starts, the editor first: of the standard flavour's files, the first that is no
    // console build; in a mono folder, every program there that is none.
    QStringList engines;
    // The editor's console twin, where there is one: its name without "_console" is the editor's.
    std::optional<QString> consoleTwin;
};

// The programs among `candidates` (paths, in listing order): for the standard flavour the files
// of one version, for mono the programs inside one of its folders.
Programs programsAmong(const QStringList& candidates, const QString& mono);

// What makes up an installed version of a flavour. Launch, removal, the lists, the command line,
// the menu entries and the projects all go by it.
struct InstalledVersion {
    // Its entries in the install folder, in listing order: the standard flavour's files (the
    // console twin among them), the mono flavour's folders. Removal deletes them all.
    QStringList items;
    // Those of the first item that holds an editor; for the standard flavour, of all its files.
    Programs programs;
};

// The installed version a version text names, in that flavour; nothing when it is not installed.
std::optional<InstalledVersion> installedVersion(const QString& installFolder,
                                                 const QString& cur_version, const QString& mono);

// installedVersion, of a listing.
std::optional<InstalledVersion> installedVersionIn(const InstallListing& listing,
                                                   const QString& cur_version, const QString& mono);

// The program a command starts as the editor: the editor itself, and on Windows, with `console`,
// its console twin where there is one, since only that passes the editor's output and exit status
// to the console it was started from. Nothing when there is no editor.
std::optional<QString> editorToStart(const Programs& programs, const QString& os, bool console);

} // namespace backend
