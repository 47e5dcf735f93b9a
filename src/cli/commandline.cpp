// SPDX-License-Identifier: MIT
#include "commandline.h"

#include "arguments.h"
#include "godot.h"

#include "backend.h"
#include "project.h"
#include "projects.h"
#include "text.h"
#include "tree.h"
#include "upkeep.h"
#include "versions.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace cli {

namespace {

volatile std::sig_atomic_t signalled = 0;
std::atomic<qint64> editorProcess{0}; // while `run` waits for it

void onSignal(int signal) {
    signalled = signal;
#ifdef Q_OS_UNIX
    // Ctrl+C reaches the editor from the terminal itself; anything else is handed on.
    if (const qint64 editor = editorProcess.load(); editor > 0 && signal != SIGINT)
        ::kill(pid_t(editor), signal);
#endif
}

bool stderrIsTerminal() {
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) != 0;
#endif
}

void say(const QString& line) {
    backend::printError(line);
}

void printResult(const QString& line) {
    backend::printLine(line);
}

// As the system writes paths, so that a Windows shell can take it as it stands.
void printPath(const QString& path) {
    printResult(QDir::toNativeSeparators(path));
}

QString flavourOf(const Invocation& invocation) {
    return backend::flavourText(invocation.mono);
}

QString describe(const Invocation& invocation, const QString& version) {
    return QStringLiteral("Godot %1%2").arg(version, backend::flavourSuffix(invocation.mono));
}

// SIGINT and SIGTERM cancel the running action as Cancel does, while it runs. Then they are
// what they were: a window that `open` hands its project to ends on them as any window does.
struct CancelOnSignal {
    QTimer watch;
    using Handler = void (*)(int);
    Handler formerInterrupt;
    Handler formerTerminate;
    CancelOnSignal()
        : formerInterrupt(std::signal(SIGINT, onSignal)),
          formerTerminate(std::signal(SIGTERM, onSignal)) {
        QObject::connect(&watch, &QTimer::timeout, &watch, [] {
            if (signalled) backend::cancelRunningAction();
        });
        watch.start(50);
    }
    ~CancelOnSignal() {
        std::signal(SIGINT, formerInterrupt == SIG_ERR ? SIG_DFL : formerInterrupt);
        std::signal(SIGTERM, formerTerminate == SIG_ERR ? SIG_DFL : formerTerminate);
    }
    CancelOnSignal(const CancelOnSignal&) = delete;
    CancelOnSignal& operator=(const CancelOnSignal&) = delete;
};

// Shows a download's progress on standard error while it lives.
struct ProgressPrinter {
    ProgressPrinter() : terminal(stderrIsTerminal()) {
        backend::setDownloadListener(
            [this](const backend::DownloadProgress& progress) { report(progress); });
    }
    ~ProgressPrinter() {
        backend::setDownloadListener({});
        endLine();
    }
    ProgressPrinter(const ProgressPrinter&) = delete;
    ProgressPrinter& operator=(const ProgressPrinter&) = delete;

    bool terminal;
    bool lineOpen = false;
    QElapsedTimer clock;
    ProgressReport last;

    void report(const backend::DownloadProgress& progress) {
        if (progress.step == backend::DownloadStep::Download && !clock.isValid()) clock.start();
        const ProgressReport now{progress, clock.isValid() ? clock.elapsed() : 0};
        // The unpacker may talk: its lines start below the redrawn one.
        if (progress.step == backend::DownloadStep::Unpack) endLine();
        const QString line = progressLine(now, terminal, last);
        if (line.isEmpty()) return;
        last = now;
        if (terminal) {
            // Back to the line's start, the new text, and away with what the old one had more.
            std::fputs((u'\r' + line + QStringLiteral("\x1b[K")).toLocal8Bit().constData(), stderr);
            std::fflush(stderr);
            lineOpen = true;
        } else {
            say(line);
        }
    }

    void endLine() {
        if (!lineOpen) return;
        std::fputs("\n", stderr);
        std::fflush(stderr);
        lineOpen = false;
    }
};

// The installed version that VERSION names, or a line saying why there is none.
std::optional<QString> installedVersion(const Invocation& invocation) {
    const std::optional<backend::VersionRequest> request =
        backend::parseVersionRequest(invocation.version);
    const std::optional<QString> version =
        backend::resolveVersion(*request, backend::getAllFiles(flavourOf(invocation)));
    if (!version)
        say(QStringLiteral("%1 is not installed in %2.")
                .arg(describe(invocation, invocation.version),
                     QDir::toNativeSeparators(backend::APP_PATH)));
    return version;
}

std::optional<QString> editorOf(const Invocation& invocation, const QString& version,
                                bool console) {
    const std::optional<QString> editor =
        backend::editorOf(version, flavourOf(invocation), backend::OS, console);
    if (!editor)
        say(QStringLiteral("%1 holds no editor to start.").arg(describe(invocation, version)));
    return editor;
}

