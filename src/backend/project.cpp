// SPDX-License-Identifier: MIT
#include "project.h"

#include "console.h"
#include "flavour.h"
#include "installed.h"
#include "scanner.h"
#include "settings.h"
#include "text.h"
#include "upkeep.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStringDecoder>
#include <QStringTokenizer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace backend {

namespace {

const QString settingsFileName = QStringLiteral("project.godot");

// NuGet's pre-release words that name one of Godot's.
constexpr QStringView statusWords[] = {u"dev", u"alpha", u"beta", u"rc"};

// The godot command reads these files each time it starts an editor: they are read by hand, as
// the version texts are, for a pattern engine's start-up would cost more than the reading.

// The blanks that part words here: ASCII spaces, tabs and line ends; other spaces are text.
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

qsizetype blanksEnd(QStringView text, qsizetype at) {
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

// `text` from `at` on, when it starts with `word`, blanks, `separator`, blanks and a quoted
// value of at least `least` characters: that value.
std::optional<QStringView> quotedValueAfter(QStringView text, qsizetype at, QStringView word,
                                            QChar separator, QStringView valueStart,
                                            qsizetype least) {
    if (!text.sliced(at).startsWith(word)) return std::nullopt;
    at = blanksEnd(text, at + word.size());
    if (at >= text.size() || text[at] != separator) return std::nullopt;
    at = blanksEnd(text, at + 1);
    if (!text.sliced(at).startsWith(u'"') || !text.sliced(at + 1).startsWith(valueStart))
        return std::nullopt;
    const qsizetype start = at + 1 + valueStart.size();
    const qsizetype close = text.indexOf(u'"', start);
    if (close < start + least) return std::nullopt;
    return text.sliced(start, close - start);
}

// Sdk="Godot.NET.Sdk/VERSION" in a <Project> tag; of several in one tag, the last. Each character
// is looked at a bounded number of times: a "<Project" inside a tag already looked through starts
// no tag of its own, and its tag holds nothing the outer one does not.
bool usesCsharpSdk(const QByteArray& csharpProject, QString* version) {
    const QString text = QString::fromUtf8(csharpProject);
    const QStringView tag = u"<Project";
    for (qsizetype open = text.indexOf(tag); open >= 0;) {
        const qsizetype from = open + tag.size() + 1;
        if (from > text.size() || !isBlank(text[from - 1])) {
            open = text.indexOf(tag, open + 1);
            continue;
        }
        qsizetype tagEnd = text.indexOf(u'>', from);
        if (tagEnd < 0) tagEnd = text.size();
        for (qsizetype at = text.lastIndexOf(u"Sdk", tagEnd); at >= from;
             at = at > from ? text.lastIndexOf(u"Sdk", at - 1) : -1)
            if (const std::optional<QStringView> value =
                    quotedValueAfter(text, at, u"Sdk", u'=', u"Godot.NET.Sdk/", 1)) {
                *version = value->trimmed().toString();
                return true;
            }
        open = text.indexOf(tag, tagEnd);
    }
    return false;
}

// The quoted entries of config/features in the [application] section, or nothing without one.
std::optional<QStringList> features(const QByteArray& settings) {
    const QString text = QString::fromUtf8(settings);
    bool inApplication = false;
    for (QStringView line : qTokenize(QStringView(text), u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'[')) {
            inApplication = line == u"[application]";
            continue;
        }
        if (!inApplication || !line.startsWith(u"config/features")) continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || line.left(equals).trimmed() != u"config/features") continue;
        QStringList entries;
        const QStringView value = line.sliced(equals + 1);
        for (qsizetype open = value.indexOf(u'"'); open >= 0;) {
            const qsizetype close = value.indexOf(u'"', open + 1);
            if (close < 0) break;
            entries.append(value.sliced(open + 1, close - open - 1).toString());
            open = value.indexOf(u'"', close + 1);
        }
        return entries;
    }
    return std::nullopt;
}

