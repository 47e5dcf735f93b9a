// SPDX-License-Identifier: MIT
#include "project.h"

#include "flavour.h"
#include "installed.h"
#include "scanner.h"
#include "settings.h"
#include "text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace backend {

namespace {

const QString settingsFileName = QStringLiteral("project.godot");

bool usesCsharpSdk(const QByteArray& csharpProject, QString* version) {
    static const QRegularExpression sdk(
        QStringLiteral("<Project\\s[^>]*Sdk\\s*=\\s*\"Godot\\.NET\\.Sdk/([^\"]+)\""));
    const QRegularExpressionMatch match = sdk.match(QString::fromUtf8(csharpProject));
    if (!match.hasMatch()) return false;
    *version = match.captured(1).trimmed();
    return true;
}

// The quoted entries of config/features in the [application] section, or nothing without one.
std::optional<QStringList> features(const QByteArray& settings) {
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    QString section;
    for (const QByteArray& rawLine : settings.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'[')) {
            section = line;
            continue;
        }
        if (section != u"[application]" || !line.startsWith(u"config/features")) continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || line.left(equals).trimmed() != u"config/features") continue;
        QStringList entries;
        for (const QRegularExpressionMatch& match : quoted.globalMatch(line.mid(equals + 1)))
            entries.append(match.captured(1));
        return entries;
    }
    return std::nullopt;
}

QString fileBeside(const QString& settingsPath, const QString& name) {
    const QString folder = QFileInfo(QDir::fromNativeSeparators(settingsPath)).path();
    return QDir::toNativeSeparators(folder + u'/' + name);
}

bool isGodot3Settings(const QByteArray& settings) {
    static const QRegularExpression version(QStringLiteral("^\\s*config_version\\s*=\\s*4\\s*$"),
                                            QRegularExpression::MultilineOption);
    return version.match(QString::fromUtf8(settings)).hasMatch();
}

} // namespace

std::optional<QString> projectFolderOf(const QString& path) {
    const QFileInfo named(path);
    if (named.isDir() && QFileInfo(QDir(path).filePath(settingsFileName)).isFile())
        return named.absoluteFilePath();
    if (named.isFile() && named.fileName() == settingsFileName) return named.absolutePath();
    return std::nullopt;
}

ProjectFiles readProject(const QString& folder) {
    const QDir project(folder);
    const auto read = [&project](const QString& name) -> std::optional<QByteArray> {
        QFile file(project.filePath(name));
        // A project's files are small; a huge one is no project file of Godot's.
        if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20)) return std::nullopt;
        return file.readAll();
    };
    ProjectFiles files{QDir::toNativeSeparators(project.filePath(settingsFileName)),
                       read(settingsFileName).value_or(QByteArray()),
                       read(QString::fromLatin1(pinFileName)),
                       {},
                       read(QString::fromLatin1(toolVersionsFileName)),
                       read(QString::fromLatin1(globalJsonFileName)),
                       {}};
    for (const QString& name : project.entryList({QStringLiteral("*.csproj")}, QDir::Files))
        if (const std::optional<QByteArray> text = read(name)) {
            files.csharpProjects.append(*text);
            files.csharpProjectNames.append(name);
        }
    return files;
}

std::optional<QString> toolVersionsEntry(const QByteArray& toolVersions) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QByteArray& rawLine : toolVersions.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).section(u'#', 0, 0);
        const QStringList words = line.split(blanks, Qt::SkipEmptyParts);
        if (words.size() >= 2 && words.constFirst() == u"godot") return words.at(1);
    }
    return std::nullopt;
}

std::optional<QString> globalJsonSdkVersion(const QByteArray& globalJson) {
    // .NET reads global.json with comments and trailing commas allowed, which a strict JSON
    // reader refuses; the SDK's name is a key nowhere but under msbuild-sdks.
    static const QRegularExpression entry(
        QStringLiteral("\"Godot\\.NET\\.Sdk\"\\s*:\\s*\"([^\"]*)\""));
    const QRegularExpressionMatch match = entry.match(QString::fromUtf8(globalJson));
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).trimmed();
}

bool answersGodot(const QString& folder) {
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(settingsFileName)).isFile() ||
        QFileInfo(dir.filePath(QString::fromLatin1(pinFileName))).isFile())
        return true;
    const auto names = [&dir](const char* name, auto entry) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        return file.open(QIODevice::ReadOnly) && file.size() <= (1 << 20) &&
               entry(file.readAll()).has_value();
    };
    return names(toolVersionsFileName, toolVersionsEntry) ||
           names(globalJsonFileName, globalJsonSdkVersion);
}

