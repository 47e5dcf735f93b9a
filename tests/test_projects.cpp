// SPDX-License-Identifier: MIT
#include "capturedoutput.h"
#include "cases.h"
#include "installfolder.h"
#include "lockfiles.h"
#include "project.h"
#include "projects.h"
#include "settings.h"
#include "unprivileged.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace backend;
using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened reads as empty bytes, just like an empty one, so a comparison with
// expected text fails on its own without a separate check.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Succeeds only when the file opened and took all the bytes. It makes no folder, so the folder
// above `path` must exist already; whatever the file held before is dropped.
bool writeRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The day is one of March 2025, so a larger number is a later moment. The 250 milliseconds expose
// a time that was stored in whole seconds only, and UTC keeps the result the same in each time
// zone.
QDateTime at(int day) {
    return QDateTime(QDate(2025, 3, day), QTime(12, 30, 15, 250), Qt::UTC);
}

// A tree from short descriptions below `root`: "a/b" is a file, "a/b/" a folder, "a/link@b" a link
// to `root`/b.
bool makeTree(const QString& root, const QStringList& entries) {
    // Entries are made in order, and a link may come before its target or point at nothing. For
    // example "root/a/up@root" makes the folder root/a and in it a link "up" to the tree's own
    // "root", a loop.
    for (const QString& entry : entries) {
        // Without an "@" the section is the whole entry, so a plain file or folder passes through
        // unchanged, and a folder keeps its closing slash.
        const QString path = root + u'/' + entry.section(u'@', 0, 0);
        // A folder entry is made itself; for a file or a link only the folder above it is. A
        // folder that is there already counts as success, so entries may share parents.
        if (!QDir().mkpath(entry.endsWith(u'/') ? path : QFileInfo(path).path())) return false;
        // Links are sorted out first, so that only an entry with neither an "@" nor a closing
        // slash is written as a file.
        if (entry.contains(u'@')) {
            if (!QFile::link(root + u'/' + entry.section(u'@', 1), path)) return false;
        } else if (!entry.endsWith(u'/') && !writeRaw(path, "config_version=5\n")) {
            return false;
        }
    }
    return true;
}

// Keeps the order of the list, so a comparison with the result checks the order as well as the
// members.
QStringList foldersOf(const QList<RememberedProject>& projects) {
    QStringList folders;
    for (const RememberedProject& project : projects)
        folders.append(project.folder);
    return folders;
}

} // namespace

// Qt Test runs each slot as a test, and a slot ending in _data fills the table for the slot of the
// same name, which then runs once per row. All of them share one temporary home and the backend's
// OS and APPDATA, so what a test leaves there reaches the next one unless init() clears it.
class ProjectsTest : public QObject {
    Q_OBJECT

    QTemporaryDir home;
    // Lies below the temporary home, so the tests touch no real list of the user's. The closing
    // slash belongs to the value, which init() hands to APPDATA as it is.
    QString dataFolder() const { return home.path() + u"/.orlund_data/"_s; }

  private Q_SLOTS:
    // Qt Test calls this before each test and again before each data row, so each row starts with
    // no projects file. OS is set again because a test may have switched it to Windows, as
    // listKeepsOneFolderInAnyCase() does.
    void init() {
        QVERIFY(home.isValid());
        QDir(dataFolder()).removeRecursively();
        OS = u"Linux"_s;
        APPDATA = dataFolder(); // not made yet: the first write makes it
    }