QString fileBeside(const QString& settingsPath, const QString& name) {
    const QString folder = QFileInfo(QDir::fromNativeSeparators(settingsPath)).path();
    return QDir::toNativeSeparators(folder + u'/' + name);
}

// A line "config_version = 4"; blanks, line breaks among them, may stand around its words.
bool isGodot3Settings(const QByteArray& settings) {
    const QString text = QString::fromUtf8(settings);
    const QStringView name = u"config_version";
    for (qsizetype at = text.indexOf(name); at >= 0; at = text.indexOf(name, at + 1)) {
        qsizetype before = at;
        while (before > 0 && text[before - 1] != u'\n' && isBlank(text[before - 1]))
            --before;
        if (before > 0 && text[before - 1] != u'\n') continue;
        qsizetype next = blanksEnd(text, at + name.size());
        if (next >= text.size() || text[next] != u'=') continue;
        next = blanksEnd(text, next + 1);
        if (next >= text.size() || text[next] != u'4') continue;
        ++next;
        while (next < text.size() && text[next] != u'\n' && isBlank(text[next]))
            ++next;
        if (next == text.size() || text[next] == u'\n') return true;
    }
    return false;
}

// Past "MAJOR.MINOR" at `at` (MAJOR without a leading zero), or `at` when that is not there.
qsizetype lineEnd(QStringView text, qsizetype at) {
    if (at >= text.size() || text[at] < u'1' || text[at] > u'9') return at;
    const qsizetype dot = digitsEnd(text, at);
    if (dot >= text.size() || text[dot] != u'.') return at;
    const qsizetype end = digitsEnd(text, dot + 1);
    return end > dot + 1 ? end : at;
}

bool isLine(QStringView text) {
    return !text.isEmpty() && lineEnd(text, 0) == text.size();
}

// Windows PowerShell 5 writes `"4.4" > .godot-version` as UTF-16, its byte order mark first: such
// a file is read as the UTF-8 that every other editor writes.
QByteArray asUtf8(const QByteArray& bytes) {
    const std::optional<QStringConverter::Encoding> encoding =
        QStringConverter::encodingForData(bytes);
    if (!encoding || *encoding == QStringConverter::Utf8) return bytes;
    QStringDecoder decode(*encoding);
    return QString(decode(bytes)).toUtf8();
}

// The most of a project's file that is read. Godot's own files and the pins are far smaller; a
// project.godot larger still (one with many autoloads) names its version near its top.
constexpr qint64 projectFileBound = 1 << 20;

// Says once, for the whole run, that the file at `path` is passed over and why.
void passOver(const QString& path, const QString& why) {
    static QSet<QString> named;
    if (named.contains(path)) return;
    named.insert(path);
    printError(QStringLiteral("%1 is left unread: %2.")
                   .arg(printable(QDir::toNativeSeparators(path)), printable(why)));
}

QString notRegularFile() {
    return QStringLiteral("it is no regular file");
}

// Opens `path` for reading when it is a regular file, or a link to one; otherwise the reason.
// Opened without waiting, and looked at again through the handle, so that a pipe put there since
// a look cannot hold the program: a pipe's reader may wait for ever, and a device's never ends.
std::optional<QString> openRegularFile(const QString& path, QFile& file) {
#ifdef Q_OS_UNIX
    const int handle =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) return QString::fromLocal8Bit(std::strerror(errno));
    struct stat status = {};
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(handle);
        return notRegularFile();
    }
    const bool opened = file.open(handle, QIODevice::ReadOnly | QIODevice::Unbuffered,
                                  QFileDevice::AutoCloseHandle);
#else
    if (!QFileInfo(path).isFile()) return notRegularFile();
    file.setFileName(path);
    const bool opened = file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
#endif
    if (!opened) return file.errorString();
    return std::nullopt;
}