// The answer of install and path: the editor's path.
int printEditor(const Invocation& invocation, const QString& version) {
    const std::optional<QString> editor = editorOf(invocation, version, false);
    if (!editor) return failed;
    printPath(*editor);
    return done;
}

// When a version was last started, as a person reads it: local time, to the minute.
QString lastUsedText(const std::optional<QDateTime>& when) {
    if (!when) return QStringLiteral("never");
    return when->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// An installed version as the tidy-up commands weigh it, from one listing of the folder.
struct Weighed {
    backend::InstalledUse use;
    QStringList items;
};

QList<Weighed> weighInstalled(const QList<bool>& flavours,
                              const QHash<QString, QStringList>& asked) {
    const backend::InstallListing listing = backend::listInstallFolder(backend::APP_PATH);
    const backend::UsageRecord usage = backend::readUsage();
    // A version the record never saw started may have been started before the record began, by
    // an Orlund that kept none: it counts as used when the record began, and as used now when
    // there is no record yet.
    const QDateTime recordBegan =
        usage.isEmpty() ? backend::clockNow() : *std::min_element(usage.cbegin(), usage.cend());
    QList<Weighed> weighed;
    for (const bool mono : flavours) {
        const QString flavour = backend::flavourText(mono);
        for (const QString& version : backend::newestFirst(backend::versionsIn(listing, flavour),
                                                           backend::NumberOrder::Numeric)) {
            const QStringList items = backend::itemsIn(listing, version, flavour);
            if (items.isEmpty()) continue;
            const QString key = backend::usageKey(version, mono);
            Weighed entry{{version, mono, std::nullopt, {}, int(asked.value(key).size())}, items};
            if (usage.contains(key)) entry.use.lastUsed = usage.value(key);
            // Put in place by a rename, which changes an entry's status time, not its contents'
            // (unpacked, they keep the build's date); Windows gives that time as its creation.
            for (const QString& item : items) {
                const QFileInfo info(item);
                entry.use.installedAt =
                    std::max({entry.use.installedAt, info.lastModified().toUTC(),
                              info.metadataChangeTime().toUTC(), info.birthTime().toUTC()});
            }
            if (!entry.use.lastUsed)
                entry.use.installedAt = std::max(entry.use.installedAt, recordBegan);
            weighed.append(entry);
        }
    }
    return weighed;
}

qint64 sizeOf(const QStringList& items) {
    qint64 total = 0;
    for (const QString& item : items)
        total += backend::sizeOnDisk(item);
    return total;
}

int listLong(const Invocation& invocation) {
    const QList<bool> flavours = invocation.mono ? QList<bool>{true} : QList<bool>{false, true};
    const backend::AskedFor asked = backend::versionsAskedFor();
    if (!asked.unknown.isEmpty())
        say(QStringLiteral("The projects counted leave out what cannot be read: %1.")
                .arg(asked.unknown.join(QStringLiteral("; "))));
    for (const Weighed& entry : weighInstalled(flavours, asked.projects))
        printResult(QStringList{
            entry.use.version, entry.use.mono ? QStringLiteral("mono") : QStringLiteral("standard"),
            backend::sizeText(sizeOf(entry.items)), lastUsedText(entry.use.lastUsed),
            QString::number(entry.use.askedFor)}
                        .join(u'\t'));
    return done;
}

int listUpdates(const Invocation& invocation) {
    const QStringList installed = backend::getAllFiles(flavourOf(invocation));
    if (installed.isEmpty()) return done; // nothing to compare: no need to ask
    const std::optional<QStringList> online = backend::onlineList(invocation.preReleases);
    if (!online) return failed; // the reason is said
    for (const backend::Update& update :
         backend::updatesAmong(installed, *online, invocation.preReleases))
        printResult(update.installed + u'\t' + update.newer);
    return done;
}

int list(const Invocation& invocation) {
    if (invocation.longList) return listLong(invocation);
    if (invocation.updates) return listUpdates(invocation);
    if (invocation.installed) {
        for (const QString& version : backend::newestFirst(
                 backend::getAllFiles(flavourOf(invocation)), backend::NumberOrder::Numeric))
            printResult(version);
        return done;
    }
    const std::optional<QStringList> online = backend::onlineList(invocation.preReleases);
    if (!online) return failed; // the reason is said
    for (const QString& version : *online)
        printResult(version);
    return done;
}

// The release that VERSION names among those GitHub lists; nothing, said, when there is none.
std::optional<QString> listedVersion(const backend::VersionRequest& request) {
    const bool preRelease =
        request.kind == backend::VersionRequest::Kind::Exact && backend::isPreRelease(request.text);
    const QJsonValue reply = backend::requestGitHubInfo(preRelease ? backend::buildsRepository
                                                                   : backend::engineRepository);
    if (!reply.isArray()) return std::nullopt; // the reason is said
    const std::optional<QString> version =
        backend::resolveVersion(request, backend::releaseTags(reply));
    if (!version)
        say(QStringLiteral("GitHub lists no release of Godot that %1 names.").arg(request.text));
    return version;
}

// Runs one of the core's downloads, with its progress on standard error.
int downloading(int (*operation)(const QString&, const QString&), const Invocation& invocation,
                const QString& version) {
    int result = 0;
    {
        const ProgressPrinter progress;
        result = operation(version, flavourOf(invocation));
    }
    if (backend::actionCancelled()) return interrupted;
    if (result != 0) {
        say(QStringLiteral("Something went wrong"));
        return failed;
    }
    return done;
}

int addTemplates(const Invocation& invocation, const QString& version) {
    const int status = downloading(backend::addTemplates, invocation, version);
    if (status == done)
        say(QStringLiteral("Export templates for Godot %1 were installed.").arg(version));
    return status;
}

// The version `request` names, installed if it is not yet: its version text in `installed`.
int fetch(const Invocation& invocation, const backend::VersionRequest& request,
          QString* installed) {
    const QString folder = backend::APP_PATH;
    if (!QDir().mkpath(folder)) {
        say(QStringLiteral("Cannot make the install folder %1.").arg(folder));
        return failed;
    }
    // A version named exactly, and installed already, needs nothing from the network.
    std::optional<QString> version;
    if (request.kind != backend::VersionRequest::Kind::Line)
        version = backend::resolveVersion(request, backend::getAllFiles(flavourOf(invocation)));
    if (!version) version = listedVersion(request);
    if (!version) return backend::actionCancelled() ? interrupted : failed;

    if (!backend::getFile(*version, flavourOf(invocation))) {
        const int status = downloading(backend::downloadGodot, invocation, *version);
        if (status != done) return status;
    }
    *installed = *version;
    return done;
}

int install(const Invocation& invocation) {
    QString version;
    const int status =
        fetch(invocation, *backend::parseVersionRequest(invocation.version), &version);
    if (status != done) return status;
    if (invocation.templates) {
        const int added = addTemplates(invocation, version);
        if (added != done) return added;
    }
    return printEditor(invocation, version);
}

int templates(const Invocation& invocation) {
    const std::optional<QString> version = installedVersion(invocation);
    if (!version) return failed;
    if (invocation.remove) {
        if (backend::removeTemplates(*version, flavourOf(invocation)) != 0) {
            say(QStringLiteral("The export templates for Godot %1 couldn't be removed.")
                    .arg(*version));
            return failed;
        }
        say(QStringLiteral("Export templates for Godot %1 were removed.").arg(*version));
        return done;
    }
    const int status = addTemplates(invocation, *version);
    if (status != done) return status;
    printPath(backend::templatesFolder(*version, flavourOf(invocation)));
    return done;
}

int path(const Invocation& invocation) {
    const std::optional<QString> version = installedVersion(invocation);
    return version ? printEditor(invocation, *version) : failed;
}

int run(const Invocation& invocation) {
    const std::optional<QString> version = installedVersion(invocation);
    if (!version) return failed;
    const std::optional<QString> editor = editorOf(invocation, *version, true);
    if (!editor) return failed;
    backend::recordUse(*version, flavourOf(invocation));
    return runEditor(*editor, invocation.editorArguments);
}

// What the godot command would run there: the editor on standard output, why on standard error.
int which(const Invocation& invocation) {
    const QString place = invocation.project.isEmpty() ? QDir::currentPath() : invocation.project;
    const QFileInfo named(place);
    if (!named.exists()) {
        say(QStringLiteral("%1 does not exist.").arg(QDir::toNativeSeparators(place)));
        return failed;
    }
    const std::variant<GodotPick, QString> picked = pickGodot(backend::godotProjectFolder(
        named.isDir() ? named.absoluteFilePath() : named.absolutePath()));
    if (const auto* reason = std::get_if<QString>(&picked)) {
        say(*reason);
        return failed;
    }
    const GodotPick& pick = std::get<GodotPick>(picked);
    if (!pick.version) {
        say(notInstalledLine(pick.wants));
        return failed;
    }
    const std::optional<QString> editor =
        backend::editorOf(*pick.version, backend::flavourText(pick.wants.mono), backend::OS, true);
    if (!editor) {
        say(QStringLiteral("Godot %1 holds no editor to start.").arg(*pick.version));
        return failed;
    }
    printPath(QFileInfo(*editor).absoluteFilePath());
    say(pickReason(pick));
    return done;
}

// Pins the project found from the current folder (else the current folder itself) to the
// exact version VERSION stands for, so that the pin means the same tomorrow.
int use(const Invocation& invocation) {
    const QString folder =
        backend::godotProjectFolder(QDir::currentPath()).value_or(QDir::currentPath());
    const std::variant<backend::ProjectWants, QString> asked =
        backend::projectWants(backend::readProject(folder));
    const auto* wanted = std::get_if<backend::ProjectWants>(&asked);
    Invocation flavoured = invocation;
    flavoured.mono = invocation.mono || (wanted && wanted->mono);
    const backend::VersionRequest request = *backend::parseVersionRequest(invocation.version);
    std::optional<QString> version;
    switch (request.kind) {
    case backend::VersionRequest::Kind::Exact: version = request.text; break;
    case backend::VersionRequest::Kind::Release:
        version = request.text + QStringLiteral("-stable");
        break;
    case backend::VersionRequest::Kind::Line:
        version = backend::resolveVersion(request, backend::getAllFiles(flavourOf(flavoured)));
        if (!version) version = listedVersion(request);
        break;
    }
    if (!version) return backend::actionCancelled() ? interrupted : failed;
    if (!backend::isSafeTag(*version)) {
        say(QStringLiteral("'%1' can name no version of Godot.").arg(*version));
        return misused;
    }
    const QString pin = QDir(folder).filePath(QString::fromLatin1(backend::pinFileName));
    QSaveFile file(pin);
    const QByteArray text = version->toUtf8() + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        say(QStringLiteral("Cannot write %1: %2")
                .arg(QDir::toNativeSeparators(pin), file.errorString()));
        return failed;
    }
    printResult(*version);
    say(QStringLiteral("%1 now names %2.")
            .arg(QDir::toNativeSeparators(pin), describe(flavoured, *version)));
    if (!backend::getFile(*version, flavourOf(flavoured)))
        say(QStringLiteral("%1 is not installed yet. Install it with: orlund install %2%3")
                .arg(describe(flavoured, *version), *version,
                     flavoured.mono ? QStringLiteral(" --mono") : QString()));
    return done;
}

