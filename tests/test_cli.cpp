// SPDX-License-Identifier: MIT
#include "arguments.h"
#include "capturedoutput.h"
#include "cases.h"
#include "commandline.h"
#include "fakegithub.h"
#include "godot.h"
#include "hostbuilds.h"
#include "installfolder.h"
#include "menuentries.h"
#include "options.h"
#include "processstate.h"
#include "program.h"
#include "running.h"
#include "staging.h"
#include "testing.h"
#include "text.h"
#include "tree.h"
#include "zipwriter.h"

#include "backend.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using cli::Command;

namespace {

// The downloads are unpacked and started by the platform the tests run on: its builds.
const QString engine45 = fixture::hostEditor(QStringLiteral("4.5.1-stable"));
// Both names are built during static initialisation, before the macro at the end of the file
// creates the application object, so fixture::hostEditor is called here with no QCoreApplication
// in existence. The two tags sit on different lines of releases: 4.5 resolves to engine45 when
// both 4.5 and 4.5.1 are there, and 4.4 resolves to engine44.
const QString engine44 = fixture::hostEditor(QStringLiteral("4.4-stable"));

// Gives the digest as lower-case hex, the form in which serveReleases writes it into a checksum
// file. It is computed from the very bytes that are served, so a download that arrives whole
// always agrees with its sums file.
QString sha512(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha512).toHex());
}

// An engine that says what it was given and ends with status 7.
QByteArray engineArchive(const QString& name) {
    // The bytes of a real program are packed rather than filler, because cases such as
    // installRunAndRemove start what they have installed and compare its output and exit status.
    const QByteArray engine = fixture::fakeEngine();
    // With no engine to pack, the result is an empty byte array and not an archive around an empty
    // program. serveReleases would then serve an empty body with status 200, and the install cases
    // would fail when they come to unpack it.
    if (engine.isEmpty()) return {};
    return fixture::zipArchive({{name, engine, true, true}});
}

// What was written, with lines ended as here: Windows ends them with CR LF.
QByteArray withLineFeeds(QByteArray bytes) {
    // The parameter is taken by value, so the replacement works on a copy and the caller's bytes
    // stay as they were. A line feed with no carriage return before it is left alone, which makes
    // the call harmless on output from Linux.
    return bytes.replace("\r\n", "\n");
}

} // namespace

