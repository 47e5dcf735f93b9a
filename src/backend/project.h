// SPDX-License-Identifier: MIT
#pragma once

#include "versions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// Which engine a project was made with, from its own files. Opening a project in another version
// can convert it for good, so a project that names none is refused rather than guessed at.
namespace backend {

// What a project folder holds that names its engine.
struct ProjectFiles {
    QString settingsPath;                   // project.godot, as messages name it
    QByteArray settings;                    // its text
    std::optional<QByteArray> pin;          // .godot-version, where there is one
    QList<QByteArray> csharpProjects;       // each .csproj beside project.godot
    std::optional<QByteArray> toolVersions; // .tool-versions, as asdf and mise keep it
    std::optional<QByteArray> globalJson;   // global.json, as .NET keeps its SDKs' versions
    QStringList csharpProjectNames;         // the file names of csharpProjects, in their order
};

// The files that pin a project's engine version, first to last: each names a VERSION.
inline constexpr const char* pinFileName = ".godot-version";
inline constexpr const char* toolVersionsFileName = ".tool-versions";
inline constexpr const char* globalJsonFileName = "global.json";

// The version a project asks for and its flavour. A line read from the feature list may fall
// back on a pre-release of that line when no release of it is there.
struct ProjectWants {
    VersionRequest request;
    bool mono = false;
    bool preReleasesToo = false;
    QString source; // what named it: a file's path, or the environment variable
};

// The project folder that `path` names: a folder holding project.godot, or that file itself.
std::optional<QString> projectFolderOf(const QString& path);

// The files of the project in `folder` that name its engine.
ProjectFiles readProject(const QString& folder);

// In order: the pin file, read as the command line reads VERSION; a .tool-versions line
// "godot VERSION"; global.json's msbuild-sdks entry for Godot.NET.Sdk and then the Godot.NET.Sdk
// version of a .csproj (either also means mono); the major.minor entry of project.godot's
// config/features
// ("C#" there means mono); config_version=4 without features, a Godot 3 project, for the newest
// 3.x. Otherwise the reason, naming project.godot and what is missing.
std::variant<ProjectWants, QString> projectWants(const ProjectFiles& files);

// The VERSION of the first "godot VERSION" line of a .tool-versions file (its first version,
// where the line lists fallbacks); nothing when no line names godot.
std::optional<QString> toolVersionsEntry(const QByteArray& toolVersions);

// The version global.json gives Godot.NET.Sdk under "msbuild-sdks"; nothing when it gives none.
std::optional<QString> globalJsonSdkVersion(const QByteArray& globalJson);

// Whether a folder's files would answer the `godot` command: a project.godot, a .godot-version,
// or a .tool-versions or global.json that names Godot (others belong to other tools).
bool answersGodot(const QString& folder);

// The folder whose project the `godot` command runs for: `start` when Godot's own arguments name
// one, else the first of `start` and its parents that answersGodot; nothing when none does.
std::optional<QString> godotProjectFolder(const QString& start);

// The folder Godot's own arguments name for the project: "--path DIR", or a project.godot file
// given as an argument (Godot takes its folder); neither counts after "--" or "++", where the
// game's own arguments start. Relative to `current`. Nothing when they name none.
std::optional<QString> projectPathArgument(const QStringList& arguments, const QString& current);

// What the `godot` command runs: ORLUND_GODOT's VERSION (`environmentVersion`, mono with
// `environmentMono`) when set; else what the project in `project` asks for; else the newest
// installed stable release (an empty line, in the flavour `environmentMono` names). A pin that
// names no version is refused, never guessed past; a project.godot that names none is not.
std::variant<ProjectWants, QString> godotWants(const QString& environmentVersion,
                                               bool environmentMono,
                                               const std::optional<ProjectFiles>& project);

// The version text a Godot.NET.Sdk version stands for: NuGet's "4.3.0" is "4.3-stable",
// "4.3.1" is "4.3.1-stable", "4.3.0-beta.2" is "4.3-beta2". Nothing for another form.
std::optional<QString> tagOfSdkVersion(const QString& nugetVersion);

// The version among `candidates` that the project asks for: as the command line resolves its
// request, and for a line that may fall back, the newest pre-release of it when no release is.
std::optional<QString> resolveProjectVersion(const ProjectWants& wants,
                                             const QStringList& candidates);

// The installed version, in its flavour, that a project asks for; nothing when none is.
std::optional<QString> installedVersionFor(const ProjectWants& wants);

// A project's folder and what it asks for.
struct Project {
    QString folder;
    ProjectWants wants;
};

// The project at `path`, a folder holding project.godot or that file; otherwise the reason, as
// one line for a person.
std::variant<Project, QString> projectAt(const QString& path);

// How a person would ask for what a project wants: "Godot 4.5.1-stable (mono)", "the newest
// Godot 4.5.x".
QString wishText(const ProjectWants& wants);

// How a project is started: in its editor, or as a player sees it.
enum class StartAs { Editor, Game };

// Starts installed `cur_version` in flavour `mono` on the project in `folder`, detached and with
// only these arguments: --path <folder> --editor, or --path <folder> for the game. The reason
// when it cannot.
std::optional<QString> startProjectFor(const QString& folder, const QString& cur_version,
                                       const QString& mono, StartAs as);
inline std::optional<QString> startEditorFor(const QString& folder, const QString& cur_version,
                                             const QString& mono) {
    return startProjectFor(folder, cur_version, mono, StartAs::Editor);
}

// The most of a project's icon that is read: a 1024-pixel PNG fits, a file as large as a film
// is no icon.
inline constexpr qint64 projectIconBound = 4 << 20;
// The bytes of the project's icon file `relative` (as projectIconIn gives it): nothing, quietly,
// when it is not there, is no regular file, lies outside `folder` once links are followed, or is
// larger than projectIconBound. A picture that is missing needs no word: a placeholder says it.
std::optional<QByteArray> readProjectIcon(const QString& folder, const QString& relative);

} // namespace backend
