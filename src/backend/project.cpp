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
    const auto read = [](const QString& path) -> std::optional<QByteArray> {
        QFile file(path);
        // A project's files are small; a huge one is no project file of Godot's.
        if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20)) return std::nullopt;
        return file.readAll();
    };
    ProjectFiles files{QDir::toNativeSeparators(project.filePath(settingsFileName)),
                       read(project.filePath(settingsFileName)).value_or(QByteArray()),
                       read(project.filePath(QStringLiteral(".godot-version"))),
                       {}};
    for (const QString& name : project.entryList({QStringLiteral("*.csproj")}, QDir::Files))
        if (const std::optional<QByteArray> text = read(project.filePath(name)))
            files.csharpProjects.append(*text);
    return files;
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
    bool sdkFound = false;
    for (const QByteArray& csharpProject : files.csharpProjects)
        if ((sdkFound = usesCsharpSdk(csharpProject, &sdkVersion))) break;
    const std::optional<QStringList> listed = features(files.settings);
    const bool mono = sdkFound || (listed && listed->contains(QStringLiteral("C#")));

    if (files.pin) {
        const QString text = QString::fromUtf8(*files.pin).trimmed();
        if (const std::optional<VersionRequest> request = parseVersionRequest(text))
            return ProjectWants{*request, mono, false};
        return QStringLiteral("%1: its .godot-version names no version (\"%2\"); write one as "
                              "4.5.1-stable, 4.5.1 or 4.5.")
            .arg(files.settingsPath, printable(text).left(40));
    }
    if (sdkFound) {
        if (const std::optional<QString> tag = tagOfSdkVersion(sdkVersion))
            return ProjectWants{{VersionRequest::Kind::Exact, *tag}, true, false};
        return QStringLiteral("%1: its .csproj names Godot.NET.Sdk/%2, which is no engine "
                              "version.")
            .arg(files.settingsPath, printable(sdkVersion).left(40));
    }
    static const QRegularExpression line(QStringLiteral("^[1-9][0-9]*\\.[0-9]+$"));
    if (listed)
        for (const QString& entry : *listed)
            if (line.match(entry).hasMatch())
                return ProjectWants{{VersionRequest::Kind::Line, entry}, mono, true};
    if (!listed && isGodot3Settings(files.settings))
        return ProjectWants{{VersionRequest::Kind::Line, QStringLiteral("3")}, mono, true};
    return QStringLiteral("%1 names no engine version: there is no .godot-version, no .csproj "
                          "with Godot.NET.Sdk, and no version in config/features.")
        .arg(files.settingsPath);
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
