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
    QString settingsPath;             // project.godot, as messages name it
    QByteArray settings;              // its text
    std::optional<QByteArray> pin;    // .godot-version, where there is one
    QList<QByteArray> csharpProjects; // each .csproj beside project.godot
};

// The version a project asks for and its flavour. A line read from the feature list may fall
// back on a pre-release of that line when no release of it is there.
struct ProjectWants {
    VersionRequest request;
    bool mono = false;
    bool preReleasesToo = false;
};

// The project folder that `path` names: a folder holding project.godot, or that file itself.
std::optional<QString> projectFolderOf(const QString& path);

// The files of the project in `folder` that name its engine.
ProjectFiles readProject(const QString& folder);

// In order: the pin file, read as the command line reads VERSION; the Godot.NET.Sdk version of a
// .csproj (which also means mono); the major.minor entry of project.godot's config/features
// ("C#" there means mono); config_version=4 without features, a Godot 3 project, for the newest
// 3.x. Otherwise the reason, naming project.godot and what is missing.
std::variant<ProjectWants, QString> projectWants(const ProjectFiles& files);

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

// Starts the editor of installed `cur_version` in flavour `mono` on the project in `folder`,
// detached and with only these arguments: --path <folder> --editor. The reason when it cannot.
std::optional<QString> startEditorFor(const QString& folder, const QString& cur_version,
                                      const QString& mono);

} // namespace backend