// Tests the command line at three depths. Some cases call cli functions directly, some go through
// run in this process, and some start the built program or CLI_HELPER as a child, where exit
// codes, signals and streams are real. QtTest calls init before and cleanup after each data row,
// so a row begins with a new fake GitHub, an empty home and an empty install folder. The fake
// server answers from this process's event loop, so a wait on a child that talks to it has to keep
// that loop turning.
class CliTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeGitHub> github;
    // Stands for the user's home: settings, usage record, remembered projects and menu entries
    // land below it. It is made anew by init, which also destroys the previous row's folder and
    // what that row left in it.
    std::unique_ptr<QTemporaryDir> home;
    // The install folder, named to commands through ORLUND_DIR or --dir. Cases compare its whole
    // listing, so anything an interrupted or refused command leaves behind shows up as an extra
    // entry.
    std::unique_ptr<QTemporaryDir> games;
    QByteArray savedHome;
    // A null array here means that the variable was not set at all, which differs from set but
    // empty. cleanup uses the difference to choose between unsetting the variable and writing the
    // old value back; the same holds for savedProfile.
    QByteArray savedAppData;
    QByteArray savedProfile;

    // Joins with a forward slash on every platform, as Qt's file classes expect. Where the result
    // is compared with printed output, the caller passes it through QDir::toNativeSeparators
    // first.
    QString at(const QString& name) const { return games->path() + u'/' + name; }

    // Builds one entry of a release's asset list in the shape of GitHub's API. The download
    // address comes from the server that github points to at this moment, so assets have to be
    // built again whenever a case replaces that server, as httpsLeavesQtNothingToSay does.
    QJsonObject asset(const QString& name, const QString& path) const {
        return {{"name", name}, {"browser_download_url", github->url(path).toString()}};
    }

    // 4.5.1, 4.5 and 4.4 on GitHub, each with its Linux archive and checksums; 4.3 the oldest.
    void serveReleases() {
        // The releases are listed out of order on purpose of the cases that follow: 4.4, then
        // 4.5.1, 4.5 and 4.3. A command that took the first 4.5.x or the last entry could not pass
        // by luck, since install 4.5 has to arrive at 4.5.1-stable and list has to print newest
        // first.
        QJsonArray releases;
        for (const QString& tag : {QStringLiteral("4.4-stable"), QStringLiteral("4.5.1-stable"),
                                   QStringLiteral("4.5-stable")}) {
            // Archive name, route and checksum line derive from the same tag. For 4.4-stable the
            // archive is served at a slash, the host's editor name and .zip, and its checksums at
            // /4.4-stable-sums. The line in the checksum file is the digest, two spaces and the
            // file name, as sha512sum writes it.
            const QString name = fixture::hostEditor(tag);
            const QByteArray archive = engineArchive(name);
            const QString path = u'/' + name + QStringLiteral(".zip");
            github->route(path, {200, archive, {}});
            github->route(u'/' + tag + QStringLiteral("-sums"),
                          {200, (sha512(archive) + "  " + name + ".zip\n").toUtf8(), {}});
            releases.append(
                release(tag, {asset(name + QStringLiteral(".zip"), path),
                              asset(QStringLiteral("SHA512-SUMS.txt"), '/' + tag + "-sums")}));
        }
        // This release is made without assets, so nothing can be downloaded for it. It takes the
        // place of the oldest entry, which the default list leaves out: the listing expected in
        // httpsLeavesQtNothingToSay ends at 4.4-stable.
        releases.append(release(QStringLiteral("4.3-stable")));
        github->serveReleases(releases);
    }

    // Runs a command inside the test process, so it sees the environment that init prepared and
    // the backend settings made through backend::testing. A null projectForWindow tells the
    // command that no window may be opened; with a pointer, a project whose version is missing can
    // be handed back through it, with the status cli::leftToWindow.
    Outcome run(const QStringList& words, QString* projectForWindow = nullptr) {
        return outcomeOf([&] { return cli::runCommandLine(words, projectForWindow); });
    }

    // A command's surroundings in a process of its own: a Qt warning ends it there and then, as
    // one in this process fails the test (init), so that no command says what Qt says.
    static QProcessEnvironment commandEnvironment(QProcessEnvironment environment) {
        // With this variable set, Qt aborts the process at the first warning. A child therefore
        // ends in a crash instead of printing one more line that a case might overlook.
        environment.insert(QStringLiteral("QT_FATAL_WARNINGS"), QStringLiteral("1"));
        return environment;
    }

    // The real program's surroundings in a terminal with no display, such as a CI job's.
    QProcessEnvironment withoutDisplay() const {
        // Both display variables are removed and the xcb plugin is asked for, so that the answer
        // is the same on a developer's desktop and on a build machine. A QT_QPA_PLATFORM inherited
        // from the surroundings, offscreen for instance, would otherwise count as a display, as
        // displayIsThereFor_data shows.
        QProcessEnvironment environment =
            commandEnvironment(fixture::programEnvironment(home->path()));
        environment.insert(QStringLiteral("ORLUND_DIR"), games->path());
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return environment;
    }

    // The remembered projects' folders, most recently opened first.
    static QStringList projectFolders() {
        // Reads the list through the backend in this process, which finds the same home as the
        // commands because init has pointed HOME, and on Windows USERPROFILE, at the test's
        // folder.
        QStringList folders;
        for (const backend::RememberedProject& project : backend::rememberedProjects())
            folders.append(project.folder);
        return folders;
    }

    // ROOT and GAMES, with the path that follows each, as the program writes paths.
    QString nativePaths(const QString& text, const QString& root) const {
        // Matches a placeholder and the path segments right after it, and nothing else. In "not
        // installed in GAMES. Install" the full stop stays outside, since a segment has to start
        // with a slash. In "ROOT/game/project.godot: its" the match ends before the colon. Slashes
        // elsewhere, as in a quoted "../../bin/sh", are thereby kept as written on Windows too.
        // The pattern is static so that it is compiled once.
        static const QRegularExpression placeholder(QStringLiteral("(ROOT|GAMES)((?:/[\\w.-]+)*)"));
        QString result;
        qsizetype last = 0;
        for (const QRegularExpressionMatch& match : placeholder.globalMatch(text)) {
            // The text between matches is copied unchanged and last moves to the end of each
            // match. The tail after the final match is added on return, so a text without any
            // placeholder comes back as it was.
            const QString base = match.captured(1) == u"ROOT" ? root : games->path();
            result += text.mid(last, match.capturedStart() - last) +
                      QDir::toNativeSeparators(base + match.captured(2));
            last = match.capturedEnd();
        }
        return result + text.mid(last);
    }

    // Filters by the ending .zip, so requests for the release list and for checksum files do not
    // count. An empty result means that no archive was asked for, and the order is that of the
    // requests.
    QStringList archiveRequests() const {
        QStringList paths;
        for (const FakeGitHub::Request& request : github->requests)
            if (request.url.path().endsWith(u".zip")) paths.append(request.url.path());
        return paths;
    }

  private Q_SLOTS:
    // Runs before each data row. The order matters in places: the fake server has to exist before
    // its address is handed to the backend, and serveReleases comes last because the addresses it
    // writes into the release list contain that server's address.
    void init() {
        // Whatever Qt warns of while a command runs is a fault of the command; a test folder that
        // Wine still holds open when the test removes it is the test's own.
        QTest::failOnWarning(
            QRegularExpression(QStringLiteral("^(?!QTemporaryDir: Unable to remove)")));
        github = std::make_unique<FakeGitHub>();
        backend::testing::setApiBase(github->base());
        // The processor is fixed so that the outcome does not hang on the machine running the
        // tests. It agrees with the Linux builds that the cases spell out, such as
        // Godot_v4.10-stable_linux.x86_64.
        backend::testing::setProcessor(QStringLiteral("x86_64"));
        // Brings the pause between attempts down to 20 ms, so that a case in which a request fails
        // and is repeated does not hold up the run.
        backend::testing::setRetryPause(20ms);
        home = std::make_unique<QTemporaryDir>();
        games = std::make_unique<QTemporaryDir>();
        // The old value is read before the variable is overwritten one line further on; cleanup
        // writes it back. HOME is set on every platform, while the two profile variables below are
        // redirected only on Windows.
        savedHome = qgetenv("HOME");
        qputenv("HOME", home->path().toLocal8Bit());
        // A Windows profile's own roaming folder, where the Start menu lives, and the profile
        // itself, where the data folder is: each case has its own remembered projects.
        savedAppData = qgetenv("APPDATA");
        savedProfile = qgetenv("USERPROFILE");
        // Native separators are used because Windows programs and system calls read these values,
        // not just Qt. On other platforms the two variables keep whatever they held.
        if (fixture::onWindows())
            qputenv("USERPROFILE", QDir::toNativeSeparators(home->path()).toLocal8Bit());
        if (fixture::onWindows())
            qputenv("APPDATA",
                    QDir::toNativeSeparators(home->filePath(QStringLiteral("AppData/Roaming")))
                        .toLocal8Bit());
        qputenv("ORLUND_DIR", games->path().toLocal8Bit());
        serveReleases();
    }

    // QtTest calls this after each row, also when the row failed half-way, so a variable that a
    // case set just before a failing check is still taken back. That is why cases may set
    // GITHUB_TOKEN or FAKE_ENGINE_STARTS without a guard of their own.
    void cleanup() {
        qputenv("HOME", savedHome);
        // Writing a null array back with qputenv would leave the variable set to nothing, which
        // programs can tell from a variable that is absent. The null check restores the absence
        // itself.
        if (savedAppData.isNull())
            qunsetenv("APPDATA");
        else
            qputenv("APPDATA", savedAppData);
        if (savedProfile.isNull())
            qunsetenv("USERPROFILE");
        else
            qputenv("USERPROFILE", savedProfile);
        // These variables are dropped and not restored: a value the test run inherited is gone
        // after the first row. init sets ORLUND_DIR again for the next one, while the others stay
        // absent until a case needs them.
        qunsetenv("ORLUND_DIR");
        qunsetenv("GITHUB_TOKEN");
        qunsetenv("GH_TOKEN");
        qunsetenv("FAKE_ENGINE_STARTS");
        backend::testing::reset();
    }

    // A row with a text in the error column describes a usage error, and its remaining columns are
    // fillers that the test never compares. A row with an empty error must parse, and then
    // version, mono, dir and editorArguments are all checked.
    void argumentsAreRead_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("error"); // part of the usage error; empty: none
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("mono");
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QStringList>("editorArguments");
        QTest::newRow("options after VERSION")
            << QStringList{"install", "4.5", "--mono", "--dir", "/g"} << ""
            << "4.5" << true << "/g" << QStringList();
        // Shows the joined spelling --dir=/g, where the row above has the option and its value as
        // two words. Both have to give the same folder, and options may stand before the VERSION
        // as well as after it.
        QTest::newRow("options before VERSION")
            << QStringList{"path", "--dir=/g", "--mono", "4.5.1-stable"} << ""
            << "4.5.1-stable" << true << "/g" << QStringList();
        // Everything after the double dash belongs to the editor, even words that are options of
        // this program. The --mono here goes through as an argument, so the expected flag stays
        // false, and --help does not ask for this program's help.
        QTest::newRow("the editor's arguments")
            << QStringList{"run", "4.5", "--", "-v", "--help", "--mono"} << ""
            << "4.5" << false << "" << QStringList{"-v", "--help", "--mono"};
        QTest::newRow("a pre-release") << QStringList{"remove", "4.6-rc1"} << ""
                                       << "4.6-rc1" << false << "" << QStringList();
        QTest::newRow("list takes no VERSION") << QStringList{"list", "4.5"} << "Unexpected '4.5'"
                                               << "" << false << "" << QStringList();
        QTest::newRow("no VERSION") << QStringList{"install", "--mono"} << "Which version?"
                                    << "" << false << "" << QStringList();
        QTest::newRow("two VERSIONs") << QStringList{"path", "4.5", "4.4"} << "Unexpected '4.4'"
                                      << "" << false << "" << QStringList();
        QTest::newRow("malformed VERSION") << QStringList{"path", "4.x"} << "'4.x' is no version"
                                           << "" << false << "" << QStringList();
        // In a regular expression a closing $ also matches just before a final line break, so a
        // pattern ended that way would take "4.5\n" for 4.5. The row demands that the whole word
        // be a version, line break included.
        QTest::newRow("a line break ends no VERSION")
            << QStringList{"path", "4.5\n"} << "is no version"
            << "" << false << "" << QStringList();
        QTest::newRow("one number is no VERSION") << QStringList{"path", "4"} << "'4' is no version"
                                                  << "" << false << "" << QStringList();
        QTest::newRow("unknown option")
            << QStringList{"install", "4.5", "--force"} << "Unknown option '--force'"
            << "" << false << "" << QStringList();
        QTest::newRow("list's option elsewhere")
            << QStringList{"path", "4.5", "--installed"} << "Unknown option '--installed'"
            << "" << false << "" << QStringList();
        QTest::newRow("--dir without a folder")
            << QStringList{"path", "4.5", "--dir"} << "--dir needs a folder"
            << "" << false << "" << QStringList();
        QTest::newRow("arguments for nobody")
            << QStringList{"install", "4.5", "--", "-v"} << "passes nothing on"
            << "" << false << "" << QStringList();
        QTest::newRow("open without a PATH")
            << QStringList{"open", "--dir", "/g"} << "Which project?"
            << "" << false << "" << QStringList();
        QTest::newRow("open, two PATHs") << QStringList{"open", "a", "b"} << "Unexpected 'b'"
                                         << "" << false << "" << QStringList();
        // new takes a NAME as its plain word, so the version can come only from --version. It
        // still lands in the same version field that other commands fill from a plain word.
        QTest::newRow("new, its VERSION an option")
            << QStringList{"new", "Game", "--mono", "--version=4.5", "--renderer", "mobile"} << ""
            << "4.5" << true << "" << QStringList();
        QTest::newRow("new without a NAME") << QStringList{"new", "--mono"} << "Give a NAME"
                                            << "" << false << "" << QStringList();
        QTest::newRow("new, --version without one")
            << QStringList{"new", "Game", "--version"} << "--version needs a value"
            << "" << false << "" << QStringList();
        QTest::newRow("new, no such renderer")
            << QStringList{"new", "Game", "--renderer", "vulkan"} << "'vulkan' is no renderer"
            << "" << false << "" << QStringList();
        QTest::newRow("projects, no such action")
            << QStringList{"projects", "list"} << "Unknown action 'list'"
            << "" << false << "" << QStringList();
        QTest::newRow("projects scan, two DIRs")
            << QStringList{"projects", "scan", "a", "b"} << "Unexpected 'b'"
            << "" << false << "" << QStringList();
        QTest::newRow("projects add, no PATH") << QStringList{"projects", "add"} << "Give a PATH"
                                               << "" << false << "" << QStringList();
        // The row proves that both options are accepted, one joined with an equals sign and one as
        // two words. Their values are not compared, since the columns have no place for them.
        QTest::newRow("install from a cache and a mirror")
            << QStringList{"install", "4.5", "--cache=/c", "--mirror", "https://m.example/godot"}
            << ""
            << "4.5" << false << "" << QStringList();
        // A plain path is refused as a mirror, and the message is expected to name the two
        // accepted schemes and an example. The folder for archives is --cache's business, as the
        // row above shows.
        QTest::newRow("a mirror that is no web address")
            << QStringList{"install", "4.5", "--mirror", "/srv/godot"}
            << "--mirror needs a web address (http or https), such as "
               "https://mirror.example/godot."
            << "" << false << "" << QStringList();
        // An option given with an equals sign and nothing after it counts as having no value.
        // Without this row an empty folder name could pass as if it had been chosen.
        QTest::newRow("an empty cache")
            << QStringList{"templates", "4.5", "--cache="} << "--cache needs a folder"
            << "" << false << "" << QStringList();
        QTest::newRow("mirror, no VERSION")
            << QStringList{"mirror", "/srv/godot", "--mono"} << "Which versions?"
            << "" << false << "" << QStringList();
        QTest::newRow("mirror, a malformed VERSION")
            << QStringList{"mirror", "/srv/godot", "4.5", "4.x"} << "'4.x' is no version"
            << "" << false << "" << QStringList();
        QTest::newRow("mirror, no such platform")
            << QStringList{"mirror", "d", "4.5", "--platform", "macos"} << "'macos' is no platform"
            << "" << false << "" << QStringList();
        QTest::newRow("mirror takes no mirror")
            << QStringList{"mirror", "d", "4.5", "--mirror", "https://m.example"}
            << "Unknown option '--mirror'"
            << "" << false << "" << QStringList();
        QTest::newRow("cache, no such action")
            << QStringList{"cache", "empty"} << "Unexpected 'empty'"
            << "" << false << "" << QStringList();
        QTest::newRow("--long without --installed")
            << QStringList{"list", "--long"} << "add --installed"
            << "" << false << "" << QStringList();
        QTest::newRow("--updates with --installed")
            << QStringList{"list", "--updates", "--installed"} << "leave out --installed"
            << "" << false << "" << QStringList();
        // upgrade accepts several versions at once. They do not go into the single version field,
        // which the row expects to be empty although two were named.
        QTest::newRow("upgrade, lines")
            << QStringList{"upgrade", "4.5", "4.4-stable", "--mono"} << ""
            << "" << true << "" << QStringList();
        QTest::newRow("upgrade from a cache and a mirror")
            << QStringList{"upgrade", "--cache", "/c", "--mirror=https://m.example/godot"} << ""
            << "" << false << "" << QStringList();
        QTest::newRow("upgrade, a malformed VERSION")
            << QStringList{"upgrade", "4.5", "latest"} << "'latest' is no version"
            << "" << false << "" << QStringList();
        QTest::newRow("prune, days") << QStringList{"prune", "--unused-for=30", "--dry-run"} << ""
                                     << "" << false << "" << QStringList();
        QTest::newRow("prune, no days")
            << QStringList{"prune", "--unused-for", "soon"} << "'soon' is no number of days"
            << "" << false << "" << QStringList();
        // The word -3 starts with a dash but is read as the value of --unused-for, not as the next
        // option, so the complaint is about the number and not about an unknown option.
        QTest::newRow("prune, days below none")
            << QStringList{"prune", "--unused-for", "-3"} << "'-3' is no number of days"
            << "" << false << "" << QStringList();
        QTest::newRow("prune takes no VERSION") << QStringList{"prune", "4.5"} << "Unexpected '4.5'"
                                                << "" << false << "" << QStringList();
    }

    void argumentsAreRead() {
        QFETCH(QStringList, words);
        QFETCH(QString, error);
        QFETCH(QString, version);
        QFETCH(bool, mono);
        QFETCH(QString, dir);
        QFETCH(QStringList, editorArguments);
        // The parser returns a variant that holds either a usage error or an invocation. Which of
        // the two it holds is checked before std::get is called, because std::get throws on the
        // wrong alternative.
        const auto parsed = cli::parseArguments(words);
        if (!error.isEmpty()) {
            QVERIFY(std::holds_alternative<cli::UsageError>(parsed));
            QVERIFY2(std::get<cli::UsageError>(parsed).message.contains(error),
                     qPrintable(std::get<cli::UsageError>(parsed).message));
            return;
        }
        QVERIFY(std::holds_alternative<cli::Invocation>(parsed));
        const cli::Invocation invocation = std::get<cli::Invocation>(parsed);
        QCOMPARE(invocation.version, version);
        QCOMPARE(invocation.mono, mono);
        // An option that was not given and one given an empty value would look the same in this
        // comparison. The rows use an empty dir column to mean that --dir was absent.
        QCOMPARE(invocation.dir.value_or(QString()), dir);
        QCOMPARE(invocation.editorArguments, editorArguments);
    }

    // The program itself, with no display: argument lists against status, stdout and stderr.
    void theProgramAnswers_data() {
        // Rows run the built program as a child. The status column follows one scheme: 0 for an
        // answer, 1 for a command that was understood but could not be carried out, 2 for a
        // command line that was wrong. In the installed column f: marks a file and d: a folder,
        // with a slash to nest them.
        QTest::addColumn<QStringList>("words"); // GAMES: the install folder
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");   // the whole of standard output
        QTest::addColumn<QString>("error"); // a part of standard error; empty: nothing there
        const QString usage = QStringLiteral("Usage: orlund ");
        QTest::newRow("a command's help") << QStringList{"install", "--help"} << QStringList() << 0
                                          << cli::helpFor(Command::Install) << "";
        // The engine is not installed, so the command fails with status 1. Had --help been taken
        // as this program's own, the status would have been 0 and the help would have been on
        // standard output.
        QTest::newRow("--help after -- is the editor's")
            << QStringList{"run", "4.5", "--", "--help"} << QStringList() << 1 << ""
            << "is not installed";
        QTest::newRow("--version") << QStringList{"path", "--version"} << QStringList() << 0
                                   << "orlund " ORLUND_VERSION "\n"
                                   << "";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << QStringList() << 2 << ""
                                         << "Unknown command";
        QTest::newRow("malformed VERSION")
            << QStringList{"path", "latest"} << QStringList() << 2 << ""
            << "is no version";
        QTest::newRow("not installed") << QStringList{"path", "4.5"} << QStringList() << 1 << ""
                                       << "Godot 4.5 is not installed in ";
        QTest::newRow("nothing installed")
            << QStringList{"list", "--installed"} << QStringList() << 0 << ""
            << "";
        QTest::newRow("a project folder, as a file manager hands it, naming no version")
            << QStringList{"GAMES/game"} << QStringList{"d:game/f:project.godot"} << 1 << ""
            << "project.godot names no engine version";
        // Compared as text, 4.10 would come after 4.5.1 in a newest-first list, because the
        // character 1 sorts before 5. The expected output has 4.10-stable at the top, so the parts
        // of a version have to be compared as numbers.
        QTest::newRow("installed, newest first")
            << QStringList{"list", "--installed"}
            << QStringList{"f:" + engine44, "f:Godot_v4.10-stable_linux.x86_64", "f:" + engine45}
            << 0 << "4.10-stable\n4.5.1-stable\n4.4-stable\n"
            << "";
        // Both 4.5-stable and 4.5.1-stable are present and both match 4.5. The answer has to be
        // 4.5.1, whatever order the folder is listed in. In the expected text %1 is replaced by
        // the install folder.
        QTest::newRow("path of the newest 4.5 installed")
            << QStringList{"path", "4.5"}
            << QStringList{"f:" + engine44, "f:Godot_v4.5-stable_linux.x86_64", "f:" + engine45}
            << 0 << "%1/" + engine45 + "\n"
            << "";
        // A mono build lives in a folder of its own with a console program beside the editor. The
        // path given has to be the editor inside that folder, not the folder and not the console
        // program.
        QTest::newRow("path of a mono version")
            << QStringList{"path", "4.5.1", "--mono"}
            << QStringList{"d:Godot_v4.5.1-stable_mono_linux_x86_64/f:"
                           "Godot_v4.5.1-stable_mono_linux.x86_64",
                           "d:Godot_v4.5.1-stable_mono_linux_x86_64/f:"
                           "Godot_v4.5.1-stable_mono_linux_console.x86_64"}
            << 0
            << "%1/Godot_v4.5.1-stable_mono_linux_x86_64/Godot_v4.5.1-stable_mono_linux.x86_64\n"
            << "";
    }

    void theProgramAnswers() {
        QFETCH(QStringList, words);
        QFETCH(QStringList, installed);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, error);
        // The folder is filled before the program starts, as the program looks at it once and
        // ends. GAMES in the words is replaced by the real folder, which is known only now because
        // init makes a new one for each row.
        QVERIFY(fixture::fill(games->path(), installed));
        words.replaceInStrings(QStringLiteral("GAMES"), games->path());
        QProcess orlund;
        orlund.setProcessEnvironment(withoutDisplay());
        orlund.start(QStringLiteral(ORLUND_EXECUTABLE), words);
        QVERIFY(orlund.waitForFinished(fixture::programWaitMs));
        const QString printed = QString::fromLocal8Bit(orlund.readAllStandardError());
        QCOMPARE(orlund.exitCode(), status);
        // Standard output is compared as a whole, so one line too many fails the row. Splitting
        // into lines and joining them again removes the difference in line ends between platforms.
        QCOMPARE(fixture::linesOf(orlund.readAllStandardOutput()).join(u'\n'),
                 QDir::toNativeSeparators(out.replace(QStringLiteral("%1"), games->path())));
        // An empty error column is a claim of its own: standard error has to be empty. It cannot
        // go through the contains check below, since each text contains the empty text.
        if (error.isEmpty())
            QCOMPARE(printed, QString());
        else
            QVERIFY2(printed.contains(error), qPrintable(printed));
        // The command line writes no settings of its own.
        QVERIFY(!QFileInfo::exists(fixture::programSettingsPath(home->path())));
    }

    // A folder the program is started in, a project's say, may hold anything: a library found
    // there is never loaded, whether the program is started as orlund or as godot.
    void librariesAreNotTakenFromTheCurrentFolder() {
        if (fixture::onWindows()) QSKIP("Windows looks for a program's libraries beside it first");
        QTemporaryDir folder;
        // The names are those of libraries the program needs, each filled with the word junk. A
        // loader that picked one of them up could not use it and would end the start with a
        // message about loading shared libraries, so a wrong search path cannot go unnoticed.
        for (const char* name : {"libbackend.so", "libQt6Core.so.6", "libQt6Network.so.6",
                                 "libstdc++.so.6", "libc.so.6"})
            QVERIFY(fixture::writeFiles(folder.path(),
                                        {QString::fromLatin1(name) + QStringLiteral("=junk")}));
        const QString godot = folder.filePath(QStringLiteral("godot"));
        // Through a link named godot the same executable answers as the godot command. It is
        // started with the folder of junk files as its working folder, just as the plain program
        // is.
        QVERIFY(QFile::link(QStringLiteral(ORLUND_EXECUTABLE), godot));
        QProcessEnvironment environment = withoutDisplay();
        // The folder holds no engine, so the godot command has nothing to run and ends by naming
        // an orlund install command. That text is what the last check accepts in place of exit
        // code 0.
        environment.insert(QStringLiteral("ORLUND_DIR"), folder.path());
        for (const QString& program : {QStringLiteral(ORLUND_EXECUTABLE), godot}) {
            QProcess started;
            started.setProcessEnvironment(environment);
            started.setWorkingDirectory(folder.path());
            started.start(program, {QStringLiteral("--version")});
            QVERIFY(started.waitForFinished(fixture::programWaitMs));
            const QByteArray error = started.readAllStandardError();
            QVERIFY2(!error.contains("loading shared libraries"), error.constData());
            // Orlund answers, or, as godot, says what to install: either way it ran.
            QVERIFY2(started.exitCode() == 0 || error.contains("orlund install"),
                     error.constData());
        }
    }

    void noInstallFolderIsAUsageError() {
        // Takes away what init had set. The home is new and has no settings file, and --dir is not
        // given, so no source for an install folder remains. The status is 2, that of a usage
        // error, and nothing is written to standard output.
        qunsetenv("ORLUND_DIR");
        const Outcome outcome = run({"path", "4.5"});
        QCOMPARE(outcome.status, 2);
        QCOMPARE(outcome.err,
                 QByteArray("No install folder: pass --dir or choose one in Orlund's settings.\n"));
        QCOMPARE(outcome.out, QByteArray());
    }

    // The install folder is --dir's, else ORLUND_DIR's, else the settings'; the token the
    // settings', else GITHUB_TOKEN's, else GH_TOKEN's. HOME: the test's home.
    void settingsComeFromTheirPlaces_data() {
        // HOME inside a value is replaced by the test's home when the row runs. Each row sets up
        // more sources than it needs, with different values, so that the source that was taken can
        // be told from the result.
        QTest::addColumn<QString>("dir");           // --dir's folder; empty: not given
        QTest::addColumn<QStringList>("variables"); // NAME=VALUE
        QTest::addColumn<QString>("storedFolder");  // the settings'
        QTest::addColumn<QString>("storedToken");
        QTest::addColumn<QString>("folder"); // the one taken
        QTest::addColumn<QString>("token");  // the one sent; empty: none
        // Both variables are set, each with a value that names it. The row for the stored token
        // thereby shows that the settings win over both, and the row after it that GITHUB_TOKEN
        // wins over GH_TOKEN.
        const QStringList tokens{"GITHUB_TOKEN=from-github-token", "GH_TOKEN=from-gh-token"};
        QTest::newRow("--dir before ORLUND_DIR")
            << "HOME/given" << QStringList{"ORLUND_DIR=HOME/variable"} << "HOME/stored"
            << ""
            << "HOME/given"
            << "";
        QTest::newRow("ORLUND_DIR before the settings")
            << "" << QStringList{"ORLUND_DIR=HOME/variable"} << "HOME/stored"
            << ""
            << "HOME/variable"
            << "";
        QTest::newRow("the settings' folder last") << "" << QStringList() << "HOME/stored"
                                                   << ""
                                                   << "HOME/stored"
                                                   << "";
        QTest::newRow("the settings' token first") << "HOME/given" << tokens << "HOME/stored"
                                                   << "stored-token"
                                                   << "HOME/given"
                                                   << "stored-token";
        QTest::newRow("GITHUB_TOKEN before GH_TOKEN") << "HOME/given" << tokens << "HOME/stored"
                                                      << ""
                                                      << "HOME/given"
                                                      << "from-github-token";
        QTest::newRow("GH_TOKEN last")
            << "HOME/given" << QStringList{"GH_TOKEN=from-gh-token"} << "HOME/stored"
            << ""
            << "HOME/given"
            << "from-gh-token";
    }

    void settingsComeFromTheirPlaces() {
        QFETCH(QString, dir);
        QFETCH(QStringList, variables);
        QFETCH(QString, storedFolder);
        QFETCH(QString, storedToken);
        QFETCH(QString, folder);
        QFETCH(QString, token);
        // Works on a copy of the text. A text without HOME, such as a token or an empty entry,
        // passes through unchanged.
        const auto inHome = [this](QString text) { return text.replace(u"HOME"_s, home->path()); };
        // Each folder holds 4.5, so that the path printed names the folder taken.
        for (const QString& name : {u"given"_s, u"variable"_s, u"stored"_s})
            QVERIFY(
                QDir().mkpath(home->filePath(name)) &&
                fixture::fill(home->filePath(name), {"f:" + fixture::hostEditor("4.5-stable")}));
        // The settings file is written in the program's own encoding and at the place where the
        // program looks for it. It is closed before any command runs, since bytes still in the
        // buffer of an open QFile would be missing from what the command reads.
        const QString settings = fixture::programSettingsPath(home->path());
        QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
        QFile stored(settings);
        QVERIFY(stored.open(QIODevice::WriteOnly));
        stored.write(backend::encodeSettings({inHome(storedFolder), storedToken}));
        stored.close();
        // init has set ORLUND_DIR for every row, and that would outrank the settings. All three
        // variables are cleared first, so that a row has exactly those it names.
        for (const char* name : {"ORLUND_DIR", "GITHUB_TOKEN", "GH_TOKEN"})
            qunsetenv(name);
        // The name is the part before the first equals sign and the value is all that follows,
        // further equals signs included. ORLUND_DIR=HOME/variable becomes the name ORLUND_DIR and
        // the folder variable below the test's home.
        for (const QString& variable : variables)
            qputenv(variable.section(u'=', 0, 0).toLatin1(),
                    inHome(variable.section(u'=', 1)).toLocal8Bit());
        const QStringList given =
            dir.isEmpty() ? QStringList() : QStringList{u"--dir"_s, inHome(dir)};

        // Two commands look at two things: path prints the folder that was taken, and list, which
        // has to ask GitHub, carries the token. Neither would show the other's part.
        Outcome outcome = run(QStringList{"path", "4.5"} + given);
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        QCOMPARE(
            QString::fromLocal8Bit(withLineFeeds(outcome.out)),
            QDir::toNativeSeparators(inHome(folder) + u'/' + fixture::hostEditor("4.5-stable")) +
                u'\n');
        outcome = run(QStringList{"list"} + given);
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        // The header is read from the first request received. An absent header gives an empty
        // array, which equals the empty array expected where no token is set.
        QCOMPARE(github->requests.first().headers.value("authorization"),
                 token.isEmpty() ? QByteArray() : "Bearer " + token.toUtf8());
    }

    // new --open opens the project it made, as open does.
    void newOpensWhatItMade() {
        const QString editor = fixture::hostEditor("4.5.1-stable");
        // A real program is copied in, because the editor is started this time. An empty file
        // would be enough for path or list but not for --open.
        QVERIFY(QFile::copy(QStringLiteral(FAKE_ENGINE), at(editor)));
        const QString starts = home->filePath(QStringLiteral("starts"));
        qputenv("FAKE_ENGINE_STARTS", QDir::toNativeSeparators(starts).toLocal8Bit());
        const QString parent = home->filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(parent));
        const QString made = parent + QStringLiteral("/Game");

        const Outcome outcome = run({"new", "Game", "--in", parent, "--open"});
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        QCOMPARE(QString::fromLocal8Bit(outcome.out), QDir::toNativeSeparators(made) + u'\n');
        // The command returns while the editor it started may still be running. The case waits
        // until no program from the install folder runs, for at most 30 seconds, and reads the
        // file of starts only then.
        QTRY_COMPARE_WITH_TIMEOUT(fixture::runningFrom(games->path()), 0, 30000);
        QFile file(starts);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // One line was written, and splitting at its closing line feed leaves an empty text at the
        // end. A second start would add an entry and fail the comparison. The next check shows
        // that the start was also recorded as a use of 4.5.1-stable.
        QCOMPARE(fixture::linesOf(file.readAll()),
                 (QStringList{editor + " --path " + made + " --editor", QString()}));
        QCOMPARE(backend::readUsage().keys(), QStringList{u"4.5.1-stable"_s});
        qunsetenv("FAKE_ENGINE_STARTS");
    }

    // The online list is the window's, in version order; a failed query is a failure, never
    // the installed list in its place. With --pre-releases, the builds repository's join it.
    void listAsksGitHub_data() {
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QStringList>("preReleases"); // the builds'; empty: not asked for
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("error");
        const QStringList tags{"4.3-stable", "4.10-stable", "4.9-stable", "4.2-stable"};
        // Four tags are served and three are expected. The one missing is 4.10-stable, which is
        // the lowest when tags are compared as text, while the three that remain are printed in
        // numeric order with 4.9 first.
        QTest::newRow("numbers as numbers, the window's lowest left out")
            << tags << QStringList() << 0 << "4.9-stable\n4.3-stable\n4.2-stable\n"
            << "";
        // The two pre-releases join the four releases, and five of the six are expected,
        // 4.2-stable being the one left out. A release candidate stands below the release of the
        // same number: 4.9-stable comes before 4.9-rc1.
        QTest::newRow("--pre-releases, among the releases")
            << tags << QStringList{"4.9-rc1", "4.11-beta1"} << 0
            << "4.11-beta1\n4.10-stable\n4.9-stable\n4.9-rc1\n4.3-stable\n"
            << "";
        QTest::newRow("GitHub refuses") << QStringList() << QStringList() << 1 << ""
                                        << "Could not get the engine's releases from GitHub";
    }

    void listAsksGitHub() {
        QFETCH(QStringList, tags);
        QFETCH(QStringList, preReleases);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, error);
        // An engine is installed although the case is about the online list. If a failed query
        // fell back to what is installed, 4.4-stable would appear on standard output, where the
        // row for the refusal expects nothing.
        QVERIFY(fixture::fill(games->path(), {"f:" + engine44}));
        if (tags.isEmpty()) {
            // A new server has a new address, so the backend is told of it at once. The old
            // server, with the releases that init put there, is destroyed by the assignment, and
            // its replacement answers the list with status 500.
            github = std::make_unique<FakeGitHub>(); // one that serves no releases at all
            backend::testing::setApiBase(github->base());
            github->routeJson(FakeGitHub::releasesPath(), QJsonObject{{"message", "Bad"}}, 500);
        } else {
            github->serveReleases(releasesTagged(tags));
        }
        QStringList words{"list"};
        if (!preReleases.isEmpty()) {
            // Pre-releases come from a second repository on the same fake server. The option is
            // added only in rows that serve them, so that the first row also shows what the plain
            // command prints.
            github->serveReleases(releasesTagged(preReleases), backend::buildsRepository);
            words.append(u"--pre-releases"_s);
        }
        const Outcome outcome = run(words);
        QCOMPARE(outcome.status, status);
        QCOMPARE(QString::fromLocal8Bit(outcome.out), out);
        QVERIFY2(QString::fromLocal8Bit(outcome.err).contains(error), outcome.err.constData());
        // Without a token, GitHub is asked all the same, and no token is sent.
        QCOMPARE(github->requests.first().headers.contains("authorization"), false);
    }

    // A command that asked GitHub over HTTPS ends as quietly as any: its connections close while
    // Qt still has the program to ask about (a warning ends the program, commandEnvironment).
    void httpsLeavesQtNothingToSay() {
        // Replaces the server from init by one that speaks TLS, and serves the releases again,
        // because the addresses in the first list point to a server that no longer exists. The
        // child is given this address as its first argument, so setApiBase is not needed here.
        github = std::make_unique<FakeGitHub>(FakeGitHub::Tls::TestIssued);
        serveReleases();
        QProcess helper;
        QProcessEnvironment environment =
            commandEnvironment(QProcessEnvironment::systemEnvironment());
        environment.insert(QStringLiteral("HOME"), home->path());
        environment.insert(QStringLiteral("USERPROFILE"), QDir::toNativeSeparators(home->path()));
        // Hands the child the file of the authority behind the fake server's certificate, which no
        // system store would know. Without it the connection could not be verified and the command
        // would fail before it came to the part under test.
        environment.insert(QStringLiteral("ORLUND_TEST_AUTHORITIES"), FakeGitHub::authorityFile());
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral(CLI_HELPER), {github->base().toString(), "list"});
        // The fake GitHub answers from this event loop: wait in it.
        QTRY_VERIFY_WITH_TIMEOUT(helper.state() == QProcess::NotRunning, 60000);
        // Silence on standard error comes first, since that is where a late warning from Qt would
        // show. The exit status and code after it cover a warning that ended the process.
        QCOMPARE(QString::fromLocal8Bit(helper.readAllStandardError()), QString());
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        QCOMPARE(withLineFeeds(helper.readAllStandardOutput()),
                 QByteArray("4.5.1-stable\n4.5-stable\n4.4-stable\n"));
    }

    // Install, path, run and remove against the loopback GitHub, as a CI job runs them.
    void installRunAndRemove() {
        // init leaves the token variables alone, so the case sets one itself. The header checked
        // further down shows that it was sent with the first request.
        qputenv("GITHUB_TOKEN", "ci-token");
        Outcome outcome = run({"install", "4.5"});
        const QString editor = QDir::toNativeSeparators(at(engine45));
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        QCOMPARE(withLineFeeds(outcome.out), (editor + u'\n').toUtf8()); // the newest 4.5.x
        QCOMPARE(archiveRequests(), QStringList{u'/' + engine45 + QStringLiteral(".zip")});
        // The release found in the list is fetched from that list, not from a second look; the
        // next command looks afresh.
        QCOMPARE(github->requestsFor(FakeGitHub::releasesPath()).size(), 1);
        QCOMPARE(run({"list"}).status, 0);
        QCOMPARE(github->requestsFor(FakeGitHub::releasesPath()).size(), 2);
        QCOMPARE(github->requests.first().headers.value("authorization"), "Bearer ci-token");
        // In the menu, by the editor's absolute path: a desktop entry, a Start-menu shortcut.
        const QString entry =
            fixture::onWindows()
                ? home->filePath(QStringLiteral("AppData/Roaming/Microsoft/Windows/Start Menu/"
                                                "Programs/Orlund/Godot 4.5.1-stable.lnk"))
                : home->filePath(QStringLiteral(
                      ".local/share/applications/orlund-godot-4.5.1-stable.desktop"));
        // On Windows Qt reports the target of a .lnk file through symLinkTarget, so the shortcut
        // can be checked without reading its format. Elsewhere the entry is a text file whose
        // lines are looked up one by one, each search text beginning with the line feed before it
        // so that it matches at the start of a line.
        if (fixture::onWindows()) {
            QCOMPARE(QFileInfo(entry).symLinkTarget(), at(engine45));
        } else {
            QFile menuEntry(entry);
            QVERIFY(menuEntry.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(menuEntry.readAll());
            QVERIFY2(
                text.contains(u"\nName=Godot 4.5.1-stable\nComment=") &&
                    text.contains(QStringLiteral("\nExec=") +
                                  backend::desktopExecArgument(at(engine45)) + u'\n') &&
                    text.contains(QStringLiteral("\nX-Orlund-Folder=") + games->path() + u'\n'),
                qPrintable(text));
        }

        // Again: nothing is downloaded, the path is the answer.
        github->requests.clear();
        // The requests recorded so far were thrown away just before, so the empty list of archives
        // below speaks of this second install alone. Naming 4.5.1-stable has to find what
        // installing 4.5 put there.
        outcome = run({"install", "4.5.1-stable"});
        QCOMPARE(outcome.status, 0);
        QCOMPARE(withLineFeeds(outcome.out), (editor + u'\n').toUtf8());
        QCOMPARE(archiveRequests(), QStringList());

        outcome = run({"path", "4.5"});
        QCOMPARE(withLineFeeds(outcome.out), (editor + u'\n').toUtf8());

        // The archive's engine is run through the command, and its own status 7, its output and
        // its error text have to come through unchanged. The words after the double dash arrive in
        // the order given, the one before it being no part of them.
        outcome = run({"run", "4.5.1", "--", "--headless", "--export-release", "Linux"});
        QCOMPARE(outcome.status, 7);
        QCOMPARE(withLineFeeds(outcome.out),
                 QByteArray("editor --headless --export-release Linux\n"));
        QVERIFY(outcome.err.contains("oops"));

        // Given 4.5, the command has to take the newest 4.5.x that is installed, which is the
        // 4.5.1-stable from above. It prints nothing on standard output, so a script that reads
        // paths there gets none.
        outcome = run({"remove", "4.5"});
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.out, QByteArray());
        QVERIFY(!QFileInfo::exists(editor));
        // The folder is listed instead of asking whether the entry exists. QFileInfo::exists
        // follows a shortcut to its target, and the editor is gone by now, so a shortcut left
        // behind would count as absent. QDir::System makes the listing include shortcuts whose
        // target is missing.
        QVERIFY(!QDir(QFileInfo(entry).path())
                     .entryList(QDir::Files | QDir::System)
                     .contains(QFileInfo(entry).fileName()));
        QCOMPARE(fixture::listingOrder(games->path()), QStringList());
    }

    // A project opens in the editor it asks for, started for it and left running; one that
    // names no version, or one not installed, starts nothing and says why.
    void projectsOpenInTheirEditor_data() {
        QTest::addColumn<QStringList>("projectFiles"); // "NAME=TEXT"
        QTest::addColumn<bool>("givenTheFile");        // PATH is project.godot, not its folder
        QTest::addColumn<bool>("windowMayOpen");       // a display to open a window on
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("editor"); // the editor started; empty: none
        QTest::addColumn<QString>("used");   // the start recorded for prune; empty: none
        QTest::addColumn<QString>("said");   // part of standard error; GAMES, the install folder
        // 4.5 in the features names a line of releases and no exact one, and the second feature is
        // there to be passed over. Later rows add a pin or an SDK version beside this text, so the
        // same file loses to them.
        const QString features = "project.godot=config_version=5\n[application]\n"
                                 "config/features=PackedStringArray(\"4.5\", \"Forward Plus\")\n";
        // Both 4.5-stable and 4.5.1-stable are installed, and the newer has to be started. The
        // used column names the version as the usage record spells it.
        QTest::newRow("the features' line, its newest release")
            << QStringList{features} << false << false << 0 << fixture::hostEditor("4.5.1-stable")
            << "4.5.1-stable"
            << "";
        // The pin names 4.5-stable exactly, so the newer 4.5.1 must not be taken although the
        // features would allow it. The command is given the project.godot file instead of the
        // folder and has to arrive at the same project.
        QTest::newRow("a pin, given project.godot")
            << QStringList{features, ".godot-version=4.5-stable\n"} << true << false << 0
            << fixture::hostEditor("4.5-stable") << "4.5-stable"
            << "";
        // The SDK version 4.5.1 stands for the tag 4.5.1-stable, and its presence asks for the
        // mono build. The usage record keeps the two flavours apart by the ending (mono).
        QTest::newRow("a C# project's SDK")
            << QStringList{features, "Demo.csproj=<Project Sdk=\"Godot.NET.Sdk/4.5.1\"></Project>"}
            << false << false << 0 << fixture::hostMonoEditor("4.5.1-stable")
            << "4.5.1-stable (mono)"
            << "";
        QTest::newRow("a version not installed")
            << QStringList{features, ".godot-version=4.6-stable"} << false << false << 1 << ""
            << ""
            << "The project asks for Godot 4.6-stable, which is not installed in GAMES. Install "
               "it with: orlund install 4.6-stable";
        QTest::newRow("no version named")
            << QStringList{"project.godot=config_version=5\n"} << false << false << 1 << ""
            << ""
            << "project.godot names no engine version";
        // The same files gave status 1 two rows earlier. With a window allowed, the command says
        // nothing and hands the project on, so that the missing version can be dealt with there.
        QTest::newRow("a version not installed, a window to take it")
            << QStringList{features, ".godot-version=4.6-stable"} << false << true
            << cli::leftToWindow << ""
            << ""
            << "";
        QTest::newRow("no version named, a window or not, opens none")
            << QStringList{"project.godot=config_version=5\n"} << false << true << 1 << ""
            << ""
            << "project.godot names no engine version";
        QTest::newRow("no project") << QStringList{"README=hello"} << false << false << 1 << ""
                                    << ""
                                    << "is no Godot project";
    }

    void projectsOpenInTheirEditor() {
        QFETCH(QStringList, projectFiles);
        QFETCH(bool, givenTheFile);
        QFETCH(bool, windowMayOpen);
        QFETCH(int, status);
        QFETCH(QString, editor);
        QFETCH(QString, used);
        QFETCH(QString, said);
        said.replace(QStringLiteral("GAMES"), games->path());
        // Three builds are put in place for every row, also for those that must start none. An
        // editor started by mistake can therefore really run and leave its line in the file of
        // starts.
        for (const QString& tag : {QStringLiteral("4.5.1-stable"), QStringLiteral("4.5-stable")})
            QVERIFY(QFile::copy(QStringLiteral(FAKE_ENGINE), at(fixture::hostEditor(tag))));
        QVERIFY(QDir().mkpath(at(fixture::hostMonoFolder("4.5.1-stable"))));
        QVERIFY(QFile::copy(QStringLiteral(FAKE_ENGINE),
                            at(fixture::hostMonoFolder("4.5.1-stable") + u'/' +
                               fixture::hostMonoEditor("4.5.1-stable"))));
        QTemporaryDir project;
        QVERIFY(fixture::writeFiles(project.path(), projectFiles));
        const QString starts = home->filePath(QStringLiteral("starts"));
        qputenv("FAKE_ENGINE_STARTS", QDir::toNativeSeparators(starts).toLocal8Bit());
        // Returns the recorded starts with their lines joined by a bar. The last line ends with a
        // line feed, so a single start ends with one bar, as in the text compared at the end. If
        // nothing was started the file does not exist and the result is empty.
        const auto started = [&] {
            QFile file(starts);
            return file.open(QIODevice::ReadOnly) ? fixture::linesOf(file.readAll()).join(u'|')
                                                  : QString();
        };

        QString leftToWindow;
        const Outcome outcome =
            run({"open",
                 givenTheFile ? project.filePath(QStringLiteral("project.godot")) : project.path()},
                windowMayOpen ? &leftToWindow : nullptr);
        QCOMPARE(outcome.status, status);
        // The path for the window is filled in only when the status says so, and then as the
        // absolute path of the project's folder. In all other rows the variable has to stay empty,
        // even where a window was allowed.
        QCOMPARE(leftToWindow, status == cli::leftToWindow
                                   ? QFileInfo(project.path()).absoluteFilePath()
                                   : QString());
        QCOMPARE(outcome.out, QByteArray());
        QVERIFY2(QString::fromLocal8Bit(outcome.err).contains(said), outcome.err.constData());
        // A project is remembered once its editor starts.
        QCOMPARE(projectFolders(), status == 0
                                       ? QStringList{QFileInfo(project.path()).absoluteFilePath()}
                                       : QStringList());
        // The start prune goes by, of that version alone.
        QCOMPARE(backend::readUsage().keys(), used.isEmpty() ? QStringList() : QStringList{used});
        // Once every program started from the install folder has ended, each has said what it
        // was: the editor alone, or nothing.
        QTRY_COMPARE_WITH_TIMEOUT(fixture::runningFrom(games->path()), 0, 30000);
        QCOMPARE(started(), editor.isEmpty() ? QString()
                                             : editor + QStringLiteral(" --path ") +
                                                   QFileInfo(project.path()).absoluteFilePath() +
                                                   QStringLiteral(" --editor|"));
        qunsetenv("FAKE_ENGINE_STARTS");
    }

    // A version as a Windows archive unpacks it, in either flavour: the editor beside its console
    // twin. It is listed once; path, run and a project start the editor (run on Windows the
    // twin, whose output reaches the console); remove takes both.
    void anEditorAndItsConsoleTwinAreOneVersion() {
        const QString monoFolder = QStringLiteral("Godot_v4.5.1-stable_mono_win64/");
        const QString editor = QStringLiteral("Godot_v4.5.1-stable_win64.exe");
        const QString monoEditor = QStringLiteral("Godot_v4.5.1-stable_mono_win64.exe");
        // Takes its argument by value, so the replacement does not touch the constants.
        // Godot_v4.5.1-stable_win64.exe becomes Godot_v4.5.1-stable_win64_console.exe.
        const auto twinOf = [](QString name) {
            return name.replace(u".exe"_qs, u"_console.exe"_qs);
        };
        QVERIFY(QDir().mkpath(at(monoFolder)));
        for (const QString& name :
             {editor, twinOf(editor), monoFolder + monoEditor, monoFolder + twinOf(monoEditor)})
            QVERIFY(QFile::copy(QStringLiteral(FAKE_ENGINE), at(name)));
        QTemporaryDir project;
        QVERIFY(
            fixture::writeFiles(project.path(), {".godot-version=4.5.1-stable", "project.godot="}));
        const QString starts = home->filePath(QStringLiteral("starts"));
        qputenv("FAKE_ENGINE_STARTS", QDir::toNativeSeparators(starts).toLocal8Bit());
        const auto started = [&starts] {
            QFile file(starts);
            return file.open(QIODevice::ReadOnly) ? fixture::linesOf(file.readAll()).join(u'|')
                                                  : QString();
        };

        // Goes through both flavours with the same steps. The mono pass differs in the option, the
        // folder and the file name, so a rule that holds for one flavour is checked for the other
        // too.
        for (const bool mono : {false, true}) {
            const QStringList flavour = mono ? QStringList{"--mono"} : QStringList();
            const QString place = mono ? monoFolder : QString();
            const QString name = mono ? monoEditor : editor;
            Outcome outcome = run(QStringList{"list", "--installed"} + flavour);
            QCOMPARE(outcome.out, QByteArray("4.5.1-stable\n"));
            outcome = run(QStringList{"path", "4.5.1"} + flavour);
            QCOMPARE(QString::fromLocal8Bit(outcome.out),
                     QDir::toNativeSeparators(at(place + name)) + u'\n');
            // The start goes to the file named in FAKE_ENGINE_STARTS and the status expected is 0,
            // unlike the 7 in installRunAndRemove, where that variable is not set.
            outcome = run(QStringList{"run", "4.5.1"} + flavour + QStringList{"--", "-v"});
            QCOMPARE(outcome.status, 0);
            QCOMPARE(started(), (fixture::onWindows() ? twinOf(name) : name) + " -v|");
            // The file is removed after each pass, so that the next pass, and the project opened
            // after the loop, are compared with their own starts alone. Its removal also proves
            // that the engine had written it.
            QVERIFY(QFile::remove(starts));
        }
        // The pin names a version without asking for mono, so the standard editor is expected, and
        // the editor itself, not its twin, on Windows too. A project opened from a file manager
        // needs no console.
        QCOMPARE(run({"open", project.path()}).status, 0);
        // Started detached, the editor runs by now, and so would its twin started by mistake:
        // once neither runs, both have said what they were.
        QTRY_COMPARE_WITH_TIMEOUT(fixture::runningFrom(games->path()), 0, 30000);
        QCOMPARE(started(),
                 editor + " --path " + QFileInfo(project.path()).absoluteFilePath() + " --editor|");
        qunsetenv("FAKE_ENGINE_STARTS");

        for (const QStringList& flavour : {QStringList(), QStringList{"--mono"}}) {
            const Outcome outcome = run(QStringList{"remove", "4.5.1"} + flavour);
            QCOMPARE(outcome.status, 0);
            QCOMPARE(outcome.err, QByteArray("Godot 4.5.1-stable was removed.\n"));
            // Listing the flavour again right after its removal shows that the console twin is
            // gone as well, since a twin left alone could still be taken for an installed version.
            // The empty folder at the end also covers the mono build's own folder.
            QCOMPARE(run(QStringList{"list", "--installed"} + flavour).out, QByteArray());
        }
        QCOMPARE(fixture::listingOrder(games->path()), QStringList());
    }

    // What needs the window, with no display to open one on, ends with a line that says what to
    // do instead, not in Qt's abort: a project whose version is not installed says what to
    // install, a start with nothing to do points to the commands.
    void startWithoutADisplay_data() {
        QTest::addColumn<bool>("forProject");
        QTest::addColumn<QString>("said"); // GAMES: the install folder
        QTest::newRow("a project whose version is not installed")
            << true
            << "The project asks for the newest Godot 4.6.x, which is not installed in GAMES. "
               "Install it with: orlund install 4.6\n";
        QTest::newRow("no command")
            << false
            << "Cannot open the window: there is no display to open it on. The commands need "
               "none: orlund --help lists them.\n";
    }

    void startWithoutADisplay() {
        if (fixture::onWindows()) QSKIP("Windows always has a desktop to open the window on");
        QFETCH(bool, forProject);
        QFETCH(QString, said);
        QTemporaryDir project;
        // The project is written in both rows but handed to the program in only one of them. The
        // other row starts the program with no words at all, which means the window.
        QVERIFY(fixture::writeFiles(project.path(), {".godot-version=4.6\n", "project.godot="}));
        QProcess orlund;
        orlund.setProcessEnvironment(withoutDisplay());
        orlund.start(QStringLiteral(ORLUND_EXECUTABLE),
                     forProject ? QStringList{project.path()} : QStringList{});
        QVERIFY(orlund.waitForFinished(fixture::programWaitMs));
        const QString printed = QString::fromLocal8Bit(orlund.readAllStandardError());
        // An abort inside Qt would be reported as a crash, so a normal exit is asked for before
        // the code is looked at. What the program printed is shown if this fails.
        QVERIFY2(orlund.exitStatus() == QProcess::NormalExit, qPrintable(printed));
        QCOMPARE(orlund.exitCode(), 1);
        QCOMPARE(orlund.readAllStandardOutput(), QByteArray());
        QCOMPARE(printed, said.replace(QStringLiteral("GAMES"), games->path()));
    }

    // A window ends on Ctrl+C and SIGTERM, and so does one that `orlund PROJECT` opened for a
    // project whose version is not installed: the command line's own handlers are gone by then.
    void windowEndsOnSignals_data() {
        QTest::addColumn<bool>("forProject");
        QTest::addColumn<int>("signal");
        // Two rows come from each signal, one for a plain start and one for a start with a
        // project. The project's way runs through the command line first, whose handlers only note
        // a signal, so a window reached that way would ignore it if they were still in place.
        for (const auto& [name, signal] : {std::pair{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}}) {
            QTest::addRow("%s, a window", name) << false << signal;
            QTest::addRow("%s, a window a project was handed to", name) << true << signal;
        }
    }

    void windowEndsOnSignals() {
#ifndef Q_OS_UNIX
        QSKIP("Windows ends a window through its messages, not by signals");
#else
        QFETCH(bool, forProject);
        QFETCH(int, signal);
        QTemporaryDir project;
        QVERIFY(fixture::writeFiles(project.path(), {".godot-version=4.6\n", "project.godot="}));
        QProcess orlund;
        QProcessEnvironment environment = fixture::programEnvironment(home->path());
        environment.insert(QStringLiteral("ORLUND_DIR"), games->path());
        // The offscreen plugin needs no display server, so the window can come up on any machine.
        // This replaces withoutDisplay, whose settings are meant to make opening a window
        // impossible.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        orlund.setProcessEnvironment(environment);
        orlund.start(QStringLiteral(ORLUND_EXECUTABLE),
                     forProject ? QStringList{project.path()} : QStringList{});
        // The window is up once it listens for later starts.
        const QString socket = backend::instanceSocketName(
            backend::platformName(), fixture::programDataFolder(home->path()));
        // The wait also ends when the program has stopped, so a start that failed is reported at
        // once by the next check and not after a full minute.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFileInfo::exists(socket) || orlund.state() == QProcess::NotRunning, 60000);
        QCOMPARE(orlund.state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(orlund.processId()), signal), 0);
        QTRY_VERIFY_WITH_TIMEOUT(orlund.state() == QProcess::NotRunning, 60000);
        // The process has to die of the signal itself, which QProcess reports as a crash with the
        // signal's number as the code. That differs from a command, which catches the signal and
        // exits normally with 130.
        QCOMPARE(orlund.exitStatus(), QProcess::CrashExit);
        QCOMPARE(orlund.exitCode(), signal);