    // What is remembered comes back, newest first, with its time to the millisecond; touching
    // moves a project up, forgetting takes it off, and the other members stay beside the list.
    void listRoundTrip() {
        const QString a = home.path() + u"/a"_s;
        const QString b = home.path() + u"/b"_s;
        // No file exists yet, and that reads as an empty list.
        QCOMPARE(rememberedProjects().size(), 0);
        QCOMPARE(rememberProject(a, at(1)), 0);
        // The folder is written with a "." step and a closing slash on purpose: the list must hold
        // the plain path, which the comparison with `b` below checks.
        QCOMPARE(rememberProject(home.path() + u"/./b/"_s, at(2)), 0);
        // These two writes go to members beside the list. The reads that follow show that they did
        // not disturb the list, and the end of the test that later changes to the list did not
        // disturb them.
        QCOMPARE(setShowProjectsAtStart(true), 0);
        QCOMPARE(setProjectsWindowSize(QSize(800, 500)), 0);
        QCOMPARE(foldersOf(rememberedProjects()), (QStringList{b, a}));
        QCOMPARE(rememberedProjects().at(0).lastOpened, at(2));

        QCOMPARE(rememberProject(a, at(3)), 0);
        // Only c is new, so only c takes day 4. The order by time is then c (4), a (3), b (2),
        // though b was named first in the call.
        QCOMPARE(rememberProjects({b, home.path() + u"/c"_s}, at(4)), 0); // b keeps its time
        const QList<RememberedProject> projects = rememberedProjects();
        QCOMPARE(foldersOf(projects), (QStringList{home.path() + u"/c"_s, a, b}));
        QCOMPARE(projects.at(1).lastOpened, at(3));
        QCOMPARE(projects.at(2).lastOpened, at(2));

        // Forgetting a folder that was never in the list is no failure: the answer is still 0, and
        // the one that was there goes.
        QCOMPARE(forgetProjects({a, home.path() + u"/never"_s}), 0);
        QCOMPARE(foldersOf(rememberedProjects()), (QStringList{home.path() + u"/c"_s, b}));
        QVERIFY(showProjectsAtStart());
        QCOMPARE(projectsWindowSize(), QSize(800, 500));
#ifdef Q_OS_UNIX
        // The list is readable and writable by its owner alone. The mask 0777 drops the bits that
        // tell the file's type, leaving the permissions to compare.
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(projectsFilePath()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
#endif
    }

    // A project added or found by a scan is listed, not opened, until Orlund opens it; a file an
    // earlier Orlund wrote, whose entries say nothing of it, lists its projects as opened.
    void listedUntilOpened() {
        const QString a = home.path() + u"/a"_s;
        const QString b = home.path() + u"/b"_s;
        QCOMPARE(rememberProject(a, at(1)), 0);
        // Here a is known and keeps both its time and its opened mark; b is new, takes day 2 and
        // is marked as not opened. So b comes first although a was the one opened.
        QCOMPARE(rememberProjects({a, b}, at(2)), 0);
        QList<RememberedProject> projects = rememberedProjects();
        QCOMPARE(foldersOf(projects), (QStringList{b, a}));
        QVERIFY(!projects.at(0).opened);
        QVERIFY(projects.at(1).opened);             // opened before, and still
        QCOMPARE(projects.at(0).lastOpened, at(2)); // when it was listed: the list's order

        // Opening a project that was only listed sets the mark and replaces the time of listing
        // with that of opening.
        QCOMPARE(rememberProject(b, at(3)), 0);
        projects = rememberedProjects();
        QVERIFY(projects.at(0).opened);
        QCOMPARE(projects.at(0).lastOpened, at(3));

        // Replaces the whole file by hand. Its entry has no "opened" member, which must read as
        // true, and its time has no milliseconds, which must still be accepted. The folder need
        // not exist to be listed.
        QVERIFY(writeRaw(projectsFilePath(),
                         "{\"projects\": [{\"folder\": \"/old\", \"lastOpened\": "
                         "\"2025-03-01T12:00:00Z\"}], \"showAtStart\": true}"));
        projects = rememberedProjects();
        QCOMPARE(foldersOf(projects), QStringList{u"/old"_s});
        QVERIFY(projects.at(0).opened);
    }

    // Changes within one millisecond, as a fast machine makes them one after the other: the later
    // change's projects are the more recent, and those remembered together keep their order.
    void changesAtOneMomentKeepTheirOrder() {
        const auto in = [this](const char* name) {
            return home.path() + u'/' + QLatin1String(name);
        };
        // All the changes in this test carry the same time, so sorting by time alone could not
        // give the orders expected below; the order of the changes has to decide.
        QCOMPARE(rememberProject(in("made"), at(1)), 0);
        // "old" is named twice and listed once, at its first place. The two new ones go ahead of
        // "made", which has the same time but was remembered by an earlier call.
        QCOMPARE(rememberProjects({in("old"), in("bare"), in("old")}, at(1)), 0);
        QCOMPARE(foldersOf(rememberedProjects()), (QStringList{in("old"), in("bare"), in("made")}));
        // Touching a project moves it to the front even when its time does not change.
        QCOMPARE(rememberProject(in("made"), at(1)), 0);
        QCOMPARE(foldersOf(rememberedProjects()), (QStringList{in("made"), in("old"), in("bare")}));
    }

    // Windows' file systems ignore the case of letters, and take either separator: there a
    // folder named in any case is one folder; elsewhere the case tells two folders apart.
    void foldersAreOneAsTheirPlatformSays_data() {
        // The platform is a column and is passed on as an argument, so the Windows rows are
        // checked on Linux too, and the other way round.
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("Windows, another case") << "Windows"
                                               << "C:/Games/X"
                                               << "c:/games/x" << true;
        // Ignoring case must reach beyond ASCII: lowering only A to Z would leave "Ä" and "ä"
        // different and make two folders of one.
        QTest::newRow("Windows, a letter beyond ASCII")
            << "Windows" << u"D:/Spiele/Ärger"_s << u"d:/SPIELE/ärger"_s << true;
        // The doubled backslashes are C++ escapes; the path compared is C:\Games\X.
        QTest::newRow("Windows, backslashes") << "Windows"
                                              << "C:/Games/X"
                                              << "C:\\Games\\X" << true;
        QTest::newRow("Windows, another folder") << "Windows"
                                                 << "C:/Games/X"
                                                 << "C:/Games/Y" << false;
        // One name is the beginning of the other, so a comparison that stops at the end of the
        // shorter path would wrongly match.
        QTest::newRow("Windows, a longer name") << "Windows"
                                                << "C:/Games/X"
                                                << "C:/Games/X2" << false;
        QTest::newRow("Linux, another case") << "Linux"
                                             << "/games/X"
                                             << "/games/x" << false;
        // On Linux a backslash is an ordinary character of a file name, so "a\b" is one name while
        // "a/b" is a file in a folder.
        QTest::newRow("Linux, a backslash in a name") << "Linux"
                                                      << "/games/a\\b"
                                                      << "/games/a/b" << false;
        QTest::newRow("Linux, the same") << "Linux"
                                         << "/games/X"
                                         << "/games/X" << true;
    }

    // Asks in both directions, since the answer must not depend on which of the two paths is given
    // first.
    void foldersAreOneAsTheirPlatformSays() {
        QFETCH(QString, os);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(sameProjectFolder(os, a, b), same);
        QCOMPARE(sameProjectFolder(os, b, a), same);
    }

    // On Windows a project named in another case is the one in the list: touched and not added
    // again, and forgotten.
    void listKeepsOneFolderInAnyCase() {
        // Makes the list follow Windows' rules on any machine. The folders are never made on disk,
        // so the match comes from the names alone and not from the file system.
        OS = u"Windows"_s;
        const QString folder = home.path() + u"/Games/Space Rocks"_s;
        const QString otherCase = home.path() + u"/games/SPACE rocks"_s;
        QCOMPARE(rememberProject(folder, at(1)), 0);
        // The other spelling is recognised as the known project, so the list keeps its single
        // entry, its first spelling and the time of day 1.
        QCOMPARE(rememberProjects({otherCase}, at(2)), 0);
        QCOMPARE(foldersOf(rememberedProjects()), QStringList{folder});
        QCOMPARE(rememberedProjects().at(0).lastOpened, at(1));
        // Opening under the other spelling updates the same entry: the size stays 1 and the time
        // moves to day 3.
        QCOMPARE(rememberProject(otherCase, at(3)), 0);
        QCOMPARE(rememberedProjects().size(), 1);
        QCOMPARE(rememberedProjects().at(0).lastOpened, at(3));
        // Goes from a key back to the spelling in a list: the key is made from one case, and the
        // answer is the folder as the list writes it.
        QCOMPARE(rememberedAs({folder}, projectKey(otherCase)), std::optional<QString>(folder));
        QCOMPARE(forgetProjects({folder}), 0);
        QCOMPARE(rememberedProjects().size(), 0);
    }

    // A damaged file is an empty list and one line, never a stop; the next write keeps it aside
    // rather than losing what it held.
    void damagedFile_data() {
        // Each row is a whole projects file with one thing wrong, and `why` is a part of the
        // message that has to name it.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why");
        // Damage in the list's entries alone, which a read of the window's own members skips.
        QTest::addColumn<bool>("inEntries");
        QTest::newRow("not JSON") << QByteArray("{\"projects\": [") << "not valid JSON" << false;
        QTest::newRow("a list") << QByteArray("[]") << "does not hold a JSON object" << false;
        QTest::newRow("projects not a list")
            << QByteArray("{\"projects\": {}}") << "\"projects\" member is not a list" << false;
        QTest::newRow("folder a number")
            << QByteArray("{\"projects\": [{\"folder\": 3, \"lastOpened\": "
                          "\"2025-03-01T12:00:00Z\"}]}")
            << "no folder with a time" << true;
        // An entry needs both members: a folder without its time makes the file count as damaged,
        // rather than being listed with a made-up time.
        QTest::newRow("no time") << QByteArray("{\"projects\": [{\"folder\": \"/p\"}]}")
                                 << "no folder with a time" << true;
        QTest::newRow("show a text") << QByteArray("{\"projects\": [], \"showAtStart\": \"yes\"}")
                                     << "\"showAtStart\" member" << false;
        // Neither of the two reads in the test asks for the window's size, yet both must report
        // it, so a read checks all the window's own members and not just the one it returns.
        QTest::newRow("size a text") << QByteArray("{\"projects\": [], \"windowSize\": \"big\"}")
                                     << "\"windowSize\" member" << false;
        QTest::newRow("opened a text")
            << QByteArray("{\"projects\": [{\"folder\": \"/p\", \"lastOpened\": "
                          "\"2025-03-01T12:00:00Z\", \"opened\": \"no\"}]}")
            << "\"opened\" that is not true or false" << true;
    }

    void damagedFile() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        QFETCH(bool, inEntries);
        // init() has removed the data folder, and writeRaw() makes none, so it has to be made
        // before the damaged file can be put there.
        QVERIFY(QDir().mkpath(dataFolder()));
        QVERIFY(writeRaw(projectsFilePath(), bytes));

        CapturedStderr error;
        QCOMPARE(rememberedProjects().size(), 0);
        // With a damaged file the answer falls back to false. In the rows with damage in the
        // entries alone this read says nothing, and it is false there because the member is
        // absent.
        QVERIFY(!showProjectsAtStart());
        const QString said = QString::fromUtf8(error.text());
        // Both reads run under one capture. Damage in the window's members or in the file as a
        // whole is seen by both and gives two lines; damage in an entry is seen by
        // rememberedProjects() alone and gives one.
        QCOMPARE(said.count(u'\n'), inEntries ? 1 : 2); // one line each read that sees it
        QVERIFY2(said.contains(why) && said.contains(QDir::toNativeSeparators(projectsFilePath())),
                 qPrintable(said));
        // Reading must not repair, move or rewrite the file: its bytes are what they were.
        QCOMPARE(readAll(projectsFilePath()), bytes);

        // A second capture keeps the message of the write apart from those of the reads before it.
        CapturedStderr writing;
        // The write succeeds despite the damage. It keeps the old bytes under the name with
        // ".damaged" added and starts a new list that holds this project alone, as the checks
        // below show.
        QCOMPARE(rememberProject(home.path() + u"/p"_s, at(1)), 0);
        QVERIFY(QString::fromUtf8(writing.text()).contains(u"projects.json.damaged"_s));
        QCOMPARE(readAll(projectsFilePath() + u".damaged"_s), bytes);
        QCOMPARE(foldersOf(rememberedProjects()), QStringList{home.path() + u"/p"_s});
    }