// The editor's path as CI jobs take it from their environment files.
int env(const Invocation& invocation) {
    const std::optional<QString> version = installedVersion(invocation);
    if (!version) return failed;
    const std::optional<QString> editor = editorOf(invocation, *version, true);
    if (!editor) return failed;
    printResult(QStringLiteral("GODOT=") +
                QDir::toNativeSeparators(QFileInfo(*editor).absoluteFilePath()));
    return done;
}

int remove(const Invocation& invocation) {
    const std::optional<QString> version = installedVersion(invocation);
    if (!version) return failed;
    if (backend::removeGodot(*version, flavourOf(invocation)) != 0) {
        say(QStringLiteral("Couldn't be removed."));
        return failed;
    }
    say(QStringLiteral("Godot %1 was removed.").arg(*version));
    return done;
}

// ---- upgrade and prune ----

// The lines an upgrade takes: those VERSION names, else every installed one, newest first.
QStringList linesToUpgrade(const Invocation& invocation, const QStringList& installed) {
    QStringList lines;
    if (invocation.versions.isEmpty())
        for (const QString& version :
             backend::newestFirst(installed, backend::NumberOrder::Numeric))
            lines.append(backend::lineOf(version));
    for (const QString& word : invocation.versions) {
        const backend::VersionRequest request = *backend::parseVersionRequest(word);
        lines.append(request.kind == backend::VersionRequest::Kind::Line
                         ? request.text
                         : backend::lineOf(request.text));
    }
    lines.removeDuplicates();
    return lines;
}

