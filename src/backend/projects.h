// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

// The projects Orlund has opened, remembered in the data folder (projects.json, written whole or
// not at all, by one Orlund at a time, and readable by its owner only, as the settings are); the
// scan that finds projects below a folder; and a new project's files. Orlund never deletes a
// project's files: forgetting one takes it off the list only.
namespace backend {

struct RememberedProject {
    QString folder; // absolute, clean path of the project folder
    // UTC: when Orlund last opened it, or, for one never opened, when it came on the list
    QDateTime lastOpened;
    bool opened = true; // false while Orlund has only listed it (added, scanned, made)
};

QString projectsFilePath();

// The list as remembered, most recently opened first (of those remembered within one millisecond,
// the later change's first). A missing file is an empty list; a damaged one is an empty list plus
// one console line, never a stop.
QList<RememberedProject> rememberedProjects();
// The same for what must not guess: the list, or why the file cannot be used (said by no line).
std::variant<QList<RememberedProject>, QString> readRememberedProjects();
// Remembers (or touches) the project in `folder` as opened at `when`. 0 on success; 1 on a failed
// write, with the message on standard error and the file unchanged.
int rememberProject(const QString& folder, const QDateTime& when = QDateTime::currentDateTimeUtc());
// Lists many at once, one write, as never opened; those remembered already keep their time and
// whether they were opened. 0/1 as above.
int rememberProjects(const QStringList& folders,
                     const QDateTime& when = QDateTime::currentDateTimeUtc());
// Forgets these folders (the files stay). 0/1 as above.
int forgetProjects(const QStringList& folders);
// "Show projects at start", kept in the same file beside the list; off unless asked for.
bool showProjectsAtStart();
int setShowProjectsAtStart(bool show);
// The Projects window's remembered size (an invalid QSize when none), kept in the same file.
QSize projectsWindowSize();
int setProjectsWindowSize(const QSize& size);

// The folder as the list keeps it: absolute and clean, links left as the user named them.
QString projectKey(const QString& folder);
// Whether two folders as the list keeps them name one folder on `os`: on Windows, whose file
// systems ignore the case of letters, "C:/Games/X" and "c:\games\x" do.
bool sameProjectFolder(const QString& os, const QString& a, const QString& b);
// The entry of `remembered` that names `folder` (a projectKey) on this platform, spelt as the list
// spells it; nothing when none does.
std::optional<QString> rememberedAs(const QStringList& remembered, const QString& folder);

// What the list file holds.
struct ProjectsFile {
    QList<RememberedProject> projects; // most recently opened first
    bool showAtStart = false;
    QSize windowSize;
};
QByteArray encodeProjectsFile(const ProjectsFile& file);
// The reason, when the bytes are no list file. Without `withProjects` the list's entries are
// neither read nor checked: the rest of the file alone is wanted.
std::variant<ProjectsFile, QString> decodeProjectsFile(const QByteArray& bytes,
                                                       bool withProjects = true);

// One remembered project as lists show it, read from its files now (a git pull may have changed
// them).
struct ProjectRow {
    QString folder;
    QString name; // config/name from project.godot, else the folder's name
    QDateTime lastOpened;
    bool opened = true;
    bool missing = false; // the folder or its project.godot is gone
    // What it opens in: "4.5.1-stable", "4.5.1-stable (mono)", "4.3-stable (not installed)", or
    // "?" when the project names no version.
    QString version;
    bool installed = false;
    QString reason; // why "?" (one line), else empty
    QStringList tags;
    QString icon; // config/icon's file, relative to the folder; empty for none
};
// Uses the installed versions in the install folder.
ProjectRow describeProject(const RememberedProject& project);

// config/name from a project.godot's text, unquoted; nothing when it has none.
std::optional<QString> projectNameIn(const QByteArray& settings);
// config/tags=PackedStringArray("jam", "3d") from a project.godot's text, unquoted and printable,
// empty ones left out; none when it has none or the list is not one Godot would write whole.
QStringList projectTagsIn(const QByteArray& settings);
// config/icon's file relative to the project folder: "res://art/icon.png" is "art/icon.png".
// Nothing when there is none, or when its path could lead out of the folder (a ".." step, an
// absolute path, a drive, a backslash) or is no res:// path at all.
std::optional<QString> projectIconIn(const QByteArray& settings);

// The scan: walks `dir`, not into hidden folders, .godot/ or node_modules/, following a link to a
// folder only where that folder is not walked already (so no loop and no project twice), at most
// 8 levels below `dir`; a "project.godot" that is a folder is no project. A project inside a
// project is found too: Godot keeps such a folder out of the outer project and opens it as one of
// its own. Calls `found` with each project folder, and `progress` every so often; either returning
// false stops the walk, keeping what was found. The caller may process events inside `progress`,
// so that Cancel and Ctrl+C work on the one thread. 0 when walked (or stopped), 1 when `dir` is
// no folder that can be read (the reason on standard error).
struct ScanProgress {
    qint64 foldersSeen = 0;
    QString current;
};
inline constexpr int scanDepth = 8;
int scanForProjects(const QString& dir, const std::function<bool(const QString&)>& found,
                    const std::function<bool(const ScanProgress&)>& progress);

// A new project's files, a pure function: relative file name -> contents.
enum class Renderer { ForwardPlus, Mobile, Compatibility };
std::optional<Renderer> rendererNamed(const QString& name); // forward_plus|mobile|gl_compatibility
QString rendererName(Renderer renderer);
// The renderers a new project of a version text may have, its default first: Godot 4's three;
// Godot 3's GLES3, which the mobile renderer's name stands for, and GLES2, the compatibility
// renderer of its day. None for a version Orlund makes no projects for.
QList<Renderer> renderersFor(const QString& version);
// A renderer as that version's own editor names it: "Forward+"; Godot 3's "GLES3", "GLES2".
QString rendererLabel(Renderer renderer, const QString& version);
// The NuGet version of Godot.NET.Sdk for a version text, the reverse of tagOfSdkVersion:
// "4.5-stable" is "4.5.0", "4.5.1-stable" "4.5.1", "4.3-beta2" "4.3.0-beta.2".
std::optional<QString> sdkVersionOfTag(const QString& versionText);
// Why a project of that name, version, flavour and renderer cannot be made; nothing when it can.
std::optional<QString> newProjectRefusal(const QString& name, const QString& version, bool mono,
                                         Renderer renderer);
// Meaningful only where newProjectRefusal answers nothing.
QMap<QString, QByteArray> newProjectFiles(const QString& name, const QString& version, bool mono,
                                          Renderer renderer);
// Makes PARENT/NAME with those files (refused when it exists and is not empty; nothing
// half-written left on a failed write) and remembers it. The folder made, or the reason.
struct CreatedProject {
    QString folder; // empty on failure
    QString error;  // the reason, one line, when nothing was made
};
CreatedProject createProject(const QString& parent, const QString& name, const QString& version,
                             bool mono, Renderer renderer);

} // namespace backend