std::optional<QString> godotProjectFolder(const QString& start) {
    QDir folder(QDir::cleanPath(QDir(start).absolutePath()));
    do {
        if (answersGodot(folder.path())) return folder.path();
    } while (folder.cdUp());
    return std::nullopt;
}

std::optional<QString> projectPathArgument(const QStringList& arguments, const QString& current) {
    std::optional<QString> named;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == u"--" || argument == u"++") break;
        if (argument == u"--path" && i + 1 < arguments.size())
            named = arguments[++i];
        else if (argument.endsWith(settingsFileName))
            named = QFileInfo(QDir::fromNativeSeparators(argument)).path();
    }
    if (!named) return std::nullopt;
    return QDir::cleanPath(QDir(current).absoluteFilePath(QDir::fromNativeSeparators(*named)));
}

std::optional<QString> tagOfSdkVersion(const QString& nugetVersion) {
    static const QRegularExpression form(
        QStringLiteral("^([1-9][0-9]*\\.[0-9]+)\\.([0-9]+)(?:-(dev|alpha|beta|rc)\\.?([0-9]+))?$"));
    const QRegularExpressionMatch match = form.match(nugetVersion);
    if (!match.hasMatch()) return std::nullopt;
    QString number = match.captured(1);
    if (match.captured(2).toInt() != 0) number += u'.' + match.captured(2);
    const QString status = match.hasCaptured(3) && !match.captured(3).isEmpty()
                               ? match.captured(3) + match.captured(4)
                               : QStringLiteral("stable");
    return number + u'-' + status;
}

std::variant<ProjectWants, QString> projectWants(const ProjectFiles& files) {
    QString sdkVersion;
    QString sdkSource;
    bool sdkFound = false;
    if (files.globalJson)
        if (const std::optional<QString> version = globalJsonSdkVersion(*files.globalJson)) {
            sdkFound = true;
            sdkVersion = *version;
            sdkSource = QString::fromLatin1(globalJsonFileName);
        }
    for (qsizetype i = 0; !sdkFound && i < files.csharpProjects.size(); ++i)
        if ((sdkFound = usesCsharpSdk(files.csharpProjects[i], &sdkVersion)))
            sdkSource = files.csharpProjectNames.value(i, QStringLiteral(".csproj"));
    const std::optional<QStringList> listed = features(files.settings);
    const bool mono = sdkFound || (listed && listed->contains(QStringLiteral("C#")));

    const auto pinned = [&](const QString& text,
                            const QString& name) -> std::variant<ProjectWants, QString> {
        // A pin is outside input: it names a version only in a form that can name no path.
        if (const std::optional<VersionRequest> request = parseVersionRequest(text);
            request && isSafeTag(text))
            return ProjectWants{*request, mono, false, fileBeside(files.settingsPath, name)};
        return QStringLiteral("%1: its %2 names no version (\"%3\"); write one as "
                              "4.5.1-stable, 4.5.1 or 4.5.")
            .arg(files.settingsPath, name, printable(text).left(40));
    };
    if (files.pin)
        return pinned(QString::fromUtf8(*files.pin).trimmed(), QString::fromLatin1(pinFileName));
    if (files.toolVersions)
        if (const std::optional<QString> entry = toolVersionsEntry(*files.toolVersions))
            return pinned(*entry, QString::fromLatin1(toolVersionsFileName));
    if (sdkFound) {
        if (const std::optional<QString> tag = tagOfSdkVersion(sdkVersion))
            return ProjectWants{{VersionRequest::Kind::Exact, *tag},
                                true,
                                false,
                                fileBeside(files.settingsPath, sdkSource)};
        return QStringLiteral("%1: its %2 names Godot.NET.Sdk/%3, which is no engine version.")
            .arg(files.settingsPath, sdkSource, printable(sdkVersion).left(40));
    }
    static const QRegularExpression line(QStringLiteral("^[1-9][0-9]*\\.[0-9]+$"));
    if (listed)
        for (const QString& entry : *listed)
            if (line.match(entry).hasMatch())
                return ProjectWants{
                    {VersionRequest::Kind::Line, entry}, mono, true, files.settingsPath};
    if (!listed && isGodot3Settings(files.settings))
        return ProjectWants{
            {VersionRequest::Kind::Line, QStringLiteral("3")}, mono, true, files.settingsPath};
    return QStringLiteral("%1 names no engine version: there is no .godot-version, no "
                          ".tool-versions or global.json naming Godot, no .csproj with "
                          "Godot.NET.Sdk, and no version in config/features.")
        .arg(files.settingsPath);
}