#endif
    }

    void displayIsThereFor_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QStringList>("variables"); // NAME=VALUE
        QTest::addColumn<bool>("display");
        QTest::newRow("Windows, always") << "Windows" << QStringList{} << true;
        QTest::newRow("a terminal with none") << "Linux" << QStringList{} << false;
        QTest::newRow("X11") << "Linux" << QStringList{"DISPLAY=:0"} << true;
        QTest::newRow("Wayland") << "Linux" << QStringList{"WAYLAND_DISPLAY=wayland-0"} << true;
        // A Wayland display is there, but the variable asks for xcb, which needs an X server. What
        // is asked for decides, so the answer is no.
        QTest::newRow("xcb asked for, no X server")
            << "Linux" << QStringList{"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-0"} << false;
        // Qt tries the plugins of such a list in turn, so one that can work is enough. There is no
        // Wayland display here, but DISPLAY serves the second name.
        QTest::newRow("wayland, else xcb")
            << "Linux" << QStringList{"QT_QPA_PLATFORM=wayland;xcb", "DISPLAY=:0"} << true;
        QTest::newRow("a platform that needs no server")
            << "Linux" << QStringList{"QT_QPA_PLATFORM=offscreen"} << true;
        // A variable that is set to nothing names no server and has to count the same as one that
        // is not set.
        QTest::newRow("an empty DISPLAY") << "Linux" << QStringList{"DISPLAY="} << false;
    }

    void displayIsThereFor() {
        QFETCH(QString, os);
        QFETCH(QStringList, variables);
        QFETCH(bool, display);
        QCOMPARE(cli::hasDisplay(os, fixture::environmentOf(variables)), display);
    }

    // new, projects and its actions, one after the other, as a user would: what each prints,
    // its status, and the list it leaves.
    void projectsAreMadeListedAndForgotten() {
        // 4.6-rc1 is newer by number than the two stable releases. It is there so that taking
        // simply the highest version would put the wrong name into the new project's pin.
        QVERIFY(fixture::fill(games->path(),
                              {"f:" + engine44, "f:" + engine45, "f:Godot_v4.6-rc1_linux.x86_64"}));
        const QString parent = home->filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(parent));
        const QString made = parent + QStringLiteral("/Game");
        const auto shown = [](const QString& path) { return QDir::toNativeSeparators(path); };

        // The newest stable release installed, not the release candidate.
        Outcome outcome = run({"new", "Game", "--in", parent});
        QCOMPARE(outcome.status, 0);
        QCOMPARE(QString::fromLocal8Bit(outcome.out), shown(made) + u'\n');
        QCOMPARE(outcome.err, QByteArray());
        QFile pin(made + QStringLiteral("/.godot-version"));
        QVERIFY(pin.open(QIODevice::ReadOnly));
        // The pin holds the exact tag with a line feed, so a later install of another 4.5.x does
        // not change which editor the project opens in.
        QCOMPARE(pin.readAll(), QByteArray("4.5.1-stable\n"));
        // Made again, it is refused, and what is there stays.
        outcome = run({"new", "Game", "--in", parent, "--version", "4.4"});
        QCOMPARE(outcome.status, 1);
        QVERIFY2(outcome.err.contains("is there already and is not empty"),
                 outcome.err.constData());
        QVERIFY(pin.seek(0));
        QCOMPARE(pin.readAll(), QByteArray("4.5.1-stable\n"));

        // A project asking for a version not installed, one naming none, one gone, and a path
        // that is no project.
        QVERIFY(QDir().mkpath(parent + QStringLiteral("/old")));
        // The name contains a tab. The projects list parts its fields with tabs, so a tab printed
        // as it is would add a column; the line expected below has Old One with a space instead.
        QVERIFY(fixture::writeFiles(parent + QStringLiteral("/old"),
                                    {"project.godot=config_version=5\n[application]\n"
                                     "config/name=\"Old\tOne\"\n",
                                     ".godot-version=4.3-stable"}));
        QVERIFY(QDir().mkpath(parent + QStringLiteral("/bare")));
        QVERIFY(fixture::writeFiles(parent + QStringLiteral("/bare"), {"project.godot="}));
        QVERIFY(QDir().mkpath(parent + QStringLiteral("/gone")));
        QVERIFY(fixture::writeFiles(parent + QStringLiteral("/gone"), {"project.godot="}));
        // Four paths are given and the last one, the parent folder, holds no project.godot. The
        // status is 1 because of it, yet the three others are kept, which makes four remembered
        // projects together with Game.
        outcome = run({"projects", "add", parent + QStringLiteral("/old/project.godot"),
                       parent + QStringLiteral("/bare"), parent + QStringLiteral("/gone"), parent});
        QCOMPARE(outcome.status, 1);
        QCOMPARE(outcome.err, (shown(parent) + " is no Godot project: it is not a project.godot, "
                                               "nor a folder holding one.\n")
                                  .toLocal8Bit());
        QCOMPARE(projectFolders().size(), 4);
        // The folder is deleted after it was remembered. From here on the list has an entry whose
        // folder is gone, which has to be shown with a question mark and mentioned on standard
        // error, not dropped.
        QVERIFY(QDir(parent + QStringLiteral("/gone")).removeRecursively());

        outcome = run({"projects"});
        QCOMPARE(outcome.status, 0);
        // Added together, the three keep the order they were named in after the newest.
        QCOMPARE(QString::fromLocal8Bit(outcome.out),
                 QStringLiteral("Old One\t4.3-stable (not installed)\t%1\n"
                                "bare\t?\t%2\n"
                                "gone\t?\t%3\n"
                                "Game\t4.5.1-stable\t%4\n")
                     .arg(shown(parent + QStringLiteral("/old")),
                          shown(parent + QStringLiteral("/bare")),
                          shown(parent + QStringLiteral("/gone")), shown(made)));
        QVERIFY2(outcome.err.contains("names no engine version") && outcome.err.contains("is gone"),
                 outcome.err.constData());

        // Forgetting leaves the files; a path not in the list is said.
        outcome = run({"projects", "remove", parent + QStringLiteral("/gone"),
                       parent + QStringLiteral("/bare/project.godot"), parent});
        QCOMPARE(outcome.status, 1);
        QVERIFY2(outcome.err.contains((shown(parent) + " is not in the list.").toLocal8Bit()),
                 outcome.err.constData());
        QVERIFY(QFileInfo::exists(parent + QStringLiteral("/bare/project.godot")));
        QCOMPARE(projectFolders().size(), 2);

        // A scan adds what is not remembered yet, and prints just that.
        outcome = run({"projects", "scan", parent});
        QCOMPARE(outcome.status, 0);
        // The scan finds Game, old and bare; gone has been deleted. Two of the three are still
        // remembered, so standard output has bare alone, and standard error says 3 found and 1
        // new.
        QCOMPARE(QString::fromLocal8Bit(outcome.out),
                 shown(parent + QStringLiteral("/bare")) + u'\n');
        QCOMPARE(outcome.err, QByteArray("3 projects found, 1 new.\n"));
        QCOMPARE(projectFolders().size(), 3);
        outcome = run({"projects", "scan", parent + QStringLiteral("/none")});
        QCOMPARE(outcome.status, 1);
        QVERIFY(outcome.err.contains("is no folder that can be read"));
    }

    // A project named in another case is the one in the list on Windows, whose file systems
    // ignore the case of letters: neither scanned as new nor "not in the list" when removed,
    // which says the folder as the list spells it. Elsewhere it is another folder.
    void projectInAnotherCase() {
        const QString folder = home->filePath(QStringLiteral("Work/Game"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(fixture::writeFiles(folder, {"project.godot="}));
        QCOMPARE(run({"projects", "add", folder}).status, 0);
        // Differs from the remembered path in the case of both its segments, Work/Game against
        // work/GAME. Only Windows is expected to treat the two as the same folder.
        const QString otherCase = home->filePath(QStringLiteral("work/GAME"));
        if (fixture::onWindows()) {
            const Outcome scanned =
                run({"projects", "scan", home->filePath(QStringLiteral("WORK"))});
            QCOMPARE(scanned.status, 0);
            QCOMPARE(scanned.err, QByteArray("1 project found, 0 new.\n"));
        }
        const Outcome outcome = run({"projects", "remove", otherCase});
        if (fixture::onWindows()) {
            QCOMPARE(outcome.status, 0);
            // The message has to show the folder as it was first added, not as it was typed in the
            // command that removes it.
            QCOMPARE(QString::fromLocal8Bit(outcome.err),
                     QStringLiteral("Forgot %1; its files stay.\n")
                         .arg(QDir::toNativeSeparators(folder)));
            QCOMPARE(projectFolders(), QStringList());
        } else {
            QCOMPARE(outcome.status, 1);
            QVERIFY2(outcome.err.contains(" is not in the list."), outcome.err.constData());
            QCOMPARE(projectFolders(), QStringList{folder});
        }
    }

    // A folder's name is outside text: whatever a command prints of it, the terminal gets no
    // escape, only the replacement character where each control character was.
    void folderNamesReachTheTerminalWithoutEscapes() {
        if (fixture::onWindows()) QSKIP("Windows allows no control character in a file's name");
        QVERIFY(fixture::fill(games->path(), {"f:" + engine45}));
        const QString parent = home->filePath(QStringLiteral("src"));
        // The name holds an escape sequence that would set a terminal's title, a bell, and one
        // that would clear the screen. On POSIX systems a file name may contain any byte but a
        // slash and zero, so such a folder can exist.
        const QString evil = parent + QStringLiteral("/evil\x1b]0;pwned\x07\x1b[2J");
        QVERIFY(QDir().mkpath(evil));
        QVERIFY(fixture::writeFiles(evil,
                                    {"project.godot=config_version=5\n", ".godot-version=4.5\n"}));
        const QString shown = backend::withoutControls(evil);
        // Makes sure that the expected text really differs from the raw name. If nothing had been
        // replaced, the comparisons below could hold without showing anything.
        QVERIFY(shown.contains(QChar::ReplacementCharacter));
        // Orlund's own lines end with a line feed and part their fields with tabs; nothing else.
        const auto clean = [](const QByteArray& bytes) {
            const QString text = QString::fromUtf8(bytes);
            // Looks at Unicode categories and not at the low control codes alone. Format
            // characters count too, since some of them are invisible and can reverse the direction
            // in which text is shown.
            return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
                return c != u'\n' && c != u'\t' &&
                       (c.category() == QChar::Other_Control ||
                        c.category() == QChar::Other_Format);
            });
        };
        // A failed check inside a lambda returns from the lambda and not from the test, so the
        // calls after it still run. QtTest has noted the failure all the same. The bytes are shown
        // percent-encoded, so that a failing case does not send the escapes to the terminal
        // itself.
        const auto check = [&](const QStringList& words, const QString& out) {
            const Outcome outcome = run(words);
            QVERIFY2(outcome.status == 0, outcome.err.constData());
            QVERIFY2(clean(outcome.out) && clean(outcome.err),
                     (outcome.out + outcome.err).toPercentEncoding("/ \n"));
            QCOMPARE(QString::fromUtf8(outcome.out), out);
        };
        check({"projects", "scan", parent}, shown + u'\n');
        // The name, taken from the folder, and the folder, each as shown.
        const QString name = shown.section(u'/', -1);
        // Both the name and the folder are printed, so both have to be replaced. The name is the
        // last segment of the replaced path, since project.godot gives none.
        check({"projects"}, name + u"\t4.5.1-stable\t"_s + shown + u'\n');
        check({"which", evil}, at(engine45) + u'\n');
        check({"new", "Game", "--in", evil}, shown + u"/Game\n"_s);
        check({"projects", "remove", evil, evil + u"/Game"_s}, QString());
    }

    // Ctrl+C stops a scan with what it found kept. The scan is held by its own output: it
    // blocks writing to a pipe nobody reads until the signal is on its way.
    void interruptedScanKeepsWhatItFound() {
#ifndef Q_OS_UNIX
        QSKIP("a signal sent to one process is POSIX's; Windows sends Ctrl+C to a whole console");
#else
        const QString tree = home->filePath(QStringLiteral("tree"));
        const QString padding(80, u'p'); // enough printed to fill a pipe many times over
        // Each name is five digits and 80 letters, 85 characters before the rest of the path is
        // counted. 2000 such lines make more than 170,000 bytes, while a pipe on Linux holds
        // 65,536 by default. Starting at 10000 gives all names the same length.
        for (int i = 0; i < 2000; ++i) {
            const QString folder = tree + u'/' + QString::number(10000 + i) + padding;
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(fixture::writeFiles(folder, {"project.godot="}));
        }
        const QString fifo = home->filePath(QStringLiteral("out"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The reading end is opened first and without blocking. A plain open for reading would
        // wait for a writer that is not started yet, and a writer would in turn wait in its own
        // open until a reader is there.
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        QProcess orlund;
        orlund.setProcessEnvironment(withoutDisplay());
        orlund.setStandardOutputFile(fifo);
        orlund.start(QStringLiteral(ORLUND_EXECUTABLE), {"projects", "scan", tree});
        QVERIFY(orlund.waitForStarted(fixture::programWaitMs));
        // A first line printed: the scan runs, with its handler for the signal in place.
        QByteArray printed;
        char buffer[4096];
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // A read gives nothing until the program has opened the pipe, and fails while it
                // is empty; both simply lead to another try. Reading stops as soon as one line has
                // arrived, so the pipe fills up again behind it and the scan stays blocked.
                const ssize_t got = ::read(reader, buffer, sizeof buffer);
                if (got > 0) printed.append(buffer, got);
                return printed.contains('\n');
            }(),
            30000);
        ::kill(pid_t(orlund.processId()), SIGINT);
        // Now drained, the scan goes on to its next project and stops there.
        ::fcntl(reader, F_SETFL, 0);
        // The pipe was set back to blocking reads just before, so the loop waits for more and ends
        // when read returns 0, which happens once the program has closed its end. Only then is
        // waitForFinished called: the program could not finish while its output had nowhere to go.
        for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;)
            printed.append(buffer, got);
        ::close(reader);
        QVERIFY(orlund.waitForFinished(fixture::programWaitMs));
        // 130 is 128 plus 2, the number of SIGINT, the status a shell gives for a command ended by
        // Ctrl+C.
        QCOMPARE(orlund.exitCode(), 130);
        const QStringList lines = fixture::linesOf(printed).filter(padding);
        // Some projects but not all have to be there, which shows that the scan was stopped on its
        // way and not before it began or after it was through. Lines are picked by the padding
        // that each folder name carries.
        QVERIFY(lines.size() > 0 && lines.size() < 2000);
        QVERIFY2(orlund.readAllStandardError().contains("new; the scan was stopped."),
                 "the stop is said");
        backend::readSettingsOnly(backend::platformName(), home->path());
        // What was printed and what was remembered have to agree in number, so a project is
        // neither announced and lost nor kept without being named.
        QCOMPARE(projectFolders().size(), lines.size());