// A project's file, when it is there: a regular file, or a link to one, read up to
// projectFileBound and then to its last whole line. Anything else under the name a repository
// can carry (a folder, a pipe, a link to a device such as /dev/zero) is said once and passed
// over. Most files are not there, in each folder up from where the godot command starts: that
// costs one look, where opening would make a file object and its error text.
std::optional<QByteArray> projectFile(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return std::nullopt;
    if (!info.isFile()) {
        passOver(path, notRegularFile());
        return std::nullopt;
    }
    QFile file;
    if (const std::optional<QString> why = openRegularFile(path, file)) {
        passOver(path, *why);
        return std::nullopt;
    }
    const QByteArray bytes = file.read(projectFileBound + 1);
    if (bytes.size() <= projectFileBound) return asUtf8(bytes);
    // A line cut short could name what the whole line does not.
    QByteArray text = asUtf8(bytes.first(projectFileBound));
    text.truncate(text.lastIndexOf('\n') + 1);
    return text;
}

// Whether a .csproj could change what the other files ask for: the version, where no pin and no
// SDK in global.json come before it; the flavour, where neither global.json nor the features
// say C#.
bool csharpProjectsMatter(const ProjectFiles& files) {
    if (files.globalJson && globalJsonSdkVersion(*files.globalJson)) return false;
    if (!files.pin && !(files.toolVersions && toolVersionsEntry(*files.toolVersions))) return true;
    const std::optional<QStringList> listed = features(files.settings);
    return !listed || !listed->contains(QStringLiteral("C#"));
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
    const auto read = [&project](const QString& name) {
        return projectFile(project.filePath(name));
    };
    ProjectFiles files{QDir::toNativeSeparators(project.filePath(settingsFileName)),
                       read(settingsFileName).value_or(QByteArray()),
                       read(QString::fromLatin1(pinFileName)),
                       {},
                       read(QString::fromLatin1(toolVersionsFileName)),
                       read(QString::fromLatin1(globalJsonFileName)),
                       {}};
    // A .csproj is read only where it can change the answer, and only up to the first that names
    // the SDK: a repository may carry any number of files under that name.
    if (!csharpProjectsMatter(files)) return files;
    // A listing without a name filter, which Qt would match with a pattern; in the order
    // entryList gives, and like its filter regardless of case.
    QStringList names;
    QDirIterator entries(folder, QDir::Files);
    while (entries.hasNext()) {
        entries.next();
        if (entries.fileName().endsWith(u".csproj", Qt::CaseInsensitive))
            names.append(entries.fileName());
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int order = a.toLower().compare(b.toLower());
        return order != 0 ? order < 0 : a < b;
    });
    QString unused;
    for (const QString& name : std::as_const(names))
        if (const std::optional<QByteArray> text = read(name)) {
            files.csharpProjects.append(*text);
            files.csharpProjectNames.append(name);
            if (usesCsharpSdk(*text, &unused)) break;
        }
    return files;
}

std::optional<QString> toolVersionsEntry(const QByteArray& toolVersions) {
    const QString text = QString::fromUtf8(toolVersions);
    for (QStringView line : qTokenize(QStringView(text), u'\n')) {
        line = line.left(line.indexOf(u'#')); // all of it where there is no comment
        const qsizetype tool = blanksEnd(line, 0);
        qsizetype toolEnd = tool;
        while (toolEnd < line.size() && !isBlank(line[toolEnd]))
            ++toolEnd;
        if (line.sliced(tool, toolEnd - tool) != u"godot") continue;
        const qsizetype version = blanksEnd(line, toolEnd);
        qsizetype versionEnd = version;
        while (versionEnd < line.size() && !isBlank(line[versionEnd]))
            ++versionEnd;
        if (versionEnd > version) return line.sliced(version, versionEnd - version).toString();
    }
    return std::nullopt;
}

std::optional<QString> globalJsonSdkVersion(const QByteArray& globalJson) {
    // .NET reads global.json with comments and trailing commas allowed, which a strict JSON
    // reader refuses; the SDK's name is a key nowhere but under msbuild-sdks.
    const QString text = QString::fromUtf8(globalJson);
    const QStringView key = u"\"Godot.NET.Sdk\"";
    for (qsizetype at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + 1))
        if (const std::optional<QStringView> value = quotedValueAfter(text, at, key, u':', {}, 0))
            return value->trimmed().toString();
    return std::nullopt;
}