    // A write that fails changes nothing: the old list stays whole, the answer is 1, the reason
    // is on standard error.
    void failedWriteKeepsTheOldList() {
#ifndef Q_OS_UNIX
        QSKIP("a folder's read-only attribute stops no write on Windows");
#else
        // Made while the folder can still be written, so that there is an old list to lose.
        QCOMPARE(rememberProject(u"/old"_s, at(1)), 0);
        const QByteArray before = readAll(projectsFilePath());
        // The writes below are made by an unprivileged user, because root is not held back by
        // permission bits and would write into the folder regardless.
        fixture::giveToUnprivileged(home.path());
        // Without the write permission no file can be made, renamed or removed in the folder,
        // while the list in it can still be read.
        QFile::setPermissions(dataFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QVERIFY(fixture::asUnprivileged([] {
            CapturedStderr error;
            // The && stops at the first call that does not answer 1, so reaching the end means
            // that all three were refused. The count of 3 below then asks for one message from
            // each.
            const bool refused = rememberProject(u"/new"_s, at(2)) == 1 &&
                                 forgetProjects({u"/old"_s}) == 1 &&
                                 setShowProjectsAtStart(true) == 1;
            const QString said = QString::fromUtf8(error.text());
            return refused && said.count(u"Cannot write the projects file"_s) == 3;
        }));
        // The write permission is given back so that the folder can be emptied again by a later
        // init() and by the removal of the temporary home.
        QFile::setPermissions(dataFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner);
        QCOMPARE(readAll(projectsFilePath()), before);
        // Hidden files are listed too, so a temporary file or a lock left by one of the refused
        // writes would show up here.
        QCOMPARE(QDir(dataFolder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"projects.json"_s});
#endif
    }

    // Another Orlund that changes the list meanwhile is waited for, and its change kept: here a
    // shell in its place, holding the list's lock while it writes the list.
    void changesTakeTurns() {
#ifndef Q_OS_LINUX
        QSKIP("the other Orlund is a shell that names itself in the lock through /proc");
#else
        QCOMPARE(rememberProject(u"/mine"_s, at(1)), 0);
        const QString theirs = home.path() + u"/theirs.json"_s;
        // Written outside the data folder beforehand, so the shell only has to copy it into place.
        // It keeps /mine and adds /theirs, the change that must survive.
        QVERIFY(writeRaw(
            theirs, encodeProjectsFile({{{u"/theirs"_s, at(2)}, {u"/mine"_s, at(1)}}, false, {}})));
        // The lock names the machine it was made on. The shell must write the name this machine
        // would use, so that its process id is taken as one that can be looked up here.
        const QString thisMachine = fixture::lockingMachine(home.path());
        QVERIFY(!thisMachine.isEmpty());
        // It names itself in the lock, as Qt does, and when told, renews the lock, writes its list
        // and lets go. It stays the shell throughout, so that the lock names a living process;
        // the renewal keeps the lock young however long a busy machine took to tell it.
        const QString lock = projectsFilePath() + u".lock"_s;
        QProcess other;
        // In the script $1 is the list to copy, $2 the projects file, $3 the lock and $4 the
        // machine's name. The lock is written under another name and then moved, so it never
        // appears half written. `read go` waits for the test, and the 0.3 seconds before the copy
        // leave the test's own change time to meet the lock. `exit 0` keeps rm from being the last
        // command, which some shells run in their own place.
        other.start(u"sh"_s, {u"-c"_s,
                              u"printf '%s\\n%s\\n%s\\n' $$ \"$(readlink /proc/$$/exe)\" \"$4\" "
                              u"> \"$3.new\" && mv \"$3.new\" \"$3\"; read go; touch \"$3\"; "
                              u"sleep 0.3; cat \"$1\" > \"$2\"; rm \"$3\"; exit 0"_s,
                              u"sh"_s, theirs, projectsFilePath(), lock, thisMachine});
        // Waits until the shell holds the lock; starting the change earlier could let it finish
        // before there was anything to wait for.
        QTRY_VERIFY(QFileInfo::exists(lock));
        // The newline ends the shell's `read go`. The bytes must be sent off before the next call,
        // which blocks this thread and leaves no event loop to send them.
        other.write("\n");
        QVERIFY(other.waitForBytesWritten());
        // Called while the lock is held, so it has to wait. It must also read the list after the
        // wait: a list read before would hold only /mine, and writing it back would lose /theirs.
        QCOMPARE(rememberProject(u"/new"_s, at(3)), 0);
        QVERIFY(other.waitForFinished());
        // Newest first by their times: day 3, day 2, day 1.
        QCOMPARE(foldersOf(rememberedProjects()),
                 (QStringList{u"/new"_s, u"/theirs"_s, u"/mine"_s}));
        // Neither side's lock remains once both are done.
        QCOMPARE(QDir(dataFolder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{u"projects.json"_s});
#endif
    }

    // A lock on the list that no living Orlund holds stops a change for a moment only; one that a
    // living one holds (here the test itself) ends the wait with a line, and the list as it was.
    void lockedList_data() {
        QTest::addColumn<QByteArray>("holder"); // the lock file's text; null: this test holds it
        QTest::addColumn<int>("status");
        // A null byte array chooses the branch in which the test takes the lock itself. The last
        // row's "" is empty but not null, so it writes an empty lock file instead.
        QTest::newRow("held by a living Orlund") << QByteArray() << 1;
        // HERE is replaced by this machine's name before the file is written, so the lock counts
        // as made here and its process id can be checked against the processes running now.
        QTest::newRow("left by one that died here") << QByteArray("999999\norlund\nHERE\n") << 0;
        // The id belongs to another machine, so looking it up among this one's processes would
        // tell nothing about its holder.
        QTest::newRow("left on another machine") << QByteArray("4242\norlund\nbuild-7\n") << 0;
        QTest::newRow("left nameless") << QByteArray("") << 0;
    }
    // Both outcomes start from a list with one project and a lock in the way. With status 0 the
    // change goes through and the lock is gone; with status 1 the list is unchanged to the byte
    // and the lock stays with its holder.
    void lockedList() {
        QFETCH(QByteArray, holder);
        QFETCH(int, status);
        // Folders below home, so that Windows keeps them as they are written.
        const QString mine = home.path() + u"/mine"_s, added = home.path() + u"/new"_s;
        QCOMPARE(rememberProject(mine, at(1)), 0);
        const QByteArray before = readAll(projectsFilePath());
        const QString lockPath = projectsFilePath() + u".lock"_s;
        // Making the object takes no lock yet; only the row without a text locks it. It is held
        // until the function ends, so it outlives the refused change and the checks after it.
        QLockFile living(lockPath);
        if (holder.isNull()) {
            QVERIFY(living.tryLock(0));
        } else {
            const QString here = fixture::lockingMachine(home.path());
            QVERIFY(!here.isEmpty());
            // Only the row that holds HERE is changed by the replacement; the others are written
            // as they stand.
            QVERIFY(writeRaw(lockPath, QByteArray(holder).replace("HERE", here.toUtf8())));
        }
        CapturedStderr error;
        // In the refused row this call lasts through the whole wait of 5 seconds that the message
        // speaks of.
        QCOMPARE(rememberProject(added, at(2)), status);
        // Listed before the branches read anything further, so it shows the folder as the change
        // left it.
        const QStringList files = QDir(dataFolder()).entryList(QDir::Files | QDir::Hidden);
        if (status == 0) {
            QCOMPARE(foldersOf(rememberedProjects()), (QStringList{added, mine}));
            QCOMPARE(files, QStringList{u"projects.json"_s});
        } else {
            QVERIFY2(error.text().contains("another Orlund has been changing it for 5 seconds"),
                     error.text().constData());
            QCOMPARE(readAll(projectsFilePath()), before);
            // The lock is still there because the test still holds it: giving up must not remove a
            // living holder's lock.
            QCOMPARE(files, (QStringList{u"projects.json"_s, u"projects.json.lock"_s}));
        }
    }

    // What the scan finds below "root": projects at any depth up to 8, nested ones too, and
    // nothing in hidden folders, .godot/ or node_modules/, nothing twice, no endless loop.
    void scanFindsProjects_data() {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("found"); // relative to root, in walking order

        // The scanned folder may be a project itself, and its path relative to itself is ".".
        QTest::newRow("the folder itself")
            << QStringList{u"root/project.godot"_s} << QStringList{u"."_s};
        // A project does not end the walk below it. The outer one is reported before the one
        // inside it, and a's whole tree before b.
        QTest::newRow("a project inside a project")
            << QStringList{u"root/a/project.godot"_s, u"root/a/addons/demo/project.godot"_s,
                           u"root/b/project.godot"_s}
            << QStringList{u"a"_s, u"a/addons/demo"_s, u"b"_s};
        QTest::newRow("hidden, .godot and node_modules")
            << QStringList{u"root/.hidden/p/project.godot"_s, u"root/a/project.godot"_s,
                           u"root/a/.godot/editor/p/project.godot"_s,
                           u"root/web/node_modules/p/project.godot"_s}
            << QStringList{u"a"_s};
        // A folder named project.godot makes no project of its parent, and the walk goes on to
        // what lies beside it.
        QTest::newRow("project.godot a folder")
            << QStringList{u"root/a/project.godot/"_s, u"root/a/b/project.godot"_s}
            << QStringList{u"a/b"_s};
        // One link leads back to the scanned folder from below and one to the folder it lies in. A
        // walk that followed them without remembering where it had been would find a again under
        // longer and longer paths.
        QTest::newRow("link loops")
            << QStringList{u"root/a/project.godot"_s, u"root/a/up@root"_s, u"root/b/self@root/b"_s}
            << QStringList{u"a"_s};
        // The same game can be reached by three paths: games/game, more and z/again/game. It is
        // reported once, under the path the walk comes to first, with the link's name and not the
        // target's.
        QTest::newRow("a link to a project outside, and two to the same")
            << QStringList{u"outside/game/project.godot"_s, u"root/games@outside"_s,
                           u"root/more@outside/game"_s, u"root/z/again@outside"_s}
            << QStringList{u"games/game"_s};
        QTest::newRow("a link to a folder walked anyway, and one to nothing")
            << QStringList{u"root/a/project.godot"_s, u"root/alias@root/a"_s,
                           u"root/dangling@nowhere"_s}
            << QStringList{u"a"_s};
        // The first project lies in the eighth folder below root and is found; the second is one
        // folder deeper and is not, though its parent is a project.
        QTest::newRow("depth 8, not 9") << QStringList{u"root/1/2/3/4/5/6/7/8/project.godot"_s,
                                                       u"root/1/2/3/4/5/6/7/8/9/project.godot"_s}
                                        << QStringList{u"1/2/3/4/5/6/7/8"_s};
    }

    void scanFindsProjects() {
        QFETCH(QStringList, tree);
        QFETCH(QStringList, found);
#ifdef Q_OS_WIN
        if (!tree.filter(u"@"_s).isEmpty()) QSKIP("a Windows shortcut is no link to a folder");
#endif
        const QTemporaryDir trees;
        QVERIFY(makeTree(trees.path(), tree));
        // The scan needs its starting folder whatever the row's tree holds.
        QVERIFY(QDir().mkpath(trees.path() + u"/root"_s));
        const QDir root(trees.path() + u"/root"_s);
        QStringList seen;
        qint64 folders = 0;
        // Both callbacks answer true to let the walk go on to its end, and a finished walk answers
        // 0.
        QCOMPARE(scanForProjects(
                     root.path(),
                     [&](const QString& folder) {
                         // Relative paths keep the expected lists free of the temporary folder's
                         // name, which differs from run to run.
                         seen.append(root.relativeFilePath(folder));
                         return true;
                     },
                     [&](const ScanProgress& progress) {
                         // Each report replaces the one before, so what remains afterwards is the
                         // last.
                         folders = progress.foldersSeen;
                         return true;
                     }),
                 0);
        // The order is compared too, so the walk has to take the folders in the same order each
        // time.
        QCOMPARE(seen, found);
        QVERIFY(folders > 0); // the last word is the count
    }

    // Either callback stops the walk at once, keeping what was found; a folder that is none
    // is said.
    void scanStopsAndRefuses() {
        const QTemporaryDir trees;
        QVERIFY(makeTree(trees.path(), {u"a/project.godot"_s, u"b/project.godot"_s}));
        QStringList seen;
        // Stopping on request is no failure: the answer is 0, as for a finished walk.
        QCOMPARE(scanForProjects(
                     trees.path(),
                     [&](const QString& folder) {
                         seen.append(folder);
                         return false;
                     },
                     [](const ScanProgress&) { return true; }),
                 0);
        // Only a is there: b would have come next, and the first false kept the walk from reaching
        // it.
        QCOMPARE(seen, QStringList{trees.path() + u"/a"_s});

        CapturedStderr error;
        // The path exists but is a file, which is refused with 1 and a message instead of passing
        // for a folder without projects.
        QCOMPARE(scanForProjects(
                     trees.path() + u"/a/project.godot"_s, [](const QString&) { return true; },
                     [](const ScanProgress&) { return true; }),
                 1);
        QVERIFY(error.text().contains("is no folder that can be read"));
    }

    // Godot.NET.Sdk's NuGet versions and Godot's tags map both ways.
    void sdkVersions_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("sdk"); // empty: none
        // The SDK's version has three numbers, so a tag with two gains a zero: 4.5 becomes 4.5.0.
        QTest::newRow("x.y") << "4.5-stable"
                             << "4.5.0";
        QTest::newRow("x.y.z") << "4.5.1-stable"
                               << "4.5.1";
        // The status and its number are joined in the tag and parted by a dot in the SDK's
        // version: beta2 becomes beta.2.
        QTest::newRow("beta") << "4.3-beta2"
                              << "4.3.0-beta.2";
        QTest::newRow("rc of a patch") << "4.2.2-rc3"
                                       << "4.2.2-rc.3";
        QTest::newRow("dev") << "4.6-dev1"
                             << "4.6.0-dev.1";
        QTest::newRow("Godot 3") << "3.5.3-stable"
                                 << "3.5.3";
        QTest::newRow("a status without a number") << "4.3-beta"
                                                   << "";
        QTest::newRow("a custom build") << "4.5-custom"
                                        << "";
        // If this were accepted, two tags would lead to 4.5.0 and the way back would be unclear;
        // 4.5.0 stands for 4.5-stable alone.
        QTest::newRow("x.y.0, no tag of Godot's") << "4.5.0-stable"
                                                  << "";
    }

    // A missing version and an empty expected text compare as equal. The way back is tried only
    // where there is a version, and must give the very tag it came from.
    void sdkVersions() {
        QFETCH(QString, tag);
        QFETCH(QString, sdk);
        QCOMPARE(sdkVersionOfTag(tag).value_or(QString()), sdk);
        if (!sdk.isEmpty()) QCOMPARE(tagOfSdkVersion(sdk).value_or(QString()), tag);
    }

    // A new project holds what Godot writes for that version line, flavour and renderer, and
    // reads back as exactly the version and flavour it was made for.
    void newProjectReadsBack_data() {
        // `files` is the complete content of the new folder, while the two columns of lines name
        // only what has to be among the rest.
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("mono");
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("settingsLines"); // in project.godot
        QTest::addColumn<QStringList>("csprojLines");
        QTest::addColumn<bool>("rendering"); // a [rendering] section

        const QStringList plain4{u".gitattributes"_s, u".gitignore"_s, u".godot-version"_s,
                                 u"icon.svg"_s, u"project.godot"_s};
        // A C# project has the same files and two more, named after the project with its space
        // kept.
        const QStringList csharp4 = plain4 + QStringList{u"My Game.csproj"_s, u"My Game.sln"_s};
        // The features take the version line only, so 4.5.1 is written as "4.5", followed by the
        // renderer.
        QTest::newRow("4.x, forward+")
            << "4.5.1-stable" << false << "forward_plus" << plain4
            << QStringList{u"config_version=5"_s, u"config/name=\"My Game\""_s,
                           u"config/features=PackedStringArray(\"4.5\", \"Forward Plus\")"_s,
                           u"config/icon=\"res://icon.svg\""_s}
            << QStringList{} << false;
        // The project's name serves in two forms: the assembly keeps "My Game", while the root
        // namespace, which can hold no space, is My_Game. The target framework follows the
        // version: net8.0 here, net6.0 for 4.3 below.
        QTest::newRow("4.x mono, mobile")
            << "4.5-stable" << true << "mobile" << csharp4
            << QStringList{u"config/features=PackedStringArray(\"4.5\", \"C#\", \"Mobile\")"_s,
                           u"[dotnet]"_s, u"project/assembly_name=\"My Game\""_s,
                           u"renderer/rendering_method=\"mobile\""_s}
            << QStringList{u"<Project Sdk=\"Godot.NET.Sdk/4.5.0\">"_s,
                           u"<TargetFramework>net8.0</TargetFramework>"_s,
                           u"<EnableDynamicLoading>true</EnableDynamicLoading>"_s,
                           u"<RootNamespace>My_Game</RootNamespace>"_s}
            << true;
        // The beta shows in the SDK's version, 4.3.0-beta.2, but not in the features, which say
        // just "4.3".
        QTest::newRow("4.3 beta mono, compatibility")
            << "4.3-beta2" << true << "gl_compatibility" << csharp4
            << QStringList{u"config/features=PackedStringArray(\"4.3\", \"C#\", \"GL Compatibility\")"_s,
                           u"renderer/rendering_method=\"gl_compatibility\""_s,
                           u"renderer/rendering_method.mobile=\"gl_compatibility\""_s}
            << QStringList{u"<Project Sdk=\"Godot.NET.Sdk/4.3.0-beta.2\">"_s,
                           u"<TargetFramework>net6.0</TargetFramework>"_s}
            << true;
        // For Godot 3 the renderer named mobile is GLES3, its default, so no [rendering] section
        // is expected. There are no Git files either, unlike for 4.x.
        QTest::newRow("3.x, GLES3")
            << "3.6-stable" << false << "mobile"
            << QStringList{u".godot-version"_s, u"icon.svg"_s, u"project.godot"_s}
            << QStringList{u"config_version=4"_s, u"config/name=\"My Game\""_s,
                           u"config/icon=\"res://icon.svg\""_s}
            << QStringList{} << false;
        // GLES2 is not Godot 3's default, so it is written out, under that version's own key and
        // section.
        QTest::newRow("3.x mono, GLES2")
            << "3.5.3-stable" << true << "gl_compatibility"
            << QStringList{u".godot-version"_s, u"My Game.csproj"_s, u"My Game.sln"_s,
                           u"icon.svg"_s, u"project.godot"_s}
            << QStringList{u"config_version=4"_s, u"[mono]"_s,
                           u"quality/driver/driver_name=\"GLES2\""_s}
            << QStringList{u"<Project Sdk=\"Godot.NET.Sdk/3.5.3\">"_s,
                           u"<TargetFramework>net472</TargetFramework>"_s}
            << true;
    }

    void newProjectReadsBack() {
        QFETCH(QString, version);
        QFETCH(bool, mono);
        QFETCH(QString, renderer);
        QFETCH(QStringList, files);
        QFETCH(QStringList, settingsLines);
        QFETCH(QStringList, csprojLines);
        QFETCH(bool, rendering);
        const QTemporaryDir parent;
        // The renderer's name is looked up and the result used without a check, so the table may
        // hold only names that rendererNamed() knows.
        const CreatedProject made =
            createProject(parent.path(), u"My Game"_s, version, mono, *rendererNamed(renderer));
        QCOMPARE(made.error, QString());
        QCOMPARE(made.folder, parent.path() + u"/My Game"_s);
        // Hidden files must be asked for, because three of the expected names start with a dot.
        QStringList written = QDir(made.folder).entryList(QDir::Files | QDir::Hidden);
        // Both lists are sorted by the same rule, since the order of a folder's listing and that
        // of the table need not agree.
        written.sort();
        files.sort();
        QCOMPARE(written, files);

        // These lines are compared whole, so a setting with anything before or after it does not
        // count. The lines of the .csproj are looked for as parts of the text instead, which
        // allows for indentation.
        const QStringList settings =
            QString::fromUtf8(readAll(made.folder + u"/project.godot"_s)).split(u'\n');
        for (const QString& line : settingsLines)
            QVERIFY2(settings.contains(line), qPrintable(line));
        // Each line's default renderer is left unwritten, as Godot leaves it.
        QCOMPARE(settings.contains(u"[rendering]"_s), rendering);
        // Without C# there is no such file; it reads as empty, and the row expects no lines from
        // it.
        const QString csproj = QString::fromUtf8(readAll(made.folder + u"/My Game.csproj"_s));
        for (const QString& line : csprojLines)
            QVERIFY2(csproj.contains(line), qPrintable(line));
        if (mono) QVERIFY(readAll(made.folder + u"/My Game.sln"_s).contains("\"My Game.csproj\""));

        // Reads the new folder the way an existing project is read, and so checks the written
        // files against the reader. The answer may also be something other than a Project, which
        // has to be ruled out before std::get.
        const auto read = projectAt(made.folder);
        QVERIFY(std::holds_alternative<Project>(read));
        const ProjectWants& wants = std::get<Project>(read).wants;
        // Compared as numbers, which QCOMPARE can print when they differ.
        QCOMPARE(int(wants.request.kind), int(VersionRequest::Kind::Exact));
        QCOMPARE(wants.request.text, version);
        QCOMPARE(wants.mono, mono);
        QCOMPARE(projectNameIn(readAll(made.folder + u"/project.godot"_s)), u"My Game"_s);
        // Making a project also puts it in the list, and init() left that empty, so it is the only
        // one there.
        QCOMPARE(foldersOf(rememberedProjects()), QStringList{made.folder});
        QVERIFY(!rememberedProjects().constFirst().opened); // made, not opened yet
    }

    // The renderers a new project may have, as the window offers them and the command line
    // takes its default: the version's own, its default first.
    void renderersOfAVersion_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("offered"); // LABEL=NAME
        // Each entry joins the label a user sees to the name the command line takes; the order
        // counts, as the first is the default.
        const QStringList godot4{"Forward+=forward_plus", "Mobile=mobile",
                                 "Compatibility=gl_compatibility"};
        QTest::newRow("4.x") << "4.5.1-stable" << godot4;
        QTest::newRow("a 4.x pre-release") << "4.6-rc1" << godot4;
        // The names are shared with Godot 4 but the labels are not: mobile reads "GLES3" here and
        // "Mobile" there.
        QTest::newRow("3.x: no Forward+")
            << "3.6-stable" << QStringList{"GLES3=mobile", "GLES2=gl_compatibility"};
        QTest::newRow("2.x: no new project") << "2.1.6-stable" << QStringList{};
        QTest::newRow("no version") << "" << QStringList{};
    }

