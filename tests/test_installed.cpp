// SPDX-License-Identifier: MIT
#include "capturedoutput.h"
#include "installed.h"
#include "installfolder.h"
#include "running.h"
#include "scanner.h"
#include "settings.h"
#include "unprivileged.h"

#include <QtTest>

using namespace backend;

namespace {

// An "engine" that leaves a marker beside itself when started.
[[maybe_unused]] bool makeEngine(const QString& path) {
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly)) return false;
    // The shell expands $0 to the path the script was started by, so the marker is named after the
    // engine itself: /x/Godot leaves /x/Godot.ran. That tells which file was started without
    // watching any process.
    script.write("#!/bin/sh\ntouch \"$0.ran\"\n");
    // The file is still open here. The QFile destructor flushes and closes it on return, so the
    // script is complete on disk before a test launches it.
    return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ExeOwner);
}

// The marker appears once the started shell has reached its touch, some time after launch() has
// returned. A check that an engine ran therefore has to be retried, and a check that one did not
// run means something only after the processes have ended.
[[maybe_unused]] bool ran(const QString& path) {
    return QFile::exists(path + QStringLiteral(".ran"));
}

} // namespace

// Each test fills a fresh install folder with named files, calls launch() or removeGodot(), and
// then compares the answer, 0 for success and 1 for failure, with what is left on disk or what was
// started.
class InstalledTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;
    QString at(const QString& relative) const { return folder->path() + u'/' + relative; }

  private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so no row sees the files
    // of the one before. Assigning the new folder destroys the old QTemporaryDir, which deletes
    // its contents.
    void init() {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        // launch() and removeGodot() are given a version and a flavour but no path. They learn the
        // install folder from the settings, so these must point at the fresh folder before a test
        // calls either.
        updateSettings(folder->path(), QStringLiteral("token"));
    }

    void launchStartsOnlyTheFirstStandardFile() {
#ifndef Q_OS_UNIX
        QSKIP("the stand-in engines are shell scripts");
#else
        const QStringList names{"Godot_v4.2-stable_linux.x86_64",
                                "Godot_v4.2-stable_linux.x86_64.console"};
        for (const QString& name : names)
            QVERIFY(makeEngine(at(name)));
        // The file system decides the order in which a folder lists its files, so the expected
        // engine is read from the folder rather than assumed to be the first one created.
        const QString first = fixture::listingOrder(folder->path()).constFirst();
        const QString second = names.at(names.indexOf(first) == 0 ? 1 : 0);

        QCOMPARE(launch(QStringLiteral("4.2-stable"), QStringLiteral("no_mono")), 0);
        QTRY_VERIFY(ran(at(first)));
        // The second engine, had it been started too, would need a moment to leave its marker.
        // Waiting until nothing runs from the folder keeps the next check from passing merely
        // because it came too early.
        QTRY_COMPARE_WITH_TIMEOUT(fixture::runningFrom(folder->path()), 0, 30000);
        QVERIFY(!ran(at(second)));
#endif
    }

    void launchStartsEveryMatchingFileOfAMonoFolder() {
#ifndef Q_OS_UNIX
        QSKIP("the stand-in engines are shell scripts");
#else
        const QString mono = QStringLiteral("Godot_v4.2-stable_mono_linux_x86_64");
        // In these entries "d:" stands for a folder and "f:" for a file, and a slash nests them,
        // so the first one makes a folder data_64 inside the mono folder.
        QVERIFY(fixture::fill(folder->path(),
                              {"d:" + mono + "/d:data_64", "d:" + mono + "/f:notes.txt"}));
        QVERIFY(makeEngine(at(mono + "/Godot_v4.2-stable_mono_linux.x86_64")));
        QVERIFY(makeEngine(at(mono + "/Godot_tool.exe")));
        // This script is just as executable as the other two, so a missing marker shows that
        // launch() passed it over, not that it was unable to run.
        QVERIFY(makeEngine(at(mono + "/helper.sh")));

        QCOMPARE(launch(QStringLiteral("4.2-stable"), QStringLiteral("mono")), 0);
        QTRY_VERIFY(ran(at(mono + "/Godot_v4.2-stable_mono_linux.x86_64")));
        QTRY_VERIFY(ran(at(mono + "/Godot_tool.exe")));
        QTRY_COMPARE_WITH_TIMEOUT(fixture::runningFrom(folder->path()), 0, 30000);
        QVERIFY(!ran(at(mono + "/helper.sh")));
#endif
    }

    // As a Windows archive unpacks a version, the editor beside its console twin: Launch starts
    // the editor alone, in either flavour, whichever the folder lists first.
    void launchStartsTheEditorNotItsConsoleTwin_data() {
        QTest::addColumn<QString>("mono");
        QTest::addColumn<QString>("place"); // of the programs, in the install folder
        QTest::addColumn<QString>("editor");
        QTest::newRow("standard") << "no_mono"
                                  << ""
                                  << "Godot_v4.5.1-stable_win64.exe";
        QTest::newRow("mono") << "mono"
                              << "Godot_v4.5.1-stable_mono_win64/"
                              << "Godot_v4.5.1-stable_mono_win64.exe";
    }

    void launchStartsTheEditorNotItsConsoleTwin() {
        QFETCH(QString, mono);
        QFETCH(QString, place);
        QFETCH(QString, editor);
        if (!place.isEmpty()) QVERIFY(QDir().mkpath(at(place)));
        // replace() changes the string it is called on, hence the copy.
        // Godot_v4.5.1-stable_win64.exe becomes Godot_v4.5.1-stable_win64_console.exe.
        const QString twin = QString(editor).replace(u".exe"_qs, u"_console.exe"_qs);
        // Both files are copies of one program, so they differ in nothing but their names, and the
        // log of starts has to tell them apart by these.
        for (const QString& name : {twin, editor})
            QVERIFY(QFile::copy(QStringLiteral(FAKE_ENGINE), at(place + name)));
        // The log lies in a folder of its own, so that it does not become one more item in the
        // install folder that launch() looks through.
        QTemporaryDir log;
        const QString starts = log.filePath(QStringLiteral("starts"));
        // A launched program inherits the environment of this process, so the variable has to be
        // set before launch() and stay set until the programs have ended.
        qputenv("FAKE_ENGINE_STARTS", QDir::toNativeSeparators(starts).toLocal8Bit());
        // Reads the log anew on each call. A file that does not exist yet gives an empty list, so
        // the function can be polled from the start. Dropping \r makes Windows line ends compare
        // equal, and skipping empty parts drops the piece after the last newline.
        const auto started = [&starts] {
            QFile file(starts);
            if (!file.open(QIODevice::ReadOnly)) return QStringList();
            return QString::fromLocal8Bit(file.readAll())
                .remove(u'\r')
                .split(u'\n', Qt::SkipEmptyParts);
        };

        QCOMPARE(launch(QStringLiteral("4.5.1-stable"), mono), 0);
        // This wait must come before the one for no running programs: right after launch() the
        // count may be zero because nothing has started yet.
        QTRY_VERIFY_WITH_TIMEOUT(!started().isEmpty(), 30000);
        // Started detached, the editor runs by now, and so would its twin started by mistake:
        // once neither runs, both have said what they were.
        QTRY_COMPARE_WITH_TIMEOUT(fixture::runningFrom(folder->path()), 0, 30000);
        qunsetenv("FAKE_ENGINE_STARTS");
        // The whole list is compared, so a started twin fails the test, and so does an editor
        // started twice.
        QCOMPARE(started(), QStringList{editor});
    }

    void launchFailsWhenNothingStarts_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("mono");

        QTest::newRow("not installed") << QStringList{} << "4.2-stable"
                                       << "no_mono";
        QTest::newRow("placeholder")
            << QStringList{"f:Godot_v4.2-stable_x11.64"} << "No options available"
            << "no_mono";
        QTest::newRow("installed in the other flavour")
            << QStringList{"d:Godot_v4.2-stable_mono_x11_64/f:Godot.x86_64"} << "4.2-stable"
            << "no_mono";
        // The same file as in the placeholder row, this time asked for by its real version, so the
        // failure comes from starting the file and not from looking it up.
        QTest::newRow("file cannot be started")
            << QStringList{"f:Godot_v4.2-stable_x11.64"} << "4.2-stable"
            << "no_mono";
        QTest::newRow("mono folder without a match")
            << QStringList{"d:Godot_v4.2-stable_mono_x11_64/f:readme.txt",
                           "d:Godot_v4.2-stable_mono_x11_64/d:x64"}
            << "4.2-stable"
            << "mono";
    }

    void launchFailsWhenNothingStarts() {
        QFETCH(QStringList, entries);
        QFETCH(QString, version);
        QFETCH(QString, mono);
        QVERIFY(fixture::fill(folder->path(), entries));
        QCOMPARE(launch(version, mono), 1);
    }

    void missingInstallFolderDoesNothing() {
        QVERIFY(fixture::fill(folder->path(), {"f:Godot_v4.2-stable_x11.64"}));
        // The engine is put in place before the setting is cleared, so there is something that
        // could wrongly be found. at() still reaches it, because it uses the test's own folder and
        // not the settings.
        updateSettings(QString(), QStringLiteral("token"));
        QCOMPARE(launch(QStringLiteral("4.2-stable"), QStringLiteral("no_mono")), 1);
        QCOMPARE(removeGodot(QStringLiteral("4.2-stable"), QStringLiteral("no_mono")), 1);
        QVERIFY(QFile::exists(at("Godot_v4.2-stable_x11.64")));
    }

    // Every item of the version goes, an editor's console twin and a leftover archive with it;
    // other versions, and the other flavour, stay.
    void removalDeletesTheWholeVersion_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("mono");
        // The names have to be listed in sorted order, since the test sorts what remains before it
        // compares.
        QTest::addColumn<QStringList>("left");

        // 4.5-stable is the trap here: its name begins like that of 4.5.1-stable, yet removing
        // 4.5.1 must leave it alone.
        const QStringList windows{
            "f:Godot_v4.5.1-stable_win64.exe", "f:Godot_v4.5.1-stable_win64_console.exe",
            "f:Godot_v4.5-stable_win64.exe",
            "d:Godot_v4.5.1-stable_mono_win64/f:Godot_v4.5.1-stable_mono_win64.exe"};
        QTest::newRow("an editor and its console twin")
            << windows << "no_mono"
            << QStringList{"Godot_v4.5-stable_win64.exe", "Godot_v4.5.1-stable_mono_win64"};
        QTest::newRow("the mono folder, the standard files stay")
            << windows << "mono"
            << QStringList{"Godot_v4.5-stable_win64.exe", "Godot_v4.5.1-stable_win64.exe",
                           "Godot_v4.5.1-stable_win64_console.exe"};
        // The archive that carries the version in its name goes with the editor. Godot.zip names
        // no version, so it stays.
        QTest::newRow("an editor and a leftover archive")
            << QStringList{"f:Godot_v4.5.1-stable_linux.x86_64",
                           "f:Godot_v4.5.1-stable_linux.x86_64.zip", "f:Godot.zip"}
            << "no_mono" << QStringList{"Godot.zip"};
        QTest::newRow("two mono folders")
            << QStringList{"d:Godot_v4.5.1-stable_mono_win64/f:Godot.exe",
                           "d:Godot_v4.5.1-stable_mono_linux_x86_64/f:Godot.x86_64"}
            << "mono" << QStringList{};
    }

    void removalDeletesTheWholeVersion() {
        QFETCH(QStringList, entries);
        QFETCH(QString, mono);
        QFETCH(QStringList, left);
        QVERIFY(fixture::fill(folder->path(), entries));

        CapturedStderr errors;
        QCOMPARE(removeGodot(QStringLiteral("4.5.1-stable"), mono), 0);
        QCOMPARE(errors.text(), QByteArray());
        QStringList remaining = fixture::listingOrder(folder->path());
        remaining.sort();
        QCOMPARE(remaining, left);
        QVERIFY(!getAllFiles(mono).contains(QStringLiteral("4.5.1-stable")));
    }

    // A part that cannot be deleted keeps the version installed: the answer is 1, and the line
    // names what stays.
    void removalThatLeavesAPartAnswersOne() {
#ifndef Q_OS_UNIX
        QSKIP("a folder's read-only attribute stops no removal on Windows");
#else
        const QString free = QStringLiteral("Godot_v4.5.1-stable_mono_win64");
        const QString locked = QStringLiteral("Godot_v4.5.1-stable_mono_linux_x86_64");
        QVERIFY(fixture::fill(folder->path(), {"d:" + free + "/f:Godot.exe",
                                               "d:" + locked + "/d:locked/f:Godot.x86_64"}));
        // Permission bits do not stop root, and the tests may run as root. The folder is therefore
        // handed over, and the removal runs as an unprivileged user whom the bits do hold back.
        fixture::giveToUnprivileged(folder->path());
        // On Unix, deleting a file needs write permission on the folder that holds it. Without it
        // Godot.x86_64 stays, and so do its folder and the mono folder around it, since neither is
        // empty.
        QFile::setPermissions(at(locked + "/locked"),
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        CapturedStderr errors;
        QVERIFY(fixture::asUnprivileged([] {
            return removeGodot(QStringLiteral("4.5.1-stable"), QStringLiteral("mono")) == 1;
        }));
        // The complete text is compared: one line, naming the locked folder and saying nothing of
        // the other one, which was removed.
        QCOMPARE(errors.text(),
                 QStringLiteral("Could not remove all of %1.\n").arg(at(locked)).toLocal8Bit());
        QVERIFY(!QFileInfo::exists(at(free)));
        QVERIFY(QFile::exists(at(locked + "/locked/Godot.x86_64")));
        QCOMPARE(getAllFiles(QStringLiteral("mono")), QStringList{"4.5.1-stable"});
        // Write permission is given back so that QTemporaryDir can delete the folder afterwards.
        QFile::setPermissions(at(locked + "/locked"), QFileDevice::ReadOwner |
                                                          QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner);
#endif
    }

    void removalDeletesAMonoFolderButNotWhatItsLinksPointAt() {
        QTemporaryDir outside;
        QVERIFY(fixture::fill(outside.path(), {"f:precious.txt", "d:shared/f:keep.txt"}));
        const QString mono = at(QStringLiteral("Godot_v4.2-stable_mono_linux_x86_64"));
        QVERIFY(fixture::fill(folder->path(),
                              {"d:Godot_v4.2-stable_mono_linux_x86_64/d:GodotSharp/f:a.dll"}));
        QVERIFY(QFile::link(outside.path() + "/precious.txt", mono + "/link-to-file"));
        // The second link sits one level deeper and points at a folder, so a removal that followed
        // links while descending would delete keep.txt.
        QVERIFY(QFile::link(outside.path() + "/shared", mono + "/GodotSharp/link-to-folder"));

        QCOMPARE(removeGodot(QStringLiteral("4.2-stable"), QStringLiteral("mono")), 0);
        QVERIFY(!QFileInfo::exists(mono));
        QVERIFY(QFile::exists(outside.path() + "/precious.txt"));
        QVERIFY(QFile::exists(outside.path() + "/shared/keep.txt"));
    }

    // Here the version's own folder is a link, unlike the test above, where the links lie inside a
    // real folder. The removal answers 1 and leaves both the link and its target in place.
    void removalRefusesAnItemThatIsALink() {
#ifndef Q_OS_UNIX
        QSKIP("Qt links a file on Windows through a shortcut (.lnk), which is a file of its own");
#else
        QTemporaryDir outside;
        QVERIFY(fixture::fill(outside.path(), {"d:engine/f:Godot.x86_64"}));
        const QString link = at(QStringLiteral("Godot_v4.2-stable_mono_linux_x86_64"));
        QVERIFY(QFile::link(outside.path() + "/engine", link));

        CapturedStderr errors;
        QCOMPARE(removeGodot(QStringLiteral("4.2-stable"), QStringLiteral("mono")), 1);
        QVERIFY(errors.text().contains("link"));
        QVERIFY(QFile::exists(outside.path() + "/engine/Godot.x86_64"));
        // isSymLink() looks at the link itself, whereas exists() would follow it and report on the
        // target.
        QVERIFY(QFileInfo(link).isSymLink());
#endif
    }

    void removalThatFailsAnswersOne() {
#ifndef Q_OS_UNIX
        QSKIP("a folder's read-only attribute stops no removal on Windows");
#else
        const QString mono = QStringLiteral("Godot_v4.2-stable_mono_linux_x86_64");
        QVERIFY(fixture::fill(folder->path(), {"d:" + mono + "/d:locked/f:engine.x86_64"}));
        fixture::giveToUnprivileged(folder->path());
        QFile::setPermissions(at(mono + "/locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        CapturedStderr errors;
        // The comparison with 1 is made inside the lambda, so what comes back from the
        // unprivileged run is a plain yes or no.
        QVERIFY(fixture::asUnprivileged(
            [] { return removeGodot(QStringLiteral("4.2-stable"), QStringLiteral("mono")) == 1; }));
        QVERIFY(errors.text().contains("Could not remove all of"));
        QVERIFY(QFile::exists(at(mono + "/locked/engine.x86_64")));
        QFile::setPermissions(at(mono + "/locked"), QFileDevice::ReadOwner |
                                                        QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner);
#endif
    }

    // The version is present in the mono flavour only, so asking for the standard one must fail
    // without touching the mono folder. The menu's placeholder text is no version either.
    void removalOfWhatIsNotInstalledAnswersOne() {
        QVERIFY(fixture::fill(folder->path(), {"d:Godot_v4.2-stable_mono_x11_64"}));
        QCOMPARE(removeGodot(QStringLiteral("4.2-stable"), QStringLiteral("no_mono")), 1);
        QCOMPARE(removeGodot(QStringLiteral("No options available"), QStringLiteral("mono")), 1);
        QVERIFY(QFileInfo::exists(at("Godot_v4.2-stable_mono_x11_64")));
    }
};

// A guiless main creates a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(InstalledTest)
#include "test_installed.moc"