bool answersGodot(const QString& folder) {
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(settingsFileName)).isFile()) return true;
    const QFileInfo pin(dir.filePath(QString::fromLatin1(pinFileName)));
    if (pin.isFile()) return true;
    if (pin.exists()) passOver(pin.filePath(), notRegularFile());
    const auto names = [&dir](const char* name, auto entry) {
        const std::optional<QByteArray> text = projectFile(dir.filePath(QString::fromLatin1(name)));
        return text && entry(*text).has_value();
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
    // MAJOR.MINOR.PATCH, then maybe -dev.N, -alpha.N, -beta.N or -rc.N (the dot optional).
    const QStringView text = nugetVersion;
    const qsizetype lineAt = lineEnd(text, 0);
    if (lineAt == 0 || lineAt >= text.size() || text[lineAt] != u'.') return std::nullopt;
    const qsizetype patchEnd = digitsEnd(text, lineAt + 1);
    if (patchEnd == lineAt + 1) return std::nullopt;
    const QStringView patch = text.sliced(lineAt + 1, patchEnd - lineAt - 1);
    QString status = QStringLiteral("stable");
    if (patchEnd < text.size()) {
        if (text[patchEnd] != u'-') return std::nullopt;
        const QStringView rest = text.sliced(patchEnd + 1);
        const auto word = std::find_if(std::begin(statusWords), std::end(statusWords),
                                       [rest](QStringView w) { return rest.startsWith(w); });
        if (word == std::end(statusWords)) return std::nullopt;
        qsizetype digits = word->size();
        if (digits < rest.size() && rest[digits] == u'.') ++digits;
        if (digits == rest.size() || digitsEnd(rest, digits) != rest.size()) return std::nullopt;
        status = word->toString() + rest.sliced(digits).toString();
    }
    QString number = text.left(lineAt).toString();
    // Any digit but 0 makes a patch, however long its number.
    if (std::any_of(patch.begin(), patch.end(), [](QChar c) { return c != u'0'; }))
        number += u'.' + patch.toString();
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
    if (listed)
        for (const QString& entry : *listed)
            if (isLine(entry))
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

std::optional<QString> startProjectFor(const QString& folder, const QString& cur_version,
                                       const QString& mono, StartAs as) {
    const std::optional<QString> editor = editorOf(cur_version, mono, OS, false);
    if (!editor) return QStringLiteral("Godot %1 holds no editor to start.").arg(cur_version);
    // The editor's own program is the player too: without --editor it runs the project's main
    // scene.
    QStringList arguments{QStringLiteral("--path"), folder};
    if (as == StartAs::Editor) arguments.append(QStringLiteral("--editor"));
    if (!QProcess::startDetached(QFileInfo(*editor).absoluteFilePath(), arguments))
        return QStringLiteral("Cannot start %1.").arg(QDir::toNativeSeparators(*editor));
    recordUse(cur_version, mono);
    return std::nullopt;
}

std::optional<QByteArray> readProjectIcon(const QString& folder, const QString& relative) {
    const QFileInfo icon(QDir(folder).filePath(relative));
    // A link may lead anywhere; what it leads to must be the project's own.
    const QString real = icon.canonicalFilePath();
    QString root = QFileInfo(folder).canonicalFilePath();
    if (!root.endsWith(u'/')) root += u'/';
    if (real.isEmpty() || root.size() < 2 || !real.startsWith(root)) return std::nullopt;
    QFile file;
    if (openRegularFile(real, file) || file.size() > projectIconBound) return std::nullopt;
    QByteArray bytes = file.read(projectIconBound + 1);
    if (bytes.size() > projectIconBound) return std::nullopt; // it grew since it was looked at
    return bytes;
}

} // namespace backend