#endif
    }

    // What an install shows, as a terminal draws it (each redrawn line as last drawn) and as a
    // log keeps it: the transfer's last figures, the steps after it by name alone, and what
    // unzip says on lines of its own, naming the archive's entries, not the hidden folder they
    // are unpacked in; Qt has nothing to say.
    void installShowsEachStepOnItsOwnLine_data() {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<QStringList>("last"); // patterns, from the transfer's last line on
        // The file name has dots in it, which a pattern would take for any character, so it is
        // escaped before it goes into the expected lines. GAMES stays a placeholder until the row
        // runs.
        const QString archive = QRegularExpression::escape(engine45 + u".zip"_s);
        const QString transfer = u"Downloading "_s + archive + u": .*"_s;
        // The first bar separates two expected lines, while the later one belongs to the group of
        // alternatives. section(u'|', 0, 0) therefore gives the Archive line, and section(u'|', 1)
        // returns everything after the first bar with the group whole.
        const QString unzip = u"Archive:  GAMES/Godot\\.zip|  (inflating|extracting): "_s +
                              QRegularExpression::escape(engine45) + u" *"_s;
        // The terminal row has no Verifying line because that text is drawn over by the next step
        // on the same line. In the log row, where nothing is redrawn, it is a line of its own.
        QTest::newRow("a terminal")
            << true
            << QStringList{transfer, u"Unpacking "_s + archive, unzip.section(u'|', 0, 0),
                           unzip.section(u'|', 1), u"GAMES/"_s + engine45};
        QTest::newRow("a log") << false
                               << QStringList{transfer,
                                              u"Verifying "_s + archive,
                                              u"Unpacking "_s + archive,
                                              unzip.section(u'|', 0, 0),
                                              unzip.section(u'|', 1),
                                              u"GAMES/"_s + engine45};
    }

    void installShowsEachStepOnItsOwnLine() {
#ifndef Q_OS_UNIX
        QSKIP("a terminal of its own comes from script(1)");
#else
        QFETCH(bool, terminal);
        QFETCH(QStringList, last);
        QProcess helper;
        QProcessEnvironment environment =
            commandEnvironment(QProcessEnvironment::systemEnvironment());
        environment.insert(QStringLiteral("HOME"), home->path());
        helper.setProcessEnvironment(environment);
        // Both streams are read as one, in the order in which the text was written. Kept apart,
        // the path on standard output could not be placed after the steps on standard error.
        helper.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList words{QStringLiteral(CLI_HELPER),
                                github->base().toString(),
                                "install",
                                "4.5",
                                "--dir",
                                games->path()};
        // script runs the command on a pseudo-terminal, which makes the program take its terminal
        // branch although the test reads from a pipe. It wants the command as one string for a
        // shell, so each word is put in single quotes; -e passes the child's exit status on, which
        // is checked below.
        if (terminal) {
            QStringList quoted;
            for (const QString& word : words)
                quoted.append(u'\'' + word + u'\'');
            helper.start(QStringLiteral("script"), {"-qec", quoted.join(u' '), "/dev/null"});
        } else {
            helper.start(words.constFirst(), words.mid(1));
        }
        // The fake GitHub answers from this event loop: wait in it.
        QTRY_VERIFY_WITH_TIMEOUT(helper.state() == QProcess::NotRunning, 60000);
        const QByteArray said = helper.readAll();
        QVERIFY2(helper.exitCode() == 0, said.constData());
        // What stays in sight of each line: the terminal's own line ends (CR LF) read as one, a
        // carriage return going back to the line's start, the end of line cleared.
        QStringList shown;
        // One carriage return at the end is the terminal's line end and goes first, or the part
        // after the last carriage return would be empty. Of "10 %\r20 %\x1b[K\r" the chop leaves
        // "10 %\r20 %\x1b[K", and then 20 % is what remains in sight.
        for (QString line : QString::fromUtf8(said).split(u'\n')) {
            if (line.endsWith(u'\r')) line.chop(1);
            shown.append(line.section(u'\r', -1).remove(u"\x1b[K"_s));
        }
        if (shown.constLast().isEmpty()) shown.removeLast();
        for (const QString& line : std::as_const(shown))
            QVERIFY2(!line.startsWith(u"qt."_s) && !line.contains(u"QObject::"_s),
                     qPrintable(line));
        QVERIFY2(shown.filter(u"Downloading"_s).size() >= 1, said.constData());
        // Walks back from the end to the last line about the transfer. With seven lines and that
        // line at index 2, from stops at 3 and the list is cut from index 2 on. The check before
        // makes sure there is such a line, so from cannot reach 0 and the cut cannot start at -1.
        qsizetype from = shown.size();
        while (from > 0 && !shown[from - 1].startsWith(u"Downloading"_s))
            --from;
        shown = shown.mid(from - 1);
        // Equal lengths are checked first, because the loop below reads both lists with one index.
        QVERIFY2(shown.size() == last.size(), qPrintable(shown.join(u'\n')));
        for (qsizetype i = 0; i < last.size(); ++i) {
            // The folder's path is escaped as it is put in, since it may hold characters that mean
            // something in a pattern. The pattern is anchored at both ends, so additional text on
            // a line fails it.
            const QRegularExpression pattern(QRegularExpression::anchoredPattern(
                last[i].replace(u"GAMES"_s, QRegularExpression::escape(games->path()))));
            QVERIFY2(pattern.match(shown[i]).hasMatch(),
                     qPrintable(shown[i] + u"\n does not match \n"_s + pattern.pattern()));
        }
        // Searches everything that was said, not only the last lines, so the hidden folder's name
        // may not turn up in an earlier line either.
        QVERIFY2(!said.contains(backend::stagingPrefix.toUtf8()), said.constData());
#endif
    }

    void unknownVersionIsAFailure() {
        const Outcome outcome = run({"install", "4.9"});
        // The list itself was fetched without trouble, so this is status 1, a command that could
        // not be done, and not a usage error. No archive was asked for, and the install folder
        // holds nothing.
        QCOMPARE(outcome.status, 1);
        QVERIFY2(outcome.err.contains("GitHub lists no release of Godot that 4.9 names."),
                 outcome.err.constData());
        QCOMPARE(archiveRequests(), QStringList());
        QCOMPARE(fixture::listingOrder(games->path()), QStringList());
    }

    // SIGINT or SIGTERM during a transfer cancels it as Cancel does: the program ends with 130 at
    // once, leaving the install folder as it was and no curl behind.
    void interruptLeavesNothing_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }

    void interruptLeavesNothing() {
#ifndef Q_OS_UNIX
        QSKIP("a signal sent to one process is POSIX's; Windows sends Ctrl+C to a whole console");
#else
        QFETCH(int, signal);
        const QString name = QStringLiteral("Godot_v4.5.1-stable_linux.x86_64");
        // The server sends the archive in steps of 1000 bytes, one every 50 ms. Its 400,000 bytes
        // of content make about 400 steps and thus the 20 s named below, long enough for the
        // signal to arrive in the middle of the transfer.
        github->routeSlowly(u'/' + name + QStringLiteral(".zip"),
                            fixture::zipArchive({{name, QByteArray(400000, 'x'), true}}), 1000, 50);
        // An engine is there beforehand, so the listing at the end shows two things: the partial
        // download has gone, and what was installed earlier has not.
        QVERIFY(fixture::fill(games->path(), {"f:" + engine44}));
        QProcess helper;
        // The helper talks to the local fake itself: no proxy in between.
        QProcessEnvironment environment =
            commandEnvironment(QProcessEnvironment::systemEnvironment());
        environment.insert(QStringLiteral("HOME"), home->path());
        environment.insert(QStringLiteral("USERPROFILE"), QDir::toNativeSeparators(home->path()));
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral(CLI_HELPER),
                     {github->base().toString(), "install", "4.5.1", "--dir", games->path()});
        // The waits go step by step: the archive has been asked for, one connection is open, and
        // bytes have reached the disk. A signal sent sooner could meet the command before the
        // transfer, where there would be nothing to cancel.
        QTRY_COMPARE_WITH_TIMEOUT(archiveRequests().size(), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(github->openConnections(), 1, 30000);
        // Part of the archive is there, for the interrupt to clear away.
        const QString download = games->filePath(backend::downloadFileName);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(download).size() > 0, 30000);
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(helper.processId()), signal);
        QTRY_VERIFY_WITH_TIMEOUT(helper.state() == QProcess::NotRunning, 30000);
        // The transfer alone would go on for 20 s.
        QVERIFY(clock.elapsed() < 10000);
        QCOMPARE(helper.exitCode(), 130);
        QVERIFY(helper.readAllStandardError().contains("The download was cancelled."));
        QCOMPARE(helper.readAllStandardOutput(), QByteArray());
        QCOMPARE(fixture::listingOrder(games->path()), QStringList{engine44});
        // The server sees the connection close, which shows that the process doing the transfer
        // has ended too. It is waited for, because the server notices it a little after the helper
        // has gone.
        QTRY_COMPARE_WITH_TIMEOUT(github->openConnections(), 0, 30000);
