// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Each installed version in the desktop's application menu, as a desktop entry of its own
// (Linux): written when a version is installed, deleted when it is removed. An entry is Orlund's
// when it carries X-Orlund-Version and X-Orlund-Folder, its install folder.
namespace backend {

// One argument of an entry's Exec key: quoted where the desktop-entry rules reserve a character,
// with "%" doubled, and then escaped as every string value is.
QString desktopExecArgument(const QString& argument);

// The entry that starts `editor` (an absolute path) of `version` from `installFolder`.
QString menuEntryText(const QString& version, bool mono, const QString& editor,
                      const QString& installFolder);

// Where the entry of `version` lives: "orlund-godot-4.5.1-stable-mono.desktop" in the user's
// applications folder ($XDG_DATA_HOME/applications, else ~/.local/share/applications).
QString menuEntryPath(const QString& version, bool mono);

// After an install and a removal in APP_PATH; nothing on Windows. A failure is said, and
// changes nothing else.
void addMenuEntry(const QString& version, const QString& mono);
void removeMenuEntry(const QString& version, const QString& mono);

// At the window's start: entries of APP_PATH whose version is gone are deleted, and those of its
// installed versions that are missing written. Entries of other install folders, and any other
// file, stay as they are.
void reconcileMenuEntries();

} // namespace backend
