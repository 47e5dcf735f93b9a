// SPDX-License-Identifier: MIT
#include "projects.h"

#include "console.h"
#include "defaults.h"
#include "filelock.h"
#include "flavour.h"
#include "project.h"
#include "settings.h"
#include "text.h"
#include "versions.h"
#include "waiting.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QRegularExpression>
#include <QStringTokenizer>
#include <QUuid>

#include <algorithm>

namespace backend {

namespace {

const QString projectsFileName = QStringLiteral("projects.json");
const QString settingsFileName = QStringLiteral("project.godot");

// ---- The list file ----

const QString projectsKey = QStringLiteral("projects");
const QString folderKey = QStringLiteral("folder");
const QString openedKey = QStringLiteral("lastOpened");
// Written only as false, for a project listed but never opened: a file without it, as every
// earlier Orlund wrote, reads as it did, and an earlier Orlund reads this one's time as before.
const QString everOpenedKey = QStringLiteral("opened");
const QString showKey = QStringLiteral("showAtStart");
const QString sizeKey = QStringLiteral("windowSize");

void sortNewestFirst(QList<RememberedProject>& projects) {
    std::stable_sort(projects.begin(), projects.end(),
                     [](const RememberedProject& a, const RememberedProject& b) {
                         return a.lastOpened > b.lastOpened;
                     });
}

// The file as it stands: nothing when it is missing; the reason when it is damaged.
std::variant<ProjectsFile, QString> readProjectsFile(bool withProjects = true) {
    if (APPDATA.isEmpty()) return ProjectsFile{};
    QFile file(projectsFilePath());
    if (!file.exists()) return ProjectsFile{};
    if (!file.open(QIODevice::ReadOnly)) return file.errorString();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return file.errorString();
    return decodeProjectsFile(bytes, withProjects);
}

QString damagedLine(const QString& why) {
    return QStringLiteral("Cannot use the projects file %1: %2. The list starts empty.")
        .arg(QDir::toNativeSeparators(projectsFilePath()), why);
}

// Reads the file, for a reader: a damaged one is an empty list and one line.
ProjectsFile loadProjectsFile(bool withProjects = true) {
    std::variant<ProjectsFile, QString> read = readProjectsFile(withProjects);
    if (const auto* why = std::get_if<QString>(&read)) {
        printError(damagedLine(*why));
        return {};
    }
    return std::get<ProjectsFile>(std::move(read));
}

// Reads, changes and writes the file whole. A damaged file is kept aside before the new list
// replaces it, so that what it held is not lost to a write.
template <typename Change> int changeProjectsFile(Change change) {
    // Before the core knows its data folder there is nowhere to keep the list: a relative path
    // would scatter it over whatever folder is current.
    if (APPDATA.isEmpty()) {
        printError(QStringLiteral("Cannot remember projects: the data folder is not known."));
        return 1;
    }
    const QString path = projectsFilePath();
    // The CLI reads the settings without making the data folder; the list may be its first file.
    QDir().mkpath(APPDATA);
    // One change at a time among all of the user's Orlunds: two that read the list together would
    // each write back their own change alone. The wait runs no event loop, so that no other
    // click starts meanwhile; a wait that long means a holder that hangs. Where no lock can be
    // made at all, the write below says why.
    const std::chrono::milliseconds changeWait = defaults().projectsListWait;
    const std::unique_ptr<QLockFile> lock =
        briefLock(path + QStringLiteral(".lock"), changeWait / 2);
    if (!takeWithin(*lock, changeWait) && lock->error() == QLockFile::LockFailedError) {
        if (actionCancelled())
            printError(QStringLiteral("The projects file %1 is left as it is: the wait for "
                                      "another Orlund's change of it was stopped.")
                           .arg(QDir::toNativeSeparators(path)));
        else
            printError(
                QStringLiteral("Cannot change the projects file %1: another Orlund has been "
                               "changing it for %2 seconds.")
                    .arg(QDir::toNativeSeparators(path))
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(changeWait).count()));
        return 1;
    }
    std::variant<ProjectsFile, QString> read = readProjectsFile();
    ProjectsFile file;
    if (const auto* why = std::get_if<QString>(&read)) {
        const QString aside = path + QStringLiteral(".damaged");
        QFile::remove(aside);
        if (!QFile::copy(path, aside)) {
            printError(QStringLiteral("Cannot use the projects file %1: %2; it stays as it is.")
                           .arg(QDir::toNativeSeparators(path), *why));
            return 1;
        }
        printError(damagedLine(*why).chopped(1) +
                   QStringLiteral(", and the old file is kept as %1.")
                       .arg(QDir::toNativeSeparators(aside)));
    } else {
        file = std::get<ProjectsFile>(std::move(read));
    }
    change(file);
    sortNewestFirst(file.projects);
    if (const std::optional<QString> why = writePrivateFile(path, encodeProjectsFile(file))) {
        printError(QStringLiteral("Cannot write the projects file %1: %2")
                       .arg(QDir::toNativeSeparators(path), *why));
        return 1;
    }
    return 0;
}

// ---- A project's name ----

bool isAsciiBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

QString unquoted(QStringView text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            c = text[++i];
            if (c == u'n')
                c = u'\n';
            else if (c == u't')
                c = u'\t';
        }
        out += c;
    }
    return out;
}

