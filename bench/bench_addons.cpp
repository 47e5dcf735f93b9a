// SPDX-License-Identifier: MIT
// A project's addons, timed as whole processes of the program beside what a script would run:
// - "sync": `orlund sync` of a project that is ready (its editor installed, 10 zip addons of 100
//   files each in place as the lock says, installed some seconds before and synced once since),
//   beside `orlund --version`: a CI step or a checkout hook that finds nothing to do must cost
//   little more than the program's start.
// - "zips": `orlund addons install` of 8 zip addons from a loopback host that waits 400 ms before
//   each answer, a fresh project and cache each run, beside `curl --parallel` of the same 8 zips
//   plus unzip of each.
// - "git": `orlund addons install` of one addon at a tag of a git repository of some hundreds of
//   files and a few commits, served by `git daemon` on 127.0.0.1, its addon in a subfolder, a
//   fresh project and cache each run, beside `git clone --depth 1 --branch TAG` plus `cp -r` of
//   the subfolder.
// Every run has its own HOME, ORLUND_DIR and ORLUND_CACHE, no display, and a proxy on a closed
// port for every host but this one. Run: build/bench/bench_addons [sync] [zips] [git]
#include "hostbuilds.h"
#include "hostthread.h"
#include "median.h"
#include "probelistener.h"
#include "zipwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

namespace {

const QString orlund = QStringLiteral(ORLUND_EXECUTABLE);

const QByteArray projectGodot = "; Engine configuration file.\n"
                                "config_version=5\n"
                                "\n"
                                "[application]\n"
                                "\n"
                                "config/name=\"Game\"\n"
                                "config/features=PackedStringArray(\"4.3\")\n";

bool write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Some hundred bytes of script, different for each file.
QByteArray script(int addon, int file) {
    QByteArray text = "extends Node\n# file " + QByteArray::number(file) + " of addon " +
                      QByteArray::number(addon) + "\n\n";
    for (int line = 0; line < 12; ++line)
        text += "func step_" + QByteArray::number(line) +
                "(delta: float) -> float:\n\treturn delta * " +
                QByteArray::number(file * 31 + line) + ".0\n";
    return text;
}

// An addon as GitHub zips it: one top folder, a plugin.cfg and `files` - 1 scripts in four
// folders.
QByteArray addonZip(int addon, int files) {
    const QString top = QStringLiteral("addon_%1-1.0/").arg(addon);
    QList<fixture::ZipEntry> entries{
        {top + QStringLiteral("plugin.cfg"),
         "[plugin]\nname=\"Addon " + QByteArray::number(addon) + "\"\nscript=\"s0/f1.gd\"\n", false,
         true}};
    for (int file = 1; file < files; ++file)
        entries.append({top + QStringLiteral("s%1/f%2.gd").arg(file % 4).arg(file),
                        script(addon, file), false, true});
    return fixture::zipArchive(entries);
}

// The manifest of `count` zip addons a0, a1… at /a0.zip, /a1.zip… of `base`.
QByteArray zipManifest(const QUrl& base, int count) {
    QByteArray text = "{\n  \"addons\": {\n";
    for (int addon = 0; addon < count; ++addon)
        text += "    \"a" + QByteArray::number(addon) + "\": {\"url\": \"" +
                base.resolved(QUrl(QStringLiteral("/a%1.zip").arg(addon))).toEncoded() +
                "\", \"source\": \"zip\"}" + (addon + 1 < count ? ",\n" : "\n");
    return text + "  }\n}\n";
}

// A private home, engine folder and cache, no display, no git or curl configuration of the
// machine's, and a proxy on a closed port for every host but this machine.
struct Private {
    QTemporaryDir home;
    QTemporaryDir engines;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    Private() {
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("ORLUND_DIR"), engines.path());
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                 "XDG_CACHE_HOME", "ORLUND_MIRROR", "GITHUB_TOKEN", "GH_TOKEN"})
            environment.remove(QString::fromLatin1(name));
        const QString nowhere =
            QStringLiteral("http://127.0.0.1:%1").arg(ProbeListener::closedPort());
        for (const char* name :
             {"https_proxy", "http_proxy", "all_proxy", "HTTPS_PROXY", "HTTP_PROXY", "ALL_PROXY"})
            environment.insert(QString::fromLatin1(name), nowhere);
        for (const char* name : {"no_proxy", "NO_PROXY"})
            environment.insert(QString::fromLatin1(name), QStringLiteral("127.0.0.1,localhost"));
        environment.insert(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"));
        environment.insert(QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("/dev/null"));
    }
    QProcessEnvironment withCache(const QString& cache) const {
        QProcessEnvironment withIt = environment;
        withIt.insert(QStringLiteral("ORLUND_CACHE"), cache);
        return withIt;
    }
};

