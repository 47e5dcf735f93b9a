// SPDX-License-Identifier: MIT
#include "capturedoutput.h"
#include "cases.h"
#include "commandline.h"
#include "fakegithub.h"
#include "hostbuilds.h"
#include "installfolder.h"
#include "testing.h"
#include "zipwriter.h"

#include "backend.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLockFile>
#include <QTimer>
#include <QtTest>

using namespace backend;
using namespace std::chrono_literals;

namespace {

// The tag the tests ask for. Its templates land in a folder spelled with a dot instead of the
// dash, 4.5.1.stable, which is the text of version.txt. It has to stay above editor, which is
// computed from it, because globals of one file are initialised in the order they are defined.
const QString version = QStringLiteral("4.5.1-stable");
// The archives are unpacked by the programs of the platform the tests run on.
const QString editor = fixture::hostEditor(version);
// Shared by the fake server's route, the asset's name in the release list and the error text a
// failure row expects, so the three can't drift apart.
const QString assetName = QStringLiteral("Godot_v4.5.1-stable_export_templates.tpz");

// Builds a small templates archive in memory. A null versionTxt leaves the version.txt entry out,
// while an empty one that isn't null would add an empty file; the failure rows rely on this by
// passing QByteArray() for an archive without one.
QByteArray templatesArchive(const QByteArray& versionTxt, const QByteArray& content = "linux") {
    // By zip convention an entry whose name ends in a slash and has no content is a folder.
    QList<fixture::ZipEntry> entries{{QStringLiteral("templates/"), {}},
                                     {QStringLiteral("templates/linux_release.x86_64"), content}};
    if (!versionTxt.isNull()) entries.append({QStringLiteral("templates/version.txt"), versionTxt});
    return fixture::zipArchive(entries);
}

// Gives a digest in the form a release asset carries it: the algorithm's name, a colon and 64
// lower-case hex digits.
QString sha256(const QByteArray& bytes) {
    return QStringLiteral("sha256:") +
           QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Every file below `folder`, relative to it, sorted.
QStringList filesBelow(const QString& folder) {
    // A folder that doesn't exist gives an empty list rather than an error, which is what the rows
    // without a 4.5.1.stable folder compare with.
    QStringList files;
    // Hidden makes names that begin with a dot count too; without it such a leftover would go
    // unnoticed on Linux.
    QDirIterator entries(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (entries.hasNext())
        files.append(QDir(folder).relativeFilePath(entries.next()));
    // QDirIterator promises no order, so the comparisons need a sorted list.
    files.sort();
    return files;
}

} // namespace

// Runs the backend's handling of export templates against a fake GitHub server and two temporary
// folders, one for the editors and one for the user's data. Qt Test calls init and cleanup around
// each row of a test, so a row starts with a new server, new folders and one installed editor. A
// test that downloads first calls serve, then addTemplates or a command, and last compares what
// the folders hold. The backend's settings, the API address and the environment are shared by the
// whole process, hence the reset in cleanup.
class TemplatesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeGitHub> github;
    // The install folder, named in the settings by init. It holds the host's editor and nothing
    // else when a test begins.
    std::unique_ptr<QTemporaryDir> games;
    std::unique_ptr<QTemporaryDir> data; // XDG_DATA_HOME, or APPDATA on Windows

    // Worked out at each call, since init replaces the data folder for each row.
    QString root() const { return fixture::hostTemplatesRoot(data->path()); }

    // The release of 4.5.1 with its templates archive, checked by `digest` (empty: none).
    void serve(const QByteArray& archive, const QString& digest, const FakeGitHub::Response& how) {
        // A copy, because only the body is set here; the caller's choice of how the transfer
        // behaves, such as where it is cut, is kept.
        FakeGitHub::Response answer = how;
        answer.body = archive;
        github->route(u'/' + assetName, answer);
        QJsonObject asset{{"name", assetName},
                          {"browser_download_url", github->url(u'/' + assetName).toString()}};
        if (!digest.isEmpty()) asset.insert(QStringLiteral("digest"), digest);
        // A second release without the archive is listed too, so the version asked for has to be
        // found by its tag among several.
        github->serveReleases({release(version, {asset}), release(QStringLiteral("4.4-stable"))});
    }

  private Q_SLOTS:
    // The server must exist before its address is handed to the backend, and the folders before
    // the variables and settings that name them.
    void init() {
        github = std::make_unique<FakeGitHub>();
        testing::setApiBase(github->base());
        // The row whose transfer fails three times waits between attempts; a pause of 20 ms keeps
        // that short.
        testing::setRetryPause(20ms);
        testing::setNoDataLimit(5s);
        games = std::make_unique<QTemporaryDir>();
        data = std::make_unique<QTemporaryDir>();
        // Both variables are set whatever the platform, so templates go below the temporary folder
        // and not into the data folder of whoever runs the tests.
        qputenv("XDG_DATA_HOME", data->path().toLocal8Bit());
        qputenv("APPDATA", QDir::toNativeSeparators(data->path()).toLocal8Bit());
        OS = platformName();
        updateSettings(games->path(), QStringLiteral("token"));
        // In these listings f: stands for a file and d: for a folder. An editor must be there,
        // since addTemplates refuses a version that isn't installed.
        QVERIFY(fixture::fill(games->path(), {"f:" + editor}));
    }

    // Undoes what init set for the whole process; the next init sets it again for its own folders.
    void cleanup() {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("APPDATA");
        testing::reset();
        setDownloadListener({});
    }

    // The text of version.txt becomes the name of a folder below export_templates, so anything
    // that could lead elsewhere, such as ../../4.5.stable, has to be refused. Blanks and line
    // breaks around the text are dropped first: "  4.6.rc1 \r\n" gives 4.6.rc1.
    void versionTxtIsRead_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("folder"); // empty: refused
        QTest::newRow("stable") << QByteArray("4.5.1.stable") << "4.5.1.stable";
        QTest::newRow("mono, with a line break")
            << QByteArray("4.5.1.stable.mono\n") << "4.5.1.stable.mono";
        QTest::newRow("release candidate, blanks around")
            << QByteArray("  4.6.rc1 \r\n") << "4.6.rc1";
        // Two parts are too few; 4.6.rc1 above, with three, is accepted.
        QTest::newRow("two parts") << QByteArray("4.5") << "";
        QTest::newRow("a path") << QByteArray("../../4.5.stable") << "";
        QTest::newRow("a slash inside") << QByteArray("4.5/x.stable") << "";
        QTest::newRow("an empty part") << QByteArray("4..5.stable") << "";
        QTest::newRow("empty") << QByteArray("") << "";
    }