// What the remembered projects ask for, as a removal must know it: nothing, said, when some
// project's wish cannot be read, since the version it asks for may be any.
std::optional<QHash<QString, QStringList>> askedForRemoval() {
    backend::AskedFor asked = backend::versionsAskedFor();
    if (asked.unknown.isEmpty()) return std::move(asked.projects);
    say(QStringLiteral("Nothing is removed while it is not known which versions the remembered "
                       "projects ask for: %1.")
            .arg(asked.unknown.join(QStringLiteral("; "))));
    return std::nullopt;
}

// Removes the older versions of the lines upgraded that no remembered project asks for.
int removeOlder(const Invocation& invocation, const QStringList& lines) {
    const QString flavour = flavourOf(invocation);
    const std::optional<QHash<QString, QStringList>> asked = askedForRemoval();
    if (!asked) return failed;
    int status = done;
    for (const QString& old : backend::olderPatches(backend::getAllFiles(flavour), lines)) {
        const QStringList projects = asked->value(backend::usageKey(old, invocation.mono));
        if (!projects.isEmpty()) {
            QStringList folders;
            for (const QString& folder : projects)
                folders.append(QDir::toNativeSeparators(folder));
            say(QStringLiteral("Kept %1: %2 %3 for it.")
                    .arg(describe(invocation, old), folders.join(QStringLiteral(", ")),
                         projects.size() == 1 ? QStringLiteral("asks") : QStringLiteral("ask")));
            continue;
        }
        if (backend::removeGodot(old, flavour) != 0) {
            say(QStringLiteral("%1 couldn't be removed.").arg(describe(invocation, old)));
            status = failed;
            continue;
        }
        say(QStringLiteral("%1 was removed.").arg(describe(invocation, old)));
    }
    return status;
}