#endif
    }

    // SIGINT or SIGTERM while a change of the projects list waits for another Orlund's ends the
    // command at once with 130, the list as it was: the wait itself would go on for ten minutes.
    void interruptEndsAWaitForTheList_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }

    void interruptEndsAWaitForTheList() {
#ifndef Q_OS_LINUX
        QSKIP("a signal sent to one process is POSIX's; the state of a process is read in /proc");
#else
        QFETCH(int, signal);
        const QString data = fixture::programDataFolder(home->path());
        QVERIFY(QDir().mkpath(data));
        // This process takes the lock file that guards the projects list, and so plays the other
        // Orlund. tryLock(0) does not wait; in a new home nobody else can hold it.
        QLockFile other(data + QStringLiteral("projects.json.lock"));
        QVERIFY(other.tryLock(0));
        QTemporaryDir project;
        QVERIFY(fixture::writeFiles(project.path(), {"project.godot="}));
        QProcess helper;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home->path());
        // 600,000 ms are the ten minutes spoken of above. The check further down allows one
        // minute, so a command that sat out its wait could not pass.
        environment.insert(QStringLiteral("ORLUND_TEST_PROJECTS_LIST_WAIT_MS"),
                           QStringLiteral("600000"));
        helper.setProcessEnvironment(environment);
        helper.start(QStringLiteral(CLI_HELPER),
                     {github->base().toString(), "projects", "add", project.path()});
        QVERIFY(helper.waitForStarted(fixture::programWaitMs));
        // Its handler in place, the command runs: the wait comes next, if it has not begun.
        QTRY_VERIFY_WITH_TIMEOUT(fixture::catches(helper.processId(), SIGINT) ||
                                     helper.state() == QProcess::NotRunning,
                                 fixture::programWaitMs);
        // Tells a helper that is waiting from one that has already ended, since the wait above
        // stops for either. Sending a signal makes sense for the first alone.
        QCOMPARE(helper.state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(helper.processId()), signal), 0);
        QVERIFY(helper.waitForFinished(60000));
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 130);
        const QByteArray said = helper.readAllStandardError();
        QVERIFY2(said.contains("is left as it is: the wait for another Orlund's change of it was "
                               "stopped."),
                 said.constData());
        // Only the lock file is in the data folder: no list was begun and no temporary file left.
        // The lock is also still held by this process, so the command did not take it over.
        QCOMPARE(fixture::listingOrder(data), QStringList{"projects.json.lock"});
        QVERIFY(other.isLocked());