    // Checks the offer in two ways: as text with labels and order, then against
    // newProjectRefusal(), which must accept exactly the renderers that renderersFor() lists.
    // Versions that offer none skip the second check.
    void renderersOfAVersion() {
        QFETCH(QString, version);
        QFETCH(QStringList, offered);
        QStringList shown;
        for (const Renderer renderer : renderersFor(version))
            shown.append(rendererLabel(renderer, version) + u'=' + rendererName(renderer));
        QCOMPARE(shown, offered);
        // Each one offered can be made; none other can.
        for (const Renderer renderer :
             {Renderer::ForwardPlus, Renderer::Mobile, Renderer::Compatibility})
            if (!offered.isEmpty())
                QCOMPARE(!newProjectRefusal(u"Game"_s, version, false, renderer).has_value(),
                         renderersFor(version).contains(renderer));
    }

    // What cannot be made is refused with the reason, and the parent folder holds what it held.
    void newProjectRefused_data() {
        // In makeTree()'s notation, so "Game" is a file and "Game/notes.txt" a folder with a file
        // in it.
        QTest::addColumn<QStringList>("before"); // in the parent folder
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("mono");
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<QString>("refusal");

        QTest::newRow("folder not empty") << QStringList{u"Game/notes.txt"_s} << "Game"
                                          << "4.5-stable" << false << "mobile"
                                          << "is not empty";
        QTest::newRow("a file in the way") << QStringList{u"Game"_s} << "Game"
                                           << "4.5-stable" << false << "mobile"
                                           << "is no folder";
        QTest::newRow("a path for a name") << QStringList{} << "a/b"
                                           << "4.5-stable" << false << "mobile"
                                           << "cannot name a project folder";
        QTest::newRow("Forward+ on Godot 3") << QStringList{} << "Game"
                                             << "3.6-stable" << false << "forward_plus"
                                             << "Godot 3 has no Forward+";
        QTest::newRow("C# before 3.3") << QStringList{} << "Game"
                                       << "3.2.3-stable" << true << "mobile"
                                       << "need 3.3 or later";
        QTest::newRow("Godot 2") << QStringList{} << "Game"
                                 << "2.1.6-stable" << false << "mobile"
                                 << "for Godot 3 and 4";
        // A C# project must name its SDK's version, and 4.3-beta has none because its status lacks
        // a number, so it is refused before anything is written.
        QTest::newRow("no SDK version") << QStringList{} << "Game"
                                        << "4.3-beta" << true << "mobile"
                                        << "Godot.NET.Sdk has no version for 4.3-beta";
    }