int upgrade(const Invocation& invocation) {
    const QString flavour = flavourOf(invocation);
    const QStringList lines = linesToUpgrade(invocation, backend::getAllFiles(flavour));
    if (lines.isEmpty()) {
        say(QStringLiteral("No version of Godot%1 is installed in %2: nothing to upgrade.")
                .arg(backend::flavourSuffix(invocation.mono),
                     QDir::toNativeSeparators(backend::APP_PATH)));
        return done;
    }
    const QJsonValue reply = backend::requestGitHubInfo(backend::engineRepository);
    if (!reply.isArray()) return backend::actionCancelled() ? interrupted : failed;
    const QStringList listed = backend::releaseTags(reply);
    int status = done;
    QStringList upgraded;
    for (const QString& line : lines) {
        const std::optional<QString> newest = backend::newestOfLine(listed, line, false);
        if (!newest && invocation.versions.isEmpty()) {
            // A line only tried out so far, through its pre-releases: nothing to move on to yet.
            say(QStringLiteral("GitHub lists no release of Godot %1 yet: its pre-releases stay as "
                               "they are.")
                    .arg(line));
            continue;
        }
        if (!newest) {
            say(QStringLiteral("GitHub lists no release of Godot %1.").arg(line));
            status = failed;
            continue;
        }
        if (backend::getFile(*newest, flavour)) {
            say(QStringLiteral("%1, the newest %2 release, is installed.")
                    .arg(describe(invocation, *newest), line));
        } else {
            const int installed = downloading(backend::downloadGodot, invocation, *newest);
            if (installed == interrupted) return interrupted;
            if (installed != done) {
                status = failed;
                continue;
            }
            say(QStringLiteral("%1 was installed.").arg(describe(invocation, *newest)));
        }
        // The older versions of a line go only once its newest has an editor to start.
        if (printEditor(invocation, *newest) != done) {
            status = failed;
            continue;
        }
        upgraded.append(line);
    }
    if (invocation.removeOld && !upgraded.isEmpty() && removeOlder(invocation, upgraded) != done)
        status = failed;
    return status;
}

int prune(const Invocation& invocation) {
    const std::optional<QHash<QString, QStringList>> asked = askedForRemoval();
    if (!asked) return failed;
    const QList<Weighed> weighed = weighInstalled({false, true}, *asked);
    QList<backend::InstalledUse> uses;
    for (const Weighed& entry : weighed)
        uses.append(entry.use);
    const QList<backend::PruneChoice> choices =
        backend::pruneChoices(uses, backend::clockNow(), invocation.unusedFor, invocation.mono);
    int status = done;
    qint64 total = 0;
    for (const backend::PruneChoice& choice : choices) {
        Invocation flavoured = invocation;
        flavoured.mono = choice.mono;
        if (!choice.remove) {
            say(QStringLiteral("Kept %1: %2.")
                    .arg(describe(flavoured, choice.version), choice.why));
            continue;
        }
        const auto entry = std::find_if(weighed.cbegin(), weighed.cend(), [&](const Weighed& w) {
            return w.use.version == choice.version && w.use.mono == choice.mono;
        });
        const qint64 size = sizeOf(entry->items);
        if (!invocation.dryRun &&
            backend::removeGodot(choice.version, backend::flavourText(choice.mono)) != 0) {
            say(QStringLiteral("%1 couldn't be removed.").arg(describe(flavoured, choice.version)));
            status = failed;
            continue;
        }
        total += size;
        printResult(backend::usageKey(choice.version, choice.mono) + u'\t' +
                    backend::sizeText(size));
    }
    say(invocation.dryRun ? QStringLiteral("%1 would be freed; nothing was removed (--dry-run).")
                                .arg(backend::sizeText(total))
                          : QStringLiteral("%1 freed.").arg(backend::sizeText(total)));
    return status;
}

// The project's own editor, started for it and left running; Orlund ends at once. A project
// whose version is not installed goes to the window, when there is one to take it.
int openProject(const Invocation& invocation, QString* projectForWindow) {
    const std::variant<backend::Project, QString> read = backend::projectAt(invocation.project);
    if (const auto* reason = std::get_if<QString>(&read)) {
        say(*reason);
        return failed;
    }
    const auto& [folder, wants] = std::get<backend::Project>(read);
    const std::optional<QString> version = backend::installedVersionFor(wants);
    if (!version && projectForWindow) {
        *projectForWindow = folder;
        return leftToWindow;
    }
    if (!version) {
        QString line = QStringLiteral("The project asks for %1, which is not installed in %2.")
                           .arg(backend::wishText(wants), backend::APP_PATH);
        if (backend::parseVersionRequest(wants.request.text))
            line += QStringLiteral(" Install it with: orlund install %1%2")
                        .arg(wants.request.text, wants.mono ? u" --mono"_qs : QString());
        say(line);
        return failed;
    }
    if (const std::optional<QString> why =
            backend::startEditorFor(folder, *version, backend::flavourText(wants.mono))) {
        say(*why);
        return failed;
    }
    backend::rememberProject(folder); // a failure is said; the editor runs all the same
    return done;
}

// ---- projects ----