std::variant<ProjectWants, QString> godotWants(const QString& environmentVersion,
                                               bool environmentMono,
                                               const std::optional<ProjectFiles>& project) {
    if (!environmentVersion.isEmpty()) {
        if (const std::optional<VersionRequest> request = parseVersionRequest(environmentVersion);
            request && isSafeTag(environmentVersion))
            return ProjectWants{*request, environmentMono, false, QStringLiteral("ORLUND_GODOT")};
        return QStringLiteral("ORLUND_GODOT names no version (\"%1\"); set it to one such as "
                              "4.5.1-stable, 4.5.1 or 4.5.")
            .arg(printable(environmentVersion).left(40));
    }
    const ProjectWants newest{{VersionRequest::Kind::Line, QString()}, environmentMono, false, {}};
    if (!project) return newest;
    std::variant<ProjectWants, QString> wants = projectWants(*project);
    if (std::holds_alternative<ProjectWants>(wants)) return wants;
    // A pin or an SDK that names no version is a mistake to mend; a project.godot that names
    // none (a project of no particular version) leaves the choice to us, as Godot itself would.
    QString unused;
    const bool pinned =
        project->pin || (project->toolVersions && toolVersionsEntry(*project->toolVersions)) ||
        (project->globalJson && globalJsonSdkVersion(*project->globalJson)) ||
        std::any_of(project->csharpProjects.cbegin(), project->csharpProjects.cend(),
                    [&unused](const QByteArray& text) { return usesCsharpSdk(text, &unused); });
    if (pinned) return wants;
    return newest;
}

std::optional<QString> resolveProjectVersion(const ProjectWants& wants,
                                             const QStringList& candidates) {
    if (const std::optional<QString> found = resolveVersion(wants.request, candidates))
        return found;
    if (!wants.preReleasesToo || wants.request.kind != VersionRequest::Kind::Line)
        return std::nullopt;
    return newestOfLine(candidates, wants.request.text, true);
}

std::optional<QString> installedVersionFor(const ProjectWants& wants) {
    return resolveProjectVersion(wants, getAllFiles(flavourText(wants.mono)));
}

std::variant<Project, QString> projectAt(const QString& path) {
    const std::optional<QString> folder = projectFolderOf(path);
    if (!folder)
        return QStringLiteral("%1 is no Godot project: it is not a project.godot, nor a folder "
                              "holding one.")
            .arg(QDir::toNativeSeparators(path));
    std::variant<ProjectWants, QString> wants = projectWants(readProject(*folder));
    if (const auto* reason = std::get_if<QString>(&wants)) return *reason;
    return Project{*folder, std::get<ProjectWants>(wants)};
}

QString wishText(const ProjectWants& wants) {
    const QString flavour = flavourSuffix(wants.mono);
    switch (wants.request.kind) {
    case VersionRequest::Kind::Line:
        if (wants.request.text.isEmpty())
            return QStringLiteral("the newest stable Godot%1").arg(flavour);
        return QStringLiteral("the newest Godot %1.x%2").arg(wants.request.text, flavour);
    case VersionRequest::Kind::Release:
        return QStringLiteral("Godot %1-stable%2").arg(wants.request.text, flavour);
    case VersionRequest::Kind::Exact: break;
    }
    return QStringLiteral("Godot %1%2").arg(wants.request.text, flavour);
}

std::optional<QString> startEditorFor(const QString& folder, const QString& cur_version,
                                      const QString& mono) {
    const std::optional<QString> editor = editorOf(cur_version, mono, OS, false);
    if (!editor) return QStringLiteral("Godot %1 holds no editor to start.").arg(cur_version);
    const QStringList arguments{QStringLiteral("--path"), folder, QStringLiteral("--editor")};
    if (!QProcess::startDetached(QFileInfo(*editor).absoluteFilePath(), arguments))
        return QStringLiteral("Cannot start %1.").arg(QDir::toNativeSeparators(*editor));
    return std::nullopt;
}

} // namespace backend