// ---- New projects ----

struct VersionParts {
    int major = 0;
    int minor = 0;
    int patch = 0;
    QString status; // "stable", "beta2", ...
};

std::optional<VersionParts> partsOf(const QString& versionText) {
    static const QRegularExpression form(
        QStringLiteral("^([1-9][0-9]*)\\.([0-9]+)(?:\\.([0-9]+))?-([A-Za-z0-9.]+)$"));
    const QRegularExpressionMatch match = form.match(versionText);
    if (!match.hasMatch()) return std::nullopt;
    return VersionParts{match.captured(1).toInt(), match.captured(2).toInt(),
                        match.captured(3).toInt(), match.captured(4)};
}

QByteArray quotedGodotText(const QString& text) {
    QByteArray out = "\"";
    for (const QChar c : text) {
        if (c == u'"' || c == u'\\') out += '\\';
        out += QString(c).toUtf8();
    }
    return out + '"';
}

// A C# namespace from a project name: letters, digits and "_" only, not starting with a digit.
QString identifierOf(const QString& name) {
    QString out;
    for (const QChar c : name)
        out += c.isLetterOrNumber() || c == u'_' ? c : QChar(u'_');
    if (out.isEmpty() || out.front().isDigit()) out.prepend(u'_');
    return out;
}

const QByteArray engineHeader = "; Engine configuration file.\n"
                                "; It's best edited using the editor UI and not directly,\n"
                                "; since the parameters that go here are not all obvious.\n"
                                ";\n"
                                "; Format:\n"
                                ";   [section] ; section goes between []\n"
                                ";   param=value ; assign values to parameters\n\n";

QByteArray settingsFor4(const QString& name, const VersionParts& version, bool mono,
                        Renderer renderer) {
    static const char* const featureNames[] = {"Forward Plus", "Mobile", "GL Compatibility"};
    QByteArray features =
        "\"" + QByteArray::number(version.major) + '.' + QByteArray::number(version.minor) + "\", ";
    if (mono) features += "\"C#\", ";
    features += QByteArray("\"") + featureNames[int(renderer)] + '"';
    QByteArray out = engineHeader + "config_version=5\n\n[application]\n\n";
    out += "config/name=" + quotedGodotText(name) + '\n';
    out += "config/features=PackedStringArray(" + features + ")\n";
    out += "config/icon=\"res://icon.svg\"\n";
    if (mono) out += "\n[dotnet]\n\nproject/assembly_name=" + quotedGodotText(name) + '\n';
    switch (renderer) {
    case Renderer::ForwardPlus: break; // Godot's default, which it leaves unwritten
    case Renderer::Mobile: out += "\n[rendering]\n\nrenderer/rendering_method=\"mobile\"\n"; break;
    case Renderer::Compatibility:
        out += "\n[rendering]\n\nrenderer/rendering_method=\"gl_compatibility\"\n"
               "renderer/rendering_method.mobile=\"gl_compatibility\"\n";
        break;
    }
    return out;
}