int listProjects() {
    for (const backend::RememberedProject& remembered : backend::rememberedProjects()) {
        const backend::ProjectRow row = backend::describeProject(remembered);
        if (!row.reason.isEmpty()) say(row.reason);
        printResult(
            QStringList{row.name, row.version, QDir::toNativeSeparators(row.folder)}.join(u'\t'));
    }
    return done;
}

int addProjects(const Invocation& invocation) {
    QStringList folders;
    int status = done;
    for (const QString& path : invocation.paths) {
        if (const std::optional<QString> folder = backend::projectFolderOf(path)) {
            folders.append(backend::projectKey(*folder));
            continue;
        }
        say(QStringLiteral("%1 is no Godot project: it is not a project.godot, nor a folder "
                           "holding one.")
                .arg(QDir::toNativeSeparators(path)));
        status = failed;
    }
    folders.removeDuplicates();
    if (folders.isEmpty()) return status;
    if (backend::rememberProjects(folders) != 0) return failed;
    for (const QString& folder : folders)
        printPath(folder);
    return status;
}

// The scan's progress on standard error: a terminal's line redrawn, a log's line now and then.
struct ScanPrinter {
    bool terminal = stderrIsTerminal();
    bool lineOpen = false;
    QElapsedTimer clock;

    void report(const backend::ScanProgress& progress, qsizetype found) {
        if (clock.isValid() && clock.elapsed() < (terminal ? 1000 : 10000)) return;
        clock.start();
        const QString line =
            QStringLiteral("Scanning: %1 folders, %2 projects, at %3")
                .arg(progress.foldersSeen)
                .arg(found)
                .arg(backend::printable(QDir::toNativeSeparators(progress.current)));
        if (!terminal) {
            say(line);
            return;
        }
        std::fputs((u'\r' + line + QStringLiteral("\x1b[K")).toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
        lineOpen = true;
    }

    void endLine() {
        if (!lineOpen) return;
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        lineOpen = false;
    }
};

int scanProjects(const Invocation& invocation) {
    const QString dir = invocation.paths.constFirst();
    QStringList remembered;
    for (const backend::RememberedProject& project : backend::rememberedProjects())
        remembered.append(project.folder);
    QStringList added;
    qsizetype found = 0;
    ScanPrinter printer;
    // Ctrl+C ends the walk at the next folder; what was found is kept below.
    const int walked = backend::scanForProjects(
        dir,
        [&](const QString& folder) {
            ++found;
            if (!remembered.contains(folder)) {
                added.append(folder);
                printer.endLine();
                printPath(folder);
            }
            return !signalled;
        },
        [&](const backend::ScanProgress& progress) {
            if (!progress.current.isEmpty()) printer.report(progress, found);
            return !signalled;
        });
    printer.endLine();
    if (walked != 0) return failed;
    if (!added.isEmpty() && backend::rememberProjects(added) != 0) return failed;
    say(QStringLiteral("%1 %2 found, %3 new%4.")
            .arg(found)
            .arg(found == 1 ? QStringLiteral("project") : QStringLiteral("projects"))
            .arg(added.size())
            .arg(signalled ? QStringLiteral("; the scan was stopped") : QString()));
    return done;
}

int forgetProjects(const Invocation& invocation) {
    QStringList remembered;
    for (const backend::RememberedProject& project : backend::rememberedProjects())
        remembered.append(project.folder);
    QStringList forgotten;
    int status = done;
    for (const QString& path : invocation.paths) {
        // A project.godot names its folder; a folder that is gone is taken as named.
        const QString folder = backend::projectKey(backend::projectFolderOf(path).value_or(path));
        if (!remembered.contains(folder)) {
            say(QStringLiteral("%1 is not in the list.").arg(QDir::toNativeSeparators(path)));
            status = failed;
            continue;
        }
        forgotten.append(folder);
    }
    if (!forgotten.isEmpty() && backend::forgetProjects(forgotten) != 0) return failed;
    for (const QString& folder : forgotten)
        say(QStringLiteral("Forgot %1; its files stay.").arg(QDir::toNativeSeparators(folder)));
    return status;
}

int projects(const Invocation& invocation) {
    switch (invocation.projectsAction) {
    case ProjectsAction::List: break;
    case ProjectsAction::Add: return addProjects(invocation);
    case ProjectsAction::Scan: return scanProjects(invocation);
    case ProjectsAction::Remove: return forgetProjects(invocation);
    }
    return listProjects();
}

// ---- mirror and cache ----

int mirror(const Invocation& invocation) {
    const QString folder = QFileInfo(invocation.paths.constFirst()).absoluteFilePath();
    const QStringList platforms = invocation.platform.isEmpty()
                                      ? QStringList{backend::OS}
                                      : *backend::mirrorPlatforms(invocation.platform);
    int status = done;
    for (const QString& word : invocation.paths.mid(1)) {
        const backend::VersionRequest request = *backend::parseVersionRequest(word);
        // An exact version is looked up in its release's own record, which says when there is
        // none; a number or a line is the newest release GitHub lists.
        std::optional<QString> version;
        if (request.kind == backend::VersionRequest::Kind::Exact)
            version = request.text;
        else
            version = listedVersion(request);
        if (backend::actionCancelled()) return interrupted;
        int result = failed;
        if (version) {
            const ProgressPrinter progress;
            result = backend::mirrorRelease(folder, *version, platforms, flavourOf(invocation),
                                            invocation.templates);
        }
        if (backend::actionCancelled()) return interrupted;
        if (result != 0) status = failed;
    }
    return status;
}

int cache(const Invocation& invocation) {
    const QString folder = backend::archiveCacheFolder();
    if (folder.isEmpty()) {
        say(QStringLiteral("No archive cache: set ORLUND_CACHE or pass --cache DIR."));
        return misused;
    }
    if (!invocation.paths.isEmpty()) { // clear
        const std::optional<backend::Cleared> cleared = backend::clearCache(folder);
        if (!cleared) return failed;
        say(QStringLiteral("Deleted %1 %2 (%3) from %4.")
                .arg(cleared->entries)
                .arg(cleared->entries == 1 ? QStringLiteral("archive") : QStringLiteral("archives"),
                     backend::sizeText(cleared->bytes), QDir::toNativeSeparators(folder)));
        return done;
    }
    for (const backend::CacheEntry& entry : backend::cacheEntries(folder))
        printResult(QStringList{backend::sizeText(entry.size),
                                entry.name.isEmpty() ? entry.file : entry.name,
                                entry.lastUse.toString(QStringLiteral("yyyy-MM-dd HH:mm"))}
                        .join(u'\t'));
    return done;
}

// ---- new ----

// The version a new project is made for: VERSION as `install` takes it, looked up among the
// installed versions first; without one, the newest stable release installed.
std::optional<QString> versionForNew(const Invocation& invocation) {
    const QStringList installed = backend::getAllFiles(flavourOf(invocation));
    if (invocation.version.isEmpty()) {
        for (const QString& version :
             backend::newestFirst(installed, backend::NumberOrder::Numeric))
            if (!backend::isPreRelease(version)) return version;
        say(QStringLiteral("No stable release of Godot%1 is installed in %2: name the version "
                           "with --version.")
                .arg(backend::flavourSuffix(invocation.mono), backend::APP_PATH));
        return std::nullopt;
    }
    const backend::VersionRequest request = *backend::parseVersionRequest(invocation.version);
    switch (request.kind) {
    case backend::VersionRequest::Kind::Exact: return request.text;
    case backend::VersionRequest::Kind::Release: return request.text + QStringLiteral("-stable");
    case backend::VersionRequest::Kind::Line: break;
    }
    if (const std::optional<QString> version = backend::resolveVersion(request, installed))
        return version;
    return listedVersion(request);
}

int newProject(const Invocation& invocation, QString* projectForWindow) {
    const std::optional<QString> version = versionForNew(invocation);
    if (!version) return backend::actionCancelled() ? interrupted : failed;
    // Godot 3's default renderer is GLES3, the one the mobile renderer's name stands for.
    const bool godot3 = version->startsWith(u"3.");
    const backend::Renderer renderer =
        invocation.renderer ? *backend::rendererNamed(*invocation.renderer)
                            : (godot3 ? backend::Renderer::Mobile : backend::Renderer::ForwardPlus);
    const backend::CreatedProject made =
        backend::createProject(invocation.parent.value_or(QDir::currentPath()), invocation.name,
                               *version, invocation.mono, renderer);
    if (!made.error.isEmpty()) {
        say(made.error);
        return failed;
    }
    printPath(made.folder);
    if (!invocation.openAfter) return done;
    Invocation open = invocation;
    open.project = made.folder;
    return openProject(open, projectForWindow);
}

// The settings as the command line takes them: the install folder from --dir, ORLUND_DIR or the
// settings file; the token from the settings file, GITHUB_TOKEN or GH_TOKEN. Never written.
std::optional<int> takeSettings(const Invocation& invocation) {
    std::optional<backend::Settings> stored;
    try {
        stored = backend::readSettingsOnly(backend::platformName(), backend::homeFolder());
    } catch (const std::exception& error) {
        say(QString::fromUtf8(error.what()));
        return failed;
    }
    QString folder = invocation.dir.value_or(qEnvironmentVariable("ORLUND_DIR"));
    if (folder.isEmpty() && stored) folder = stored->appPath;
    QString token = stored ? stored->token : QString();
    if (token.isEmpty()) token = qEnvironmentVariable("GITHUB_TOKEN");
    if (token.isEmpty()) token = qEnvironmentVariable("GH_TOKEN");
    backend::updateSettings(folder, token);
    backend::askWithoutToken = true;
    backend::setDownloadSources(invocation.cache, invocation.mirror);

    // The projects' list and a new project with a named version can do without installs; a pin
    // and the command's link need none.
    const bool needsFolder =
        invocation.command == Command::List
            ? invocation.installed || invocation.updates
            : invocation.command != Command::Projects && invocation.command != Command::Use &&
                  invocation.command != Command::Shim && invocation.command != Command::Mirror &&
                  invocation.command != Command::Cache &&
                  (invocation.command != Command::New || invocation.version.isEmpty());
    if (needsFolder && folder.isEmpty()) {
        say(QStringLiteral("No install folder: pass --dir or choose one in Orlund's settings."));
        return misused;
    }
    if (needsFolder && invocation.command != Command::Install &&
        backend::installFolderMissing(folder)) {
        say(QStringLiteral("The install folder %1 cannot be read.").arg(folder));
        return failed;
    }
    // As the window's start does: what a download that a crash cut short left goes first.
    backend::removeAbandonedDownloads();
    return std::nullopt;
}

} // namespace