    void versionTxtIsRead() {
        QFETCH(QByteArray, text);
        QFETCH(QString, folder);
        // A refusal comes back without a value and is turned into a null string, which Qt compares
        // as equal to the row's empty one.
        QCOMPARE(templatesVersionOf(text).value_or(QString()), folder);
    }

    // Platform, environment, home folder and editor path are all arguments of exportTemplatesRoot,
    // so the Windows row can be checked on Linux and the paths needn't exist.
    void templatesGoWhereTheEditorLooks_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<bool>("selfContained");
        QTest::addColumn<QString>("root");
        QTest::newRow("Linux, XDG_DATA_HOME") << "Linux" << QStringList{"XDG_DATA_HOME=/data"}
                                              << false << "/data/godot/export_templates";
        QTest::newRow("Linux, no XDG_DATA_HOME")
            << "Linux" << QStringList() << false << "/home/ann/.local/share/godot/export_templates";
        // The XDG specification calls a relative path in this variable invalid, so the result is
        // the same as with the variable unset.
        QTest::newRow("Linux, a relative XDG_DATA_HOME")
            << "Linux" << QStringList{"XDG_DATA_HOME=data"} << false
            << "/home/ann/.local/share/godot/export_templates";
        QTest::newRow("Windows") << "Windows"
                                 << QStringList{"APPDATA=C:\\Users\\ann\\AppData\\Roaming"} << false
                                 << "C:\\Users\\ann\\AppData\\Roaming\\Godot\\export_templates";
        // Self-contained wins over XDG_DATA_HOME: the root is then editor_data beside the editor,
        // here below /games, and /data is ignored.
        QTest::newRow("self-contained") << "Linux" << QStringList{"XDG_DATA_HOME=/data"} << true
                                        << "/games/editor_data/export_templates";
    }

    void templatesGoWhereTheEditorLooks() {
        QFETCH(QString, os);
        QFETCH(QStringList, variables);
        QFETCH(bool, selfContained);
        QFETCH(QString, root);
        QCOMPARE(exportTemplatesRoot(os, fixture::environmentOf(variables),
                                     QStringLiteral("/home/ann"),
                                     QStringLiteral("/games/") + editor, selfContained),
                 root);
    }

    // The templates land whole where the editor looks, and replace older ones whole.
    void addedTemplatesAreInPlace_data() {
        QTest::addColumn<bool>("selfContained");
        QTest::addColumn<bool>("existing"); // older templates of the version are there
        QTest::newRow("data folder") << false << false;
        QTest::newRow("replacing what is there") << false << true;
        QTest::newRow("self-contained editor") << true << false;
    }

    void addedTemplatesAreInPlace() {
        QFETCH(bool, selfContained);
        QFETCH(bool, existing);
        // Godot treats an editor as self-contained when a file named ._sc_ lies beside it, and
        // then keeps its data in editor_data there.
        if (selfContained) QVERIFY(fixture::fill(games->path(), {"f:._sc_"}));
        const QString expected = selfContained
                                     ? games->path() + "/editor_data/export_templates/4.5.1.stable"
                                     : root() + "/4.5.1.stable";
        // stale.zip isn't in the new archive. Were the new files merged into the old folder
        // instead of replacing it, stale.zip would survive and the listing below would show it.
        if (existing) QVERIFY(fixture::fill(root(), {"d:4.5.1.stable/f:stale.zip"}));
        // The line break at the end of version.txt must not become part of the folder's name.
        const QByteArray archive = templatesArchive("4.5.1.stable\n");
        serve(archive, sha256(archive), {});
        // Without older templates the answer must be no before the download. With them this check
        // accepts either answer.
        QVERIFY(!templatesInPlace(version, QStringLiteral("no_mono")) || existing);

        QCOMPARE(addTemplates(version, QStringLiteral("no_mono")), 0);
        QCOMPARE(templatesFolder(version, QStringLiteral("no_mono")), expected);
        // The archive's own templates/ level is dropped on the way, and version.txt is kept among
        // the files.
        QCOMPARE(filesBelow(expected), (QStringList{"linux_release.x86_64", "version.txt"}));
        // The version's folder stands alone in its parent, so neither the download file nor a
        // folder used for unpacking was left behind.
        QCOMPARE(fixture::listingOrder(QFileInfo(expected).path()), QStringList{"4.5.1.stable"});
        QVERIFY(templatesInPlace(version, QStringLiteral("no_mono")));

        // Removing the editor keeps them, beside where it was too.
        QCOMPARE(removeGodot(version, QStringLiteral("no_mono")), 0);
        QCOMPARE(filesBelow(expected), (QStringList{"linux_release.x86_64", "version.txt"}));
    }

    // Whatever fails, nothing new stays in export_templates or the install folder.
    void failuresLeaveNothing_data() {
        QTest::addColumn<QByteArray>("versionTxt");
        QTest::addColumn<bool>("digestMatches");
        QTest::addColumn<int>("cutAt"); // -1: the whole archive comes
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("said");
        QTest::newRow("a digest that does not match")
            << QByteArray("4.5.1.stable") << false << -1 << false << "does not match";
        // The server stops after 100 bytes, less than the archive, at each attempt.
        QTest::newRow("a transfer cut every time")
            << QByteArray("4.5.1.stable") << true << 100 << false << "after 3 attempts";
        // The null text leaves the entry out of the archive. In the next row the entry is there
        // but its text is refused, and both end in the same message.
        QTest::newRow("no version.txt")
            << QByteArray() << true << -1 << false << assetName + " holds no templates/version.txt";
        QTest::newRow("a malformed version.txt")
            << QByteArray("../evil") << true << -1 << false << "holds no templates/version.txt";
        QTest::newRow("cancelled")
            << QByteArray("4.5.1.stable") << true << -1 << true << "The download was cancelled.";
    }

    void failuresLeaveNothing() {
        QFETCH(QByteArray, versionTxt);
        QFETCH(bool, digestMatches);
        QFETCH(int, cutAt);
        QFETCH(bool, cancel);
        QFETCH(QString, said);
        // Templates of another version stand there beforehand; a clean-up after a failure must
        // leave them alone.
        QVERIFY(fixture::fill(root(), {"d:4.4.stable/f:version.txt"}));
        const QByteArray archive = templatesArchive(versionTxt);
        FakeGitHub::Response how;
        how.cutAt = cutAt;
        // Without ranges a retry has to begin again and meets the same cut. If it could resume,
        // the attempts together might complete the archive and the row wouldn't fail.
        how.ranges = false;
        // The wrong digest is well formed, only of other bytes, so it is the comparison that fails
        // and not the reading of it.
        serve(archive, digestMatches ? sha256(archive) : sha256("other"), how);
        // Cancel once the download file grows, however long the transfer took to start: a cancel
        // that came before it would leave nothing to clean up. The transfer ends on its own after
        // some 15 s, and the test fails then rather than hangs.
        QTimer press;
        bool pressed = false;
        connect(&press, &QTimer::timeout, this, [&] {
            // A file that doesn't exist has size 0 as well, so this waits both for the file to
            // appear and for its first bytes. The timer can fire here because addTemplates lets
            // events run while it downloads.
            if (QFileInfo(root() + u'/' + downloadFileName).size() == 0) return;
            pressed = true;
            press.stop();
            cancelRunningAction();
        });
        if (cancel) {
            // Serves the same path again, padded and slowly: 300,000 extra bytes at 1,000 per 50
            // ms make 300 steps, the 15 s mentioned above. The digest no longer fits this body,
            // which doesn't matter as long as the cancel comes before the end.
            github->routeSlowly(u'/' + assetName, archive + QByteArray(300000, 'x'), 1000, 50);
            press.start(20);
        }
        CapturedStderr errors;
        QCOMPARE(addTemplates(version, QStringLiteral("no_mono")), 1);
        // Makes sure the cancel really fell into a running download, and that the other rows
        // failed without one.
        QCOMPARE(pressed, cancel);
        const QString printed = QString::fromUtf8(errors.text());
        QVERIFY2(printed.contains(said), qPrintable(printed));
        // Only what was there before remains, in the templates folder and in the install folder
        // alike.
        QCOMPARE(fixture::listingOrder(root()), QStringList{"4.4.stable"});
        QCOMPARE(fixture::listingOrder(games->path()), QStringList{editor});
    }

    // What a download that a crash cut short left goes at the next start, the window's or a
    // command's, in the install folder and in the folders export templates go to alike: old
    // templates waiting aside go back where nothing stands in their place, and a download file
    // goes unless a running Orlund is downloading into its folder.
    void leftoversGoAtEveryStart_data() {
        QTest::addColumn<QString>("folder");        // where the leftovers are
        QTest::addColumn<QStringList>("leftovers"); // what a crash left there
        QTest::addColumn<bool>("held");             // a running Orlund downloads into it now
        QTest::addColumn<QStringList>("command");   // the start; empty: the window's
        QTest::addColumn<QStringList>("after");     // what the folder holds then
        QTest::addColumn<QStringList>("templates"); // the files of its 4.5.1.stable
        const QString staging = QStringLiteral("d:.orlund-unpacking-abc123");
        // Old templates are moved into .replaced inside the unpacking folder, then the new ones
        // are moved from that folder into place. This is the state after the first move: the old
        // ones are aside, and the next string adds the new ones still waiting.
        const QString aside = staging + QStringLiteral("/d:.replaced/d:4.5.1.stable/f:old");
        const QString between = staging + QStringLiteral("/d:4.5.1.stable/f:new");
        const QStringList window;
        // Rows are written before init makes the folders for them, so paths appear as <games> and
        // <templates> and are filled in by the test.
        const QStringList path{"path", "4.5.1", "--dir", "<games>"};
        const QStringList bothTemplates{"4.5.1.stable"};
        QTest::newRow("a download file") << "<games>" << QStringList{"f:Godot.zip"} << false
                                         << window << QStringList{editor} << QStringList();
        // The lock file shows up in the listing because the test itself holds it; the download
        // file beside it has to stay.
        QTest::newRow("a download file in use")
            << "<games>" << QStringList{"f:Godot.zip"} << true << window
            << QStringList{".orlund-download-lock", "Godot.zip", editor} << QStringList();
        // Nothing stands at 4.5.1.stable, so the old templates go back there, and the new ones are
        // dropped with the unpacking folder.
        QTest::newRow("templates crashed between the two renames")
            << "<templates>" << QStringList{aside, between, "f:Godot.zip"} << false << window
            << bothTemplates << QStringList{"old"};
        // Here the second rename had happened. The new templates stand in place, so the old ones
        // aside go with the unpacking folder instead of overwriting them.
        QTest::newRow("templates crashed once the new ones were in place")
            << "<templates>" << QStringList{aside, "d:4.5.1.stable/f:new"} << false << window
            << bothTemplates << QStringList{"new"};
        QTest::newRow("templates in use")
            << "<templates>" << QStringList{"f:Godot.zip"} << true << window
            << QStringList{".orlund-download-lock", "Godot.zip"} << QStringList();
        // No ._sc_ file lies beside the editor in this row, so the clean-up of editor_data can't
        // depend on that mark.
        QTest::newRow("a self-contained editor's templates")
            << "<games>/editor_data/export_templates" << QStringList{aside, "f:Godot.zip"} << false
            << window << bothTemplates << QStringList{"old"};
        QTest::newRow("a download file, at a command's start")
            << "<games>" << QStringList{"f:Godot.zip"} << false << path << QStringList{editor}
            << QStringList();
        QTest::newRow("templates, at a command's start")
            << "<templates>" << QStringList{aside, between, "f:Godot.zip"} << false
            << QStringList{"list", "--installed", "--dir", "<games>"} << bothTemplates
            << QStringList{"old"};
    }

    void leftoversGoAtEveryStart() {
        QFETCH(QString, folder);
        QFETCH(QStringList, leftovers);
        QFETCH(bool, held);
        QFETCH(QStringList, command);
        QFETCH(QStringList, after);
        QFETCH(QStringList, templates);
        const auto place = [&](QString text) {
            return text.replace(QStringLiteral("<games>"), games->path())
                .replace(QStringLiteral("<templates>"), root());
        };
        folder = place(folder);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(fixture::fill(folder, leftovers));
        // Stands for another running Orlund. It has to live until the end of the test, since
        // QLockFile releases the lock and removes its file when destroyed. Where held is false it
        // creates nothing.
        QLockFile other(folder + QStringLiteral("/.orlund-download-lock"));
        if (held) QVERIFY(other.tryLock(0));

        if (command.isEmpty()) {
            QTemporaryDir home;
            const QString dataFolder =
                *dataFolderFor(platformName(), QDir::toNativeSeparators(home.path()));
            QVERIFY(QDir().mkpath(dataFolder));
            // Joined without a separator, so the folder's name has to end in one already.
            QFile settings(dataFolder + QStringLiteral("settings.json"));
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write(encodeSettings({games->path(), QStringLiteral("token")}));
            // Closing writes the buffered settings out before startCore runs; they are what names
            // the install folder.
            settings.close();
            startCore(platformName(), QDir::toNativeSeparators(home.path()));
        } else {
            for (QString& word : command)
                word = place(word);
            CapturedStdout output;
            CapturedStderr errors;
            QCOMPARE(cli::runCommandLine(command), 0);
            output.text();
            errors.text();
        }
        // Sorted before comparing, so the rows must list their names in sorted order too: a
        // leading dot first, and Godot.zip before Godot_v.
        QStringList left = fixture::listingOrder(folder);
        left.sort();
        QCOMPARE(left, after);
        QCOMPARE(filesBelow(folder + QStringLiteral("/4.5.1.stable")), templates);
    }

    void templatesNeedTheEditor() {
        QVERIFY(QFile::remove(games->path() + u'/' + editor));
        CapturedStderr errors;
        QCOMPARE(addTemplates(version, QStringLiteral("no_mono")), 1);
        QVERIFY(errors.text().contains("is not installed"));
        // The refusal comes before any network traffic.
        QVERIFY(github->requests.isEmpty());
    }

    // The command line: templates for an installed editor, and install --templates.
    void commandLine() {
        const QByteArray archive = templatesArchive("4.5.1.stable");
        serve(archive, sha256(archive), {});
        const QByteArray savedHome = qgetenv("HOME");
        QTemporaryDir home;
        // The commands get an empty home folder, so they don't meet the settings of whoever runs
        // the tests.
        qputenv("HOME", home.path().toLocal8Bit());
        // Returns the status instead of checking it, because a failed QCOMPARE inside the lambda
        // would leave only the lambda. The captures also end here, before the caller's checks
        // report anything.
        const auto run = [](const QStringList& words, QByteArray* out) {
            CapturedStdout output;
            CapturedStderr errors;
            const int status = cli::runCommandLine(words);
            *out = output.text();
            errors.text();
            return status;
        };
        QByteArray out;
        QCOMPARE(run({"templates", "4.5.1", "--dir", games->path()}, &out), 0);
        // Standard output is the folder's path and one line break, nothing more, so a script can
        // use it as it is.
        QCOMPARE(out, (QDir::toNativeSeparators(root() + "/4.5.1.stable") + u'\n').toUtf8());
        // A line such as 4.5 is enough here; it finds the templates of 4.5.1.
        QCOMPARE(run({"templates", "4.5", "--remove", "--dir", games->path()}, &out), 0);
        QVERIFY(!QFileInfo::exists(root() + "/4.5.1.stable"));
        // The served release has no editor archive, so this succeeds on the editor init put there.
        // What it prints is the editor's path, not that of the templates.
        QCOMPARE(run({"install", "4.5.1", "--templates", "--dir", games->path()}, &out), 0);
        QCOMPARE(out, (QDir::toNativeSeparators(games->path() + u'/' + editor) + u'\n').toUtf8());
        QVERIFY(QFileInfo::exists(root() + "/4.5.1.stable/version.txt"));
        qputenv("HOME", savedHome);
    }
};

// Runs on a QCoreApplication, which is enough for timers and network and needs no display.
QTEST_GUILESS_MAIN(TemplatesTest)
#include "test_templates.moc"