// Godot 3 has two renderers: GLES3, its default, which the mobile renderer's name stands for,
// and GLES2, the compatibility renderer of its day.
QByteArray settingsFor3(const QString& name, bool mono, Renderer renderer) {
    QByteArray out = engineHeader + "config_version=4\n\n[application]\n\n";
    out += "config/name=" + quotedGodotText(name) + '\n';
    out += "config/icon=\"res://icon.svg\"\n";
    if (mono) out += "\n[mono]\n\nproject/assembly_name=" + quotedGodotText(name) + '\n';
    if (renderer == Renderer::Compatibility)
        out += "\n[rendering]\n\nquality/driver/driver_name=\"GLES2\"\n"
               "vram_compression/import_etc=true\nvram_compression/import_etc2=false\n";
    return out;
}

QByteArray csharpProject(const QString& name, const VersionParts& version, const QString& sdk) {
    QByteArray out = "<Project Sdk=\"Godot.NET.Sdk/" + sdk.toUtf8() + "\">\n  <PropertyGroup>\n";
    if (version.major == 3) {
        out += "    <TargetFramework>net472</TargetFramework>\n";
    } else {
        // Godot 4.4 moved its C# projects to .NET 8; before it they target .NET 6.
        const bool net8 = version.minor >= 4 || version.major > 4;
        out += QByteArray("    <TargetFramework>") + (net8 ? "net8.0" : "net6.0") +
               "</TargetFramework>\n";
        out += "    <EnableDynamicLoading>true</EnableDynamicLoading>\n";
    }
    const QString rootNamespace = identifierOf(name);
    if (rootNamespace != name)
        out += "    <RootNamespace>" + rootNamespace.toUtf8() + "</RootNamespace>\n";
    out += "  </PropertyGroup>\n</Project>\n";
    return out;
}

QByteArray solution(const QString& name) {
    // The same project always gets the same identity, so that the files are a pure function.
    const QByteArray id =
        QUuid::createUuidV5(QUuid(QStringLiteral("{6f1a0c52-3b1e-4f8e-9d55-0c2a7b1e4d90}")), name)
            .toString(QUuid::WithBraces)
            .toUpper()
            .toUtf8();
    QByteArray out = "Microsoft Visual Studio Solution File, Format Version 12.00\n"
                     "# Visual Studio 2012\n";
    out += "Project(\"{FAE04EC0-301F-11D3-BF4B-00C04F79EFBC}\") = \"" + name.toUtf8() + "\", \"" +
           name.toUtf8() + ".csproj\", \"" + id + "\"\nEndProject\n";
    out += "Global\n\tGlobalSection(SolutionConfigurationPlatforms) = preSolution\n";
    const QByteArray configurations[] = {"Debug", "ExportDebug", "ExportRelease"};
    for (const QByteArray& configuration : configurations)
        out += "\t" + configuration + "|Any CPU = " + configuration + "|Any CPU\n";
    out += "\tEndGlobalSection\n\tGlobalSection(ProjectConfigurationPlatforms) = postSolution\n";
    for (const QByteArray& configuration : configurations) {
        out += "\t\t" + id + '.' + configuration + "|Any CPU.ActiveCfg = " + configuration +
               "|Any CPU\n";
        out += "\t\t" + id + '.' + configuration + "|Any CPU.Build.0 = " + configuration +
               "|Any CPU\n";
    }
    out += "\tEndGlobalSection\nEndGlobal\n";
    return out;
}

const QByteArray iconSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" viewBox=\"0 0 128 "
    "128\">\n"
    "  <rect x=\"4\" y=\"4\" width=\"120\" height=\"120\" rx=\"24\" fill=\"#2f4a6b\"/>\n"
    "  <path d=\"M28 92 L64 28 L100 92 Z\" fill=\"#e8eef5\"/>\n"
    "  <circle cx=\"64\" cy=\"72\" r=\"12\" fill=\"#2f4a6b\"/>\n"
    "</svg>\n";

// ---- The scan ----

// Folders a scan never enters, by name; hidden ones (a leading dot, or the system's mark) too.
const QStringList excludedFolders{QStringLiteral(".godot"), QStringLiteral("node_modules")};

bool isInside(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

} // namespace

// ---- The list file ----

QString projectsFilePath() {
    return APPDATA + projectsFileName;
}

