// SPDX-License-Identifier: MIT
#pragma once

#include <QProcessEnvironment>
#include <QString>

// Each installed version in the desktop's application menu, as a desktop entry of its own on
// Linux and a Start-menu shortcut on Windows: written when a version is installed, deleted when
// it is removed. A desktop entry is Orlund's when it carries X-Orlund-Version and
// X-Orlund-Folder, its install folder; a shortcut, when it lies in Orlund's Start-menu folder and
// starts a file inside the install folder.
namespace backend {

// One argument of an entry's Exec key: quoted where the desktop-entry rules reserve a character,
// with "%" doubled, and then escaped as every string value is.
QString desktopExecArgument(const QString& argument);

// The entry that starts `editor` (an absolute path) of `version` from `installFolder`.
QString menuEntryText(const QString& version, bool mono, const QString& editor,
                      const QString& installFolder);

// Where the menu's entries of versions live on `os`: the user's applications folder
// ($XDG_DATA_HOME/applications, else ~/.local/share/applications) on Linux; on Windows the
// Start menu's folder "Orlund" (%APPDATA%\Microsoft\Windows\Start Menu\Programs\Orlund).
QString menuFolder(const QString& os, const QProcessEnvironment& environment, const QString& home);
// The entry's file name there: "orlund-godot-4.5.1-stable-mono.desktop"; on Windows the
// shortcut "Godot 4.5.1-stable (mono).lnk", whose name the Start menu shows.
QString menuEntryName(const QString& os, const QString& version, bool mono);
// Whether `path` lies inside `folder`, as `os` compares paths.
bool isInsideFolder(const QString& os, const QString& path, const QString& folder);
// The entry of `version` on this platform.
QString menuEntryPath(const QString& version, bool mono);

// After an install and a removal in APP_PATH. A failure is said, and changes nothing else.
void addMenuEntry(const QString& version, const QString& mono);
void removeMenuEntry(const QString& version, const QString& mono);

// At the window's start: entries of APP_PATH whose version is gone are deleted, and those of its
// installed versions that are missing written. Entries of other install folders, and any other
// file, stay as they are. A shortcut is APP_PATH's when it starts a file inside it.
void reconcileMenuEntries();

} // namespace backend