#endif
    }

    // A command held in a write that blocks, its output going to a pipe that nobody reads, cannot
    // look at Ctrl+C; a second Ctrl+C ends it at once with 130, and leaves the list as a crash
    // would.
    void secondInterruptEndsAtOnce() {
#ifndef Q_OS_LINUX
        QSKIP("a signal sent to one process is POSIX's; the state of a process is read in /proc");
#else
        const QString tree = home->filePath(QStringLiteral("tree"));
        const QString padding(120, u'p'); // enough printed to fill a pipe twice over
        for (int i = 0; i < 1000; ++i) {
            const QString folder = tree + u'/' + QString::number(10000 + i) + padding;
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(fixture::writeFiles(folder, {"project.godot="}));
        }
        const QString fifo = home->filePath(QStringLiteral("out"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        // Checks return early when they fail, so the descriptor is closed by a guard. It must stay
        // open until the program has ended, because writing to a pipe whose last reader has gone
        // raises SIGPIPE, and the program would end for another reason.
        const auto closeReader = qScopeGuard([reader] { ::close(reader); });
        QProcess orlund;
        orlund.setProcessEnvironment(withoutDisplay());
        orlund.setStandardOutputFile(fifo);
        orlund.start(QStringLiteral(ORLUND_EXECUTABLE), {"projects", "scan", tree});
        QVERIFY(orlund.waitForStarted(fixture::programWaitMs));
        const qint64 pid = orlund.processId();
        // Waits until the program is stuck in writing to standard output. That is the state in
        // which it cannot look at a noted signal, so the first SIGINT has no visible effect.
        QTRY_VERIFY_WITH_TIMEOUT(fixture::blockedWriting(pid, STDOUT_FILENO) ||
                                     orlund.state() == QProcess::NotRunning,
                                 fixture::programWaitMs);
        QCOMPARE(orlund.state(), QProcess::Running);
        QCOMPARE(::kill(pid_t(pid), SIGINT), 0);
        // Taken by the handler, which can only note it: the write still waits.
        QTRY_VERIFY_WITH_TIMEOUT(!fixture::pending(pid, SIGINT), 60000);
        // The second signal is sent only when the first is no longer pending. Two pending signals
        // of the same number merge into one, and the program would then have seen a single Ctrl+C.
        QCOMPARE(::kill(pid_t(pid), SIGINT), 0);
        QVERIFY(orlund.waitForFinished(60000));
        // The program exits with 130 and is not killed by the signal, so QProcess reports a normal
        // exit. The projects list is empty, although some folders had been printed, since the scan
        // did not come to its end.
        QCOMPARE(orlund.exitStatus(), QProcess::NormalExit);
        QCOMPARE(orlund.exitCode(), 130);
        backend::readSettingsOnly(backend::platformName(), home->path());
        QCOMPARE(projectFolders(), QStringList());
#endif
    }

    // The stand-in editor, installed as each version is: 4.5.1, 4.5 and 4.4, and 4.5.1 mono, each
    // with its console twin beside it, as a Windows archive unpacks it.
    bool installStandIns() {
        // Copies each build and its twin and gives up at the first copy that fails. QFile::copy
        // does not overwrite, so the install folder must not hold these names already; callers use
        // it on the new folder from init.
        for (const QString tag : {"4.5.1-stable", "4.5-stable", "4.4-stable"})
            for (const QString& name : {fixture::hostEditor(tag), fixture::hostConsoleTwin(tag)})
                if (!QFile::copy(QStringLiteral(FAKE_ENGINE), at(name))) return false;
        const QString mono = fixture::hostMonoFolder("4.5.1-stable") + u'/';
        const QString editor = fixture::hostMonoEditor("4.5.1-stable");
        // The mono editor's twin has its name made by two replacements of which one applies on
        // each platform: .exe becomes _console.exe on Windows, and linux. becomes linux_console.
        // elsewhere. A copy of the name is changed, as replace works in place.
        return QDir().mkpath(at(mono)) &&
               QFile::copy(QStringLiteral(FAKE_ENGINE), at(mono + editor)) &&
               QFile::copy(QStringLiteral(FAKE_ENGINE),
                           at(mono + QString(editor)
                                         .replace(u".exe"_qs, u"_console.exe"_qs)
                                         .replace(u"linux."_qs, u"linux_console."_qs)));
    }

    // What the godot command starts: on Windows the console twin, whose output reaches the
    // console it runs in.
    static QString startedAs(const QString& tag, bool mono) {
        // Off Windows the editor itself is expected, even though installStandIns has put a console
        // twin beside it. That makes a twin started by mistake visible in the recorded name.
        if (!fixture::onWindows())
            return mono ? fixture::hostMonoEditor(tag) : fixture::hostEditor(tag);
        return mono ? fixture::hostMonoEditor(tag).replace(u".exe"_qs, u"_console.exe"_qs)
                    : fixture::hostConsoleTwin(tag);
    }

    // The program under the name godot, in a folder of its own: on Linux a link, as `orlund
    // shim` makes it; on Windows a copy of the console program.
    QString godotProgram(const QString& folder) const {
#ifdef Q_OS_WIN
        // The folder has to exist and hold no godot yet. A failed copy or link gives an empty
        // string, which callers check before they start anything.
        const QString program = folder + QStringLiteral("/godot.exe");
        return QFile::copy(QStringLiteral(ORLUND_CONSOLE_EXECUTABLE), program) ? program
                                                                               : QString();
#else
        const QString program = folder + QStringLiteral("/godot");
        return QFile::link(QStringLiteral(ORLUND_EXECUTABLE), program) ? program : QString();
#endif
    }

    // What the stand-in wrote: its process id, its file name, then each argument.
    static QStringList recorded(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        // Each word ends with a zero byte, so splitting leaves one empty piece after the last,
        // which is removed. An empty argument survives this: "12\0editor\0\0" gives 12, editor and
        // one empty word. Words parted by spaces or line feeds could not carry such an argument.
        QList<QByteArray> words = file.readAll().split('\0');
        words.removeLast();
        QStringList texts;
        for (const QByteArray& word : words)
            texts.append(QString::fromLocal8Bit(word));
        return texts;
    }

    // Project layouts against the editor the godot command becomes, with its arguments exactly
    // as given; a version that is not there, or a pin that names none, starts nothing and says so
    // in one line.
    void godotRunsTheProjectsEditor_data() {
        QTest::addColumn<QStringList>("files");     // PATH=TEXT below the root
        QTest::addColumn<QString>("current");       // below the root
        QTest::addColumn<QStringList>("arguments"); // ROOT: the root
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("editor"); // its version; empty: none started
        QTest::addColumn<bool>("mono");
        QTest::addColumn<QString>("error"); // the whole of standard error; ROOT, GAMES

        // An empty argument and one with a space in it are the ones that get lost or broken when a
        // command line is joined and split again. They go through every project layout that uses
        // this list.
        const QStringList given{"--headless", "", "two words", "--quit"};
        const QString features45 = QStringLiteral("game/project.godot=config_version=5\n"
                                                  "[application]\n"
                                                  "config/features=PackedStringArray(\"4.5\")\n");
        // The pin and the features name different lines, 4.4 and 4.5, and both are installed.
        // Which editor runs therefore tells which of the two files was followed.
        const QString pin44 = QStringLiteral("game/.godot-version=4.4\n");
        QTest::newRow(".godot-version") << QStringList{features45, pin44} << "game" << given
                                        << QStringList() << "4.4-stable" << false << "";
        QTest::newRow(".tool-versions")
            << QStringList{features45, "game/.tool-versions=python 3.12\ngodot 4.4-stable\n"}
            << "game" << given << QStringList() << "4.4-stable" << false << "";
        QTest::newRow("global.json, mono")
            << QStringList{"game/project.godot=",
                           "game/global.json={\"msbuild-sdks\": {\"Godot.NET.Sdk\": \"4.5.1\"}}"}
            << "game" << given << QStringList() << "4.5.1-stable" << true << "";
        QTest::newRow(".csproj, mono")
            << QStringList{"game/project.godot=",
                           "game/Game.csproj=<Project Sdk=\"Godot.NET.Sdk/4.5.1\"></Project>"}
            << "game" << given << QStringList() << "4.5.1-stable" << true << "";
        QTest::newRow("project.godot's features") << QStringList{features45} << "game" << given
                                                  << QStringList() << "4.5.1-stable" << false << "";
        QTest::newRow(".godot-version before .tool-versions")
            << QStringList{features45, pin44, "game/.tool-versions=godot 4.5\n"} << "game" << given
            << QStringList() << "4.4-stable" << false << "";
        // The working folder is two levels below the project, and the project is found by going
        // upwards from there.
        QTest::newRow("a sub-folder") << QStringList{features45, pin44} << "game/scenes/deep"
                                      << given << QStringList() << "4.4-stable" << false << "";
        // The working folder has a pin for 4.5 and the path given leads to one for 4.4, so the
        // expected 4.4 shows that --path decides. The words still reach the editor unchanged,
        // --path among them.
        QTest::newRow("--path names another project")
            << QStringList{pin44, "other/.godot-version=4.5"} << "other"
            << QStringList{"--path", "ROOT/game", "-e", ""} << QStringList() << "4.4-stable"
            << false << "";
        // There is no project anywhere, so the newest release installed answers. That lets godot
        // --version work in any folder.
        QTest::newRow("no project: the newest release")
            << QStringList() << "" << QStringList{"--version"} << QStringList() << "4.5.1-stable"
            << false << "";
        QTest::newRow("ORLUND_GODOT before the project")
            << QStringList{features45, pin44} << "game" << given << QStringList{"ORLUND_GODOT=4.5"}
            << "4.5.1-stable" << false << "";
        QTest::newRow("ORLUND_GODOT, mono")
            << QStringList() << "" << given
            << QStringList{"ORLUND_GODOT=4.5.1-stable", "ORLUND_GODOT_MONO=1"} << "4.5.1-stable"
            << true << "";
        QTest::newRow("not installed")
            << QStringList{features45, "game/.godot-version=4.3-stable"} << "game/scenes" << given
            << QStringList() << "" << false
            << "Godot 4.3-stable, which ROOT/game/.godot-version asks for, is not installed in "
               "GAMES. Install it with: orlund install 4.3-stable\n";
        QTest::newRow("a line not installed")
            << QStringList{"game/project.godot=", "game/.godot-version=4.6"} << "game" << given
            << QStringList() << "" << false
            << "The newest Godot 4.6.x, which ROOT/game/.godot-version asks for, is not installed "
               "in GAMES. Install it with: orlund install 4.6\n";
        // The SDK is written as 4.4.0, but the release is tagged 4.4-stable, and the message uses
        // the tag. The standard 4.4 is installed and must not step in, as the project asks for
        // mono.
        QTest::newRow("not installed, mono")
            << QStringList{"game/Game.csproj=<Project Sdk=\"Godot.NET.Sdk/4.4.0\"></Project>",
                           "game/project.godot="}
            << "game" << given << QStringList() << "" << false
            << "Godot 4.4-stable (mono), which ROOT/game/Game.csproj asks for, is not installed "
               "in GAMES. Install it with: orlund install 4.4-stable --mono\n";
        // A pin with a path in it is refused as naming no version, so it is never joined to the
        // install folder to make a program's path. The text is shown in quotes, together with the
        // spellings that would be accepted.
        QTest::newRow("a pin naming a path")
            << QStringList{"game/.godot-version=../../bin/sh"} << "game" << given << QStringList()
            << "" << false
            << "ROOT/game/project.godot: its .godot-version names no version (\"../../bin/sh\"); "
               "write one as 4.5.1-stable, 4.5.1 or 4.5.\n";
    }

    void godotRunsTheProjectsEditor() {
        QFETCH(QStringList, files);
        QFETCH(QString, current);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, variables);
        QFETCH(QString, editor);
        QFETCH(bool, mono);
        QFETCH(QString, error);
        QVERIFY(installStandIns());
        const QStringList before = fixture::listingOrder(games->path());
        QTemporaryDir root;
        QTemporaryDir bin;
        for (const QString& file : files) {
            // The file's own folder is made first from the part before the equals sign:
            // game/project.godot=… makes game below the root. The text after the sign goes to
            // writeFiles with the whole entry.
            QVERIFY(QDir(root.path()).mkpath(QFileInfo(file.section(u'=', 0, 0)).path()));
            QVERIFY(fixture::writeFiles(root.path(), {file}));
        }
        // Some rows name a working folder that no file has created, such as game/scenes/deep. An
        // empty entry stands for the root itself.
        QVERIFY(QDir(root.path()).mkpath(current.isEmpty() ? u"."_qs : current));
        const QString godot = godotProgram(bin.path());
        QVERIFY(!godot.isEmpty());
        const QString record = home->filePath(QStringLiteral("record"));
        QProcessEnvironment environment = withoutDisplay();
        for (const QString& variable : variables)
            environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
        environment.insert(QStringLiteral("FAKE_ENGINE_RECORD"), QDir::toNativeSeparators(record));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QDir(root.path()).filePath(current));
        arguments.replaceInStrings(QStringLiteral("ROOT"), root.path());
        process.start(godot, arguments);
        QVERIFY(process.waitForFinished(fixture::programWaitMs));
        QCOMPARE(QString::fromLocal8Bit(withLineFeeds(process.readAllStandardError())),
                 nativePaths(error, root.path()));
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        QCOMPARE(process.exitCode(), error.isEmpty() ? 0 : 1);
        if (editor.isEmpty()) {
            QVERIFY(!QFileInfo::exists(record));
        } else {
            const QStringList started = recorded(record);
            // The process id comes first and differs each time, so it is skipped. What follows has
            // to be the program's name and then exactly the words that were given.
            QCOMPARE(started.mid(1), QStringList{startedAs(editor, mono)} + arguments);
        }
        // Nothing written but the start, in the usage record: no settings, the install folder as
        // it was.
        const QString data = fixture::programDataFolder(home->path());
        // When nothing was started, even the data folder must not have been made. When an editor
        // ran, the usage record is the one file there, and its one key names that version and
        // flavour.
        if (editor.isEmpty()) {
            QVERIFY(!QFileInfo::exists(data));
        } else {
            QCOMPARE(fixture::listingOrder(data), QStringList{u"usage.log"_s});
            QFile usage(data + u"usage.log"_s);
            QVERIFY(usage.open(QIODevice::ReadOnly));
            QCOMPARE(backend::decodeUsage(usage.readAll()).value_or(backend::UsageRecord()).keys(),
                     QStringList{backend::usageKey(editor, mono)});
        }
        QCOMPARE(fixture::listingOrder(games->path()), before);
        // Wine lets go of an ended process's working folder a moment after it has ended.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(root.path()).removeRecursively(), 30000);
    }

    // The editor's own status and standard streams are the command's; on Linux the command is
    // the editor, so a signal to its process reaches the editor.
    void godotIsTheEditor() {
        QVERIFY(installStandIns());
        QTemporaryDir bin;
        const QString godot = godotProgram(bin.path());
        QProcess process;
        process.setProcessEnvironment(withoutDisplay());
        // The install folder holds no project, so starting there gives the newest release.
        process.setWorkingDirectory(games->path());
        process.start(godot, {"--version", "a b"});
        QVERIFY(process.waitForFinished(fixture::programWaitMs));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 7);
        QCOMPARE(withLineFeeds(process.readAllStandardOutput()),
                 QByteArray("editor --version a b\n"));
        QCOMPARE(withLineFeeds(process.readAllStandardError()), QByteArray("oops\n"));