    // After each refusal three things must hold: no folder is returned, the parent's tree is the
    // same, and the list of projects is still empty.
    void newProjectRefused() {
        QFETCH(QStringList, before);
        QFETCH(QString, name);
        QFETCH(QString, version);
        QFETCH(bool, mono);
        QFETCH(QString, renderer);
        QFETCH(QString, refusal);
        const QTemporaryDir parent;
        QVERIFY(makeTree(parent.path(), before));
        const CreatedProject made =
            createProject(parent.path(), name, version, mono, *rendererNamed(renderer));
        QVERIFY2(made.error.contains(refusal), qPrintable(made.error));
        QCOMPARE(made.folder, QString());
        QStringList after;
        // Goes through all levels and hidden files too, so a half-made project or a stray file
        // anywhere below the parent is noticed.
        QDirIterator entries(parent.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext())
            after.append(QDir(parent.path()).relativeFilePath(entries.next()));
        // Works out the full listing from the row: "Game/notes.txt" stands for the folder "Game"
        // and the file in it. For the plain "Game" both parts are the same, and the duplicate is
        // taken out below.
        QStringList made_before;
        for (const QString& entry : before)
            made_before << entry.section(u'/', 0, 0) << entry;
        made_before.removeDuplicates();
        after.sort();
        made_before.sort();
        QCOMPARE(after, made_before);
        QCOMPARE(rememberedProjects().size(), 0);
    }