// The wall time of one whole run, its output dropped; a run that fails ends the bench, with
// what it said, since its time would mean nothing.
double timedRun(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    const double seconds = secondsFor([&] {
        process.start(program, arguments);
        process.waitForFinished(-1);
    });
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed:\n%s\n", qPrintable(program),
                     qPrintable(arguments.join(u' ')), process.readAllStandardError().constData());
        std::abort();
    }
    return seconds;
}

void report(const char* ours, const char* theirs, const PairedSeconds& times) {
    std::printf("%s: median %.1f ms; %s: median %.1f ms; ratio %.3f (pair by pair, median)\n", ours,
                medianOf(times.first) * 1000, theirs, medianOf(times.second) * 1000,
                medianOf(times.ratios));
    std::fflush(stdout);
}

// Files (not folders) below `folder`.
int filesBelow(const QString& folder) {
    int count = 0;
    for (const QFileInfo& entry :
         QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        count += entry.isDir() && !entry.isSymLink() ? filesBelow(entry.filePath()) : 1;
    return count;
}

// `orlund addons install` of `manifest` into a fresh project and cache, timed; a run that leaves
// other than `files` files below the project's `below` ends the bench.
double timedInstall(const QByteArray& manifest, const QString& below, int files,
                    const Private& setting) {
    QTemporaryDir cache;
    QTemporaryDir project;
    if (!write(project.filePath(QStringLiteral("project.godot")), projectGodot) ||
        !write(project.filePath(QStringLiteral("addons.json")), manifest))
        std::abort();
    const double seconds = timedRun(orlund,
                                    {QStringLiteral("addons"), QStringLiteral("install"),
                                     QStringLiteral("--path"), project.path()},
                                    setting.withCache(cache.path()));
    const int installed = filesBelow(project.filePath(below));
    if (installed != files) {
        std::fprintf(stderr, "install left %d files, not %d\n", installed, files);
        std::abort();
    }
    return seconds;
}

int benchSync() {
    constexpr int addons = 10;
    constexpr int files = 100;
    const FakeGitHubThread hosted([&](FakeGitHub& host) {
        for (int addon = 0; addon < addons; ++addon)
            host.route(QStringLiteral("/a%1.zip").arg(addon), {200, addonZip(addon, files), {}});
    });
    const Private setting;
    QTemporaryDir cache;
    QTemporaryDir project;
    const QProcessEnvironment environment = setting.withCache(cache.path());
    // The version the project pins is installed, so sync fetches no editor.
    if (!write(setting.engines.filePath(fixture::hostEditor(QStringLiteral("4.3-stable"))), {}) ||
        !write(project.filePath(QStringLiteral("project.godot")), projectGodot) ||
        !write(project.filePath(QStringLiteral("addons.json")),
               zipManifest(hosted.host().base(), addons)))
        return 1;
    const QStringList sync{QStringLiteral("sync"), QStringLiteral("--path"), project.path()};
    timedRun(orlund, sync, environment);
    // Ready as a hook or a CI step finds a project: its addons installed longer ago than the
    // coarsest tick of file times, and looked at once since. A look within that tick of a
    // file's writing cannot tell a change by its times, and reads the file.
    QThread::msleep(2500);
    timedRun(orlund, sync, environment);
    const int installed = filesBelow(project.filePath(QStringLiteral("addons")));
    const qsizetype asked = hosted.host().requests.size();
    if (installed != addons * files) {
        std::fprintf(stderr, "sync installed %d files, not %d\n", installed, addons * files);
        return 1;
    }
    const PairedSeconds times = timePairs(
        31, [&] { return timedRun(orlund, sync, environment); },
        [&] { return timedRun(orlund, {QStringLiteral("--version")}, environment); });
    report("orlund sync, ready (10 addons, 1,000 files)", "orlund --version", times);
    if (hosted.host().requests.size() != asked) {
        std::fprintf(stderr, "a sync with nothing to do asked the host %lld times\n",
                     qlonglong(hosted.host().requests.size() - asked));
        return 1;
    }
    return 0;
}

int benchZips() {
    constexpr int addons = 8;
    constexpr int files = 100;
    const FakeGitHubThread hosted([&](FakeGitHub& host) {
        host.delayAnswers(400);
        for (int addon = 0; addon < addons; ++addon)
            host.route(QStringLiteral("/a%1.zip").arg(addon), {200, addonZip(addon, files), {}});
    });
    const Private setting;
    const QByteArray manifest = zipManifest(hosted.host().base(), addons);
    const auto install = [&] {
        return timedInstall(manifest, QStringLiteral("addons"), addons * files, setting);
    };
    const auto fetchAndUnpack = [&] {
        QTemporaryDir folder;
        QStringList curl{QStringLiteral("-q"), QStringLiteral("--silent"),
                         QStringLiteral("--show-error"), QStringLiteral("--fail"),
                         QStringLiteral("--parallel"), QStringLiteral("--parallel-immediate"),
                         // curl 7.88 shows its meter of parallel transfers even when silent.
                         QStringLiteral("--no-progress-meter")};
        for (int addon = 0; addon < addons; ++addon)
            curl << QStringLiteral("--output")
                 << folder.filePath(QStringLiteral("a%1.zip").arg(addon))
                 << hosted.host().url(QStringLiteral("/a%1.zip").arg(addon)).toString();
        return secondsFor([&] {
            timedRun(QStringLiteral("curl"), curl, setting.environment);
            for (int addon = 0; addon < addons; ++addon)
                timedRun(QStringLiteral("unzip"),
                         {QStringLiteral("-q"), QStringLiteral("-d"),
                          folder.filePath(QStringLiteral("a%1").arg(addon)),
                          folder.filePath(QStringLiteral("a%1.zip").arg(addon))},
                         setting.environment);
        });
    };
    report("orlund addons install, 8 zips from a host 400 ms away", "curl --parallel + unzip",
           timePairs(15, install, fetchAndUnpack));
    return 0;
}

bool git(const QString& folder, const QStringList& arguments,
         const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"),
                  QStringList{QStringLiteral("-c"), QStringLiteral("user.name=Bench"),
                              QStringLiteral("-c"), QStringLiteral("user.email=bench@localhost")} +
                      arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A repository in `folder` of some hundreds of files over five commits, its addon in addons/x,
// the fourth commit tagged (annotated) `tag` and one more after it on main.
bool makeRepository(const QString& folder, const QString& tag,
                    const QProcessEnvironment& environment) {
    if (!QDir().mkpath(folder) || !git(folder,
                                       {QStringLiteral("init"), QStringLiteral("-q"),
                                        QStringLiteral("-b"), QStringLiteral("main")},
                                       environment))
        return false;
    for (int commit = 0; commit < 5; ++commit) {
        // The first commit writes every file; later ones change a tenth of them.
        for (int file = 0; file < 300; ++file) {
            if (commit > 0 && file % 10 != commit) continue;
            QByteArray text = script(commit, file);
            if (!write(folder + QStringLiteral("/addons/x/s%1/f%2.gd").arg(file % 6).arg(file),
                       text))
                return false;
        }
        for (int file = 0; file < 60; ++file)
            if ((commit == 0 || file % 10 == commit) &&
                !write(folder + QStringLiteral("/demo/scene%1.gd").arg(file), script(99, file)))
                return false;
        if (commit == 0 && (!write(folder + QStringLiteral("/addons/x/plugin.cfg"),
                                   "[plugin]\nname=\"X\"\nscript=\"s0/f0.gd\"\n") ||
                            !write(folder + QStringLiteral("/project.godot"), projectGodot) ||
                            !write(folder + QStringLiteral("/README.md"), "# X\n")))
            return false;
        if (!git(folder, {QStringLiteral("add"), QStringLiteral("-A")}, environment) ||
            !git(folder,
                 {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"),
                  QStringLiteral("Step %1").arg(commit)},
                 environment))
            return false;
        if (commit == 3 &&
            !git(folder,
                 {QStringLiteral("tag"), QStringLiteral("-a"), tag, QStringLiteral("-m"), tag},
                 environment))
            return false;
    }
    return true;
}

// A port that nothing listens on now, for git daemon to take.
quint16 freePort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) return 0;
    return server.serverPort();
}

