// SPDX-License-Identifier: MIT
#include "godot.h"

#include "commandline.h"

#include "backend.h"
#include "project.h"
#include "versions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

namespace cli {

namespace {

// Found in every copy of the program, so that `orlund shim` knows a godot.exe it may replace.
[[gnu::used]] constexpr char programMark[] = "Orlund's godot command, by Orlund";

// The first line of each godot.cmd written here, and what whyNotReplace looks for there. With
// another text, scripts already in place would no longer be recognised and would be refused as
// someone else's.
const QString scriptMark = QStringLiteral("@rem Orlund's godot command");

QString nameOf(const QString& path) {
    return QDir::fromNativeSeparators(path).section(u'/', -1);
}

#ifdef Q_OS_UNIX
// What the editor inherits through exec: a signal ignored here stays ignored there, and a
// download on the way may have ignored SIGPIPE. The editor gets what we were given.
struct InheritedSignals {
    // The two loops below pair numbers[i] with actions[i]; a signal added here is saved and
    // restored without further change.
    static constexpr int numbers[] = {SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGCHLD};
    struct sigaction actions[std::size(numbers)] = {};
    sigset_t mask = {};
    InheritedSignals() {
        // With a null new action, sigaction only reports the present one and changes nothing.
        for (std::size_t i = 0; i < std::size(numbers); ++i)
            sigaction(numbers[i], nullptr, &actions[i]);
        // With a null set, the first argument has no effect: the current mask is only read into
        // `mask`.
        sigprocmask(SIG_SETMASK, nullptr, &mask);
    }
    void restore() const {
        for (std::size_t i = 0; i < std::size(numbers); ++i)
            sigaction(numbers[i], &actions[i], nullptr);
        // The mask comes back last, so a signal that was held back meets its restored action when
        // it is let through.
        sigprocmask(SIG_SETMASK, &mask, nullptr);
    }
};

// As the program found them, before anything of ours could change them.
const InheritedSignals& inheritedSignals() {
    // Filled on the first call and kept for the life of the process. The first call must therefore
    // come before any signal setup, which is why runGodot begins with one whose answer it drops.
    static const InheritedSignals inherited;
    return inherited;
}
#endif

// The editor, in place of this process: its arguments are ours, byte for byte.
int becomeEditor(const QString& editor, int argc, char* argv[], const QStringList& arguments) {
#ifdef Q_OS_UNIX
    Q_UNUSED(arguments);
    // `words` holds a pointer into this array, so it must live, unchanged, until execv. The
    // editor's path takes the place of argv[0]: {"godot", "-e"} becomes {path, "-e", nullptr}.
    QByteArray path = QFile::encodeName(editor);
    std::vector<char*> words{path.data()};
    for (int i = 1; i < argc; ++i)
        words.push_back(argv[i]);
    // execv finds the end of the list by this null pointer.
    words.push_back(nullptr);
    // A successful exec drops whatever stdio still holds in its buffers, so both streams are
    // written out first.
    std::fflush(stdout);
    std::fflush(stderr);
    // Done as late as possible: from here on this process has the signal handling it was started
    // with.
    inheritedSignals().restore();
    ::execv(path.constData(), words.data());
    // Reached only when execv failed. errno is saved at once, since building the message may
    // change it.
    const int error = errno;
    backend::printError(
        QStringLiteral("Cannot start %1: %2")
            .arg(QDir::toNativeSeparators(editor), QString::fromLocal8Bit(std::strerror(error))));
    return failed;
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return runEditor(editor, arguments);
#endif
}

// Whatever stands at a shim's path may go only when it is Orlund's own.
std::optional<QString> whyNotReplace(const ShimFile& file) {
    const QFileInfo there(file.path);
    // exists() follows links and is false for one whose target is gone. isSymLink() catches that
    // case, so a dangling link is judged below like any other file.
    if (!there.exists() && !there.isSymLink()) return std::nullopt;
    const QString path = QDir::toNativeSeparators(file.path);
    const QString refusal =
        QStringLiteral("%1 is there already and is not Orlund's; move it away, or give "
                       "orlund shim another FOLDER.")
            .arg(path);
    // A real folder is refused for every kind. A link to a folder goes on, to be judged as a link.
    if (there.isDir() && !there.isSymLink()) return refusal;
    switch (file.kind) {
    case ShimFile::Kind::Link:
        // A link to an Orlund, this one or one installed elsewhere.
        if (there.isSymLink() && QFileInfo(there.symLinkTarget()).fileName() == u"orlund")
            return std::nullopt;
        return refusal;
    case ShimFile::Kind::Copy: {
        QFile existing(file.path);
        // The whole file is searched for the mark that each copy of the program carries. A
        // symbolic link is refused even if its target holds the mark, since a copy is never made
        // as a link; an unreadable file is refused too.
        if (!there.isSymLink() && existing.open(QIODevice::ReadOnly) &&
            existing.readAll().contains(QByteArray(programMark)))
            return std::nullopt;
        return refusal;
    }
    case ShimFile::Kind::Script: {
        QFile existing(file.path);
        // trimmed() takes off the "\r\n" that the script's first line ends with, so that it can
        // equal the mark.
        if (!there.isSymLink() && existing.open(QIODevice::ReadOnly) &&
            existing.readLine().trimmed() == scriptMark.toUtf8())
            return std::nullopt;
        return refusal;
    }
    }
    return refusal;
}

// Answers nothing on success, else the message to show. It replaces whatever stands at the path,
// so whyNotReplace must have agreed first.
std::optional<QString> put(const ShimFile& file) {
    const QString path = QDir::toNativeSeparators(file.path);
    if (file.kind == ShimFile::Kind::Script) {
        // QSaveFile writes to a temporary file and puts it in place on commit: a failed or short
        // write leaves an older script as it was.
        QSaveFile script(file.path);
        if (script.open(QIODevice::WriteOnly) && script.write(file.text) == file.text.size() &&
            script.commit())
            return std::nullopt;
        return QStringLiteral("Cannot write %1: %2").arg(path, script.errorString());
    }
    // Neither QFile::link nor QFile::copy overwrites, so the old file has to go first. A dangling
    // link is in the way too, though exists() is false for it.
    if (QFileInfo(file.path).exists() || QFileInfo(file.path).isSymLink()) QFile::remove(file.path);
    const bool made = file.kind == ShimFile::Kind::Link ? QFile::link(file.source, file.path)
                                                        : QFile::copy(file.source, file.path);
    if (!made) return QStringLiteral("Cannot make %1.").arg(path);
    return std::nullopt;
}

QString runningProgram() {
#ifdef Q_OS_LINUX
    // The kernel's own link to the running binary: its canonical path is the real program even
    // when it was started through a link. The path is empty when it cannot be resolved, which
    // makeShim checks for.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
#else
    return QCoreApplication::applicationFilePath();
#endif
}

} // namespace

bool isGodotCommand(const QString& programPath, const QString& os) {
    const QString name = nameOf(programPath);
    if (os == u"Windows")
        return name.compare(u"godot.exe", Qt::CaseInsensitive) == 0 ||
               name.compare(u"godot", Qt::CaseInsensitive) == 0;
    return name == u"godot";
}

std::optional<QString> godotFolderFor(const QStringList& arguments, const QString& current) {
    // A project named in the arguments wins over the search from the current folder, which is made
    // only when they name none.
    if (std::optional<QString> named = backend::projectPathArgument(arguments, current))
        return named;
    return backend::godotProjectFolder(current);
}

std::variant<GodotPick, QString> pickGodot(const std::optional<QString>& folder) {
    std::optional<backend::ProjectFiles> files;
    // Without a folder `files` stays empty, and godotWants has only the two variables to go by.
    if (folder) files = backend::readProject(*folder);
    const std::variant<backend::ProjectWants, QString> wants =
        backend::godotWants(qEnvironmentVariable("ORLUND_GODOT"),
                            qEnvironmentVariable("ORLUND_GODOT_MONO") == u"1", files);
    if (const auto* reason = std::get_if<QString>(&wants)) return *reason;
    const backend::ProjectWants& wanted = std::get<backend::ProjectWants>(wants);
    // The listing stays in the pick, so that the version and, later, its programs come from the
    // same look at the folder.
    GodotPick pick{wanted, {}, backend::listInstallFolder(backend::APP_PATH)};
    // Nothing here is no error: the caller decides whether to install the version or to say that
    // it is missing.
    pick.version = backend::resolveProjectVersion(
        wanted, backend::versionsIn(pick.listing, backend::flavourText(wanted.mono)));
    return pick;
}

QString pickReason(const GodotPick& pick) {
    const QString version =
        pick.version.value_or(QString()) + backend::flavourSuffix(pick.wants.mono);
    // An empty source means that no variable or file asked for a version, so there is nothing to
    // name after "from".
    if (pick.wants.source.isEmpty())
        return QStringLiteral("%1, the newest stable release installed: nothing here names a "
                              "version.")
            .arg(version);
    return QStringLiteral("%1, from %2").arg(version, pick.wants.source);
}

QString notInstalledLine(const backend::ProjectWants& wants) {
    const QString mono = wants.mono ? QStringLiteral(" --mono") : QString();
    const QString folder = QDir::toNativeSeparators(backend::APP_PATH);
    // An empty request text means the default, the newest stable release. There is no version to
    // put in the command then, so the line keeps the word VERSION.
    if (wants.request.text.isEmpty())
        return QStringLiteral("No stable release of Godot%1 is installed in %2, and nothing here "
                              "names a version. Install one with: orlund install VERSION%3")
            .arg(backend::flavourSuffix(wants.mono), folder, mono);
    // What is asked for, in the form it was asked for: `orlund install` takes the same forms.
    QString wish = backend::wishText(wants);
    wish[0] = wish[0].toUpper(); // it begins the sentence here
    return QStringLiteral("%1, which %2 asks for, is not installed in %3. Install it with: "
                          "orlund install %4%5")
        .arg(wish, wants.source, folder, wants.request.text, mono);
}

int runGodot(int argc, char* argv[]) {
#ifdef Q_OS_UNIX
    // Must stay the first step: it takes the snapshot that becomeEditor restores before exec.
    inheritedSignals();
#endif
    // On Unix this list serves only to find the project; the editor gets argv itself, so bytes
    // that the local encoding cannot decode still reach it unchanged.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
#ifdef Q_OS_WIN
    // Windows' own command line, whatever the code page: the editor gets it as it was given.
    std::optional<QCoreApplication> windowsApplication;
    if (!QCoreApplication::instance()) {
        // With an application in place, Qt answers arguments() from the system's command line.
        // mid(1) drops the program's name, as the loop above does.
        windowsApplication.emplace(argc, argv);
        arguments = QCoreApplication::arguments().mid(1);
    }
#endif
    std::optional<backend::Settings> stored;
    try {
        // Read even when ORLUND_DIR is set, because the token comes from here as well. Settings
        // that cannot be read end the command with 1.
        stored = backend::readSettingsOnly(backend::platformName(), backend::homeFolder());
    } catch (const std::exception& error) {
        backend::printError(QString::fromUtf8(error.what()));
        return failed;
    }
    QString folder = qEnvironmentVariable("ORLUND_DIR");
    // ORLUND_DIR wins; the stored folder counts only when the variable is unset or empty.
    if (folder.isEmpty() && stored) folder = stored->appPath;
    if (folder.isEmpty()) {
        backend::printError(QStringLiteral("godot: no install folder: set ORLUND_DIR, or choose "
                                           "one in Orlund's settings."));
        return failed;
    }
    // Has to come before pickGodot, which lists backend::APP_PATH, and before a download that may
    // need the token.
    backend::updateSettings(folder, stored ? stored->token : QString());

    std::variant<GodotPick, QString> picked =
        pickGodot(godotFolderFor(arguments, QDir::currentPath()));
    if (const auto* reason = std::get_if<QString>(&picked)) {
        backend::printError(*reason);
        return failed;
    }
    GodotPick& pick = std::get<GodotPick>(picked);
    if (!pick.version) {
        // Only the exact value "1" allows a download; with any other value the command says what
        // to install and stops.
        if (qEnvironmentVariable("ORLUND_INSTALL") != u"1") {
            backend::printError(notInstalledLine(pick.wants));
            return failed;
        }
        // A download needs an event loop; Qt's own options are none of the editor's business.
        int applicationArgc = 1;
        // The application sees the program's name alone. Qt keeps referring to the count and the
        // array, so both are declared before the application and outlive it.
        char* applicationArgv[] = {argv[0], nullptr};
        std::optional<QCoreApplication> application;
        // On Windows the application made above is still there, and a second one must not be
        // created.
        if (!QCoreApplication::instance()) application.emplace(applicationArgc, applicationArgv);
        const int status = installForGodot(pick.wants.request, pick.wants.mono);
        if (status != done) return status;
        // The listing from before the download does not hold the new version, so the folder is
        // listed and the version chosen again.
        pick.listing = backend::listInstallFolder(backend::APP_PATH);
        pick.version = backend::resolveProjectVersion(
            pick.wants, backend::versionsIn(pick.listing, backend::flavourText(pick.wants.mono)));
        if (!pick.version) {
            backend::printError(notInstalledLine(pick.wants));
            return failed;
        }
    }
    // From the listing the version was chosen from: the folder is listed once.
    const std::optional<backend::InstalledVersion> installed = backend::installedVersionIn(
        pick.listing, *pick.version, backend::flavourText(pick.wants.mono));
    // A version missing from the listing and one without an editor end alike, in the message
    // below.
    const std::optional<QString> editor =
        installed ? backend::editorToStart(installed->programs, backend::OS, true) : std::nullopt;
    if (!editor) {
        backend::printError(QStringLiteral("Godot %1%2 holds no editor to start.")
                                .arg(*pick.version, backend::flavourSuffix(pick.wants.mono)));
        return failed;
    }
    // Recorded before the start, since a successful exec never comes back here.
    backend::recordUse(*pick.version, backend::flavourText(pick.wants.mono));
    return becomeEditor(QFileInfo(*editor).absoluteFilePath(), argc, argv, arguments);
}

QList<ShimFile> shimFiles(const QString& os, const QString& program, const QString& folder) {
    // Another platform's paths, as that platform spells them: a pure rule for every platform.
    const bool windows = os == u"Windows";
    // Backslashes become slashes for Windows only; elsewhere a backslash may be part of a name.
    // cleanPath also drops a trailing slash, so "C:\Tools\" and "C:/Tools" come out the same.
    const auto slashed = [windows](QString path) {
        return QDir::cleanPath(windows ? path.replace(u'\\', u'/') : path);
    };
    const QString target = slashed(folder);
    if (!windows) return {{ShimFile::Kind::Link, target + QStringLiteral("/godot"), program, {}}};
    // A Windows program finds its libraries beside itself: the copy stays beside Orlund's.
    const QString home = slashed(program).section(u'/', 0, -2);
    const QString copy = home + QStringLiteral("/godot.exe");
    // The order matters: makeShim takes the last file as the one standing in the folder asked for.
    QList<ShimFile> files{{ShimFile::Kind::Copy, copy, home + QStringLiteral("/orlund.com"), {}}};
    // In the program's own folder the copy is enough, and it is then the last file. Elsewhere the
    // script is added. arg() fills in %1 alone: %* and %ERRORLEVEL% are not numbered, so they
    // reach cmd as written. A copy at "C:/100%/godot.exe" is written as "C:\100%%\godot.exe".
    if (target.compare(home, Qt::CaseInsensitive) != 0)
        // cmd hands %* on as it was typed, quotes and all.
        files.append(
            {ShimFile::Kind::Script,
             target + QStringLiteral("/godot.cmd"),
             {},
             (scriptMark + QStringLiteral("\r\n@\"%1\" %*\r\n@exit /b %ERRORLEVEL%\r\n")
                               .arg(QString(copy)
                                        .replace(u'/', u'\\')
                                        // cmd's own, in a script: a % stands as %%.
                                        .replace(QStringLiteral("%"), QStringLiteral("%%"))))
                 .toUtf8()});
    return files;
}

bool onSearchPath(const QString& folder, const QString& searchPath, const QString& os) {
    const bool windows = os == u"Windows";
    const auto normal = [windows](QString path) {
        return QDir::cleanPath(windows ? path.replace(u'\\', u'/') : path);
    };
    // Both sides go through the same rule, so the entry "/usr/local/bin/" matches the folder
    // "/usr/local/bin". Links are not resolved: this compares text only.
    const QString wanted = normal(folder);
    // Empty entries are skipped and so never stand for the current folder.
    for (const QString& entry : searchPath.split(windows ? u';' : u':', Qt::SkipEmptyParts))
        if (normal(entry).compare(wanted, windows ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0)
            return true;
    return false;
}

int makeShim(const QString& folder) {
    const QString os = backend::platformName();
    const QString program = runningProgram();
    if (program.isEmpty()) {
        backend::printError(QStringLiteral("Cannot tell where this program is."));
        return failed;
    }
    // Made absolute so that the comparison with PATH's entries does not depend on the current
    // folder.
    const QList<ShimFile> files = shimFiles(os, program, QFileInfo(folder).absoluteFilePath());
    // Each file is checked before the first one is put in place, so a refusal for the second
    // leaves the first undone as well.
    for (const ShimFile& file : files)
        if (const std::optional<QString> why = whyNotReplace(file)) {
            backend::printError(*why);
            return failed;
        }
    // Only the last file's folder may be missing: on Windows the copy goes beside the program, in
    // a folder that exists.
    if (!QDir().mkpath(QFileInfo(files.constLast().path).path())) {
        backend::printError(
            QStringLiteral("Cannot make the folder %1.").arg(QDir::toNativeSeparators(folder)));
        return failed;
    }
    // Stops at the first failure. Files put in place before it stay, and a second run recognises
    // them as its own.
    for (const ShimFile& file : files)
        if (const std::optional<QString> why = put(file)) {
            backend::printError(*why);
            return failed;
        }
    // The name PATH finds: the last file made, in the folder asked for.
    const QString made = QDir::toNativeSeparators(files.constLast().path);
    const QString place = QDir::toNativeSeparators(QFileInfo(files.constLast().path).path());
    // The path alone goes out as the result; the advice about PATH goes through printError, so a
    // script can take the path as it is.
    backend::printLine(made);
    // A folder that PATH does not hold is advice, not a failure: the command is in place, and the
    // status is done.
    if (!onSearchPath(place, qEnvironmentVariable("PATH"), os)) {
        backend::printError(
            QStringLiteral("%1 is not on PATH: add it there to run godot by name.").arg(place));
        return done;
    }
    // The first "godot" in PATH's order, which is the one a shell would run.
    const QString found = QStandardPaths::findExecutable(QStringLiteral("godot"));
    // Absolute paths are compared without following links, so another link to the same program in
    // an earlier folder still counts as coming first.
    if (!found.isEmpty() &&
        QFileInfo(found).absoluteFilePath() != QFileInfo(files.constLast().path).absoluteFilePath())
        backend::printError(QStringLiteral("%1 is on PATH, but %2 comes first there: put %1 "
                                           "before its folder to run Orlund's godot.")
                                .arg(place, QDir::toNativeSeparators(found)));
    else
        backend::printError(QStringLiteral("%1 is on PATH: godot runs the editor each project "
                                           "asks for.")
                                .arg(place));
    return done;
}

} // namespace cli
