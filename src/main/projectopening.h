// SPDX-License-Identifier: MIT
#pragma once

#include "backend.h"

#include <QString>
#include <QStringList>

#include <optional>

// Projects opened through the window: given on the command line, handed over by a later start,
// or dropped on it. One whose version is installed opens in that editor at once; for another,
// the window offers the download of its version and opens it once that is in place.
namespace ui {

// A project waiting for its version: the next list update selects that version, in place of the
// first entry, and a successful download of it opens the project.
struct WaitingProject {
    QString folder;
    backend::ProjectWants wants;
    bool selectOnNextList = true;
    QString version; // the entry selected for it; empty until a list has offered it
    backend::StartAs as = backend::StartAs::Editor;
};
extern std::optional<WaitingProject> WAITING_PROJECT;

// Opens the project at `path` (its folder or its project.godot) in its editor, or runs it as a
// player sees it; a refusal goes to standard error and changes nothing.
void openProject(const QString& path, backend::StartAs as = backend::StartAs::Editor);
// The entry of `list` to select: the waiting project's version once, else the first.
qsizetype entryToSelect(const QStringList& list);
// Opens (or runs) the waiting project once its version, selected now, is installed: after a
// download.
void openWaitingProject();
// Lets the window take a project folder or project.godot dropped on it.
void acceptProjectDrops();
// Takes a later start's request: raises the window, and opens the project it names as soon as
// no action runs.
void takeRequest(const QByteArray& request);

} // namespace ui
