// SPDX-License-Identifier: MIT
#include "program.h"
#include "settings.h"
#include "unprivileged.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

using namespace backend;

// Plain literals only: moc cannot read raw strings.
namespace {

// Tests how settings are encoded, loaded at start-up, checked and saved, and what start-up deletes
// from the data folder. Most tests write a settings file by hand, call startCore through a helper,
// and compare the file's bytes and the globals APP_PATH and TOKEN with what is expected. Failed
// saves must leave both as they were. Some tests run the real program as a child process to check
// its exit code and output. The tests share one home folder and the globals, so init resets both
// before each row.
const QByteArray firstRunBytes = "{\"appPath\": \"\", \"token\": \"\"}";

// A file that cannot be opened gives a null array, which QByteArray compares as equal to an empty
// one.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY returns from this helper only; the test that called it goes on, with the
// failure recorded. The file is flushed and closed when the QFile goes out of scope.
void writeRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

#ifdef Q_OS_UNIX
mode_t modeOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // Masks off the file type bits, leaving the nine permission bits. The structure starts zeroed,
    // so a failed stat reads as mode 0 and matches none of the modes expected here.
    return info.st_mode & 0777;
}
#endif

// Turns the outcome of start-up into a text that can be compared: empty on success, the
// exception's message otherwise. Start-up's effects on globals and disk remain, and the tests look
// at them afterwards.
QString startError(const QString& home) {
    try {
        startCore(QStringLiteral("Linux"), home);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

// Called only from the Unix branches, hence the attribute that silences the warning elsewhere. The
// pattern needs a further dot after "settings.json", so the settings file itself is not counted.
[[maybe_unused]] QStringList leftoversBeside(const QString& settingsPath) {
    return QFileInfo(settingsPath)
        .dir()
        .entryList({QStringLiteral("settings.json.*")}, QDir::Files);
}

} // namespace

// The home folder is a plain member and lives as long as the test object, unlike a directory made
// anew for each row. A test that changes anything outside the data folder leaves it for the next
// one.
class SettingsTest : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    // Spells out the Linux layout, because the helper starts the core as "Linux" on whatever
    // platform the tests run. The trailing slash matters: file names are appended directly.
    QString dataFolder() const { return home.path() + QStringLiteral("/.orlund_data/"); }
    QString settingsPath() const { return dataFolder() + QStringLiteral("settings.json"); }

    // For content that start-up must accept. The file has to be in place before the start, or the
    // start would count as a first one and write empty settings.
    void startWith(const QByteArray& bytes) {
        QDir().mkpath(dataFolder());
        writeRaw(settingsPath(), bytes);
        QCOMPARE(startError(home.path()), QString());
    }

  private Q_SLOTS:
    void init() {
        QVERIFY(home.isValid());
        // Removing the folder makes the next start a first start unless the test writes a file.
        // The call below clears the settings in memory, which would otherwise carry over from the
        // previous row.
        QDir(dataFolder()).removeRecursively();
        updateSettings({}, {});
    }

    // The expected bytes are pure ASCII, down to the space after each colon and comma, so a change
    // of JSON writer shows up here even if it keeps the meaning.
    void writerProducesExactAsciiBytes_data() {
        QTest::addColumn<QString>("appPath");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("empty texts") << ""
                                     << "" << firstRunBytes;
        // C++ and JSON escaping stack up here: four backslashes in the expected literal are two in
        // the file, which stand for one in the path.
        QTest::newRow("windows path")
            << "C:\\Games\\Engine"
            << "ghp_x"
            << QByteArray("{\"appPath\": \"C:\\\\Games\\\\Engine\", \"token\": \"ghp_x\"}");
        QTest::newRow("quotation marks")
            << "say \"hi\""
            << "\"" << QByteArray("{\"appPath\": \"say \\\"hi\\\"\", \"token\": \"\\\"\"}");
        // JSON permits a slash to be escaped, but the file must hold it plain.
        QTest::newRow("slash unescaped")
            << "/home/ann/godot"
            << "" << QByteArray("{\"appPath\": \"/home/ann/godot\", \"token\": \"\"}");
        QTest::newRow("two-letter escapes")
            << "\t\n\r\b\f"
            << "" << QByteArray("{\"appPath\": \"\\t\\n\\r\\b\\f\", \"token\": \"\"}");
        // The text is assembled from QChar values because a zero character inside a literal would
        // end it early. Controls without a two-letter escape get four hexadecimal digits.
        QTest::newRow("other controls")
            << QString(QChar(0)) + QChar(1) + QChar(0x1f) << "\x1b"
            << QByteArray("{\"appPath\": \"\\u0000\\u0001\\u001f\", \"token\": \"\\u001b\"}");
        // JSON does not require DEL to be escaped, but the expected bytes do contain the escape.
        QTest::newRow("DEL") << "\x7f"
                             << "" << QByteArray("{\"appPath\": \"\\u007f\", \"token\": \"\"}");
        QTest::newRow("e acute and euro")
            << QStringLiteral("/spiele/é") << QStringLiteral("€")
            << QByteArray("{\"appPath\": \"/spiele/\\u00e9\", \"token\": \"\\u20ac\"}");
        // A character beyond U+FFFF takes two escapes, a surrogate pair. For U+1F600, subtracting
        // 0x10000 leaves 0xF600; its upper ten bits, 0x3D, give d83d and its lower ten, 0x200,
        // give de00.
        QTest::newRow("beyond U+FFFF")
            << QStringLiteral("\U0001F600") << ""
            << QByteArray("{\"appPath\": \"\\ud83d\\ude00\", \"token\": \"\"}");
    }

    void writerProducesExactAsciiBytes() {
        QFETCH(QString, appPath);
        QFETCH(QString, token);
        QFETCH(QByteArray, bytes);

        QCOMPARE(encodeSettings({appPath, token}), bytes);
        // Decoding the expected bytes, not the encoder's output, tests the reader independently.
        // Both texts must come back unchanged, controls and surrogates included.
        const Settings back = decodeSettings(bytes);
        QCOMPARE(back.appPath, appPath);
        QCOMPARE(back.token, token);
    }

    void startUp_data() {
        QTest::addColumn<bool>("makeFolder");
        QTest::addColumn<QByteArray>("content"); // a null array: no file
        QTest::addColumn<QString>("appPath");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("error"); // empty: start-up succeeds

        // Default-constructed, so it is null and no file is written. The "empty file" row uses
        // QByteArray(""), which is empty but not null, and does create a file.
        const QByteArray none;
        QTest::newRow("no data folder") << false << none << ""
                                        << ""
                                        << "";
        QTest::newRow("data folder without file") << true << none << ""
                                                  << ""
                                                  << "";
        QTest::newRow("valid file")
            << true << QByteArray("{\"appPath\": \"/games\", \"token\": \"t0k\"}") << "/games"
            << "t0k"
            << "";
        QTest::newRow("other members ignored")
            << true << QByteArray("{\"theme\": 1, \"token\": \"t\", \"appPath\": \"/g\"}") << "/g"
            << "t"
            << "";
        // The writer escapes such characters, but a file edited by hand may hold raw UTF-8. The
        // bytes c3 a9 must be read as one character.
        QTest::newRow("unescaped UTF-8")
            << true << QByteArray("{\"appPath\": \"/spiele/\xc3\xa9\", \"token\": \"t\"}")
            << QStringLiteral("/spiele/é") << "t"
            << "";
        QTest::newRow("empty file") << true << QByteArray("") << ""
                                    << ""
                                    << "not valid JSON";
        QTest::newRow("not JSON") << true << QByteArray("appPath=/games") << ""
                                  << ""
                                  << "not valid JSON";
        QTest::newRow("JSON array") << true << QByteArray("[\"/games\", \"t\"]") << ""
                                    << ""
                                    << "does not hold a JSON object";
        QTest::newRow("appPath missing") << true << QByteArray("{\"token\": \"t\"}") << ""
                                         << ""
                                         << "no \"appPath\" member";
        QTest::newRow("token missing") << true << QByteArray("{\"appPath\": \"/g\"}") << ""
                                       << ""
                                       << "no \"token\" member";
        QTest::newRow("appPath not a text")
            << true << QByteArray("{\"appPath\": 3, \"token\": \"t\"}") << ""
            << ""
            << "\"appPath\" member is not a text";
        // A null value is a member that is present with the wrong type, so the message differs
        // from the one for a missing member.
        QTest::newRow("token not a text")
            << true << QByteArray("{\"appPath\": \"/g\", \"token\": null}") << ""
            << ""
            << "\"token\" member is not a text";
    }

    void startUp() {
        QFETCH(bool, makeFolder);
        QFETCH(QByteArray, content);
        QFETCH(QString, appPath);
        QFETCH(QString, token);
        QFETCH(QString, error);

        if (makeFolder) QVERIFY(QDir().mkpath(dataFolder()));
        if (!content.isNull()) writeRaw(settingsPath(), content);

        const QString message = startError(home.path());
        if (error.isEmpty()) {
            QCOMPARE(message, QString());
            QCOMPARE(APPDATA, dataFolder());
            // The flag for a first opening depends on the file and not on the folder: it is also
            // set when the data folder exists but is empty.
            QCOMPARE(FIRSTOPEN, content.isNull());
            QCOMPARE(APP_PATH, appPath);
            QCOMPARE(TOKEN, token);
            // A first start writes the empty settings. A later start must leave the file byte for
            // byte as found, extra members and raw UTF-8 included, rather than write it back in
            // its own form.
            QCOMPARE(readAll(settingsPath()), content.isNull() ? firstRunBytes : content);
            return;
        }
        // The message has to give the reason and, checked next, the path of the file, so that the
        // user knows what to repair.
        QVERIFY2(message.contains(error), qPrintable(message));
        QVERIFY2(message.contains(settingsPath()), qPrintable(message));
        // Settings that cannot be read must not be replaced by empty ones, or the user's text
        // would be lost.
        QCOMPARE(readAll(settingsPath()), content);

        // The program itself stops before any window, with the reason on standard error.
        const QString programSettings = fixture::programSettingsPath(home.path());
        // The program picks the path for the platform it runs on, which may differ from the Linux
        // layout used above. In that case the same bad content is placed there as well.
        if (programSettings != settingsPath()) {
            QVERIFY(QDir().mkpath(QFileInfo(programSettings).path()));
            writeRaw(programSettings, content);
        }
        QProcess orlund;
        QProcessEnvironment environment = fixture::programEnvironment(home.path());
        orlund.setProcessEnvironment(environment);
        orlund.start(QStringLiteral(ORLUND_EXECUTABLE), {});
        QVERIFY(orlund.waitForFinished(fixture::programWaitMs));
        // Checked before the exit code, because QProcess gives no meaningful code for a crashed
        // process.
        QCOMPARE(orlund.exitStatus(), QProcess::NormalExit);
        QVERIFY(orlund.exitCode() != 0);
        QVERIFY(QString::fromUtf8(orlund.readAllStandardError()).contains(error));
        QCOMPARE(orlund.readAllStandardOutput(), QByteArray());
        QCOMPARE(readAll(programSettings), content);
    }

    // --help and --version answer at once, with no window system and no settings file.
    void commandLineAnswersWithoutStarting_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("firstLine");
        // The version macro is a string literal that the compiler joins to "orlund ", so the
        // expected line follows the build's version.
        QTest::newRow("--version") << QStringList{"--version"} << "orlund " ORLUND_VERSION;
        QTest::newRow("-v") << QStringList{"-v"} << "orlund " ORLUND_VERSION;
        QTest::newRow("--help") << QStringList{"--help"} << "Usage: orlund [--help] [--version]";
        // The option is found after other arguments, including ones that look like Qt's own.
        QTest::newRow("-h among others")
            << QStringList{"-style", "fusion", "-h"} << "Usage: orlund [--help] [--version]";
    }

    void commandLineAnswersWithoutStarting() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, firstLine);
        const QTemporaryDir untouched; // a home of its own: no earlier start made anything there
        QProcess orlund;
        QProcessEnvironment environment = fixture::programEnvironment(untouched.path());
        // Naming a platform plugin that does not exist would make the start of a GUI application
        // abort. A normal exit with code 0 thus shows that the answer comes before that point.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
        orlund.setProcessEnvironment(environment);
        orlund.start(QStringLiteral(ORLUND_EXECUTABLE), arguments);
        QVERIFY(orlund.waitForFinished(fixture::programWaitMs));
        QCOMPARE(orlund.exitStatus(), QProcess::NormalExit);
        QCOMPARE(orlund.exitCode(), 0);
        const QStringList lines = fixture::linesOf(orlund.readAllStandardOutput());
        // Only the first line is compared, so the help text below it can change freely.
        QCOMPARE(lines.first(), firstLine);
        QCOMPARE(orlund.readAllStandardError(), QByteArray());
        QCOMPARE(QDir(untouched.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }

    // Start-up may create the data folder but not the home folder above it. A wrong home thus ends
    // in an error instead of a new tree of folders.
    void firstStartNeedsTheParentFolder() {
        const QString message = startError(home.path() + QStringLiteral("/no/such/home"));
        QVERIFY2(message.contains(QStringLiteral("Cannot write the settings file")),
                 qPrintable(message));
    }

    void dataFolderFollowsThePlatform_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("homeFolder");
        QTest::addColumn<QString>("folder"); // empty: no data folder on that platform

        QTest::newRow("Linux") << "Linux"
                               << "/home/ann"
                               << "/home/ann/.orlund_data/";
        // The Windows folder is built with backslashes and ends in one, so that a file name can be
        // appended directly as on Linux. The function works from the given name, so this row runs
        // on any platform.
        QTest::newRow("Windows") << "Windows"
                                 << "C:\\Users\\Ann"
                                 << "C:\\Users\\Ann\\AppData\\Roaming\\Orlund\\";
        // An unsupported platform gives no value, which the test reads as an empty text. The test
        // after next shows that start-up then throws.
        QTest::newRow("other") << "Darwin"
                               << "/Users/ann"
                               << "";
    }

    void dataFolderFollowsThePlatform() {
        QFETCH(QString, os);
        QFETCH(QString, homeFolder);
        QFETCH(QString, folder);
        QCOMPARE(dataFolderFor(os, homeFolder).value_or(QString()), folder);
    }

    void unknownPlatformCannotStart() {
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 startCore(QStringLiteral("Darwin"), home.path()));
    }

    void homeFallsBackToTheAccountWithoutHOME() {
#ifndef Q_OS_UNIX
        QSKIP("the account database is POSIX's");
#else
        // The variable is put back before the first assertion, because a failing check returns at
        // once and would leave later tests without HOME.
        const QByteArray saved = qgetenv("HOME");
        qunsetenv("HOME");
        const QString fallback = homeFolder();
        qputenv("HOME", saved);
        QVERIFY(!fallback.isEmpty());
        // Without HOME the answer must be the folder from the account database for the current
        // user. With HOME set again, the variable takes precedence.
        QCOMPARE(fallback, QString::fromLocal8Bit(getpwuid(getuid())->pw_dir));
        QCOMPARE(homeFolder(), QString::fromLocal8Bit(saved));
#endif
    }

    void fileStaysPrivateWhateverTheUmask() {
#ifndef Q_OS_UNIX
        QSKIP("a umask and file modes are POSIX's");
#else
        // A umask of 0 removes no permission bits, so a result of 0600 can only come from the mode
        // the writer itself asks for.
        const mode_t saved = ::umask(0);
        QCOMPARE(startError(home.path()), QString());
        QCOMPARE(modeOf(settingsPath()), mode_t(0600));

        // Widens the file to 0644, as if it came from elsewhere. The save that follows must bring
        // it back to 0600 instead of keeping the old mode.
        QVERIFY(QFile::setPermissions(settingsPath(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QCOMPARE(modeOf(settingsPath()), mode_t(0644));
        suddenSet(QStringLiteral("/games"), QStringLiteral("secret"));
        ::umask(saved);

        QCOMPARE(modeOf(settingsPath()), mode_t(0600));
        QCOMPARE(readAll(settingsPath()),
                 QByteArray("{\"appPath\": \"/games\", \"token\": \"secret\"}"));
        // Saving must not leave a temporary file, since that would hold the token too.
        QCOMPARE(leftoversBeside(settingsPath()), QStringList());
#endif
    }

    void failedWriteOnAFullDiskChangesNothing() {
#ifndef Q_OS_UNIX
        QSKIP("a file size limit is POSIX's");
#else
        startWith("{\"appPath\": \"/old\", \"token\": \"old\"}");
        // A file size limit makes the write fail like a full disk, even for root.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        // Exceeding the size limit raises SIGXFSZ, whose default action ends the process. When it
        // is ignored, the write fails with an error that suddenSet can report.
        const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tiny = saved;
        // Eight bytes are less than the new settings need, so the write cannot complete. Only the
        // soft limit is lowered; a process may raise that again up to the unchanged hard limit.
        tiny.rlim_cur = 8;
        setrlimit(RLIMIT_FSIZE, &tiny);
        QString message;
        try {
            suddenSet(QStringLiteral("/new/install/folder"), QStringLiteral("new-token"));
        } catch (const std::exception& error) {
            message = QString::fromUtf8(error.what());
        }
        // Limit and signal handler are restored before any assertion, because a failed one would
        // return and leave the rest of the run unable to write larger files.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedSignal);

        QVERIFY2(message.contains(QStringLiteral("Cannot write the settings file")),
                 qPrintable(message));
        QCOMPARE(readAll(settingsPath()),
                 QByteArray("{\"appPath\": \"/old\", \"token\": \"old\"}"));
        // Memory must agree with the disk after a failed save, so the globals may change only once
        // the file has been written.
        QCOMPARE(APP_PATH, QStringLiteral("/old"));
        QCOMPARE(TOKEN, QStringLiteral("old"));
        QCOMPARE(leftoversBeside(settingsPath()), QStringList());
#endif
    }

    void failedWriteInAReadOnlyFolderChangesNothing() {
#ifndef Q_OS_UNIX
        QSKIP("a folder's read-only attribute stops no write on Windows");
#else
        startWith("{\"appPath\": \"/old\", \"token\": \"old\"}");
        // Root may write regardless of a folder's permission bits, so the save has to run under an
        // account that is bound by them, and that account needs to own the folder.
        fixture::giveToUnprivileged(home.path());
        // Reading and entering stay allowed while creating or renaming entries does not, so the
        // old settings are still readable but cannot be replaced.
        QFile::setPermissions(dataFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QVERIFY(fixture::asUnprivileged([] {
            try {
                suddenSet(QStringLiteral("/new"), QStringLiteral("new"));
                return false;
            } catch (const std::runtime_error&) {
                // Looks at the globals right where the save failed. A save that goes through
                // returns false instead and fails the check around it.
                return APP_PATH == u"/old" && TOKEN == u"old";
            }
        }));
        // Write permission has to come back, or the next init could not empty the folder.
        QFile::setPermissions(dataFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner);
        QCOMPARE(readAll(settingsPath()),
                 QByteArray("{\"appPath\": \"/old\", \"token\": \"old\"}"));
        QCOMPARE(APP_PATH, QStringLiteral("/old"));
        QCOMPARE(TOKEN, QStringLiteral("old"));
#endif
    }

    // A write that a crash cut short leaves its temporary file behind; the next start deletes
    // it, but nothing else, and nothing another running Orlund may be writing this moment.
    void writerLeftoversGoAtStart_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("deleted");
        // A leftover is a known file name, a dot and six letters or digits. An age of 3600 seconds
        // puts it an hour in the past, so it cannot be a write in progress.
        QTest::newRow("settings") << "settings.json.Ab3xYz" << 3600 << true;
        QTest::newRow("projects list") << "projects.json.k9Lm0p" << 3600 << true;
        // The ending "damaged" has seven letters, one more than a temporary name, so a list set
        // aside for the user survives.
        QTest::newRow("projects list kept aside") << "projects.json.damaged" << 3600 << false;
        QTest::newRow("engine's release list") << "releases.cache.q1W2e3" << 3600 << true;
        QTest::newRow("builds' release list")
            << "godot-builds.releases.cache.ZZZZZZ" << 3600 << true;
        // Same name as the first row but just modified: another running instance may still be
        // writing it, so age decides as well as name.
        QTest::newRow("being written now") << "settings.json.Ab3xYz" << 0 << false;
        QTest::newRow("the user's backup") << "settings.json.bak" << 3600 << false;
        QTest::newRow("someone else's file") << "notes.txt.Ab3xYz" << 3600 << false;
        // The ending is six characters long, but a dash is not a letter or digit.
        QTest::newRow("not a temporary name") << "settings.json.Ab-xYz" << 3600 << false;
        QTest::newRow("a longer ending") << "settings.json.Ab3xYz7" << 3600 << false;
        // A prefixed release list needs a name before its dot. The list without any prefix, two
        // groups of rows above, is accepted.
        QTest::newRow("no list's name before the dot") << ".releases.cache.q1W2e3" << 3600 << false;
    }

    void writerLeftoversGoAtStart() {
        QFETCH(QString, name);
        QFETCH(int, ageSeconds);
        QFETCH(bool, deleted);
        const QString leftover = dataFolder() + name;
        QDir().mkpath(dataFolder());
        writeRaw(leftover, "{\"appPath\": \"/half");
        QFile file(leftover);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Setting the modification time back simulates age without waiting. QFile can do this only
        // while the file is open.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                                 QFileDevice::FileModificationTime));
        file.close();
        // Writes valid settings and starts, so the clean-up runs as part of an ordinary successful
        // start.
        startWith("{\"appPath\": \"/games\", \"token\": \"t\"}");
        QCOMPARE(QFile::exists(leftover), !deleted);
        QVERIFY(QFile::exists(settingsPath()));
    }

    // Qt made the window's socket in a hidden temporary folder and moved it into place; a crash
    // in between left that folder in the data folder, one per crash. The next start deletes such
    // folders, and nothing that holds anything else.
    void socketLeftoversGoAtStart_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("entries"); // "s": a socket; "NAME=TEXT": a file; "NAME/"
        QTest::addColumn<bool>("deleted");
        // The folder's name is a dot and six letters. Being empty is enough for deletion, as a
        // crash can come before the socket is made.
        QTest::newRow("empty: a crash before the socket") << ".AbCdEf" << QStringList{} << true;
        QTest::newRow("holding its socket") << ".qWeRtY" << QStringList{"s"} << true;
        // The entry has the socket's name but is a regular file, so the kind of entry must be
        // checked, not just its name.
        QTest::newRow("a file in place of the socket")
            << ".AbCdEf" << QStringList{"s=notes"} << false;
        // One foreign entry saves the whole folder, and the socket beside it must stay too. The
        // test compares the number of entries afterwards.
        QTest::newRow("the socket and a file")
            << ".AbCdEf" << QStringList{"s", "notes=text"} << false;
        QTest::newRow("a folder in place of the socket") << ".AbCdEf" << QStringList{"s/"} << false;
        QTest::newRow("a name of five letters") << ".AbCdE" << QStringList{} << false;
        QTest::newRow("not hidden") << "AbCdEf" << QStringList{} << false;
    }

    void socketLeftoversGoAtStart() {
#ifndef Q_OS_UNIX
        QSKIP("a named pipe is made in place");
#else
        QFETCH(QString, name);
        QFETCH(QStringList, entries);
        QFETCH(bool, deleted);
        const QString folder = dataFolder() + name;
        QVERIFY(QDir().mkpath(folder));
        for (const QString& entry : std::as_const(entries)) {
            // A trailing slash asks for a folder and an equals sign for a file with that text;
            // anything else becomes a real socket.
            if (entry.endsWith(u'/')) {
                QVERIFY(QDir(folder).mkdir(entry));
            } else if (entry.contains(u'=')) {
                writeRaw(folder + u'/' + entry.section(u'=', 0, 0),
                         entry.section(u'=', 1).toUtf8());
            } else {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                qstrncpy(address.sun_path, (folder + u'/' + entry).toLocal8Bit().constData(),
                         sizeof address.sun_path);
                // Binding creates the socket's entry in the file system. Closing the descriptor
                // does not remove that entry, which leaves the same state as a process that died.
                QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                ::close(fd);
            }
        }
        startWith("{\"appPath\": \"/games\", \"token\": \"t\"}");
        QCOMPARE(QFileInfo::exists(folder), !deleted);
        // A folder that is kept must have lost nothing. Sockets are listed only with the
        // QDir::System filter; without it the count would be too low.
        if (!deleted)
            QCOMPARE(QDir(folder)
                         .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                         .size(),
                     entries.size());
        QCOMPARE(readAll(settingsPath()),
                 QByteArray("{\"appPath\": \"/games\", \"token\": \"t\"}"));
#endif
    }

    void checkSettingsReadsTheDisk_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("expected"); // 0 false, 1 true, -1 throws

        QTest::newRow("both empty") << firstRunBytes << 0;
        QTest::newRow("token empty") << QByteArray("{\"appPath\": \"/g\", \"token\": \"\"}") << 0;
        QTest::newRow("complete") << QByteArray("{\"appPath\": \"/g\", \"token\": \"t\"}") << 1;
        // The check asks only whether the texts are filled in; whether the path exists is not its
        // concern.
        QTest::newRow("path need not exist")
            << QByteArray("{\"appPath\": \"/nowhere\", \"token\": \"t\"}") << 1;
        // An empty path settles the answer, so the missing token raises no error. With a path
        // present, the same gap throws in the next row.
        QTest::newRow("empty path, token not looked at") << QByteArray("{\"appPath\": \"\"}") << 0;
        QTest::newRow("token missing") << QByteArray("{\"appPath\": \"/g\"}") << -1;
        QTest::newRow("path missing") << QByteArray("{\"token\": \"t\"}") << -1;
        QTest::newRow("token not a text")
            << QByteArray("{\"appPath\": \"/g\", \"token\": 5}") << -1;
        QTest::newRow("not JSON") << QByteArray("{") << -1;
    }

    void checkSettingsReadsTheDisk() {
        QFETCH(QByteArray, content);
        QFETCH(int, expected);

        // Start-up would refuse several of these contents, so it first runs with a valid file and
        // the row's content replaces that afterwards.
        startWith("{\"appPath\": \"/start\", \"token\": \"start\"}");
        writeRaw(settingsPath(), content); // edited by hand after start-up
        if (expected < 0) {
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, checkSettings());
        } else {
            QCOMPARE(checkSettings(), expected == 1);
        }
        // The check reads the disk but must not load what it finds: the globals keep the values
        // from start-up, and the file stays as edited.
        QCOMPARE(APP_PATH, QStringLiteral("/start"));
        QCOMPARE(TOKEN, QStringLiteral("start"));
        QCOMPARE(readAll(settingsPath()), content);
    }

    void savingAnEmptyTokenMakesSettingsIncomplete() {
        startWith("{\"appPath\": \"/g\", \"token\": \"t\"}");
        QVERIFY(checkSettings());
        // An empty token can be saved without an error; it just makes the settings incomplete
        // again, which the last line confirms.
        suddenSet(QStringLiteral("C:\\Games\\Engine"), QString());
        QCOMPARE(readAll(settingsPath()),
                 QByteArray("{\"appPath\": \"C:\\\\Games\\\\Engine\", \"token\": \"\"}"));
        // In memory the path has single backslashes. The doubled ones exist only in the file.
        QCOMPARE(APP_PATH, QStringLiteral("C:\\Games\\Engine"));
        QCOMPARE(TOKEN, QString());
        QVERIFY(!checkSettings());
    }
};

// A QCoreApplication is enough, because the program's own windows belong to the child processes
// that the tests start.
QTEST_GUILESS_MAIN(SettingsTest)
#include "test_settings.moc"