#ifdef Q_OS_UNIX
        const QString record = home->filePath(QStringLiteral("record"));
        QProcessEnvironment environment = withoutDisplay();
        environment.insert(QStringLiteral("FAKE_ENGINE_RECORD"), record);
        environment.insert(QStringLiteral("FAKE_ENGINE_WAIT"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.start(godot, {"-e"});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 30000);
        // The id the editor wrote down is the id of the process that the test started. The command
        // has thus been replaced by the editor and is not a parent waiting for it, so the signal
        // below ends the editor directly.
        QCOMPARE(recorded(record).value(0), QString::number(process.processId()));
        QCOMPARE(::kill(pid_t(process.processId()), SIGTERM), 0);
        QVERIFY(process.waitForFinished(fixture::programWaitMs));
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(process.exitCode(), SIGTERM);
#endif
    }

    // A version that is not installed is installed first only when ORLUND_INSTALL=1 asks for
    // it, progress on standard error, and then runs; otherwise GitHub is not asked at all.
    void godotInstallsWhenAsked_data() {
        QTest::addColumn<bool>("install");
        QTest::newRow("not asked") << false;
        QTest::newRow("ORLUND_INSTALL=1") << true;
    }

    void godotInstallsWhenAsked() {
        QFETCH(bool, install);
        QTemporaryDir project;
        // Nothing is installed in either row, and the pin names a line that the fake GitHub can
        // serve. The two rows differ in the one variable alone.
        QVERIFY(fixture::writeFiles(project.path(), {".godot-version=4.4\n", "project.godot="}));
        const QString record = home->filePath(QStringLiteral("record"));
        QProcessEnvironment environment =
            commandEnvironment(QProcessEnvironment::systemEnvironment());
        environment.insert(QStringLiteral("HOME"), home->path());
        environment.insert(QStringLiteral("USERPROFILE"), QDir::toNativeSeparators(home->path()));
        environment.insert(QStringLiteral("ORLUND_DIR"), games->path());
        environment.insert(QStringLiteral("FAKE_ENGINE_RECORD"), QDir::toNativeSeparators(record));
        if (install) environment.insert(QStringLiteral("ORLUND_INSTALL"), QStringLiteral("1"));
        QProcess helper;
        helper.setProcessEnvironment(environment);
        helper.setWorkingDirectory(project.path());
        helper.start(QStringLiteral(CLI_HELPER),
                     {github->base().toString(), "godot", "--headless", "", "a b"});
        // The fake GitHub answers from this event loop: wait in it.
        QTRY_VERIFY_WITH_TIMEOUT(helper.state() == QProcess::NotRunning, 60000);
        const QString said = QString::fromLocal8Bit(withLineFeeds(helper.readAllStandardError()));
        QCOMPARE(helper.readAllStandardOutput(), QByteArray());
        if (!install) {
            QCOMPARE(helper.exitCode(), 1);
            QVERIFY2(said.contains(u"The newest Godot 4.4.x, which "_qs +
                                   QDir::toNativeSeparators(project.filePath(".godot-version")) +
                                   u" asks for, is not installed"_qs),
                     qPrintable(said));
            QVERIFY(said.endsWith(u"Install it with: orlund install 4.4\n"_qs));
            // Not a single request was made, not even for the list of releases. The godot command
            // may be called by scripts and tools, and it goes to the network only when told to.
            QCOMPARE(github->requests.size(), 0);
            QCOMPARE(fixture::listingOrder(games->path()), QStringList());
            QVERIFY(!QFileInfo::exists(record));
            QTRY_VERIFY_WITH_TIMEOUT(QDir(project.path()).removeRecursively(),
                                     30000); // as Wine lets go of it
            return;
        }
        QVERIFY2(helper.exitCode() == 0, qPrintable(said));
        QVERIFY2(said.contains(u"Downloading"_qs), qPrintable(said));
        QCOMPARE(archiveRequests(), QStringList{u'/' + engine44 + u".zip"_qs});
        // After the download the editor runs with the words as given, the empty one included.
        // Progress went to standard error, so standard output stayed empty for the editor.
        QCOMPARE(recorded(record).mid(1), (QStringList{engine44, "--headless", "", "a b"}));
        QTRY_VERIFY_WITH_TIMEOUT(QDir(project.path()).removeRecursively(),
                                 30000); // as Wine lets go of it
    }

    // use pins the project found upwards to the exact version; which says what godot would run
    // and why; env gives the editor for a CI job's environment.
    void useWhichAndEnv_data() {
        QTest::addColumn<QStringList>("files"); // below the root
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("words"); // ROOT
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out"); // ROOT, GAMES
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("pin"); // the project's .godot-version after; "-": none
        // The second file is there for its folder: game/scenes serves as a working folder below
        // the project, from which use has to find the way up.
        const QStringList game{"game/project.godot=", "game/scenes/x.tscn="};
        const QString editor451 = "GAMES/" + fixture::hostEditor("4.5.1-stable");
        QTest::newRow("use a line: the newest installed")
            << game << "game/scenes" << QStringList{"use", "4.5"} << 0 << "4.5.1-stable\n"
            << "ROOT/game/.godot-version now names Godot 4.5.1-stable.\n"
            << "4.5.1-stable\n";
        // 4.4 is not among the engines that the test installs, so the exact version comes from
        // GitHub's list. The pin is written all the same, and the message says how to install what
        // it names.
        QTest::newRow("use a line not installed: GitHub's newest")
            << game << "game" << QStringList{"use", "4.4"} << 0 << "4.4-stable\n"
            << "ROOT/game/.godot-version now names Godot 4.4-stable.\nGodot 4.4-stable is not "
               "installed yet. Install it with: orlund install 4.4-stable\n"
            << "4.4-stable\n";
        // Here no project is found, and the pin goes into the current folder. An exact version is
        // taken as it stands, without being looked up. The last column is "-", and the test
        // compares the written file with the out column instead.
        QTest::newRow("use, no project: the current folder")
            << QStringList() << "" << QStringList{"use", "4.6-rc1"} << 0 << "4.6-rc1\n"
            << "ROOT/.godot-version now names Godot 4.6-rc1.\nGodot 4.6-rc1 is not installed yet. "
               "Install it with: orlund install 4.6-rc1\n"
            << "-";
        QTest::newRow("use junk") << game << "game" << QStringList{"use", "../4.5"} << 2 << ""
                                  << "orlund: '../4.5' is no version: give one such as "
                                     "4.5.1-stable, 4.6-rc1, 4.5.1 or 4.5.\nTry 'orlund use "
                                     "--help'.\n"
                                  << "-";
        // The word passes as a version on the command line, but its ending holds two dots, which
        // must not become part of a path. It is refused with status 2 before a pin is written.
        QTest::newRow("use a version that could name a path")
            << game << "game" << QStringList{"use", "4.5-.."} << 2 << ""
            << "'4.5-..' can name no version of Godot.\n"
            << "-";
        // The path asked about is given as an argument, so the working folder plays no part. The
        // editor's path goes to standard output and the reason to standard error, so a script can
        // use the first alone.
        QTest::newRow("which") << game + QStringList{"game/.godot-version=4.5"} << ""
                               << QStringList{"which", "ROOT/game/scenes"} << 0 << editor451 + "\n"
                               << "4.5.1-stable, from ROOT/game/.godot-version\n"
                               << "4.5";
        QTest::newRow("which, not installed")
            << game + QStringList{"game/.godot-version=4.3-stable"} << ""
            << QStringList{"which", "ROOT/game"} << 1 << ""
            << "Godot 4.3-stable, which ROOT/game/.godot-version asks for, is not installed in "
               "GAMES. Install it with: orlund install 4.3-stable\n"
            << "4.3-stable";
        // .NET's tools write the release 4.5 as 4.5.0, a tag Godot never uses.
        QTest::newRow("which, a pin as .NET's tools write it")
            << game + QStringList{"game/.godot-version=4.5.0"} << ""
            << QStringList{"which", "ROOT/game"} << 0
            << "GAMES/" + fixture::hostEditor("4.5-stable") + "\n"
            << "4.5-stable, from ROOT/game/.godot-version\n"
            << "4.5.0";
        QTest::newRow("which, such a pin not installed")
            << game + QStringList{"game/.godot-version=4.3.0"} << ""
            << QStringList{"which", "ROOT/game"} << 1 << ""
            << "Godot 4.3-stable, which ROOT/game/.godot-version asks for, is not installed in "
               "GAMES. Install it with: orlund install 4.3-stable\n"
            << "4.3.0";
        // The pin is written with the release's real tag, 4.5-stable, and not with the 4.5.0 that
        // was typed.
        QTest::newRow("use, a release as .NET's tools write it")
            << game << "game" << QStringList{"use", "4.5.0"} << 0 << "4.5-stable\n"
            << "ROOT/game/.godot-version now names Godot 4.5-stable.\n"
            << "4.5-stable\n";
        // The output is a line of the form NAME=VALUE, which can be appended to the environment
        // file of a CI job. When the version is missing nothing is printed there, so no half line
        // can end up in such a file.
        QTest::newRow("env") << QStringList() << "" << QStringList{"env", "4.5"} << 0
                             << "GODOT=" + editor451 + "\n"
                             << ""
                             << "-";
        QTest::newRow("env, not installed")
            << QStringList() << "" << QStringList{"env", "4.3", "--mono"} << 1 << ""
            << "Godot 4.3 (mono) is not installed in GAMES.\n"
            << "-";
    }

    void useWhichAndEnv() {
        QFETCH(QStringList, files);
        QFETCH(QString, current);
        QFETCH(QStringList, words);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, error);
        QFETCH(QString, pin);
        // 4.4 is left out, so that rows can ask for a line that GitHub lists but that is not
        // installed, and 4.5 is there twice, so that a line has a newest one to choose.
        for (const QString tag : {"4.5.1-stable", "4.5-stable"})
            QVERIFY(QFile::copy(QStringLiteral(FAKE_ENGINE), at(fixture::hostEditor(tag))));
        QTemporaryDir root;
        for (const QString& file : files) {
            QVERIFY(QDir(root.path()).mkpath(QFileInfo(file.section(u'=', 0, 0)).path()));
            QVERIFY(fixture::writeFiles(root.path(), {file}));
        }
        const QString before = QDir::currentPath();
        // The command runs in this process, so the working folder of the whole test program is
        // changed for it. It is put back before any comparison, because a failing check would
        // return and leave later cases in a folder that is about to be deleted.
        QVERIFY(QDir::setCurrent(QDir(root.path()).filePath(current)));
        words.replaceInStrings(QStringLiteral("ROOT"), root.path());
        const Outcome outcome = run(words);
        QVERIFY(QDir::setCurrent(before));
        const auto native = [&](const QString& text) { return nativePaths(text, root.path()); };
        QCOMPARE(QString::fromLocal8Bit(outcome.err), native(error));
        QCOMPARE(QString::fromLocal8Bit(outcome.out), native(out));
        QCOMPARE(outcome.status, status);
        // The pin is looked for in the project's folder, or in the root where the row has no files
        // and so no project.
        QFile written(
            QDir(root.path()).filePath(files.isEmpty() ? ".godot-version" : "game/.godot-version"));
        // A file that cannot be opened reads as "-", the mark for no pin. In the one row where use
        // wrote a pin without a project, the tag it printed, 4.6-rc1 with its line feed, is
        // expected in place of the mark.
        QCOMPARE(written.open(QIODevice::ReadOnly) ? QString::fromUtf8(written.readAll())
                                                   : QStringLiteral("-"),
                 files.isEmpty() && pin == u"-" && status == 0 && words[0] == u"use" ? out : pin);
    }

    // Whatever a project, or a folder above it, holds under a pin's name: a link to a device that
    // never ends, a pipe that nobody writes to, a folder, a .csproj of a megabyte of tag openings,
    // a project.godot larger than what is read. which, godot and projects each end soon with what
    // the other files ask for, and name each file left unread, once.
    void hostileProjectFiles_data() {
        QTest::addColumn<QStringList>("entries"); // below the root: PATH=TEXT, PATH/ a folder,
                                                  // PATH| a pipe, PATH->TARGET a link
        QTest::addColumn<QString>("current");     // where which and godot are asked
        QTest::addColumn<QString>("version");     // what they run
        QTest::addColumn<QString>("reason");      // which's why; ROOT
        QTest::addColumn<QStringList>("unread");  // the files named as left unread; ROOT
        QTest::addColumn<QString>("name");        // game's name in the projects list

        const QString features45 = QStringLiteral("game/project.godot=config_version=5\n"
                                                  "[application]\n"
                                                  "config/features=PackedStringArray(\"4.5\")\n");
        // The usual answer when the pin cannot be read: the search goes on to project.godot, whose
        // features name 4.5. The unreadable file is passed over with a word about it, so one bad
        // entry does not stop the command.
        const QString fromSettings = QStringLiteral("4.5.1-stable, from ROOT/game/project.godot");
        const QStringList pinUnread{"ROOT/game/.godot-version"};
        QTest::newRow("a pin linking to /dev/zero")
            << QStringList{features45, "game/.godot-version->/dev/zero"} << "game"
            << "4.5.1-stable" << fromSettings << pinUnread << "game";
        QTest::newRow("a pin that is a pipe")
            << QStringList{features45, "game/.godot-version|"} << "game"
            << "4.5.1-stable" << fromSettings << pinUnread << "game";
        QTest::newRow("a pin that is a folder")
            << QStringList{features45, "game/.godot-version/"} << "game"
            << "4.5.1-stable" << fromSettings << pinUnread << "game";
        // The working folder work is not a project, and the file above it is the only thing that
        // could have named a version. The newest installed release is used, and the reason says
        // that nothing names one.
        QTest::newRow("a shared parent's .tool-versions linking to /dev/zero")
            << QStringList{features45, ".tool-versions->/dev/zero", "work/"} << "work"
            << "4.5.1-stable"
            << "4.5.1-stable, the newest stable release installed: nothing here names a version."
            << QStringList{"ROOT/.tool-versions"} << "game";
        // The text <Project and its space are nine characters, and 111,111 of them make 999,999
        // bytes with no tag ever closed. A pattern that starts a long search at each opening would
        // take time growing with the square of that. The pin decides, so the row is about time and
        // not about the answer.
        QTest::newRow("a .csproj of a megabyte of tag openings, beside a pin")
            << QStringList{features45, "game/.godot-version=4.4",
                           "game/Game.csproj=" + QStringLiteral("<Project ").repeated(111111)}
            << "game"
            << "4.4-stable"
            << "4.4-stable, from ROOT/game/.godot-version" << QStringList() << "game";
        // The filler line is 24 characters long, 1,440,000 in all. The name and the features stand
        // before it, so they are within the part that is read, and the file counts as read: it is
        // not among those named as unread.
        QTest::newRow("a project.godot larger than what is read")
            << QStringList{"game/project.godot=config_version=5\n[application]\n"
                           "config/name=\"Big\"\nconfig/features=PackedStringArray(\"4.4\")\n"
                           "[autoload]\n" +
                           QStringLiteral("Thing=\"*res://thing.gd\"\n").repeated(60000)}
            << "game"
            << "4.4-stable"
            << "4.4-stable, from ROOT/game/project.godot" << QStringList() << "Big";
    }

    void hostileProjectFiles() {
        QFETCH(QStringList, entries);
        QFETCH(QString, current);
        QFETCH(QString, version);
        QFETCH(QString, reason);
        QFETCH(QStringList, unread);
        QFETCH(QString, name);
        QVERIFY(installStandIns());
        QTemporaryDir root;
        QTemporaryDir bin;
        for (const QString& entry : std::as_const(entries)) {
            // The path is what remains after cutting at the first equals sign and then at the
            // first arrow: game/.godot-version->/dev/zero gives game/.godot-version. The closing
            // slash or bar of the other two kinds is still on it at this point.
            const QString path = root.filePath(entry.section(u'=', 0, 0).section(u"->"_s, 0, 0));
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            if (entry.contains(u'=')) {
                QVERIFY(fixture::writeFiles(root.path(), {entry}));
            } else if (entry.endsWith(u'/')) {
                QVERIFY(QDir().mkpath(path));
            } else {
#ifdef Q_OS_UNIX
                // The bar that marks a pipe is cut off here, as it is no part of the name. For a
                // link, the text after the arrow is used as the target.
                if (entry.endsWith(u'|'))
                    QCOMPARE(::mkfifo(QFile::encodeName(path.chopped(1)).constData(), 0600), 0);
                else
                    QVERIFY(QFile::link(entry.section(u"->"_s, 1), path));
#else
                QSKIP("pipes and devices in the file system are POSIX's");
#endif
            }
        }
        const QString godot = godotProgram(bin.path());
        QVERIFY(!godot.isEmpty());
        const QString record = home->filePath(QStringLiteral("record"));
        QProcessEnvironment environment = withoutDisplay();
        environment.insert(QStringLiteral("FAKE_ENGINE_RECORD"), QDir::toNativeSeparators(record));
        // Each in a process of its own, which ends soon: a read without end would take the
        // machine's memory, or never end at all.
        const auto runProgram = [&](const QString& program, const QStringList& arguments,
                                    const QString& folder) {
            // Returned through a pointer because a QProcess cannot be copied, and the caller still
            // needs its output and exit code after it has ended.
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(environment);
            process->setWorkingDirectory(folder);
#ifdef Q_OS_LINUX
            // 1 shifted left by 30 is one gibibyte. A program that went on reading /dev/zero would
            // run into the limit and fail by itself, long before the machine had no memory left.
            fixture::limitMemory(*process, qint64(1) << 30);
#endif
            process->start(program, arguments);
            // A program stuck on the pipe is killed after the wait, so the case goes on to
            // comparisons that fail and does not hang.
            if (!process->waitForFinished(fixture::programWaitMs)) process->kill();
            return process;
        };
        // Two sets of messages are built from the same files. which and godot look upwards through
        // the parents and name them all, while projects reads the remembered folder alone and so
        // names only files below ROOT/game.
        QString unreadLines;
        QString unreadInGame;
        for (const QString& file : std::as_const(unread)) {
            const QString line = file + QStringLiteral(" is left unread: it is no regular file.\n");
            unreadLines += line;
            if (file.startsWith(u"ROOT/game/")) unreadInGame += line;
        }
        const auto said = [&](const std::unique_ptr<QProcess>& process) {
            return QString::fromLocal8Bit(withLineFeeds(process->readAllStandardError()));
        };
        const auto native = [&](const QString& text) { return nativePaths(text, root.path()); };
        const QString asked = QDir(root.path()).filePath(current);

        // which is started in the root and told the folder, whereas godot is started in the folder
        // itself. Both have to reach the same version and leave the same files unread.
        const auto which =
            runProgram(QStringLiteral(ORLUND_EXECUTABLE), {"which", asked}, root.path());
        QCOMPARE(said(which), native(unreadLines + reason + u'\n'));
        QCOMPARE(QString::fromLocal8Bit(withLineFeeds(which->readAllStandardOutput())),
                 native("GAMES/" +
                        (fixture::onWindows() ? fixture::hostConsoleTwin(version)
                                              : fixture::hostEditor(version)) +
                        u'\n'));
        QCOMPARE(which->exitCode(), 0);

        const auto started = runProgram(godot, {"--version"}, asked);
        QCOMPARE(said(started), native(unreadLines));
        QCOMPARE(started->exitCode(), 0);
        QCOMPARE(recorded(record).mid(1), (QStringList{startedAs(version, false), "--version"}));

        // The project is added after the other two commands have run, through this process, and
        // then listed by the program in a process of its own.
        QCOMPARE(run({"projects", "add", root.filePath(QStringLiteral("game"))}).status, 0);
        const auto listed =
            runProgram(QStringLiteral(ORLUND_EXECUTABLE), {"projects"}, root.path());
        QCOMPARE(said(listed), native(unreadInGame));
        QCOMPARE(QString::fromLocal8Bit(withLineFeeds(listed->readAllStandardOutput())),
                 native(name + u'\t' + version + QStringLiteral("\tROOT/game\n")));
        QCOMPARE(listed->exitCode(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(QDir(root.path()).removeRecursively(),
                                 30000); // as Wine lets go of it
    }

    // What `orlund shim` makes on each platform: a link on Linux; on Windows a copy of the
    // console program beside it, and for a folder elsewhere a script there that hands on.
    void shimFilesForEachPlatform_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("made"); // KIND PATH <- SOURCE
        // The folder is given with a slash at its end, and the path of the link has just one slash
        // before godot.
        QTest::newRow("Linux") << "Linux"
                               << "/home/u/.local/bin/"
                               << "/opt/o/orlund"
                               << QStringList{"link /home/u/.local/bin/godot <- /opt/o/orlund"};
        QTest::newRow("Windows, beside the program")
            << "Windows"
            << "C:\\Orlund"
            << "C:/Orlund/orlund.exe"
            << QStringList{"copy C:/Orlund/godot.exe <- C:/Orlund/orlund.com"};
        // The copy is always beside the program, where the libraries it needs are found. In the
        // other folder goes a script that starts that copy with all its arguments and ends with
        // its status. In the expected text a bar stands for each line end.
        QTest::newRow("Windows, elsewhere")
            << "Windows"
            << "C:\\Tools"
            << "C:/Orlund/orlund.exe"
            << QStringList{
                   "copy C:/Orlund/godot.exe <- C:/Orlund/orlund.com",
                   "script C:/Tools/godot.cmd <- @rem Orlund's godot command|@\"C:\\Orlund\\"
                   "godot.exe\" %*|@exit /b %ERRORLEVEL%|"};
        // cmd reads %NAME% in a script as a variable, whatever quotes are round it.
        QTest::newRow("Windows, a % in the program's folder")
            << "Windows"
            << "C:\\Tools"
            << "C:/100%USERNAME%/orlund.exe"
            << QStringList{"copy C:/100%USERNAME%/godot.exe <- C:/100%USERNAME%/orlund.com",
                           "script C:/Tools/godot.cmd <- @rem Orlund's godot command|"
                           "@\"C:\\100%%USERNAME%%\\godot.exe\" %*|@exit /b %ERRORLEVEL%|"};
    }

    void shimFilesForEachPlatform() {
        QFETCH(QString, os);
        QFETCH(QString, folder);
        QFETCH(QString, program);
        QFETCH(QStringList, made);
        QStringList described;
        // Each planned file is turned into one line of text, kind, path and source, so that a row
        // can state the whole plan, its order included. Nothing is written to the disk here.
        for (const cli::ShimFile& file : cli::shimFiles(os, program, folder)) {
            const QString kind = file.kind == cli::ShimFile::Kind::Link   ? u"link"_qs
                                 : file.kind == cli::ShimFile::Kind::Copy ? u"copy"_qs
                                                                          : u"script"_qs;
            // A script has its text instead of a source. Its line ends are replaced as CR LF
            // pairs, so a script with bare line feeds would not match the expected text.
            const QString source = file.kind == cli::ShimFile::Kind::Script
                                       ? QString::fromUtf8(file.text).replace(u"\r\n"_qs, u"|"_qs)
                                       : file.source;
            described.append(kind + u' ' + file.path + u" <- "_qs + source);
        }
        QCOMPARE(described, made);
        // PATH as each platform spells it: Windows' separator, its case-blind names.
        const QString others = os == u"Windows" ? u"C:\\Windows;"_qs : u"/usr/bin:"_qs;
        // The entry on the search path has one more slash at its end than the folder, which must
        // not matter.
        QVERIFY(cli::onSearchPath(folder, others + folder + u'/', os));
        // The same folder in capitals counts as present on Windows and as another folder on Linux.
        // The last check has a search path without the folder, closing with a separator.
        QCOMPARE(cli::onSearchPath(folder.toUpper(), others + folder, os), os == u"Windows");
        QVERIFY(!cli::onSearchPath(folder, others, os));
    }

    // The link `orlund shim` makes, in a folder it creates if need be; a file or link of
    // someone else's named godot stays as it was, and the command says why.
    void shimMakesTheLink_data() {
        QTest::addColumn<QString>("there"); // "": nothing; "file"; "ours": a link to an Orlund
        QTest::addColumn<bool>("onPath");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // HERE: the folder
        QTest::newRow("a new folder, not on PATH")
            << "" << false << 0 << "HERE is not on PATH: add it there to run godot by name.\n";
        QTest::newRow("on PATH") << "" << true << 0
                                 << "HERE is on PATH: godot runs the editor each project asks "
                                    "for.\n";
        // The link put there points to /opt/gone/bin/orlund, which does not exist. It is known as
        // Orlund's by its target's name, so it can be replaced after the program has been moved.
        QTest::newRow("an older link of Orlund's") << "ours" << false << 0
                                                   << "HERE is not on PATH: add it there to "
                                                      "run godot by name.\n";
        QTest::newRow("someone else's godot")
            << "file" << true << 1
            << "HERE/godot is there already and is not Orlund's; move it away, or give orlund "
               "shim another FOLDER.\n";
        QTest::newRow("someone else's link")
            << "link" << true << 1
            << "HERE/godot is there already and is not Orlund's; move it away, or give orlund "
               "shim another FOLDER.\n";
    }

    void shimMakesTheLink() {
#ifndef Q_OS_UNIX
        QSKIP("Windows gets a copy beside the program, made as shimFilesForEachPlatform says");
#else
        QFETCH(QString, there);
        QFETCH(bool, onPath);
        QFETCH(int, status);
        QFETCH(QString, error);
        const QString folder = home->filePath(QStringLiteral("tools/bin"));
        const QString godot = folder + QStringLiteral("/godot");
        if (!there.isEmpty()) QVERIFY(QDir().mkpath(folder));
        if (there == u"file") QVERIFY(fixture::writeFiles(folder, {"godot=#!/bin/sh\n"}));
        if (there == u"ours") QVERIFY(QFile::link(QStringLiteral("/opt/gone/bin/orlund"), godot));
        if (there == u"link") QVERIFY(QFile::link(QStringLiteral("/usr/bin/true"), godot));
        // Taken before the command runs, for the rows in which nothing may change. For a plain
        // file it is empty, so that row also compares the file's text further down.
        const QString before = QFileInfo(godot).symLinkTarget();
        QProcess orlund;
        QProcessEnvironment environment = withoutDisplay();
        // The folder is put in front of the test's own PATH or left out. The command reads this to
        // decide which of its two closing messages to give.
        environment.insert(QStringLiteral("PATH"),
                           onPath ? folder + u':' + qEnvironmentVariable("PATH")
                                  : qEnvironmentVariable("PATH"));
        orlund.setProcessEnvironment(environment);
        orlund.start(QStringLiteral(ORLUND_EXECUTABLE), {"shim", folder});
        QVERIFY(orlund.waitForFinished(fixture::programWaitMs));
        QCOMPARE(QString::fromLocal8Bit(orlund.readAllStandardError()),
                 QString(error).replace(QStringLiteral("HERE"), folder));
        QCOMPARE(orlund.exitCode(), status);
        if (status != 0) {
            QCOMPARE(QFileInfo(godot).symLinkTarget(), before);
            if (there == u"file") {
                QFile file(godot);
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(file.readAll(), QByteArray("#!/bin/sh\n"));
            }
            return;
        }
        QCOMPARE(orlund.readAllStandardOutput(), (godot + u'\n').toLocal8Bit());
        // The link leads to the real file of the program, not to a path that itself goes through
        // links. The listing after it shows that godot is the one entry, with nothing left over
        // from making it.
        QCOMPARE(QFileInfo(godot).symLinkTarget(),
                 QFileInfo(QStringLiteral(ORLUND_EXECUTABLE)).canonicalFilePath());
        QCOMPARE(fixture::listingOrder(folder), QStringList{"godot"});
#endif
    }

    // Installed beside the old, each line's newest; with --remove-old the old goes, unless a
    // remembered project asks for it.
    void upgradeTakesEachLinesNewest_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("pin"); // the remembered project's; empty: no project
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("said");       // part of standard error
        QTest::addColumn<QString>("preRelease"); // installed as well; empty: none
        const QStringList all{"4.5.1-stable", "4.5-stable", "4.4-stable"};
        QTest::newRow("beside the old")
            << QStringList{"upgrade"} << "" << all << "Godot 4.5.1-stable was installed."
            << "";
        // A pre-release of 4.6 is installed and GitHub lists no 4.6 release. The command still
        // succeeds, says so, and upgrades the other lines as in the first row.
        QTest::newRow("a line with no release yet")
            << QStringList{"upgrade"} << "" << QStringList{"4.6-beta1"} + all
            << "GitHub lists no release of Godot 4.6 yet: its pre-releases stay as they are."
            << "4.6-beta1";
        QTest::newRow("the old removed")
            << QStringList{"upgrade", "--remove-old"} << ""
            << QStringList{"4.5.1-stable", "4.4-stable"} << "Godot 4.5-stable was removed."
            << "";
        // The pin names 4.5-stable exactly, so removing it would leave the project without its
        // editor. The newer release is installed beside it all the same.
        QTest::newRow("the old kept for a project")
            << QStringList{"upgrade", "--remove-old"} << "4.5-stable" << all
            << "Kept Godot 4.5-stable: PROJECT asks for it."
            << "";
        QTest::newRow("a project of the line moves on")
            << QStringList{"upgrade", "--remove-old"} << "4.5"
            << QStringList{"4.5.1-stable", "4.4-stable"} << "Godot 4.5-stable was removed."
            << "";
        QTest::newRow("the line named") << QStringList{"upgrade", "4.4-stable", "--remove-old"}
                                        << "" << QStringList{"4.5-stable", "4.4-stable"}
                                        << "Godot 4.4-stable, the newest 4.4 release, is installed."
                                        << "";
    }

    void upgradeTakesEachLinesNewest() {
        QFETCH(QStringList, words);
        QFETCH(QString, pin);
        QFETCH(QStringList, left);
        QFETCH(QString, said);
        QFETCH(QString, preRelease);
        qputenv("GITHUB_TOKEN", "ci-token");
        // Entries without a working program are enough, since upgrade looks at names and downloads
        // what is missing. The project, if the row has one, is added before the upgrade, as its
        // wish has to be known by then.
        for (const QString& tag : {QStringLiteral("4.5-stable"), QStringLiteral("4.4-stable")})
            QVERIFY(fixture::makeEntry(games->path(), u"f:"_s + fixture::hostEditor(tag)));
        if (!preRelease.isEmpty())
            QVERIFY(fixture::makeEntry(games->path(), u"f:"_s + fixture::hostEditor(preRelease)));
        QTemporaryDir project;
        if (!pin.isEmpty()) {
            QVERIFY(fixture::writeFiles(project.path(), {"project.godot=config_version=5\n",
                                                         ".godot-version=" + pin + '\n'}));
            QCOMPARE(run({"projects", "add", project.path()}).status, 0);
        }
        const Outcome outcome = run(words);
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        QStringList editors;
        // Standard output has the path of the newest editor of each line, whether it was installed
        // just now or already there. When 4.4-stable is named, that is the one line expected.
        for (const QString& line : words.contains(u"4.4-stable")
                                       ? QStringList{"4.4-stable"}
                                       : QStringList{"4.5.1-stable", "4.4-stable"})
            editors.append(QDir::toNativeSeparators(at(fixture::hostEditor(line))));
        QCOMPARE(fixture::linesOf(outcome.out), editors + QStringList{QString()});
        said.replace(u"PROJECT"_s, QDir::toNativeSeparators(project.path()));
        QVERIFY2(QString::fromLocal8Bit(outcome.err).contains(said), outcome.err.constData());
        QCOMPARE(backend::newestFirst(backend::getAllFiles(games->path(), u"no_mono"_s),
                                      backend::NumberOrder::Numeric),
                 left);
    }

    // A remembered project whose wish cannot be read may ask for any version: removals wait, and
    // say why, until the list is mended or the project forgotten.
    void removalsWaitForEveryProject_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<bool>("listDamaged"); // else the project's folder is gone
        QTest::addColumn<QStringList>("left");
        const QStringList both{"4.5-stable", "4.4-stable"};
        QTest::newRow("prune, the projects file damaged") << QStringList{"prune"} << true << both;
        QTest::newRow("prune, a project's folder gone") << QStringList{"prune"} << false << both;
        // Even a dry run ends with status 1, since without the project's wish it could not say
        // truthfully what would go.
        QTest::newRow("a dry run, a project's folder gone")
            << QStringList{"prune", "--dry-run"} << false << both;
        // The new release is installed before the question of removals comes up, so it is there at
        // the end, while the old one stays and the status is still 1.
        QTest::newRow("upgrade, the projects file damaged")
            << QStringList{"upgrade", "--remove-old"} << true
            << QStringList{"4.5.1-stable", "4.5-stable", "4.4-stable"};
    }

    void removalsWaitForEveryProject() {
        QFETCH(QStringList, words);
        QFETCH(bool, listDamaged);
        QFETCH(QStringList, left);
        qputenv("GITHUB_TOKEN", "ci-token");
        // Installed now, but as prune sees it 200 days ago, never started since.
        backend::testing::setClockAhead(std::chrono::hours(24 * 200));
        for (const QString& tag : {QStringLiteral("4.5-stable"), QStringLiteral("4.4-stable")})
            QVERIFY(fixture::makeEntry(games->path(), u"f:"_s + fixture::hostEditor(tag)));
        // Held in an optional so that the folder can be deleted in the middle of the case. Its
        // path is written down before that, because the message has to name it.
        std::optional<QTemporaryDir> project(std::in_place);
        QVERIFY(fixture::writeFiles(
            project->path(), {"project.godot=config_version=5\n", ".godot-version=4.4-stable\n"}));
        QCOMPARE(run({"projects", "add", project->path()}).status, 0);
        const QString folder = QDir::toNativeSeparators(project->path());
        QString why;
        if (listDamaged) {
            QFile list(backend::projectsFilePath());
            // One more closing brace after the complete document makes the file invalid JSON while
            // its content is still there, much like a file damaged on the disk. The write is part
            // of a scope, so it has reached the file before the command reads it.
            QVERIFY(list.open(QIODevice::Append));
            QVERIFY(list.write("}") == 1);
            why = u"the projects file "_s + QDir::toNativeSeparators(backend::projectsFilePath()) +
                  u" cannot be used"_s;
        } else {
            project.reset();
            why = u"the remembered project "_s + folder +
                  u" cannot be read; if it is gone, forget it with: orlund projects remove "_s +
                  folder;
        }
        const Outcome outcome = run(words);
        QCOMPARE(outcome.status, 1);
        const QString said = QString::fromLocal8Bit(outcome.err);
        QVERIFY2(said.contains(u"Nothing is removed while it is not known which versions the "
                               u"remembered projects ask for: "_s +
                               why),
                 outcome.err.constData());
        // The reason alone would not prove that nothing was removed, so both the messages and the
        // folder's contents are checked.
        QVERIFY2(!said.contains(u"was removed"_s), outcome.err.constData());
        QCOMPARE(backend::newestFirst(backend::getAllFiles(games->path(), u"no_mono"_s),
                                      backend::NumberOrder::Numeric),
                 left);
    }

    // What goes and what stays, said as it is done, or only said with --dry-run.
    void pruneRemovesTheUnused_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("removed"); // as printed, in order
        QTest::addColumn<QStringList>("left");    // installed after, both flavours
        QTest::addColumn<int>("recordDays");      // how far back starts are recorded; 0: none
        const QStringList all{"4.5.1-stable", "4.5-stable", "4.4-stable", "4.4-stable (mono)"};
        // 4.5.1 was started a day ago and 4.4 is pinned by the project. 4.5 has not been started,
        // and the pin does not cover the mono build of 4.4, so these two go, standard ones first.
        QTest::newRow("prune") << QStringList{"prune"}
                               << QStringList{"4.5-stable", "4.4-stable (mono)"}
                               << QStringList{"4.5.1-stable", "4.4-stable"} << 200;
        QTest::newRow("a dry run") << QStringList{"prune", "--dry-run"}
                                   << QStringList{"4.5-stable", "4.4-stable (mono)"} << all << 200;
        // The option limits prune to mono builds: 4.5-stable is as unused as before but stays.
        QTest::newRow("mono") << QStringList{"prune", "--mono"} << QStringList{"4.4-stable (mono)"}
                              << QStringList{"4.5.1-stable", "4.5-stable", "4.4-stable"} << 200;
        // The builds are 200 days old on the moved clock, which is short of 365, so nothing is
        // removed although the record is there.
        QTest::newRow("a year") << QStringList{"prune", "--unused-for", "365"} << QStringList{}
                                << all << 200;
        // Versions an older Orlund started, which kept no record, are not taken as unused.
        QTest::newRow("no record yet") << QStringList{"prune"} << QStringList{} << all << 0;
        // The record reaches back seven days only. A version missing from it may have been started
        // before it began, so absence is not taken as a sign of disuse.
        QTest::newRow("a record begun a week ago")
            << QStringList{"prune"} << QStringList{} << all << 7;
    }

    void pruneRemovesTheUnused() {
        QFETCH(QStringList, words);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, left);
        QFETCH(int, recordDays);
        // Installed now, but as prune sees it 200 days ago; 4.5.1 started yesterday.
        backend::testing::setClockAhead(std::chrono::hours(24 * 200));
        for (const QString& tag : {QStringLiteral("4.5.1-stable"), QStringLiteral("4.5-stable"),
                                   QStringLiteral("4.4-stable")}) {
            // Files of 20,000 bytes are written instead of empty ones, so that the sizes printed
            // are more than nothing. The mono build is a folder, whose size is taken as a whole.
            QFile editor(at(fixture::hostEditor(tag)));
            QVERIFY(editor.open(QIODevice::WriteOnly));
            QCOMPARE(editor.write(QByteArray(20000, 'x')), 20000);
        }
        QVERIFY(fixture::makeEntry(games->path(), u"d:"_s + fixture::hostMonoFolder("4.4-stable") +
                                                      u"/f:"_s +
                                                      fixture::hostMonoEditor("4.4-stable")));
        QTemporaryDir project;
        QVERIFY(fixture::writeFiles(
            project.path(), {"project.godot=config_version=5\n", ".godot-version=4.4-stable\n"}));
        QCOMPARE(run({"projects", "add", project.path()}).status, 0);
        // Starts recorded since recordDays ago, the first of a version since removed.
        if (recordDays > 0) {
            // The dates are reckoned from the backend's clock, which is 200 days ahead, not from
            // the real time. The 4.0 entry sets how far back the record reaches; as that version
            // is not installed it cannot appear in the results.
            backend::recordUse(u"4.0-stable"_s, u"no_mono"_s,
                               backend::clockNow().addDays(-recordDays));
            backend::recordUse(u"4.5.1-stable"_s, u"no_mono"_s, backend::clockNow().addDays(-1));
        }
        // Sizes are measured before the command runs, since afterwards the files may be gone. A
        // key ending in (mono) stands for a folder and any other for a single file.
        QStringList sizes;
        for (const QString& key : removed)
            sizes.append(backend::sizeText(backend::sizeOnDisk(
                at(key.endsWith(u"(mono)") ? fixture::hostMonoFolder("4.4-stable")
                                           : fixture::hostEditor(key)))));

        const Outcome outcome = run(words);
        QVERIFY2(outcome.status == 0, outcome.err.constData());
        QStringList lines;
        for (qsizetype i = 0; i < removed.size(); ++i)
            lines.append(removed[i] + u'\t' + sizes[i]);
        QCOMPARE(fixture::linesOf(outcome.out), lines + QStringList{QString()});
        const QString err = QString::fromLocal8Bit(outcome.err);
        // The two sides have to agree: the message is there when --mono was not given and absent
        // when it was, because then the standard 4.4 is not looked at. The closing words depend on
        // the dry run in the same way.
        QVERIFY2(err.contains(u"Kept Godot 4.4-stable: a remembered project asks for it."_s) ==
                     !words.contains(u"--mono"),
                 outcome.err.constData());
        QVERIFY2(err.contains(words.contains(u"--dry-run")
                                  ? u"would be freed; nothing was removed"_s
                                  : u"freed."_s),
                 outcome.err.constData());
        // What is left is collected from the disk, first the standard builds and then the mono
        // ones, each newest first, and written as usage keys, so one list covers both flavours.
        QStringList installed;
        for (const bool mono : {false, true})
            for (const QString& version : backend::newestFirst(
                     backend::getAllFiles(games->path(), backend::flavourText(mono)),
                     backend::NumberOrder::Numeric))
                installed.append(backend::usageKey(version, mono));
        QCOMPARE(installed, left);
    }

    // The long list: flavour, size, last start, the projects that ask; and the updates GitHub's
    // list holds; each a line of tab-separated fields. A start through `run` is recorded.
    void longListAndUpdates() {
        qputenv("GITHUB_TOKEN", "ci-token");
        // This build has to be a real program, as it is started below. The other two are never
        // run, so plain entries do for them.
        QVERIFY(QFile::copy(QStringLiteral(FAKE_ENGINE), at(fixture::hostEditor("4.5-stable"))));
        QVERIFY(fixture::makeEntry(games->path(), u"f:"_s + fixture::hostEditor("4.4-stable")));
        QVERIFY(fixture::makeEntry(games->path(), u"d:"_s + fixture::hostMonoFolder("4.4-stable") +
                                                      u"/f:"_s +
                                                      fixture::hostMonoEditor("4.4-stable")));
        QTemporaryDir project;
        QVERIFY(fixture::writeFiles(project.path(),
                                    {"project.godot=config_version=5\n", ".godot-version=4.4\n"}));
        QCOMPARE(run({"projects", "add", project.path()}).status, 0);
        QCOMPARE(run({"run", "4.5-stable"}).status, 7);
        // The time is read back from the record and not taken from the clock here, so a minute
        // that turns between the start and the comparison cannot fail the case.
        const QDateTime started = backend::readUsage().value(u"4.5-stable"_s);
        QVERIFY(started.isValid());

        Outcome outcome = run({"list", "--installed", "--long"});
        QCOMPARE(outcome.status, 0);
        const auto size = [&](const QString& name) {
            return backend::sizeText(backend::sizeOnDisk(at(name)));
        };
        // Fields are version, flavour, size, last start and number of projects. The project's pin
        // 4.4 counts for the standard build and not for the mono one, hence 1 and 0. A version
        // without a recorded start shows never.
        QCOMPARE(
            fixture::linesOf(outcome.out),
            (QStringList{
                "4.5-stable\tstandard\t" + size(fixture::hostEditor("4.5-stable")) + u"\t"_s +
                    started.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s) + "\t0",
                "4.4-stable\tstandard\t" + size(fixture::hostEditor("4.4-stable")) + "\tnever\t1",
                "4.4-stable\tmono\t" + size(fixture::hostMonoFolder("4.4-stable")) + "\tnever\t0",
                QString()}));

        outcome = run({"list", "--updates"});
        QCOMPARE(outcome.status, 0);
        QCOMPARE(withLineFeeds(outcome.out), QByteArray("4.5-stable\t4.5.1-stable\n"));
        // The one mono build is 4.4-stable, already the newest release of its line, so the answer
        // is empty and still a success.
        outcome = run({"list", "--updates", "--mono"});
        QCOMPARE(outcome.status, 0);
        QCOMPARE(outcome.out, QByteArray());

        // A newer pre-release is an update with --pre-releases alone, and only for a line whose
        // pre-release is installed.
        QVERIFY(fixture::makeEntry(games->path(), u"f:"_s + fixture::hostEditor("4.6-beta1")));
        // 4.6-rc1 follows the installed 4.6-beta1, while no 4.7 is installed, so 4.7-dev1 is not
        // offered. Without the option neither is mentioned, and the result is the same as before
        // the two were served.
        github->serveReleases(releasesTagged({"4.6-rc1", "4.7-dev1"}), backend::buildsRepository);
        outcome = run({"list", "--updates"});
        QCOMPARE(outcome.status, 0);
        QCOMPARE(withLineFeeds(outcome.out), QByteArray("4.5-stable\t4.5.1-stable\n"));
        outcome = run({"list", "--updates", "--pre-releases"});
        QCOMPARE(outcome.status, 0);
        QCOMPARE(withLineFeeds(outcome.out),
                 QByteArray("4.6-beta1\t4.6-rc1\n4.5-stable\t4.5.1-stable\n"));
    }

    void editorStatusIsPassedOn_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<bool>("crashed");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("status");
        QTest::newRow("an exit") << "Linux" << false << 3 << 3;
        // A process ended by a signal gets 128 plus the signal's number, as shells report it: 128
        // + 11 = 139.
        QTest::newRow("a signal") << "Linux" << true << 11 << 139;
        QTest::newRow("an exit on Windows") << "Windows" << false << 3 << 3;
        // On Windows the code of a crash is passed on as it is. It does not fit a positive int, so
        // both columns convert the same unsigned value.
        QTest::newRow("an access violation on Windows")
            << "Windows" << true << int(0xC0000005u) << int(0xC0000005u);
    }
    void editorStatusIsPassedOn() {
        QFETCH(QString, os);
        QFETCH(bool, crashed);
        QFETCH(int, code);
        QFETCH(int, status);
        QCOMPARE(cli::editorStatus(os, crashed, code), status);
    }

    void progressForATerminalAndALog_data() {
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<qint64>("lastReceived");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<int>("attempt");
        QTest::addColumn<QString>("line"); // empty: nothing is written
        const QString step = QStringLiteral("Downloading Godot.zip");
        // 1,100,000 of 10,000,000 bytes are 11 %, and in the 1000 ms of the report that makes 1.1
        // MB/s. On a terminal each report is written, as the line is redrawn in place.
        QTest::newRow("terminal, every report") << true << qint64(1000000) << qint64(1100000) << 1
                                                << step + ": 11 %, 1.1 MB of 10.0 MB, 1.1 MB/s";
        // From 10 % to 19 % is still the same tenth, so a log gets nothing. In the next row 19 %
        // to 20 % enters a new tenth and gives a line, which keeps the log of a long download to a
        // few lines.
        QTest::newRow("log, within the same tenth")
            << false << qint64(1000000) << qint64(1900000) << 1 << "";
        QTest::newRow("log, a new tenth") << false << qint64(1900000) << qint64(2000000) << 1
                                          << step + ": 20 %, 2.0 MB of 10.0 MB, 2.0 MB/s";
        // The number of bytes has not changed, so the tenth alone would give no line. The new
        // attempt is a reason of its own, and the line names it.
        QTest::newRow("log, a new attempt")
            << false << qint64(1000000) << qint64(1000000) << 2
            << step + ": 10 %, 1.0 MB of 10.0 MB, 1.0 MB/s (attempt 2 of 3)";
    }

    void progressForATerminalAndALog() {
        QFETCH(bool, terminal);
        QFETCH(qint64, lastReceived);
        QFETCH(qint64, received);
        QFETCH(int, attempt);
        QFETCH(QString, line);
        // Builds a report for a file of 10,000,000 bytes after 1000 ms, so that a row has to vary
        // only the bytes and the attempt. The earlier report always has attempt 1.
        const auto report = [](qint64 bytes, int attemptNumber) {
            return cli::ProgressReport{{backend::DownloadStep::Download,
                                        QStringLiteral("Godot.zip"), bytes, 10000000,
                                        attemptNumber},
                                       1000};
        };
        const cli::ProgressReport last = report(lastReceived, 1);
        const cli::ProgressReport now = report(received, attempt);
        QCOMPARE(cli::progressLine(now, terminal, last), line);
        QVERIFY(!line.contains(u'\r'));
    }
};

// Starts the cases with a QCoreApplication, which has the event loop that timers, processes and
// the fake server need but wants no display. The moc file is included after it because the class
// with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(CliTest)
#include "test_cli.moc"
