// SPDX-License-Identifier: MIT
#include "addonlock.h"
#include "addons.h"
#include "archivecache.h"
#include "arguments.h"
#include "backend.h"
#include "commandline.h"
#include "settings.h"
#include "testing.h"

#include "addonfiles.h"
#include "capturedoutput.h"
#include "fakeassetlibrary.h"
#include "fakegithub.h"
#include "hostbuilds.h"
#include "installfolder.h"
#include "zipwriter.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace backend;
using namespace std::chrono_literals;

namespace {

using fixture::pluginCfg;
using fixture::readAll;
using fixture::treeOf;
using fixture::write;
using fixture::ZipEntry;

// The tests compare project.godot with these bytes to show that a command left it alone or put it
// back. It has no [editor_plugins] section, so whatever an install adds for a plugin stands out,
// and its 4.3 feature matches the 4.3-stable editor that the open and sync tests set out.
const QByteArray projectGodot = "; Engine configuration file.\n"
                                "config_version=5\n"
                                "\n"
                                "[application]\n"
                                "\n"
                                "config/name=\"Game\"\n"
                                "config/features=PackedStringArray(\"4.3\")\n";

// Gives 64 lower-case hex digits. The tests compare them as text with the lock's values and search
// for them in error messages, so the case of the letters matters.
QString digestOf(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Whether git can be run here: Windows under Wine has none.
bool gitThere() {
    // findExecutable answers an empty string when the search path holds no such program. Tests
    // that need a repository skip on false, and the table-driven ones skip just their "local"
    // rows.
    return !QStandardPaths::findExecutable(QStringLiteral("git")).isEmpty();
}

// Runs git with the tests' own identity, none of the machine's configuration.
bool git(const QString& folder, const QStringList& arguments) {
    // The -c options must stand before the subcommand, because git reads them as its own and not
    // as the subcommand's. Without the identity they give, a commit would fail, since initTestCase
    // points git away from the machine's configuration.
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"),
                  QStringList{QStringLiteral("-c"), QStringLiteral("user.name=Test"),
                              QStringLiteral("-c"), QStringLiteral("user.email=test@localhost")} +
                      arguments);
    // waitForFinished is false both when git could not be started and when it runs longer than a
    // minute. The exit code means something only after a normal exit, so the exit status is asked
    // first.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A git repository in `folder` with `files` committed on main, tagged `tag` when given.
bool makeRepository(const QString& folder, const QMap<QString, QByteArray>& files,
                    const QString& tag = {}) {
    if (!QDir().mkpath(folder)) return false;
    // A second call on the same folder finds .git and skips init, so its files become a further
    // commit on main. updateFollowsBranches uses this to move the branch on past its tag. Files of
    // the earlier call that the new one does not name stay in the repository.
    if (!QFileInfo::exists(folder + QStringLiteral("/.git")) &&
        !git(folder, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"),
                      QStringLiteral("main")}))
        return false;
    for (auto it = files.begin(); it != files.end(); ++it)
        if (!write(folder + u'/' + it.key(), it.value())) return false;
    // git refuses a commit with nothing in it, so a repeated call must change at least one file or
    // it answers false.
    if (!git(folder, {QStringLiteral("add"), QStringLiteral("-A")}) ||
        !git(folder, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"),
                      QStringLiteral("files")}))
        return false;
    // Without a tag the commit alone counts as success. The tag marks the commit just made, so a
    // later call without one leaves it pointing at the older state.
    return tag.isEmpty() || git(folder, {QStringLiteral("tag"), tag});
}

} // namespace

// Lets a list of zip entries be a column of test data, as archiveTrapsAreRefused needs. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace and before the
// column is first used.
Q_DECLARE_METATYPE(QList<fixture::ZipEntry>)

class AddonInstallTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeGitHub> server;
    std::unique_ptr<QTemporaryDir> home; // the user's, whose data folder keeps the stamps
    // Null when the variable was not set at all, which cleanup() tells apart from a value to put
    // back.
    QByteArray savedHome;
    QByteArray savedProfile;
    // Holds the project, the cache, the engines folder and whatever repository or linked folder a
    // test makes beside them. Replacing it in init() deletes the folder of the test before.
    std::unique_ptr<QTemporaryDir> work;
    QString project;
    QString cache;

    QString addons() const { return project + QStringLiteral("/addons"); }
    QString lockFile() const { return project + QStringLiteral("/addons.lock.json"); }

    // Serves `entries` as a zip at /NAME.zip; answers its address.
    QString serveZip(const QString& name, const QList<ZipEntry>& entries) {
        // Serving a second archive under a name already used stands for a server whose file has
        // changed. aChangedArchiveIsRefused depends on the later one being sent.
        const QString path = u'/' + name + QStringLiteral(".zip");
        server->route(path, {200, fixture::zipArchive(entries), {}});
        return server->url(path).toString();
    }

    // The server's address, without a "/" at the end.
    QByteArray baseText() const {
        // The manifests write "@BASE@/top.zip". With a slash left at the end of the base, that
        // would ask for "//top.zip", while serveZip routes "/top.zip".
        QByteArray base = server->base().toString().toUtf8();
        while (base.endsWith('/'))
            base.chop(1);
        return base;
    }

    // The manifest with "@BASE@" standing for the server and "@WORK@" for the work folder.
    bool writeManifest(QByteArray text, const QString& name = QStringLiteral("addons.json")) {
        // The text is taken by value, so the caller's copy keeps its placeholders. A manifest
        // packed inside an archive does not pass through here, and a test that makes one must fill
        // in the server's address itself.
        text.replace("@BASE@", baseText());
        text.replace("@WORK@", work->path().toUtf8());
        return write(project + u'/' + name, text);
    }

    // Calls the installer directly, without the command line. The tests give the two options in
    // the order frozen, force: {true, false} is a frozen install and {false, true} a forced one.
    Outcome install(const AddonInstallOptions& options = {}) {
        return outcomeOf([&] { return installAddons(project, options); });
    }

    // Takes the way a user's words take, through parsing to the exit status. The project's path is
    // added last, so the command works on the test's project and not on the folder the tests were
    // started in.
    Outcome command(QStringList words) {
        words << QStringLiteral("--path") << project;
        return outcomeOf([&] { return cli::runCommandLine(words, nullptr); });
    }

  private Q_SLOTS:
    void initTestCase() {
        // The machine's git configuration is none of the tests' business.
        qputenv("GIT_CONFIG_NOSYSTEM", "1");
        // The null device reads as an empty configuration file. Which name it has is decided by
        // looking for /dev/null when the tests run, not by the platform they were built for.
        qputenv("GIT_CONFIG_GLOBAL",
                QFile::exists(QStringLiteral("/dev/null")) ? "/dev/null" : "NUL");
    }

    // Qt runs this before each test function, and for one with a data table before each row.
    // Server, home, project and cache are therefore new each time, and nothing a row installs or
    // locks is there for the next.
    void init() {
        server = std::make_unique<FakeGitHub>();
        testing::setApiBase(server->base());
        // The short pause and limit keep the rows whose download is meant to fail from holding up
        // the whole run.
        testing::setRetryPause(20ms);
        testing::setNoDataLimit(5s);
        home = std::make_unique<QTemporaryDir>();
        // Both variables must be read before they are overwritten below. Otherwise cleanup() would
        // put back the temporary home instead of the real one.
        savedHome = qgetenv("HOME");
        savedProfile = qgetenv("USERPROFILE");
        qputenv("HOME", home->path().toLocal8Bit());
        qputenv("USERPROFILE", QDir::toNativeSeparators(home->path()).toLocal8Bit());
        QDir(home->path()).mkpath(QStringLiteral("AppData/Roaming")); // as a Windows profile has
        // Comes after HOME and USERPROFILE point at the temporary folder and is given that same
        // folder, so both ways of finding the home agree.
        startCore(platformName(), QDir::toNativeSeparators(home->path()));
        work = std::make_unique<QTemporaryDir>();
        project = work->filePath(QStringLiteral("game"));
        cache = work->filePath(QStringLiteral("cache"));
        // Nothing has made the game folder yet, so write has to create it on the way to the file.
        QVERIFY(write(project + QStringLiteral("/project.godot"), projectGodot));
        QDir().mkpath(cache);
        // The cache lies beside the project inside the work folder. Tests can thus delete it to
        // force a new download, and one that compares the whole work folder must leave cache/ out.
        setDownloadSources(cache, QString());
        // OS and APP_PATH are globals of the program, so they are set anew for each test. The
        // engines folder starts empty, and a test that needs an editor puts one there first.
        // ORLUND_DIR names the same folder through the environment.
        OS = platformName();
        APP_PATH = work->filePath(QStringLiteral("engines"));
        QDir().mkpath(APP_PATH);
        qputenv("ORLUND_DIR", APP_PATH.toLocal8Bit());
    }

    // Qt also runs this after a test that failed or skipped, so the program's settings and the
    // environment are put back however the test ended.
    void cleanup() {
        setDownloadSources(std::nullopt, std::nullopt);
        testing::reset();
        // The first pair is spelled out so that the list's type can be deduced from it, and the
        // second converts to it. A variable that was not set before is removed again, since
        // putting back an empty value would leave it set.
        for (const auto& [name, saved] :
             {std::pair{"HOME", savedHome}, {"USERPROFILE", savedProfile}})
            if (saved.isNull())
                qunsetenv(name);
            else
                qputenv(name, saved);
        qunsetenv("ORLUND_DIR");
        // Only assetsAreAddedByNumber sets this one. It is unset here and not there because a
        // failed check leaves the test at once and would skip a line at its end.
        qunsetenv("ORLUND_ASSET_LIBRARY");
    }

    // What each source, subfolder and name makes of the project's addons folder.
    void sourcesMakeTheirTrees_data() {
        // Qt calls this function before init() has made the server and work folder for the first
        // row, so neither address is known yet. The rows carry @BASE@ and @WORK@, and the test
        // fills them in.
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QStringList>("tree"); // below addons/

        // The archive's own folder gives way to the name in the manifest: tool-1.0/sub/b.gd
        // arrives as addons/tool/sub/b.gd.
        QTest::newRow("zip with one top folder, skipped")
            << QByteArray(R"({"addons": {"tool": {"url": "@BASE@/top.zip", "source": "zip"}}})")
            << QStringList{"tool/", "tool/a.gd", "tool/sub/", "tool/sub/b.gd"};
        // The top folder is skipped before the subfolder is looked up. demo/addons/jolt/tool.gd
        // becomes addons/jolt/tool.gd, and demo/project.godot, which lies outside the subfolder,
        // is not installed.
        QTest::newRow("zip, its subfolder")
            << QByteArray(
                   R"({"addons": {"jolt": {"url": "@BASE@/demo.zip", "source": "zip", "subfolder": "addons/jolt"}}})")
            << QStringList{"jolt/", "jolt/plugin.cfg", "jolt/tool.gd"};
        // A slash in the name makes two levels of folders, vendor/ and tool/ below it, and the
        // addon's files go into the inner one.
        QTest::newRow("a nested name")
            << QByteArray(
                   R"({"addons": {"vendor/tool": {"url": "@BASE@/top.zip", "source": "zip"}}})")
            << QStringList{"vendor/", "vendor/tool/", "vendor/tool/a.gd", "vendor/tool/sub/",
                           "vendor/tool/sub/b.gd"};
        // With no subfolder given, the whole repository is installed under the addon's name. Its
        // own addons/mine therefore ends up a second time inside, as addons/mine/addons/mine.
        QTest::newRow("git on disk, a tag")
            << QByteArray(
                   R"({"addons": {"mine": {"url": "@WORK@/repo", "source": "local", "checkout": "v1"}}})")
            << QStringList{"mine/", "mine/addons/", "mine/addons/mine/",
                           "mine/addons/mine/plugin.cfg", "mine/readme.txt"};
        // The relative address is taken from the project's folder: from game, "../repo" leads to
        // the repo folder beside it.
        QTest::newRow("git on disk, its subfolder, relative")
            << QByteArray(
                   R"({"addons": {"mine": {"url": "../repo", "source": "local", "subfolder": "addons/mine"}}})")
            << QStringList{"mine/", "mine/plugin.cfg"};
        // A link is one line of the tree, with its target behind the arrow, and the files below it
        // are not listed.
        QTest::newRow("a folder, linked")
            << QByteArray(R"({"addons": {"live": {"url": "@WORK@/live", "source": "symlink"}}})")
            << QStringList{"live -> @WORK@/live"};
        // Besides the comment, this text has commas before closing braces, which strict JSON
        // forbids, so the row covers both liberties.
        QTest::newRow("a comment, as addons.jsonc")
            << QByteArray("{\n  // the one we use\n  \"addons\": {\"tool\": {\"url\": "
                          "\"@BASE@/top.zip\", \"source\": \"zip\",},},\n}\n")
            << QStringList{"tool/", "tool/a.gd", "tool/sub/", "tool/sub/b.gd"};
    }

    void sourcesMakeTheirTrees() {
        QFETCH(QByteArray, manifest);
        QFETCH(QStringList, tree);
        // Both archives are served for every row, and the manifest decides which is fetched.
        // Entries whose names end in "/" and have no bytes are the archive's folders.
        serveZip(QStringLiteral("top"), {{"tool-1.0/", {}},
                                         {"tool-1.0/a.gd", "a"},
                                         {"tool-1.0/sub/", {}},
                                         {"tool-1.0/sub/b.gd", "b", false, true}});
        serveZip(QStringLiteral("demo"), {{"demo/project.godot", "x"},
                                          {"demo/addons/jolt/plugin.cfg", pluginCfg},
                                          {"demo/addons/jolt/tool.gd", "t"}});
        // Only the rows with a "local" source need git, so the others still run where there is
        // none.
        if (manifest.contains("\"local\"") && !gitThere()) QSKIP("git is not on the search path");
        if (gitThere())
            QVERIFY(makeRepository(work->filePath(QStringLiteral("repo")),
                                   {{"readme.txt", "r"}, {"addons/mine/plugin.cfg", pluginCfg}},
                                   QStringLiteral("v1")));
        QVERIFY(write(work->filePath(QStringLiteral("live/plugin.cfg")), pluginCfg));
        // The choice of name works only on the text with its placeholders. Once @BASE@ is filled
        // in, the "//" of a web address would make nearly each zip row look like one with a
        // comment.
        QVERIFY(writeManifest(manifest, manifest.contains("//") ? QStringLiteral("addons.jsonc")
                                                                : QStringLiteral("addons.json")));
        tree.replaceInStrings(QStringLiteral("@WORK@"), work->path());

        const Outcome outcome = install();
        // Asked before the status is checked, so that a system without junctions skips the row
        // instead of failing it.
        if (outcome.err.contains("refused the junction (error 50)"))
            QSKIP("this Windows makes no junctions (Wine)");
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        QCOMPARE(treeOf(addons()), tree);
        // What was installed is locked, file by file.
        const auto lock = readAddonLock(readAll(lockFile()), lockFile());
        // The reader answers either a lock or something else. The check comes first because
        // std::get on the wrong one would throw out of the test instead of reporting a failure.
        QVERIFY(std::holds_alternative<AddonLock>(lock));
        const AddonLock& locked = std::get<AddonLock>(lock);
        QCOMPARE(locked.addons.size(), 1);
        // The number of locked files must be the tree's lines without its folders, which end in
        // "/", and its links, which hold " -> ". The first row has four lines of which two are
        // folders, so two files; the linked row has one line and comes to none.
        const LockedAddon& one = locked.addons.first();
        // A linked folder is not Orlund's: none of its files are.
        QCOMPARE(one.files.size(), tree.size() - tree.filter(QRegularExpression("/$| -> ")).size());
        // The keys are paths below the addon's own folder, so a file is found at addons/NAME/KEY,
        // where NAME may itself hold a slash. For the linked row there are no files and the loop
        // does nothing.
        for (auto it = one.files.begin(); it != one.files.end(); ++it)
            QCOMPARE(it.value(),
                     digestOf(readAll(addons() + u'/' + locked.addons.firstKey() + u'/' + it.key()))
                         .toLatin1());
    }

    // A second install of what is installed fetches nothing and writes nothing; one with the
    // addon's folder gone takes it from the cache, offline.
    void reinstallsNeedNoNetwork() {
        if (!gitThere()) QSKIP("git is not on the search path");
        serveZip(QStringLiteral("top"), {{"tool/a.gd", "a"}});
        QVERIFY(makeRepository(work->filePath(QStringLiteral("repo")), {{"x.gd", "x"}}));
        QVERIFY(writeManifest(
            R"({"addons": {"tool": {"url": "@BASE@/top.zip", "source": "zip"}, "mine": {"url": "@WORK@/repo", "source": "local"}}})"));
        QCOMPARE(install().status, 0);
        // The state after the first install is what the second is held against: the lock's bytes,
        // the time it was written and the number of requests the server has seen.
        const QByteArray lock = readAll(lockFile());
        const QDateTime written = QFileInfo(lockFile()).lastModified();
        const qsizetype asked = server->requests.size();

        const Outcome again = install();
        QCOMPARE(again.status, 0);
        QCOMPARE(server->requests.size(), asked);
        QCOMPARE(readAll(lockFile()), lock);
        // Equal bytes alone would not show a lock that was written again with the same text. Its
        // time does.
        QCOMPARE(QFileInfo(lockFile()).lastModified(), written);

        // Offline: the server is gone, and so is the repository.
        server.reset();
        // With the server, the repository and the installed folders all gone, the cache is the one
        // place left from which a.gd and x.gd can come back.
        QVERIFY(QDir(work->filePath(QStringLiteral("repo"))).removeRecursively());
        QVERIFY(QDir(addons()).removeRecursively());
        const Outcome offline = install();
        QVERIFY2(offline.status == 0, offline.err.constData());
        QCOMPARE(readAll(addons() + QStringLiteral("/tool/a.gd")), QByteArray("a"));
        QCOMPARE(readAll(addons() + QStringLiteral("/mine/x.gd")), QByteArray("x"));
        // Putting the addons back must not count as a change to what is locked.
        QCOMPARE(readAll(lockFile()), lock);
    }

    // --frozen installs nothing, and changes no lock, unless the lock holds for every entry.
    void frozenRefusesWhatTheLockLacks_data() {
        QTest::addColumn<bool>("locked");     // an install ran before
        QTest::addColumn<QByteArray>("then"); // the manifest after it
        QTest::addColumn<QString>("said");

        // Also the manifest that the test installs for the rows with a lock, so the rows below
        // differ from it in a single respect each.
        const QByteArray one =
            R"({"addons": {"tool": {"url": "@BASE@/top.zip", "source": "zip"}}})";
        QTest::newRow("no lock") << false << one << "tool is not in addons.lock.json";
        // Name and address are as locked and only a subfolder was added, which is enough to make
        // the entry a changed one.
        QTest::newRow("an entry changed")
            << true
            << QByteArray(
                   R"({"addons": {"tool": {"url": "@BASE@/top.zip", "source": "zip", "subfolder": "x"}}})")
            << "tool changed since addons.lock.json was written";
        QTest::newRow("an entry added")
            << true
            << QByteArray(
                   R"({"addons": {"tool": {"url": "@BASE@/top.zip", "source": "zip"}, "more": {"url": "@BASE@/top.zip", "source": "zip"}}})")
            << "more is not in addons.lock.json";
        // The comparison runs both ways: a lock with more in it than the manifest is refused as
        // well.
        QTest::newRow("an entry gone")
            << true << QByteArray(R"({"addons": {}})")
            << "tool is in addons.lock.json but no longer in the manifest";
    }

    void frozenRefusesWhatTheLockLacks() {
        QFETCH(bool, locked);
        QFETCH(QByteArray, then);
        QFETCH(QString, said);
        serveZip(QStringLiteral("top"), {{"tool/a.gd", "a"}});
        if (locked) {
            QVERIFY(writeManifest(
                R"({"addons": {"tool": {"url": "@BASE@/top.zip", "source": "zip"}}})"));
            QCOMPARE(install().status, 0);
            // Without this, the folder from the first install would still be there, and its
            // absence below could not show that the frozen run installed nothing.
            QVERIFY(QDir(addons()).removeRecursively());
        }
        QVERIFY(writeManifest(then));
        // Read after the manifest has been changed and before the frozen run, so a difference
        // below could come from that run alone.
        const QByteArray lock = readAll(lockFile());

        const Outcome outcome = install({true, false});
        QCOMPARE(outcome.status, 1);
        QVERIFY2(outcome.err.contains(said.toUtf8()), outcome.err.constData());
        QVERIFY(!QFileInfo::exists(addons() + QStringLiteral("/tool")));
        QCOMPARE(readAll(lockFile()), lock);
    }

    // A linked folder is the user's: nothing below it is locked, and removing the addon, even
    // with --force, takes the link alone.
    void aLinkedFolderIsNeverWalked() {
        // The folder lies outside the project, so only the link inside addons/ belongs to the
        // project.
        const QString live = work->filePath(QStringLiteral("live"));
        QVERIFY(write(live + QStringLiteral("/plugin.cfg"), pluginCfg));
        QVERIFY(write(live + QStringLiteral("/tool.gd"), "t"));
        QVERIFY(
            writeManifest(R"({"addons": {"live": {"url": "@WORK@/live", "source": "symlink"}}})"));
        const Outcome linked = install();
        if (linked.err.contains("refused the junction (error 50)"))
            QSKIP("this Windows makes no junctions (Wine)");
        QVERIFY2(linked.status == 0, linked.err.constData());
        const AddonLock lock = std::get<AddonLock>(readAddonLock(readAll(lockFile()), lockFile()));
        QVERIFY(lock.addons.value(QStringLiteral("live")).files.isEmpty());
        QVERIFY(QFileInfo(addons() + QStringLiteral("/live")).isSymLink());

        // Forced on purpose: this is the removal that may delete files the lock does not know, and
        // even so the folder behind the link must keep both of its files.
        const Outcome removed = command({"addons", "remove", "live", "--force"});
        QVERIFY2(removed.status == 0, removed.err.constData());
        // QFileInfo::exists follows links and would also be false for a link whose target is gone.
        // The look into the linked folder on the next line makes clear that it was the link that
        // went.
        QVERIFY(!QFileInfo::exists(addons() + QStringLiteral("/live")));
        QCOMPARE(treeOf(live), (QStringList{"plugin.cfg", "tool.gd"}));
        // The linked folder holds a plugin.cfg. Whatever the install wrote into project.godot
        // because of it must be gone again, byte for byte.
        QCOMPARE(readAll(project + QStringLiteral("/project.godot")), projectGodot);
    }

    // A file the user changed is never overwritten: the addon stays as it is, the file is named;
    // --force replaces it. A file Orlund never installed goes on with the addon.
    void changedFilesAreKept() {
        // The two versions differ in a.gd alone. The refusal can therefore be expected to name
        // exactly one file, and b.gd shows that an unchanged one is not counted.
        serveZip(QStringLiteral("v1"), {{"tool/a.gd", "one"}, {"tool/b.gd", "b"}});
        serveZip(QStringLiteral("v2"), {{"tool/a.gd", "two"}, {"tool/b.gd", "b"}});
        QVERIFY(
            writeManifest(R"({"addons": {"tool": {"url": "@BASE@/v1.zip", "source": "zip"}}})"));
        QCOMPARE(install().status, 0);
        QVERIFY(write(addons() + QStringLiteral("/tool/a.gd"), "mine"));
        // This file is not in the lock. It must not be counted among those that differ, which the
        // "1 file" in the message below shows, and it must outlive the forced install.
        QVERIFY(write(addons() + QStringLiteral("/tool/a.gd.import"), "editor's"));
        QVERIFY(
            writeManifest(R"({"addons": {"tool": {"url": "@BASE@/v2.zip", "source": "zip"}}})"));
        // Taken while the manifest already asks for v2 but the lock still describes v1. The
        // refused install must leave it so, or the changed file would later be measured against
        // the wrong version.
        const QByteArray lock = readAll(lockFile());

        const Outcome refused = install();
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.contains("tool: 1 file differs from addons.lock.json (a.gd)"),
                 refused.err.constData());
        QCOMPARE(readAll(addons() + QStringLiteral("/tool/a.gd")), QByteArray("mine"));
        QCOMPARE(readAll(lockFile()), lock);

        // Force replaces the file the user changed, but it does not empty the folder: a.gd.import,
        // which neither version carries, is still there afterwards.
        const Outcome forced = install({false, true});
        QVERIFY2(forced.status == 0, forced.err.constData());
        QCOMPARE(readAll(addons() + QStringLiteral("/tool/a.gd")), QByteArray("two"));
        QCOMPARE(readAll(addons() + QStringLiteral("/tool/a.gd.import")), QByteArray("editor's"));
        QVERIFY(readAll(lockFile()) != lock);
    }

    // Nothing of an archive that names a place outside its addon's folder is written.
    void archiveTrapsAreRefused_data() {
        QTest::addColumn<QList<ZipEntry>>("entries");
        QTest::addColumn<QString>("said");

        // Joined to addons/, the second entry would land beside project.godot, as game/evil.gd. An
        // ordinary file comes first, so the row also shows that the good part of a bad archive is
        // not kept.
        QTest::newRow("..") << QList<ZipEntry>{{"tool/a.gd", "a"}, {"tool/../../evil.gd", "x"}}
                            << "holds \"..\"";
        QTest::newRow("absolute") << QList<ZipEntry>{{"tool/a.gd", "a"}, {"/tmp/evil.gd", "x"}}
                                  << "is absolute";
        // The entry's bytes are the link's target, and its last flag makes it a link. Three steps
        // up from inside the tool folder lead out of it.
        QTest::newRow("a link out")
            << QList<ZipEntry>{{"tool/a.gd", "a"},
                               {"tool/out", "../../..", false, false, false, true}}
            << "leads out of its folder";
        // One name is used both as a file and as the folder of another entry, so the two cannot
        // both be unpacked.
        QTest::newRow("a file where a folder goes")
            << QList<ZipEntry>{{"tool/sub", "file"}, {"tool/sub/a.gd", "a"}}
            << "where a folder must go";
        // The empty list tells the test to serve a web page instead of an archive. It is sent with
        // status 200, so the bytes alone give it away.
        QTest::newRow("no zip") << QList<ZipEntry>{} << "is no zip archive";
    }

    void archiveTrapsAreRefused() {
        QFETCH(QList<ZipEntry>, entries);
        QFETCH(QString, said);
        if (entries.isEmpty())
            server->route(QStringLiteral("/trap.zip"), {200, "<html>not found</html>", {}});
        else
            serveZip(QStringLiteral("trap"), entries);
        QVERIFY(
            writeManifest(R"({"addons": {"tool": {"url": "@BASE@/trap.zip", "source": "zip"}}})"));
        // The whole work folder is noted and not just the project, since these archives aim at
        // places outside addons/. It is taken after the manifest is written, so that file is in
        // both lists.
        const QStringList before = treeOf(work->path());

        const Outcome outcome = install();
        // On Windows this row asks only that no link was made. It leaves before the status and
        // message are checked, because the install need not fail there.
        if (OS == u"Windows" && said.contains(u"leads out")) {
            // Windows' tar writes a link as a file holding its target: nothing leads out.
            QVERIFY(!QFileInfo(addons() + QStringLiteral("/tool/out")).isSymLink());
            return;
        }
        QCOMPARE(outcome.status, 1);
        QVERIFY2(outcome.err.contains("tool: "), outcome.err.constData());
        QVERIFY2(outcome.err.contains(said.toUtf8()), outcome.err.constData());
        // The cache may keep the archive; the project and everything around it are as they were.
        QStringList after = treeOf(work->path());
        // The prefix also takes out the line for the cache folder itself. Both lists are cut
        // alike, so what remains compares everything else in the work folder.
        after.removeIf([](const QString& path) { return path.startsWith(u"cache/"); });
        QStringList expected = before;
        expected.removeIf([](const QString& path) { return path.startsWith(u"cache/"); });
        QCOMPARE(after, expected);
        // The project had no lock before, so a refused first install must not leave one.
        QVERIFY(!QFileInfo::exists(lockFile()));
    }

    // The server's file changed since it was locked: refused, both digests named, nothing changed.
    void aChangedArchiveIsRefused() {
        // Kept under a name because its digest is worked out again at the end. That relies on
        // zipArchive giving the same bytes for the same entries each time.
        const QList<ZipEntry> first{{"tool/a.gd", "one"}};
        serveZip(QStringLiteral("top"), first);
        QVERIFY(
            writeManifest(R"({"addons": {"tool": {"url": "@BASE@/top.zip", "source": "zip"}}})"));
        QCOMPARE(install().status, 0);
        // Both the installed folder and the cached archive must go. With either still there, the
        // install would have no need to ask the server and would not see the new file.
        QVERIFY(QDir(addons()).removeRecursively());
        QVERIFY(QDir(cache).removeRecursively());
        QDir().mkpath(cache);
        serveZip(QStringLiteral("top"), {{"tool/a.gd", "two"}});
        const QByteArray lock = readAll(lockFile());

        const Outcome outcome = install();
        QCOMPARE(outcome.status, 1);
        const QByteArray was = digestOf(fixture::zipArchive(first)).toLatin1();
        const QByteArray now = digestOf(fixture::zipArchive({{"tool/a.gd", "two"}})).toLatin1();
        // The digest of the archive just fetched has to follow these words directly, while the
        // locked one may stand anywhere in the message.
        QVERIFY2(outcome.err.contains("tool: the archive's SHA-256 is " + now),
                 outcome.err.constData());
        QVERIFY2(outcome.err.contains(was), outcome.err.constData());
        QVERIFY(!QFileInfo::exists(addons() + QStringLiteral("/tool")));
        QCOMPARE(readAll(lockFile()), lock);
    }

    // An addon's editor plugin is switched on when it comes and off when it goes, and nothing
    // else of project.godot changes; "enable": false leaves it alone.
    void pluginsAreSwitched() {
        // Both addons carry a plugin.cfg, so only the "enable" setting can explain why one is
        // switched on and the other is not.
        serveZip(QStringLiteral("tool"), {{"tool/plugin.cfg", pluginCfg}, {"tool/tool.gd", "t"}});
        serveZip(QStringLiteral("quiet"), {{"quiet/plugin.cfg", pluginCfg}});
        QVERIFY(writeManifest(
            R"({"addons": {"tool": {"url": "@BASE@/tool.zip", "source": "zip"}, "quiet": {"url": "@BASE@/quiet.zip", "source": "zip", "enable": false}}})"));
        QCOMPARE(install().status, 0);
        // The whole file is compared: the old text unchanged, then a blank line, then the new
        // section with tool as its single entry.
        QCOMPARE(readAll(project + QStringLiteral("/project.godot")),
                 projectGodot +
                     "\n[editor_plugins]\n\nenabled=PackedStringArray(\"res://addons/tool/"
                     "plugin.cfg\")\n");

        const Outcome removed =
            outcomeOf([&] { return removeAddons(project, {QStringLiteral("tool")}, false); });
        QVERIFY2(removed.status == 0, removed.err.constData());
        // tool's was the last plugin in the list, so the section goes with it, along with the
        // blank line that was put before it. What is left is the file as init() wrote it.
        QCOMPARE(readAll(project + QStringLiteral("/project.godot")), projectGodot);
        QVERIFY(!QFileInfo::exists(addons() + QStringLiteral("/tool")));
        QVERIFY(QFileInfo::exists(addons() + QStringLiteral("/quiet/plugin.cfg")));
    }

    // What an install cut short left is cleaned at the next run; folders no manifest names stay.
    void leftoversAreCleanedAndStrangersStay() {
        serveZip(QStringLiteral("top"), {{"tool/a.gd", "a"}});
        // Neither this folder nor copied/ is named in the manifest. The beginning of its name is
        // what tells a half-finished unpacking from a folder the user put there.
        QVERIFY(write(addons() + QStringLiteral("/.orlund-unpacking-dead/tool/a.gd"), "half"));
        QVERIFY(write(addons() + QStringLiteral("/copied/by_hand.gd"), "mine"));
        QVERIFY(
            writeManifest(R"({"addons": {"tool": {"url": "@BASE@/top.zip", "source": "zip"}}})"));
        QCOMPARE(install().status, 0);
        QCOMPARE(treeOf(addons()),
                 (QStringList{"copied/", "copied/by_hand.gd", "tool/", "tool/a.gd"}));
    }

    // Removing keeps the files Orlund did not install, and names them, unless --force.
    void removeKeepsTheUsersFiles() {
        serveZip(QStringLiteral("top"), {{"tool/a.gd", "a"}});
        // The comment and the line breaks are there to show that removing an entry edits the text
        // in place and does not write the manifest out anew.
        QVERIFY(writeManifest(
            "{\n  \"addons\": {\n    // ours\n    \"tool\": {\"url\": \"@BASE@/top.zip\", "
            "\"source\": \"zip\"}\n  }\n}\n",
            QStringLiteral("addons.jsonc")));
        QCOMPARE(install().status, 0);
        QVERIFY(write(addons() + QStringLiteral("/tool/notes.txt"), "mine"));

        const Outcome removed = command({"addons", "remove", "tool"});
        // Keeping a file is no failure: the command ends with 0 and names the file on the error
        // stream.
        QCOMPARE(removed.status, 0);
        QVERIFY2(removed.err.contains("notes.txt"), removed.err.constData());
        QCOMPARE(treeOf(addons()), (QStringList{"tool/", "tool/notes.txt"}));
        // The entry's lines are gone, while the comment above it, the indentation and the now
        // empty "addons" object remain.
        QCOMPARE(readAll(project + QStringLiteral("/addons.jsonc")),
                 QByteArray("{\n  \"addons\": {\n    // ours\n  }\n}\n"));
    }

    // An addon's own addons.json brings its addons into the same folder; one entry asked for
    // twice alike is installed once, and two that differ are both named.
    void addonsOfAddons_data() {
        // The rows carry @BASE@ here too, since the server does not exist yet when they are built.
        QTest::addColumn<QByteArray>("inner"); // the addons.json that the addon "outer" carries
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("installed");

        QTest::newRow("brings one")
            << QByteArray(R"({"addons": {"inner": {"url": "@BASE@/inner.zip", "source": "zip"}}})")
            << 0 << QStringList{"inner", "outer", "tool"};
        QTest::newRow("asks for the project's own, alike")
            << QByteArray(R"({"addons": {"tool": {"url": "@BASE@/tool.zip", "source": "zip"}}})")
            << 0 << QStringList{"outer", "tool"};
        // Same name, other address, so there is no telling which is meant. The run ends with 1,
        // yet outer and the project's own tool are both expected in place.
        QTest::newRow("asks for the project's own, differently")
            << QByteArray(R"({"addons": {"tool": {"url": "@BASE@/inner.zip", "source": "zip"}}})")
            << 1 << QStringList{"outer", "tool"};
    }

    void addonsOfAddons() {
        QFETCH(QByteArray, inner);
        QFETCH(int, status);
        QFETCH(QStringList, installed);
        // Must happen before the text is packed into outer.zip, because writeManifest fills in
        // only the project's own manifest.
        inner.replace("@BASE@", baseText());
        serveZip(QStringLiteral("outer"), {{"outer/a.gd", "a"}, {"outer/addons.json", inner}});
        serveZip(QStringLiteral("inner"), {{"inner/b.gd", "b"}});
        serveZip(QStringLiteral("tool"), {{"tool/c.gd", "c"}});
        QVERIFY(writeManifest(
            R"({"addons": {"outer": {"url": "@BASE@/outer.zip", "source": "zip"}, "tool": {"url": "@BASE@/tool.zip", "source": "zip"}}})"));
        const Outcome outcome = install();
        QCOMPARE(outcome.status, status);
        if (status != 0)
            QVERIFY2(outcome.err.contains("tool is asked for twice"), outcome.err.constData());
        // Lists the folders directly below addons/. Hidden ones are left out by these filters, and
        // the list is sorted to match the order the rows are written in.
        QStringList found = QDir(addons()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        found.sort();
        QCOMPARE(found, installed);
        // A second run finds everything as the lock says.
        if (status == 0) {
            // Nothing is locked as a whole after a conflict, so the second run is tried only for
            // the rows that succeed. An unchanged number of requests shows that the addons of
            // addons are remembered too.
            const qsizetype asked = server->requests.size();
            QCOMPARE(install().status, 0);
            QCOMPARE(server->requests.size(), asked);
        }
    }

    // An addon whose new version no longer brings one takes it away with it.
    void anAddonOfAnAddonGoesWithIt() {
        // The two versions of outer are two archives under two addresses, so changing the address
        // in the manifest is what updates it.
        serveZip(
            QStringLiteral("outer1"),
            {{"outer/a.gd", "a"},
             {"outer/addons.json",
              QByteArray(R"({"addons": {"inner": {"url": "@BASE@/inner.zip", "source": "zip"}}})")
                  .replace("@BASE@", baseText())}});
        serveZip(QStringLiteral("outer2"), {{"outer/a.gd", "a2"}});
        serveZip(QStringLiteral("inner"), {{"inner/b.gd", "b"}});
        QVERIFY(writeManifest(
            R"({"addons": {"outer": {"url": "@BASE@/outer1.zip", "source": "zip"}}})"));
        QCOMPARE(install().status, 0);
        // Without this check, finding no inner folder later would prove nothing, as it might never
        // have been installed.
        QVERIFY(QFileInfo::exists(addons() + QStringLiteral("/inner/b.gd")));

        QVERIFY(writeManifest(
            R"({"addons": {"outer": {"url": "@BASE@/outer2.zip", "source": "zip"}}})"));
        const Outcome outcome = install();
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        // outer/addons.json is gone as well, since the new archive does not carry it, though it
        // belonged to the same addon.
        QCOMPARE(treeOf(addons()), (QStringList{"outer/", "outer/a.gd"}));
        // Searching the raw text catches both the addon's name and the address of its archive.
        QVERIFY(!readAll(lockFile()).contains("inner"));
    }

    // update moves a branch to where it is now and says so; an addon at a tag stays.
    void updateFollowsBranches() {
        if (!gitThere()) QSKIP("git is not on the search path");
        const QString repo = work->filePath(QStringLiteral("repo"));
        QVERIFY(makeRepository(repo, {{"a.gd", "one"}}, QStringLiteral("v1")));
        // Both entries come from one repository and differ only in "checkout", so any difference
        // between them after the update comes from the tag.
        QVERIFY(writeManifest(
            R"({"addons": {"moving": {"url": "@WORK@/repo", "source": "local"}, "pinned": {"url": "@WORK@/repo", "source": "local", "checkout": "v1"}}})"));
        QCOMPARE(install().status, 0);
        const QByteArray before = readAll(lockFile());
        // Adds a second commit to main without a tag, so v1 still stands for the commit in which
        // a.gd holds "one".
        QVERIFY(makeRepository(repo, {{"a.gd", "two"}}));

        // An install keeps what the lock says.
        QCOMPARE(install().status, 0);
        // The branch has moved on, but a plain install goes by the commit in the lock and not by
        // the newest one.
        QCOMPARE(readAll(addons() + QStringLiteral("/moving/a.gd")), QByteArray("one"));

        // No names are given, so the update covers both addons, and pinned had its chance to move.
        const Outcome updated = command({"addons", "update"});
        QVERIFY2(updated.status == 0, updated.err.constData());
        QVERIFY2(updated.out.contains("moving ") && updated.out.contains(" → "),
                 updated.out.constData());
        // The space after the name keeps the check to lines that report on the addon itself.
        QVERIFY2(!updated.out.contains("pinned "), updated.out.constData());
        QCOMPARE(readAll(addons() + QStringLiteral("/moving/a.gd")), QByteArray("two"));
        QCOMPARE(readAll(addons() + QStringLiteral("/pinned/a.gd")), QByteArray("one"));
        QVERIFY(readAll(lockFile()) != before);
    }

    // What `orlund addons` says of each addon.
    void listSaysEachState() {
        serveZip(QStringLiteral("top"), {{"tool/a.gd", "a"}, {"tool/b.gd", "b"}});
        // Both addons are installed first and then spoilt in different ways. The third entry is
        // added to the manifest afterwards, so the lock knows nothing of it.
        QVERIFY(writeManifest(
            R"({"addons": {"tool": {"url": "@BASE@/top.zip", "source": "zip"}, "gone": {"url": "@BASE@/top.zip", "source": "zip"}}})"));
        QCOMPARE(install().status, 0);
        QVERIFY(QDir(addons() + QStringLiteral("/gone")).removeRecursively());
        QVERIFY(write(addons() + QStringLiteral("/tool/a.gd"), "changed"));
        QVERIFY(writeManifest(
            R"({"addons": {"tool": {"url": "@BASE@/top.zip", "source": "zip"}, "gone": {"url": "@BASE@/top.zip", "source": "zip"}, "new": {"url": "@BASE@/top.zip", "source": "zip"}}})"));
        const Outcome listed = command({"addons"});
        QCOMPARE(listed.status, 0);
        // The output ends in a line break, which would otherwise give a fourth, empty line.
        const QStringList lines = QString::fromUtf8(listed.out).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        // The lines come in the manifest's order, not the alphabet's: tool, gone, new. Their
        // columns are parted by tabs, with the name first and the state last.
        QVERIFY2(lines[0].startsWith(u"tool\tzip\tsha256:") &&
                     lines[0].endsWith(u"\tchanged (1 file)"),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(u"gone\tzip\t") && lines[1].endsWith(u"\tmissing"),
                 qPrintable(lines[1]));
        // With no entry in the lock there is no version to show, so the third column holds a dash.
        QCOMPARE(lines[2], QStringLiteral("new\tzip\t-\tdiffers from the lock"));
    }

    // What one look learnt of the files spares the next from reading them, and a project found
    // ready is seen to be so at a glance the next time; but neither ever hides a change, however
    // little of it shows in the file's size and times, nor a crash's leftover.
    void keptStampsHideNoChange_data() {
        QTest::addColumn<QString>("file");     // written below addons/
        QTest::addColumn<QByteArray>("bytes"); // what it then holds; empty: deleted
        QTest::addColumn<bool>("timeKept");    // its modification time set back as it was
        QTest::addColumn<QString>("state");    // tool's, as `orlund addons` says it
        QTest::addColumn<int>("status");       // of the install that follows
        QTest::addColumn<bool>("stays");       // the file after it

        const QString a = QStringLiteral("tool/a.gd"); // installed holding "one"
        // The file is written again with the same bytes. That may make a kept stamp stale, but it
        // must not make the addon a changed one.
        QTest::newRow("as it was") << a << QByteArray("one") << true << "installed" << 0 << true;
        QTest::newRow("longer") << a << QByteArray("longer") << false << "changed (1 file)" << 1
                                << true;
        // "one" and "two" are both three bytes long, and the time is set back, so neither size nor
        // modification time tells them apart. What is left is the time of the change itself, which
        // setting the modification time does not turn back.
        QTest::newRow("same size, time set back")
            << a << QByteArray("two") << true << "changed (1 file)" << 1 << true;
        // The folder and b.gd are still there, so the addon counts as changed by one file and not
        // as missing.
        QTest::newRow("deleted") << a << QByteArray() << false << "changed (1 file)" << 1 << false;
        // tool itself is in order, and the install succeeds. But a glance that looked only at the
        // locked files would leave this folder lying there.
        QTest::newRow("a crash's leftover")
            << QStringLiteral(".orlund-unpacking-dead/tool/a.gd") << QByteArray("half") << false
            << "installed" << 0 << false;
    }

    void keptStampsHideNoChange() {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, timeKept);
        QFETCH(QString, state);
        QFETCH(int, status);
        QFETCH(bool, stays);
        // The row that writes "one" again still runs on Windows, since its answer is the same
        // whether or not the change is noticed.
        if (fixture::onWindows() && timeKept && bytes != "one")
            QSKIP("Windows tells no change time: a same-sized change with its time set back is "
                  "found only by a look without stamps");
        serveZip(QStringLiteral("v1"), {{"tool/a.gd", "one"}, {"tool/b.gd", "b"}});
        QVERIFY(
            writeManifest(R"({"addons": {"tool": {"url": "@BASE@/v1.zip", "source": "zip"}}})"));
        QCOMPARE(install().status, 0);
        // An hour on, the files were written long before each look: what the first install
        // keeps stands for the second, which finds the project ready at a glance.
        testing::setClockAhead(1h);
        QCOMPARE(install().status, 0);
        QCOMPARE(install().status, 0);

        const QString path = addons() + u'/' + file;
        // For the leftover row the file does not exist yet and this time is not valid. It goes
        // unused, because that row does not keep the time.
        const QDateTime modified = QFileInfo(path).lastModified();
        if (bytes.isEmpty()) {
            QVERIFY(QFile::remove(path));
        } else {
            QVERIFY(write(path, bytes));
            QFile written(path);
            // Comes after the write, which would otherwise move the time on again. Opening for
            // reading and writing leaves the bytes alone, and a row that does not keep the time
            // does not open the file at all.
            QVERIFY(!timeKept ||
                    (written.open(QIODevice::ReadWrite) &&
                     written.setFileTime(modified, QFileDevice::FileModificationTime)));
        }
        // The install runs before the list, so the state shown below is also what a refused
        // install left: it must neither repair the file nor note it down as good.
        QCOMPARE(install().status, status);
        QCOMPARE(QFileInfo::exists(path), stays);
        const Outcome listed = command({"addons"});
        // One addon gives one line, and the part behind its last tab is the state.
        QCOMPARE(QString::fromUtf8(listed.out).trimmed().section(u'\t', -1), state);
    }

    // A file an update puts in place of another of the same size, with the same time from its
    // archive, is the new one to the next look, not the old one its stamp was kept for.
    void anUpdatedFileIsNotTakenForTheOld() {
        // Both versions of a.gd are three bytes long, so the size cannot give the new one away.
        serveZip(QStringLiteral("v1"), {{"tool/a.gd", "one"}});
        serveZip(QStringLiteral("v2"), {{"tool/a.gd", "two"}});
        QVERIFY(
            writeManifest(R"({"addons": {"tool": {"url": "@BASE@/v1.zip", "source": "zip"}}})"));
        QCOMPARE(install().status, 0);
        // As above, the clock is moved on so that what is noted about the old file counts as
        // settled. The second install then works from it, and that is the note the update has to
        // make useless.
        testing::setClockAhead(1h);
        QCOMPARE(install().status, 0);
        QVERIFY(
            writeManifest(R"({"addons": {"tool": {"url": "@BASE@/v2.zip", "source": "zip"}}})"));
        QCOMPARE(install().status, 0);
        QCOMPARE(readAll(addons() + QStringLiteral("/tool/a.gd")), QByteArray("two"));
        const Outcome listed = command({"addons"});
        QCOMPARE(QString::fromUtf8(listed.out).trimmed().section(u'\t', -1),
                 QStringLiteral("installed"));
        // If the new file were measured against the old one's stamp, this run would refuse it as
        // changed by the user.
        QCOMPARE(install().status, 0);
    }

    // Bad input: one line, status 1, the project as it was.
    void badInputChangesNothing_data() {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QString>("said");

        // The value is missing on the second line, and the message must name that line after the
        // file.
        QTest::newRow("not JSON") << QByteArray("{\"addons\": {\n  \"x\": }\n}")
                                  << "addons.json:2:";
        QTest::newRow("an unknown source")
            << QByteArray(R"({"addons": {"x": {"url": "u", "source": "ftp"}}})") << "ftp";
        QTest::newRow("an unknown ref")
            << QByteArray(
                   R"({"addons": {"x": {"url": "@WORK@/repo", "source": "local", "checkout": "nowhere"}}})")
            << "x: ";
        QTest::newRow("a 404")
            << QByteArray(R"({"addons": {"x": {"url": "@BASE@/missing.zip", "source": "zip"}}})")
            << "x: ";
        // This one fails late, after the archive has been fetched successfully, so it shows that
        // nothing from that stage is left in the project.
        QTest::newRow("no such subfolder")
            << QByteArray(
                   R"({"addons": {"x": {"url": "@BASE@/top.zip", "source": "zip", "subfolder": "addons/none"}}})")
            << "has no folder";
    }

    void badInputChangesNothing() {
        QFETCH(QByteArray, manifest);
        QFETCH(QString, said);
        serveZip(QStringLiteral("top"), {{"tool/a.gd", "a"}});
        server->route(QStringLiteral("/missing.zip"), {404, "no", {}});
        if (manifest.contains("\"local\"") && !gitThere()) QSKIP("git is not on the search path");
        if (gitThere())
            QVERIFY(makeRepository(work->filePath(QStringLiteral("repo")), {{"a.gd", "a"}}));
        QVERIFY(writeManifest(manifest));
        const Outcome outcome = command({"addons", "install"});
        QCOMPARE(outcome.status, 1);
        QVERIFY2(outcome.err.contains(said.toUtf8()), outcome.err.constData());
        QVERIFY(!QFileInfo::exists(lockFile()));
        // Hidden entries are asked for as well, so a leftover unpacking folder would be seen. A
        // folder that does not exist also gives an empty list, so it does not matter whether
        // addons/ was made.
        QCOMPARE(QDir(addons()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(readAll(project + QStringLiteral("/project.godot")), projectGodot);
    }

    // Opening a fresh checkout installs the locked addons that are missing, and nothing else:
    // no entry is resolved again, no changed file replaced, nothing said of either.
    void openingInstallsWhatIsMissing() {
        serveZip(QStringLiteral("a"), {{"a/a.gd", "a"}});
        serveZip(QStringLiteral("b"), {{"b/b.gd", "b"}});
        QVERIFY(writeManifest(
            R"({"addons": {"a": {"url": "@BASE@/a.zip", "source": "zip"}, "b": {"url": "@BASE@/b.zip", "source": "zip"}}})"));
        QCOMPARE(install().status, 0);
        // Three things are out of order at once: a is locked but missing, b is locked but changed,
        // and c is in the manifest but not in the lock. Only the first may be acted on.
        QVERIFY(QDir(addons() + QStringLiteral("/a")).removeRecursively());
        QVERIFY(write(addons() + QStringLiteral("/b/b.gd"), "mine"));
        QVERIFY(writeManifest(
            R"({"addons": {"a": {"url": "@BASE@/a.zip", "source": "zip"}, "b": {"url": "@BASE@/b.zip", "source": "zip"}, "c": {"url": "@BASE@/a.zip", "source": "zip"}}})"));
        const QByteArray lock = readAll(lockFile());

        const Outcome opened = outcomeOf([&] { return installMissingAddons(project); });
        QVERIFY2(opened.status == 0, opened.err.constData());
        // An ordinary install would complain about b and fetch c. Here the error stream must stay
        // empty, so that opening a project is not held up by either.
        QCOMPARE(opened.err, QByteArray());
        QCOMPARE(treeOf(addons()), (QStringList{"a/", "a/a.gd", "b/", "b/b.gd"}));
        QCOMPARE(readAll(addons() + QStringLiteral("/b/b.gd")), QByteArray("mine"));
        QCOMPARE(readAll(lockFile()), lock);

        // The command line's open does the same before the editor starts.
        QVERIFY(QDir(addons() + QStringLiteral("/a")).removeRecursively());
        QVERIFY(
            fixture::fill(APP_PATH, {"f:" + fixture::hostEditor(QStringLiteral("4.3-stable"))}));
        // The stand-in editor is no program: whether it starts is not the point here.
        outcomeOf([&] { return cli::runCommandLine({QStringLiteral("open"), project}, nullptr); });
        QVERIFY(QFileInfo::exists(addons() + QStringLiteral("/a/a.gd")));
    }

    // sync makes a checkout ready; a second run finds nothing to do, and asks no server.
    void syncMakesTheProjectReady() {
        // The editor is in place beforehand, so making the project ready comes down to its addons.
        QVERIFY(
            fixture::fill(APP_PATH, {"f:" + fixture::hostEditor(QStringLiteral("4.3-stable"))}));
        serveZip(QStringLiteral("top"), {{"tool/a.gd", "a"}});
        QVERIFY(
            writeManifest(R"({"addons": {"tool": {"url": "@BASE@/top.zip", "source": "zip"}}})"));

        const Outcome first = command({"sync"});
        QVERIFY2(first.status == 0, first.err.constData());
        QCOMPARE(readAll(addons() + QStringLiteral("/tool/a.gd")), QByteArray("a"));
        // Taken after the first run and compared after the second: lock, whole project tree and
        // number of requests must all be as they were.
        const QByteArray lock = readAll(lockFile());
        const QStringList tree = treeOf(project);
        const qsizetype asked = server->requests.size();

        // The frozen run succeeds only if the lock holds for every entry, so it also checks what
        // the first run wrote.
        const Outcome second = command({"sync", "--frozen"});
        QVERIFY2(second.status == 0, second.err.constData());
        QCOMPARE(server->requests.size(), asked);
        QCOMPARE(readAll(lockFile()), lock);
        QCOMPARE(treeOf(project), tree);
    }

    // What the command line asks of the addons, read from its words alone.
    void addonsArgumentsAreRead_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("error"); // part of the usage error; empty: none
        QTest::addColumn<int>("action");    // cli::AddonsAction
        QTest::addColumn<QStringList>("rest");
        QTest::addColumn<bool>("frozen");
        QTest::addColumn<bool>("force");

        // The column holds a plain number so that QCOMPARE can print it. Rows that expect an error
        // put 0 there, which is not looked at, because the test returns before comparing.
        const auto action = [](cli::AddonsAction a) { return int(a); };
        QTest::newRow("the list") << QStringList{"addons"} << "" << action(cli::AddonsAction::List)
                                  << QStringList() << false << false;
        // The option and its value stand between "addons" and the action, so the action must be
        // found by skipping them and not by its position.
        QTest::newRow("install, frozen, elsewhere")
            << QStringList{"addons", "--path", "/p", "install", "--frozen"} << ""
            << action(cli::AddonsAction::Install) << QStringList() << true << false;
        QTest::newRow("update some, forced")
            << QStringList{"addons", "update", "a", "b", "--force"} << ""
            << action(cli::AddonsAction::Update) << QStringList{"a", "b"} << false << true;
        // Mixes "--name=x" with options whose value is the next word, so both spellings are read.
        // None of those values may end up among the plain words, where only the address belongs.
        QTest::newRow("add with its options")
            << QStringList{"addons",      "add",        "https://h.example/r.git",
                           "--name=x",    "--checkout", "v1",
                           "--subfolder", "addons/x",   "--source",
                           "remote"}
            << "" << action(cli::AddonsAction::Add) << QStringList{"https://h.example/r.git"}
            << false << false;
        QTest::newRow("search, several words")
            << QStringList{"addons", "search", "dialogue", "tree"} << ""
            << action(cli::AddonsAction::Search) << QStringList{"dialogue", "tree"} << false
            << false;
        QTest::newRow("an unknown action")
            << QStringList{"addons", "fetch"} << "Unknown action 'fetch'" << 0 << QStringList()
            << false << false;
        QTest::newRow("add without a source")
            << QStringList{"addons", "add"} << "What is to be added" << 0 << QStringList() << false
            << false;
        QTest::newRow("remove without a name") << QStringList{"addons", "remove"} << "Give a NAME"
                                               << 0 << QStringList() << false << false;
        QTest::newRow("frozen is for install")
            << QStringList{"addons", "update", "--frozen"} << "--frozen is for install" << 0
            << QStringList() << false << false;
        QTest::newRow("an unknown source kind")
            << QStringList{"addons", "add", "x", "--source", "svn"} << "'svn' is no source" << 0
            << QStringList() << false << false;
        QTest::newRow("add's options elsewhere")
            << QStringList{"addons", "install", "--name", "x"} << "are for add" << 0
            << QStringList() << false << false;
        // sync has no action, but the 0 is compared all the same: the field must keep that value
        // when the words are not about addons.
        QTest::newRow("sync, frozen") << QStringList{"sync", "--frozen", "--path=/p"} << "" << 0
                                      << QStringList() << true << false;
        QTest::newRow("sync takes no words") << QStringList{"sync", "now"} << "Unexpected 'now'"
                                             << 0 << QStringList() << false << false;
        QTest::newRow("no mono for addons")
            << QStringList{"addons", "--mono"} << "Unknown option '--mono'" << 0 << QStringList()
            << false << false;
    }

    void addonsArgumentsAreRead() {
        QFETCH(QStringList, words);
        QFETCH(QString, error);
        QFETCH(int, action);
        QFETCH(QStringList, rest);
        QFETCH(bool, frozen);
        QFETCH(bool, force);
        const auto parsed = cli::parseArguments(words);
        if (!error.isEmpty()) {
            QVERIFY(std::holds_alternative<cli::UsageError>(parsed));
            QVERIFY2(std::get<cli::UsageError>(parsed).message.contains(error),
                     qPrintable(std::get<cli::UsageError>(parsed).message));
            return;
        }
        QVERIFY(std::holds_alternative<cli::Invocation>(parsed));
        const cli::Invocation& invocation = std::get<cli::Invocation>(parsed);
        QCOMPARE(int(invocation.addonsAction), action);
        QCOMPARE(invocation.words, rest);
        QCOMPARE(invocation.frozen, frozen);
        QCOMPARE(invocation.force, force);
        // Picks out the one row that gives these options, which saves four columns that the other
        // rows would leave empty.
        if (words.contains(QStringLiteral("--name=x"))) {
            QCOMPARE(invocation.addonName, QStringLiteral("x"));
            QCOMPARE(invocation.checkout, QStringLiteral("v1"));
            QCOMPARE(invocation.subfolder, QStringLiteral("addons/x"));
            QCOMPARE(invocation.sourceKind, QStringLiteral("remote"));
        }
    }

    // Assets of the Asset Library: added by number, their folder worked out from the archive,
    // the version locked, the published digest checked.
    void assetsAreAddedByNumber() {
        FakeAssetLibrary library;
        FakeAssetLibrary::Asset asset;
        asset.id = QStringLiteral("1234");
        asset.title = QStringLiteral("Dialogue Tool");
        asset.version = QStringLiteral("2.1");
        // Laid out as a repository: one folder on top, the addon below addons/, a readme beside
        // it. From this the command must work out the subfolder "addons/dialogue" and take the
        // name from its last part, not from the asset's title.
        asset.zip = fixture::zipArchive({{"repo-main/addons/dialogue/plugin.cfg", pluginCfg},
                                         {"repo-main/addons/dialogue/d.gd", "d"},
                                         {"repo-main/README.md", "r"}});
        library.add(asset);
        qputenv("ORLUND_ASSET_LIBRARY", library.base().toString().toUtf8());

        const Outcome added = command({"addons", "add", "1234"});
        QVERIFY2(added.status == 0, added.err.constData());
        QCOMPARE(treeOf(addons()),
                 (QStringList{"dialogue/", "dialogue/d.gd", "dialogue/plugin.cfg"}));
        // There was no manifest before, so add creates it. The number is kept as the address, and
        // the folder that was worked out is written down, so later installs need not work it out
        // again.
        QCOMPARE(readAll(project + QStringLiteral("/addons.json")),
                 QByteArray("{\n  \"addons\": {\n    \"dialogue\": {\n      \"url\": \"1234\",\n"
                            "      \"source\": \"assetlib\",\n      \"subfolder\": "
                            "\"addons/dialogue\"\n    }\n  }\n}\n"));
        const AddonLock lock = std::get<AddonLock>(readAddonLock(readAll(lockFile()), lockFile()));
        QCOMPARE(lock.addons.value(QStringLiteral("dialogue")).version, QStringLiteral("2.1"));
        // The archive was fetched once, for working out its folder and installing it both.
        const auto downloads =
            std::count_if(library.requests().begin(), library.requests().end(),
                          [&](const FakeGitHub::Request& r) {
                              return r.url.path() == library.downloadPath(asset.id);
                          });
        QCOMPARE(downloads, 1);

        // A published digest that the file does not match is refused.
        QVERIFY(QDir(addons()).removeRecursively());
        // With the cache gone the archive must be fetched again, and with the lock gone too, the
        // digest the library publishes is what it is held against.
        QVERIFY(QDir(cache).removeRecursively());
        QVERIFY(QFile::remove(lockFile()));
        // Sixty-four letters "a" have the length and form of a SHA-256 in hex, so the value is
        // refused for not matching and not for being malformed.
        library.setDetails(asset.id, {{"download_hash", QString(64, u'a')}});
        const Outcome refused = command({"addons", "install"});
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.contains("the Asset Library says " + QByteArray(64, 'a')),
                 refused.err.constData());
        QVERIFY(!QFileInfo::exists(addons() + QStringLiteral("/dialogue")));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The class is declared in a
// .cpp file, which is why the code moc makes for it has to be included after it.
QTEST_GUILESS_MAIN(AddonInstallTest)
#include "test_addoninstall.moc"
