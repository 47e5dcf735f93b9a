// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include "downloader.h"
#include "versions.h"

// The command line: list, install, path, run and remove without a window, for a terminal or a
// CI job. A second front end over the same core as the window.
namespace cli {

// Status: 0 done, 1 the action failed, 2 a usage error, 130 interrupted.
inline constexpr int done = 0;
inline constexpr int failed = 1;
inline constexpr int misused = 2;
inline constexpr int interrupted = 130;

// Not a status a process ends with: `open` left its project to the window.
inline constexpr int leftToWindow = -1;

// Carries out the words after the program's name (the command first); a QCoreApplication must
// exist. Results go to standard output, everything else to standard error. Given
// `projectForWindow`, `open` refuses no project for its version not being installed: it puts the
// project's folder there, for a window to offer the download, and answers leftToWindow.
int runCommandLine(const QStringList& words, QString* projectForWindow = nullptr);

// Runs `editor` with `arguments` in the foreground, its standard streams ours, and answers its
// exit status as editorStatus gives it.
int runEditor(const QString& editor, const QStringList& arguments);

// The status an editor's end is passed on as on `os`: its own exit code; ended by a signal, 128
// and the signal's number, as a shell says it. Windows has no signals: what Qt calls a crash
// there is an exit code of the system's (0xC0000005 for an access violation), passed on as it is.
int editorStatus(const QString& os, bool crashed, int code);

// Installs what `request` names in flavour `mono` as `orlund install` does, progress on standard
// error and nothing on standard output, for the godot command; a QCoreApplication must exist. A
// status.
int installForGodot(const backend::VersionRequest& request, bool mono);

// A download's progress, as a terminal shows it (one line, redrawn) or a log keeps it (a line a
// step and every 10 %): what to write for one report, given the last one written. Empty: nothing.
struct ProgressReport {
    backend::DownloadProgress progress{backend::DownloadStep::Query, {}};
    qint64 elapsedMs = 0;
};
QString progressLine(const ProgressReport& report, bool terminal, const ProgressReport& last);

} // namespace cli