QString projectKey(const QString& folder) {
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

bool sameProjectFolder(const QString& os, const QString& a, const QString& b) {
    if (os != u"Windows") return a == b;
    // By hand: QDir's separators are this platform's, and a test on Linux asks for Windows'.
    const auto windowsForm = [](QString path) { return path.replace(u'\\', u'/'); };
    return windowsForm(a).compare(windowsForm(b), Qt::CaseInsensitive) == 0;
}

std::optional<QString> rememberedAs(const QStringList& remembered, const QString& folder) {
    for (const QString& entry : remembered)
        if (sameProjectFolder(OS, entry, folder)) return entry;
    return std::nullopt;
}

QByteArray encodeProjectsFile(const ProjectsFile& file) {
    QJsonArray projects;
    for (const RememberedProject& project : file.projects) {
        QJsonObject entry{
            {folderKey, project.folder},
            {openedKey, project.lastOpened.toUTC().toString(Qt::ISODateWithMs)},
        };
        if (!project.opened) entry.insert(everOpenedKey, false);
        projects.append(entry);
    }
    QJsonObject root{{projectsKey, projects}, {showKey, file.showAtStart}};
    if (file.windowSize.isValid())
        root.insert(sizeKey, QJsonArray{file.windowSize.width(), file.windowSize.height()});
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::variant<ProjectsFile, QString> decodeProjectsFile(const QByteArray& bytes, bool withProjects) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("it is not valid JSON (%1 at byte %2)")
            .arg(error.errorString())
            .arg(error.offset);
    if (!document.isObject()) return QStringLiteral("it does not hold a JSON object");
    const QJsonObject root = document.object();
    ProjectsFile file;
    const QJsonValue projects = root.value(projectsKey);
    if (!projects.isArray()) return QStringLiteral("its \"projects\" member is not a list");
    for (const QJsonValue& entry : withProjects ? projects.toArray() : QJsonArray()) {
        const QJsonValue folder = entry.toObject().value(folderKey);
        const QDateTime opened =
            QDateTime::fromString(entry.toObject().value(openedKey).toString(), Qt::ISODateWithMs);
        if (!entry.isObject() || !folder.isString() || folder.toString().isEmpty() ||
            !opened.isValid())
            return QStringLiteral("an entry of its \"projects\" is no folder with a time");
        const QJsonValue everOpened = entry.toObject().value(everOpenedKey);
        if (!everOpened.isUndefined() && !everOpened.isBool())
            return QStringLiteral("an entry of its \"projects\" has an \"opened\" that is not "
                                  "true or false");
        file.projects.append({folder.toString(), opened.toUTC(), everOpened.toBool(true)});
    }
    const QJsonValue show = root.value(showKey);
    if (!show.isUndefined() && !show.isBool())
        return QStringLiteral("its \"showAtStart\" member is not true or false");
    file.showAtStart = show.toBool();
    const QJsonValue size = root.value(sizeKey);
    if (!size.isUndefined()) {
        const QJsonArray pair = size.toArray();
        if (!size.isArray() || pair.size() != 2 || !pair[0].isDouble() || !pair[1].isDouble())
            return QStringLiteral("its \"windowSize\" member is not a width and a height");
        file.windowSize = QSize(pair[0].toInt(), pair[1].toInt());
    }
    sortNewestFirst(file.projects);
    return file;
}

QList<RememberedProject> rememberedProjects() {
    return loadProjectsFile().projects;
}

std::variant<QList<RememberedProject>, QString> readRememberedProjects() {
    std::variant<ProjectsFile, QString> read = readProjectsFile();
    if (const auto* why = std::get_if<QString>(&read))
        return QStringLiteral("the projects file %1 cannot be used (%2)")
            .arg(QDir::toNativeSeparators(projectsFilePath()), *why);
    return std::get<ProjectsFile>(std::move(read)).projects;
}

// A change puts its projects before those listed already: times are kept to the millisecond, and
// a change within the same millisecond as the one before it (a new project, then others added, on
// a fast disk) is the more recent all the same. The stable sort that follows keeps them there.
int rememberProject(const QString& folder, const QDateTime& when) {
    if (folder.isEmpty()) return 1; // no folder: nothing a later read could take back
    return changeProjectsFile([&](ProjectsFile& file) {
        const QString key = projectKey(folder);
        file.projects.removeIf(
            [&](const RememberedProject& p) { return sameProjectFolder(OS, p.folder, key); });
        file.projects.prepend({key, when.toUTC(), true});
    });
}

int rememberProjects(const QStringList& folders, const QDateTime& when) {
    return changeProjectsFile([&](ProjectsFile& file) {
        QList<RememberedProject> added;
        const auto listed = [](const QList<RememberedProject>& projects, const QString& key) {
            return std::any_of(projects.cbegin(), projects.cend(), [&](const RememberedProject& p) {
                return sameProjectFolder(OS, p.folder, key);
            });
        };
        for (const QString& folder : folders) {
            if (folder.isEmpty()) continue;
            const QString key = projectKey(folder);
            if (!listed(file.projects, key) && !listed(added, key))
                added.append({key, when.toUTC(), false});
        }
        file.projects = added + file.projects;
    });
}

int forgetProjects(const QStringList& folders) {
    QStringList keys;
    for (const QString& folder : folders)
        keys.append(projectKey(folder));
    return changeProjectsFile([&](ProjectsFile& file) {
        file.projects.removeIf([&](const RememberedProject& p) {
            return std::any_of(keys.cbegin(), keys.cend(), [&](const QString& key) {
                return sameProjectFolder(OS, p.folder, key);
            });
        });
    });
}

// The window's own members alone: the list may be long, and the window asks before it shows.
bool showProjectsAtStart() {
    return loadProjectsFile(false).showAtStart;
}

int setShowProjectsAtStart(bool show) {
    return changeProjectsFile([&](ProjectsFile& file) { file.showAtStart = show; });
}

QSize projectsWindowSize() {
    return loadProjectsFile(false).windowSize;
}

int setProjectsWindowSize(const QSize& size) {
    return changeProjectsFile([&](ProjectsFile& file) { file.windowSize = size; });
}

// ---- Rows ----

namespace {

// The value of `key` in project.godot's [application] section, blanks around its "=" allowed;
// nothing when the section has no such line.
std::optional<QStringView> applicationValue(QStringView text, QStringView key) {
    bool inApplication = false;
    for (QStringView line : qTokenize(text, u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[')) inApplication = line == u"[application]";
        if (!inApplication || !line.startsWith(key)) continue;
        qsizetype at = key.size();
        while (at < line.size() && isAsciiBlank(line[at]))
            ++at;
        if (at == line.size() || line[at] != u'=') continue;
        return line.sliced(at + 1).trimmed();
    }
    return std::nullopt;
}

// A quoted string at `at`, its escapes undone; `at` past its closing quote. Nothing when it is
// not closed.
std::optional<QString> quotedAt(QStringView text, qsizetype& at) {
    if (at >= text.size() || text[at] != u'"') return std::nullopt;
    for (qsizetype end = at + 1; end < text.size(); ++end) {
        if (text[end] == u'\\') {
            ++end;
            continue;
        }
        if (text[end] == u'"') {
            const QString value = unquoted(text.sliced(at + 1, end - at - 1));
            at = end + 1;
            return value;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> projectNameIn(const QByteArray& settings) {
    const QString text = QString::fromUtf8(settings);
    // config/name = "NAME", the value ending with the closing quote.
    const std::optional<QStringView> value = applicationValue(text, u"config/name");
    if (!value || value->size() < 2 || !value->startsWith(u'"') || !value->endsWith(u'"'))
        return std::nullopt;
    return unquoted(value->sliced(1, value->size() - 2));
}

QStringList projectTagsIn(const QByteArray& settings) {
    const QString text = QString::fromUtf8(settings);
    const std::optional<QStringView> value = applicationValue(text, u"config/tags");
    const QStringView open = u"PackedStringArray(";
    if (!value || !value->startsWith(open) || !value->endsWith(u')')) return {};
    const QStringView list = value->sliced(open.size(), value->size() - open.size() - 1);
    QStringList tags;
    qsizetype at = 0;
    const auto skipBlanks = [&] {
        while (at < list.size() && isAsciiBlank(list[at]))
            ++at;
    };
    skipBlanks();
    while (at < list.size()) {
        const std::optional<QString> tag = quotedAt(list, at);
        if (!tag) return {};
        if (!tag->trimmed().isEmpty()) tags.append(printable(*tag));
        skipBlanks();
        if (at == list.size()) break;
        if (list[at] != u',') return {};
        ++at;
        skipBlanks();
        if (at == list.size()) return {}; // a comma with nothing after it
    }
    return tags;
}

std::optional<QString> projectIconIn(const QByteArray& settings) {
    const QString text = QString::fromUtf8(settings);
    const std::optional<QStringView> value = applicationValue(text, u"config/icon");
    if (!value) return std::nullopt;
    qsizetype at = 0;
    const std::optional<QString> path = quotedAt(*value, at);
    const QString scheme = QStringLiteral("res://");
    if (!path || at != value->size() || !path->startsWith(scheme)) return std::nullopt;
    const QString relative = path->sliced(scheme.size());
    // Godot's own paths part with "/" alone; a "\\" or a ":" would mean a folder or a drive on
    // Windows.
    if (relative.isEmpty() || relative.startsWith(u'/') || relative.contains(u'\\') ||
        relative.contains(u':'))
        return std::nullopt;
    for (QStringView step : qTokenize(QStringView(relative), u'/'))
        if (step == u"..") return std::nullopt;
    return relative;
}

ProjectRow describeProject(const RememberedProject& project) {
    // A name taken from the folder is outside text as much as one from project.godot.
    ProjectRow row;
    row.folder = project.folder;
    row.name = printable(QFileInfo(project.folder).fileName());
    row.lastOpened = project.lastOpened;
    row.opened = project.opened;
    row.version = QStringLiteral("?");
    if (!QFileInfo(QDir(project.folder).filePath(settingsFileName)).isFile()) {
        row.missing = true;
        row.reason =
            QFileInfo(project.folder).isDir()
                ? QStringLiteral("%1 holds no project.godot any more.")
                      .arg(QDir::toNativeSeparators(project.folder))
                : QStringLiteral("%1 is gone.").arg(QDir::toNativeSeparators(project.folder));
        return row;
    }
    const ProjectFiles files = readProject(project.folder);
    if (const std::optional<QString> name = projectNameIn(files.settings);
        name && !name->trimmed().isEmpty())
        row.name = printable(*name);
    row.tags = projectTagsIn(files.settings);
    row.icon = projectIconIn(files.settings).value_or(QString());
    const std::variant<ProjectWants, QString> read = projectWants(files);
    if (const auto* why = std::get_if<QString>(&read)) {
        row.reason = *why;
        return row;
    }
    const ProjectWants& wants = std::get<ProjectWants>(read);
    const QString flavour = flavourSuffix(wants.mono);
    if (const std::optional<QString> version = installedVersionFor(wants)) {
        row.version = *version + flavour;
        row.installed = true;
        return row;
    }
    QString wanted = wants.request.text;
    if (wants.request.kind == VersionRequest::Kind::Release) wanted += QStringLiteral("-stable");
    if (wants.request.kind == VersionRequest::Kind::Line) wanted += QStringLiteral(".x");
    row.version = printable(wanted) + flavour + QStringLiteral(" (not installed)");
    return row;
}

// ---- The scan ----

int scanForProjects(const QString& dir, const std::function<bool(const QString&)>& found,
                    const std::function<bool(const ScanProgress&)>& progress) {
    const QFileInfo top(dir);
    if (!top.isDir() || !top.isReadable() || !top.isExecutable()) {
        printError(
            QStringLiteral("%1 is no folder that can be read.").arg(QDir::toNativeSeparators(dir)));
        return 1;
    }
    struct Folder {
        QString path;
        int depth;
    };
    QList<Folder> waiting{{projectKey(dir), 0}};
    // The real folders walked so far, each with all below it: a link into one of them, or to a
    // folder holding one, leads nowhere new (or round in a loop), and is not followed.
    QStringList walked{top.canonicalFilePath()};
    ScanProgress seen;
    QElapsedTimer sinceReport;
    sinceReport.start();
    struct Subfolder {
        QString name;
        bool link;
    };
    QList<Subfolder> subfolders;
    // Every so often, in a folder of very many entries too: false when the walk is to stop.
    const auto goOn = [&](const QString& current) {
        if (sinceReport.elapsed() < 50) return true;
        seen.current = current;
        const bool on = progress(seen);
        sinceReport.restart();
        return on;
    };
    while (!waiting.isEmpty()) {
        const Folder folder = waiting.takeLast();
        ++seen.foldersSeen;
        if (!goOn(folder.path)) return 0;
        bool project = false;
        subfolders.clear();
        // Hidden entries are left out by the listing itself; the type comes with each name where
        // the system gives it, so only links cost a look at what they point to.
        QDirIterator entries(folder.path, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
        while (entries.hasNext()) {
            if (!goOn(folder.path)) return 0;
            entries.next();
            const QFileInfo entry = entries.fileInfo();
            const QString name = entry.fileName();
            if (name == settingsFileName) {
                project = project || entry.isFile();
                continue;
            }
            if (folder.depth < scanDepth && entry.isDir() && !name.startsWith(u'.') &&
                !excludedFolders.contains(name))
                subfolders.append({name, entry.isSymLink()});
        }
        if (project && !found(folder.path)) return 0;
        // Walked in name order, depth first, so that the projects come out as a listing shows
        // them, and of two links to one folder the first in that order is followed.
        std::sort(subfolders.begin(), subfolders.end(),
                  [](const Subfolder& a, const Subfolder& b) { return a.name < b.name; });
        const qsizetype firstNew = waiting.size();
        for (const Subfolder& subfolder : subfolders) {
            const QString path =
                (folder.path.endsWith(u'/') ? folder.path : folder.path + u'/') + subfolder.name;
            if (subfolder.link) {
                const QString target = QFileInfo(path).canonicalFilePath();
                if (target.isEmpty() ||
                    std::any_of(walked.cbegin(), walked.cend(), [&](const QString& done) {
                        return isInside(target, done) || isInside(done, target);
                    }))
                    continue;
                walked.append(target);
            }
            waiting.insert(firstNew, {path, folder.depth + 1});
        }
    }
    seen.current.clear();
    progress(seen);
    return 0;
}

// ---- New projects ----

std::optional<Renderer> rendererNamed(const QString& name) {
    if (name == u"forward_plus") return Renderer::ForwardPlus;
    if (name == u"mobile") return Renderer::Mobile;
    if (name == u"gl_compatibility") return Renderer::Compatibility;
    return std::nullopt;
}

QString rendererName(Renderer renderer) {
    switch (renderer) {
    case Renderer::ForwardPlus: return QStringLiteral("forward_plus");
    case Renderer::Mobile: return QStringLiteral("mobile");
    case Renderer::Compatibility: break;
    }
    return QStringLiteral("gl_compatibility");
}

QList<Renderer> renderersFor(const QString& version) {
    const std::optional<VersionParts> parts = partsOf(version);
    if (parts && parts->major == 3) return {Renderer::Mobile, Renderer::Compatibility};
    if (parts && parts->major == 4)
        return {Renderer::ForwardPlus, Renderer::Mobile, Renderer::Compatibility};
    return {};
}

QString rendererLabel(Renderer renderer, const QString& version) {
    const bool godot3 = partsOf(version).value_or(VersionParts{}).major == 3;
    switch (renderer) {
    case Renderer::ForwardPlus: return QStringLiteral("Forward+");
    case Renderer::Mobile: return godot3 ? QStringLiteral("GLES3") : QStringLiteral("Mobile");
    case Renderer::Compatibility: break;
    }
    return godot3 ? QStringLiteral("GLES2") : QStringLiteral("Compatibility");
}

std::optional<QString> sdkVersionOfTag(const QString& versionText) {
    static const QRegularExpression form(QStringLiteral(
        "^([1-9][0-9]*\\.[0-9]+)(?:\\.([0-9]+))?-(?:stable|(dev|alpha|beta|rc)([0-9]+))$"));
    const QRegularExpressionMatch match = form.match(versionText);
    if (!match.hasMatch()) return std::nullopt;
    const QString patch = match.captured(2).isEmpty() ? QStringLiteral("0") : match.captured(2);
    // "4.5.0-stable" is no tag Godot uses: its x.y.0 releases are called x.y.
    if (!match.captured(2).isEmpty() && patch.toInt() == 0) return std::nullopt;
    QString sdk = match.captured(1) + u'.' + patch;
    if (!match.captured(3).isEmpty()) {
        // NuGet's form has the pre-release's own number apart; Godot's x.y.z pre-releases name
        // their patch, which NuGet keeps.
        sdk += u'-' + match.captured(3) + u'.' + match.captured(4);
    }
    return sdk;
}

std::optional<QString> newProjectRefusal(const QString& name, const QString& version, bool mono,
                                         Renderer renderer) {
    static const QRegularExpression forbidden(QStringLiteral("[/\\\\<>:\"|?*\\x00-\\x1f\\x7f]"));
    if (name.trimmed().isEmpty()) return QStringLiteral("A project needs a name.");
    if (name != name.trimmed() || name.endsWith(u'.') || name.startsWith(u'.') ||
        name.contains(forbidden))
        return QStringLiteral("\"%1\" cannot name a project folder: leave out / \\ < > : \" | ? * "
                              "and control characters, and blanks or dots at either end.")
            .arg(printable(name));
    const std::optional<VersionParts> parts = partsOf(version);
    if (!parts || !isSafeTag(version))
        return QStringLiteral("%1 is no version text such as 4.5.1-stable.")
            .arg(printable(version));
    if (parts->major != 3 && parts->major != 4)
        return QStringLiteral("Orlund makes new projects for Godot 3 and 4, not %1.").arg(version);
    if (!renderersFor(version).contains(renderer))
        return QStringLiteral("Godot 3 has no Forward+ renderer: choose mobile (its GLES3) or "
                              "gl_compatibility (its GLES2).");
    if (mono) {
        if (parts->major == 3 && parts->minor < 3)
            return QStringLiteral("C# projects of Godot 3 need 3.3 or later, whose builds take "
                                  "their Godot.NET.Sdk from NuGet.");
        if (!sdkVersionOfTag(version))
            return QStringLiteral("Godot.NET.Sdk has no version for %1.").arg(version);
    }
    return std::nullopt;
}

QMap<QString, QByteArray> newProjectFiles(const QString& name, const QString& version, bool mono,
                                          Renderer renderer) {
    const VersionParts parts = partsOf(version).value_or(VersionParts{4, 0, 0, {}});
    QMap<QString, QByteArray> files;
    files[settingsFileName] = parts.major == 3 ? settingsFor3(name, mono, renderer)
                                               : settingsFor4(name, parts, mono, renderer);
    files[QStringLiteral("icon.svg")] = iconSvg;
    files[QStringLiteral(".godot-version")] = version.toUtf8() + '\n';
    if (parts.major >= 4) {
        files[QStringLiteral(".gitignore")] = "# Godot 4+ specific ignores\n.godot/\n/android/\n";
        files[QStringLiteral(".gitattributes")] =
            "# Normalize EOL for all files that Git considers text files.\n* text=auto eol=lf\n";
    }
    if (mono) {
        files[name + QStringLiteral(".csproj")] =
            csharpProject(name, parts, sdkVersionOfTag(version).value_or(QString()));
        files[name + QStringLiteral(".sln")] = solution(name);
    }
    return files;
}

CreatedProject createProject(const QString& parent, const QString& name, const QString& version,
                             bool mono, Renderer renderer) {
    if (const std::optional<QString> why = newProjectRefusal(name, version, mono, renderer))
        return {{}, *why};
    if (!QFileInfo(parent).isDir())
        return {{},
                QStringLiteral("%1 is no folder to make the project in.")
                    .arg(QDir::toNativeSeparators(parent))};
    const QString folder = projectKey(QDir(parent).filePath(name));
    const QString shown = QDir::toNativeSeparators(folder);
    const QFileInfo existing(folder);
    if (existing.exists() || existing.isSymLink()) {
        if (!existing.isDir())
            return {{}, QStringLiteral("%1 is there already, and is no folder.").arg(shown)};
        if (!QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot))
            return {{}, QStringLiteral("%1 is there already and is not empty.").arg(shown)};
    }
    const bool made = !existing.exists();
    if (made && !QDir().mkdir(folder))
        return {{}, QStringLiteral("Cannot make the folder %1.").arg(shown)};

    const QMap<QString, QByteArray> files = newProjectFiles(name, version, mono, renderer);
    QStringList written;
    QString failure;
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        QFile out(QDir(folder).filePath(file.key()));
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            failure = out.errorString();
            break;
        }
        written.append(out.fileName());
        if (out.write(file.value()) != file.value().size() || !out.flush()) {
            failure = out.errorString();
            break;
        }
    }
    if (!failure.isEmpty()) {
        // Nothing half-made stays: the files written, and the folder if it was made here.
        for (const QString& path : written)
            QFile::remove(path);
        if (made) QDir().rmdir(folder);
        return {{}, QStringLiteral("Cannot write the new project in %1: %2").arg(shown, failure)};
    }
    // Made is not opened: its Last opened says "never" until the editor has it.
    rememberProjects({folder}); // a failure is said; the project is made all the same
    return {folder, {}};
}

} // namespace backend
