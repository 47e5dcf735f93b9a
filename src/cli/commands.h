// SPDX-License-Identifier: MIT
#pragma once

#include "arguments.h"
#include "commandline.h"

#include "backend.h"

#include <QElapsedTimer>
#include <QString>

#include <optional>

// The commands' families, each in a file of its own, and what they share: how a line is said, a
// version is looked up and a download is shown. The dispatcher in commandline.cpp calls them.
namespace cli {

// ---- what the commands share ----

bool stderrIsTerminal();
void say(const QString& line); // progress and errors: standard error
void printResult(const QString& line);
void printPath(const QString& path); // as the system writes paths, for a shell to take as it is
QString flavourOf(const Invocation& invocation);
QString describe(const Invocation& invocation, const QString& version); // "Godot 4.5-stable (mono)"

// Whether SIGINT or SIGTERM came while the command ran.
bool interruptRequested();

// Shows a download's progress on standard error while it lives.
struct ProgressPrinter {
    ProgressPrinter();
    ~ProgressPrinter();
    ProgressPrinter(const ProgressPrinter&) = delete;
    ProgressPrinter& operator=(const ProgressPrinter&) = delete;

    void report(const backend::DownloadProgress& progress);

    bool terminal;
    QElapsedTimer clock;
    ProgressReport last;
};

// The installed version that VERSION names, or nothing, said.
std::optional<QString> installedVersion(const Invocation& invocation);
// The editor of an installed version (its console twin with `console`), or nothing, said.
std::optional<QString> editorOf(const Invocation& invocation, const QString& version, bool console);
// The answer of install and path: the editor's path.
int printEditor(const Invocation& invocation, const QString& version);
// The release that VERSION names among those GitHub lists; nothing, said, when there is none.
std::optional<QString> listedVersion(const backend::VersionRequest& request);
// Runs one of the core's downloads, with its progress on standard error.
int downloading(int (*operation)(const QString&, const QString&), const Invocation& invocation,
                const QString& version);
// The version `request` names, installed if it is not yet: its version text in `installed`.
int fetch(const Invocation& invocation, const backend::VersionRequest& request, QString* installed);

// ---- versions: list, install, templates, path, run, which, use, env, remove ----

int list(const Invocation& invocation);
int install(const Invocation& invocation);
int templates(const Invocation& invocation);
int path(const Invocation& invocation);
int run(const Invocation& invocation);
int which(const Invocation& invocation);
int use(const Invocation& invocation);
int env(const Invocation& invocation);
int remove(const Invocation& invocation);

// ---- upkeep: list --long, list --updates, upgrade, prune ----

int listLong(const Invocation& invocation);
int listUpdates(const Invocation& invocation);
int upgrade(const Invocation& invocation);
int prune(const Invocation& invocation);

// ---- projects: open, projects, new ----

int openProject(const Invocation& invocation, QString* projectForWindow);
int projects(const Invocation& invocation);
int newProject(const Invocation& invocation, QString* projectForWindow);

// ---- mirror and cache ----

int mirror(const Invocation& invocation);
int cache(const Invocation& invocation);

// ---- addons: addons, sync ----

int addons(const Invocation& invocation);
int sync(const Invocation& invocation);

} // namespace cli