bool answers(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

int benchGit() {
    const Private setting;
    const QString tag = QStringLiteral("v1.0");
    QTemporaryDir served;
    const QString repository = served.filePath(QStringLiteral("x"));
    if (!makeRepository(repository, tag, setting.environment)) {
        std::fprintf(stderr, "cannot make the repository\n");
        return 1;
    }
    const quint16 port = freePort();
    QProcess daemon;
    daemon.setProcessEnvironment(setting.environment);
    daemon.setStandardOutputFile(QProcess::nullDevice());
    daemon.setStandardErrorFile(QProcess::nullDevice());
    daemon.start(QStringLiteral("git"),
                 {QStringLiteral("daemon"), QStringLiteral("--export-all"),
                  QStringLiteral("--reuseaddr"), QStringLiteral("--listen=127.0.0.1"),
                  QStringLiteral("--port=%1").arg(port),
                  QStringLiteral("--base-path=") + served.path(), served.path()});
    for (int wait = 0; wait < 100 && !answers(port); ++wait)
        QThread::msleep(100);
    if (!answers(port)) {
        std::fprintf(stderr, "git daemon does not answer on port %d\n", port);
        return 1;
    }
    const QString url = QStringLiteral("git://127.0.0.1:%1/x").arg(port);
    const QByteArray manifest = "{\"addons\": {\"x\": {\"url\": \"" + url.toUtf8() +
                                "\", \"source\": \"remote\", \"checkout\": \"" + tag.toUtf8() +
                                "\", \"subfolder\": \"addons/x\"}}}\n";
    const int addonFiles = filesBelow(repository + QStringLiteral("/addons/x"));
    const auto install = [&] {
        return timedInstall(manifest, QStringLiteral("addons/x"), addonFiles, setting);
    };
    const auto cloneAndCopy = [&] {
        QTemporaryDir folder;
        const QString clone = folder.filePath(QStringLiteral("clone"));
        return secondsFor([&] {
            timedRun(QStringLiteral("git"),
                     {QStringLiteral("-c"), QStringLiteral("advice.detachedHead=false"),
                      QStringLiteral("clone"), QStringLiteral("--quiet"), QStringLiteral("--depth"),
                      QStringLiteral("1"), QStringLiteral("--branch"), tag, url, clone},
                     setting.environment);
            timedRun(QStringLiteral("cp"),
                     {QStringLiteral("-r"), clone + QStringLiteral("/addons/x"),
                      folder.filePath(QStringLiteral("x"))},
                     setting.environment);
        });
    };
    std::printf("repository: %d files, %d of them in addons/x, 5 commits, served by git daemon\n",
                filesBelow(repository) - filesBelow(repository + QStringLiteral("/.git")),
                addonFiles);
    report("orlund addons install, a git tag", "git clone --depth 1 + cp -r",
           timePairs(15, install, cloneAndCopy));
    daemon.terminate();
    if (!daemon.waitForFinished(10000)) daemon.kill();
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QStringList chosen = application.arguments().mid(1);
    if (chosen.isEmpty())
        chosen = {QStringLiteral("sync"), QStringLiteral("zips"), QStringLiteral("git")};
    int status = 0;
    for (const QString& which : std::as_const(chosen)) {
        if (which == u"sync")
            status |= benchSync();
        else if (which == u"zips")
            status |= benchZips();
        else if (which == u"git")
            status |= benchGit();
        else {
            std::fprintf(stderr, "Usage: bench_addons [sync] [zips] [git]\n");
            return 2;
        }
    }
    return status;
}