int runEditor(const QString& editor, const QStringList& arguments) {
    QProcess process;
    process.setProgram(QFileInfo(editor).absoluteFilePath());
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.start();
    if (!process.waitForStarted(-1)) {
        say(QStringLiteral("Cannot start %1: %2")
                .arg(QDir::toNativeSeparators(editor), process.errorString()));
        return failed;
    }
    editorProcess = process.processId();
    process.waitForFinished(-1);
    editorProcess = 0;
    return editorStatus(backend::OS, process.exitStatus() == QProcess::CrashExit,
                        process.exitCode());
}

int editorStatus(const QString& os, bool crashed, int code) {
    return crashed && os != u"Windows" ? 128 + code : code;
}

int installForGodot(const backend::VersionRequest& request, bool mono) {
    Invocation invocation;
    invocation.command = Command::Install;
    invocation.mono = mono;
    backend::keepOutputForResults();
    if (const std::optional<int> stop = takeSettings(invocation)) return *stop;
    const CancelOnSignal cancel;
    backend::clearCancel();
    QString version;
    const int status = fetch(invocation, request, &version);
    return signalled ? interrupted : status;
}

QString progressLine(const ProgressReport& report, bool terminal, const ProgressReport& last) {
    const backend::DownloadProgress& now = report.progress;
    const backend::DownloadProgress& before = last.progress;
    const QString line = backend::describeProgress(now, report.elapsedMs, true);
    if (terminal) return line;
    // A log keeps a line a step, and one every 10 % of the transfer.
    if (now.step != before.step || now.assetName != before.assetName ||
        now.attempt != before.attempt)
        return line;
    const auto tenth = [](const backend::DownloadProgress& progress) {
        return progress.total > 0 ? qMin(progress.received, progress.total) * 10 / progress.total
                                  : -1;
    };
    return tenth(now) > tenth(before) ? line : QString();
}