    // A write that fails half-way leaves the empty folder it found empty, and nothing is
    // remembered.
    void newProjectFailedWrite() {
#ifndef Q_OS_UNIX
        QSKIP("a folder's read-only attribute stops no write on Windows");
#else
        const QTemporaryDir parent;
        // The target folder exists and is empty, which is allowed, so createProject() gets as far
        // as writing and fails there.
        QVERIFY(QDir().mkpath(parent.path() + u"/Game"_s));
        // As for the list, an unprivileged user has to do the writing, since root would not be
        // stopped by a read-only folder.
        fixture::giveToUnprivileged(parent.path());
        QFile::setPermissions(parent.path() + u"/Game"_s,
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QString folder = parent.path();
        QVERIFY(fixture::asUnprivileged([folder] {
            const CreatedProject made =
                createProject(folder, u"Game"_s, u"4.5-stable"_s, false, Renderer::Mobile);
            return made.folder.isEmpty() &&
                   made.error.startsWith(u"Cannot write the new project"_s);
        }));
        // Lets the temporary parent delete its content when it goes out of scope.
        QFile::setPermissions(parent.path() + u"/Game"_s, QFileDevice::ReadOwner |
                                                              QFileDevice::WriteOwner |
                                                              QFileDevice::ExeOwner);
        // Hidden files are asked for by name, because QDir::isEmpty() leaves them out by default
        // and a leftover such as .gitignore would go unnoticed.
        QVERIFY(QDir(parent.path() + u"/Game"_s)
                    .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        QCOMPARE(rememberedProjects().size(), 0);
#endif
    }

    // A row reads the project's files as they are now: its name, the version it opens in, and
    // whether that is installed.
    void rowsShowTheVersion_data() {
        // Each entry is NAME=TEXT. The text may itself hold "=", as the first one's does: the file
        // is project.godot and its text starts with config_version=5.
        QTest::addColumn<QStringList>("files"); // in the project folder; none: the folder is gone
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QString>("reason"); // part of it

        // In the file the quotes inside the name are escaped with backslashes, and the row must
        // show them plain. The features ask for 4.5, which the installed 4.5.1 satisfies.
        const QString named =
            u"project.godot=config_version=5\n[application]\nconfig/name=\"Tiny \\\"T\\\"\"\n"
            "config/features=PackedStringArray(\"4.5\")\n"_s;
        QTest::newRow("installed") << QStringList{named} << "Tiny \"T\""
                                   << "4.5.1-stable" << true << false << "";
        // Blanks and tabs around the "=", a blank after the value and a Windows line ending must
        // all be left out of the name.
        QTest::newRow("a name with blanks round its \"=\"")
            << QStringList{u"project.godot=[application]\nconfig/name \t= \"Spaced\" \r\n"_s,
                           u".godot-version=4.5"_s}
            << "Spaced"
            << "4.5.1-stable" << true << false << "";
        // Three near misses: the right key in another section, a longer key that starts the same,
        // and a value whose quote is never closed. None counts, so the row falls back on the
        // folder's name.
        QTest::newRow("names that are not the project's")
            << QStringList{u"project.godot=[rendering]\nconfig/name=\"Other\"\n[application]\n"
                           "config/name_short=\"Short\"\nconfig/name=\"Half\n"_s,
                           u".godot-version=4.5"_s}
            << "game"
            << "4.5.1-stable" << true << false << "";
        // The 50000 lines of 18 bytes each come to 900,000 bytes, and each begins like the wanted
        // key. The name after them must still be found, so reading may not stop early.
        QTest::newRow("a name below a megabyte of near misses")
            << QStringList{u"project.godot=[application]\n"_s +
                               u"config/name_x=\"x\"\n"_s.repeated(50000) +
                               u"config/name=\"Far\"\n"_s,
                           u".godot-version=4.5"_s}
            << "Far"
            << "4.5.1-stable" << true << false << "";
        // The .csproj makes it a C# project, so it needs the mono build, which the test has put in
        // the install folder beside the plain one.
        QTest::newRow("installed, mono")
            << QStringList{u"project.godot=config_version=5\n"_s, u".godot-version=4.5.1"_s,
                           u"p.csproj=<Project Sdk=\"Godot.NET.Sdk/4.5.1\">"_s}
            << "game"
            << "4.5.1-stable (mono)" << true << false << "";
        QTest::newRow("not installed")
            << QStringList{u"project.godot=config_version=5\n"_s, u".godot-version=4.3-stable"_s}
            << "game"
            << "4.3-stable (not installed)" << false << false << "";
        // The project is there but asks for no version: that is a reason to show, and not the same
        // as missing.
        QTest::newRow("names no version")
            << QStringList{u"project.godot=config_version=5\n"_s} << "game"
            << "?" << false << false << "names no engine version";
        // The folder exists with another file in it, which still counts as missing, but with a
        // different reason from a folder that is gone.
        QTest::newRow("project.godot gone") << QStringList{u"notes.txt=x"_s} << "game"
                                            << "?" << false << true << "holds no project.godot";
        QTest::newRow("folder gone") << QStringList{} << "game"
                                     << "?" << false << true << "is gone";
    }

    void rowsShowTheVersion() {
        QFETCH(QStringList, files);
        QFETCH(QString, name);
        QFETCH(QString, version);
        QFETCH(bool, installed);
        QFETCH(bool, missing);
        QFETCH(QString, reason);
        const QTemporaryDir install;
        // Installs 4.5.1 in both flavours and nothing else, which is why the row asking for 4.3 is
        // not installed.
        QVERIFY(fixture::fill(install.path(), {u"f:Godot_v4.5.1-stable_linux.x86_64"_s,
                                               u"d:Godot_v4.5.1-stable_mono_linux_x86_64"_s}));
        // Points the settings at this row's install folder; they are cleared again at the end, as
        // that folder is deleted when the function returns.
        updateSettings(install.path(), {});
        const QString folder = home.path() + u"/game"_s;
        // The home is shared by all rows, so the folder of the row before is removed first. A row
        // without files then really finds none.
        QDir(folder).removeRecursively();
        if (!files.isEmpty()) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(fixture::writeFiles(folder, files));
        }
        const ProjectRow row = describeProject({folder, at(1)});
        QCOMPARE(row.name, name);
        QCOMPARE(row.version, version);
        QCOMPARE(row.installed, installed);
        QCOMPARE(row.missing, missing);
        // An expected reason need only be part of the text, but where none is expected the text
        // must be empty, since any text contains an empty one.
        QVERIFY2(reason.isEmpty() ? row.reason.isEmpty() : row.reason.contains(reason),
                 qPrintable(row.reason));
        updateSettings({}, {});
    }

    // The value is taken whole or not at all: rows with a fault in the list's form give no tags,
    // not even the well-formed ones before the fault.
    void tagsOfAProject_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("tags");
        const QByteArray head = "config_version=5\n[application]\n";
        QTest::newRow("two") << head + "config/tags=PackedStringArray(\"jam\", \"3d\")\n"
                             << QStringList{u"jam"_s, u"3d"_s};
        QTest::newRow("blanks around")
            << head + "config/tags = PackedStringArray( \"jam\" ,\"3d\" )\n"
            << QStringList{u"jam"_s, u"3d"_s};
        // Below the C++ escapes the file's own remain: it holds \" and \\, which must come out as
        // a quote and a single backslash. The comma in "x, y" lies inside the quotes and parts
        // nothing.
        QTest::newRow("escaped quotes and backslashes")
            << head + "config/tags=PackedStringArray(\"say \\\"hi\\\"\", \"a\\\\b\", \"x, y\")\n"
            << QStringList{u"say \"hi\""_s, u"a\\b"_s, u"x, y"_s};
        // The bytes C3 A9 are "é" in UTF-8, so the tags must be decoded as such and not byte by
        // byte.
        QTest::newRow("not ASCII")
            << head + "config/tags=PackedStringArray(\"\xc3\xa9t\xc3\xa9\")\n"
            << QStringList{u"\u00e9t\u00e9"_s};
        QTest::newRow("an empty one left out")
            << head + "config/tags=PackedStringArray(\"\", \"jam\")\n"
            << QStringList{u"jam"_s};
        // The escape character becomes U+FFFD and the rest stays as plain text, so a terminal that
        // prints the tag changes no colour.
        QTest::newRow("a control character shown")
            << head + "config/tags=PackedStringArray(\"a\x1b[31m\")\n"
            << QStringList{u"a\ufffd[31m"_s};
        QTest::newRow("empty") << head + "config/tags=PackedStringArray()\n" << QStringList{};
        QTest::newRow("none") << head + "config/name=\"Game\"\n" << QStringList{};
        QTest::newRow("in another section")
            << QByteArray("[rendering]\nconfig/tags=PackedStringArray(\"jam\")\n") << QStringList{};
        // The string closes at the quote before 3d, giving "jam, ", and the 3d that follows is
        // neither a comma nor the end of the list.
        QTest::newRow("unclosed quote") << head + "config/tags=PackedStringArray(\"jam, \"3d\")\n"
                                        << QStringList{};
        QTest::newRow("unclosed list") << head + "config/tags=PackedStringArray(\"jam\"\n"
                                       << QStringList{};
        QTest::newRow("no comma") << head + "config/tags=PackedStringArray(\"jam\" \"3d\")\n"
                                  << QStringList{};
        QTest::newRow("a comma at the end") << head + "config/tags=PackedStringArray(\"jam\",)\n"
                                            << QStringList{};
        QTest::newRow("not a string") << head + "config/tags=PackedStringArray(3)\n"
                                      << QStringList{};
        QTest::newRow("another type") << head + "config/tags=[\"jam\"]\n" << QStringList{};
        QTest::newRow("a longer key") << head + "config/tags_old=PackedStringArray(\"jam\")\n"
                                      << QStringList{};
    }