int runCommandLine(const QStringList& words, QString* projectForWindow) {
    const std::variant<Invocation, UsageError> parsed = parseArguments(words);
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        say(QStringLiteral("orlund: ") + error->message);
        return misused;
    }
    const Invocation& invocation = std::get<Invocation>(parsed);
    if (invocation.help) {
        std::fputs(helpFor(invocation.command).toLocal8Bit().constData(), stdout);
        return done;
    }
    if (invocation.showVersion) {
        printResult(QStringLiteral("orlund " ORLUND_VERSION));
        return done;
    }
    backend::keepOutputForResults();
    if (const std::optional<int> stop = takeSettings(invocation)) return *stop;

    const CancelOnSignal cancel;
    backend::clearCancel();
    // One command, one look at each release list: what it finds there is fetched from it too.
    backend::holdReleaseLists(true);
    const auto forget = qScopeGuard([] { backend::holdReleaseLists(false); });
    int status = failed;
    switch (invocation.command) {
    case Command::List: status = list(invocation); break;
    case Command::Install: status = install(invocation); break;
    case Command::Path: status = path(invocation); break;
    case Command::Run: return run(invocation);
    case Command::Remove: status = remove(invocation); break;
    case Command::Templates: status = templates(invocation); break;
    case Command::Open: status = openProject(invocation, projectForWindow); break;
    case Command::Projects: status = projects(invocation); break;
    case Command::New: status = newProject(invocation, projectForWindow); break;
    case Command::Use: status = use(invocation); break;
    case Command::Which: status = which(invocation); break;
    case Command::Env: status = env(invocation); break;
    case Command::Mirror: status = mirror(invocation); break;
    case Command::Cache: status = cache(invocation); break;
    case Command::Upgrade: status = upgrade(invocation); break;
    case Command::Prune: status = prune(invocation); break;
    case Command::Shim:
        status = makeShim(invocation.project.isEmpty() && backend::OS != u"Windows"
                              ? QDir(backend::homeFolder()).filePath(QStringLiteral(".local/bin"))
                          : invocation.project.isEmpty() ? QCoreApplication::applicationDirPath()
                                                         : invocation.project);
        break;
    }
    return signalled ? interrupted : status;
}

} // namespace cli