    void tagsOfAProject() {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, tags);
        QCOMPARE(projectTagsIn(settings), tags);
    }

    void iconOfAProject_data() {
        QTest::addColumn<QByteArray>("value"); // config/icon's, as written
        QTest::addColumn<QString>("file");     // empty: none, or refused
        QTest::newRow("the default") << QByteArray("\"res://icon.svg\"") << u"icon.svg"_s;
        QTest::newRow("in a folder")
            << QByteArray("\"res://art/icon one.png\"") << u"art/icon one.png"_s;
        // Starts with two dots but is an ordinary name; only a whole step of ".." leads upwards,
        // so looking for ".." at the start of the text would refuse too much.
        QTest::newRow("a dotted name") << QByteArray("\"res://..icon.png\"") << u"..icon.png"_s;
        QTest::newRow("up and out") << QByteArray("\"res://../secret.png\"") << QString();
        // The first step down makes up for only one of the two steps up, so the path still ends
        // outside the project.
        QTest::newRow("down, then out")
            << QByteArray("\"res://art/../../secret.png\"") << QString();
        QTest::newRow("absolute") << QByteArray("\"res:///etc/secret.png\"") << QString();
        QTest::newRow("no scheme") << QByteArray("\"/etc/secret.png\"") << QString();
        QTest::newRow("a drive") << QByteArray("\"res://C:/secret.png\"") << QString();
        // In the file the backslash is doubled, and unescaped the path is ..\secret.png, a step
        // upwards on Windows. It is refused on each platform alike.
        QTest::newRow("a backslash") << QByteArray("\"res://..\\\\secret.png\"") << QString();
        QTest::newRow("the user's folder") << QByteArray("\"user://icon.png\"") << QString();
        QTest::newRow("a resource id") << QByteArray("\"uid://b4x3ikf\"") << QString();
        QTest::newRow("empty") << QByteArray("\"res://\"") << QString();
        QTest::newRow("unquoted") << QByteArray("res://icon.svg") << QString();
        QTest::newRow("text after it") << QByteArray("\"res://icon.svg\" x") << QString();
    }

    // Puts the value into a small project.godot under the right section and key, so the rows
    // differ in the value alone.
    void iconOfAProject() {
        QFETCH(QByteArray, value);
        QFETCH(QString, file);
        const std::optional<QString> icon =
            projectIconIn("config_version=5\n[application]\nconfig/icon=" + value + '\n');
        QCOMPARE(icon.value_or(QString()), file);
    }

    // An icon is read only when it is a regular file inside the project, links followed, and no
    // larger than the bound; anything else is passed over quietly, never waited on.
    void iconFileIsReadWithin_data() {
        QTest::addColumn<QString>("entry"); // NAME=TEXT, a folder NAME/, or a link NAME@TARGET
        QTest::addColumn<qint64>("size");   // the file made this long, where not 0
        QTest::addColumn<bool>("read");
        QTest::newRow("a file") << u"icon.png=PICTURE"_s << qint64(0) << true;
        QTest::newRow("a link inside") << u"icon.png@art/real.png"_s << qint64(0) << true;
        // The target exists and can be read, as the test makes it beside the project's folder, so
        // only its place outside can be the reason for passing it over.
        QTest::newRow("a link out") << u"icon.png@../outside.png"_s << qint64(0) << false;
        // /dev/zero has no end, so reading it to the end would never finish; it has to be told
        // from a regular file first.
        QTest::newRow("a link to a device") << u"icon.png@/dev/zero"_s << qint64(0) << false;
        // This row and the next fix the bound to the byte: a file of exactly projectIconBound
        // bytes is read, one byte more is not.
        QTest::newRow("at the bound") << u"icon.png="_s << projectIconBound << true;
        QTest::newRow("past the bound") << u"icon.png="_s << projectIconBound + 1 << false;
        QTest::newRow("a folder") << u"icon.png/"_s << qint64(0) << false;
        QTest::newRow("missing") << u"other.png=x"_s << qint64(0) << false;
    }

    void iconFileIsReadWithin() {
        QFETCH(QString, entry);
        QFETCH(qint64, size);
        QFETCH(bool, read);
#ifdef Q_OS_WIN
        if (entry.contains(u'@')) QSKIP("a Windows shortcut is no link to a file");
#endif
        const QTemporaryDir root;
        const QString folder = root.path() + u"/game"_s;
        QVERIFY(QDir().mkpath(folder + u"/art"_s));
        QVERIFY(writeRaw(folder + u"/art/real.png"_s, "PICTURE"));
        QVERIFY(writeRaw(root.path() + u"/outside.png"_s, "PICTURE"));
        // The name ends at the first "=", "@" or "/", so "icon.png@art/real.png" gives icon.png.
        // All the rows but the last put something under that name.
        const QString name = entry.section(QRegularExpression(u"[=@/]"_s), 0, 0);
        const QString path = folder + u'/' + name;
        if (entry.contains(u'@')) {
            const QString target = entry.section(u'@', 1);
            // Targets are taken from the project's folder unless they are absolute, so
            // ../outside.png leads to the file beside it.
            QVERIFY(QFile::link(target.startsWith(u'/') ? target : folder + u'/' + target, path));
        } else if (entry.endsWith(u'/')) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QVERIFY(writeRaw(path, entry.section(u'=', 1).toUtf8()));
            // Stretches the empty file to the wanted length without holding that much text in the
            // table.
            if (size > 0) QVERIFY(QFile::resize(path, size));
        }
        CapturedStderr quiet;
        const std::optional<QByteArray> bytes = readProjectIcon(folder, u"icon.png"_s);
        QCOMPARE(bytes.has_value(), read);
        // 7 is the length of "PICTURE", the text of the plain file and of the link's target; where
        // a size was set, all of it must be read.
        if (read) QCOMPARE(bytes->size(), size > 0 ? size : qint64(7));
        // Checked for the refused rows too: passing an icon over leaves no line on standard error.
        QCOMPARE(quiet.text(), QByteArray());
    }

#ifdef Q_OS_UNIX
    // A pipe under the icon's name is passed over at once, not read from until something writes.
    void iconPipeIsPassedOver() {
        const QTemporaryDir folder;
        // Opening a pipe for reading normally waits for a writer, and there is none here, so a
        // reader that simply opened the file would hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(folder.path() + u"/icon.png"_s).constData(), 0600), 0);
        QVERIFY(!readProjectIcon(folder.path(), u"icon.png"_s));
    }
#endif
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included after
// it because a class with Q_OBJECT is declared in this source file rather than in a header.
QTEST_GUILESS_MAIN(ProjectsTest)
#include "test_projects.moc"
