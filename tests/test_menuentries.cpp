// SPDX-License-Identifier: MIT
#include "cases.h"
#include "menuentries.h"

#include "hostbuilds.h"
#include "installfolder.h"
#include "settings.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace backend;

// Checks the pieces a menu entry is made of, namely its quoting, text, place and owning folder,
// mostly as plain functions fed from data rows. The last test then runs the whole reconciliation
// against temporary folders.
class MenuEntriesTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // An editor's path as the Exec key must hold it, so that the desktop starts that file and
    // nothing else, whatever its folder is called.
    void execArgumentsAreQuoted_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/home/ann/godot/Godot_v4.5-stable_linux.x86_64"
                               << "/home/ann/godot/Godot_v4.5-stable_linux.x86_64";
        // A space calls for quotes, and these go around the whole argument, not around the part
        // with the space.
        QTest::newRow("a space") << "/home/ann/My Games/godot"
                                 << "\"/home/ann/My Games/godot\"";
        QTest::newRow("a percent sign") << "/g/100%/godot"
                                        << "/g/100%%/godot";
        // In an Exec key %f is a field code that the desktop replaces with a file. Doubling the
        // percent sign keeps it a literal character.
        QTest::newRow("a field code look-alike") << "/g/%f"
                                                 << "/g/%%f";
        // Two layers of escaping apply. Quoting for Exec turns " into \" and $ into \$, then the
        // rules for strings in a desktop file double each backslash, which gives \\" and \\$.
        QTest::newRow("quotes and a dollar") << "/g/\"a\" $HOME"
                                             << R"("/g/\\"a\\" \\$HOME")";
        // One backslash passes through both layers: quoting makes it two, and the string rules
        // make these four.
        QTest::newRow("a backslash") << "/g/a\\b"
                                     << R"("/g/a\\\\b")";
        // The semicolon is a reserved character, so it forces quotes, but inside them it needs no
        // backslash.
        QTest::newRow("a semicolon") << "/g/a;b"
                                     << "\"/g/a;b\"";
    }

    void execArgumentsAreQuoted() {
        QFETCH(QString, argument);
        QFETCH(QString, exec);
        QCOMPARE(desktopExecArgument(argument), exec);
    }

    // desktop-file-validate accepts each entry without a word, hints included.
    void entriesValidate_data() {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<bool>("mono");
        QTest::newRow("standard") << "/home/ann/godot/Godot_v4.5.1-stable_linux.x86_64" << false;
        // This folder name combines a space, a percent sign, quotes and a dollar, so the validator
        // sees the quoting rules at work together.
        QTest::newRow("mono, in an awkward folder")
            << "/home/ann/100% \"fun\" $games/Godot_v4.5.1-stable_mono_linux.x86_64" << true;
    }

    void entriesValidate() {
        QFETCH(QString, editor);
        QFETCH(bool, mono);
        const QString validator =
            QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        // The validator is an outside tool, so a machine without it skips the test instead of
        // failing it.
        if (validator.isEmpty()) QSKIP("desktop-file-validate is not installed");
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("orlund-godot-4.5.1-stable.desktop"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(menuEntryText(QStringLiteral("4.5.1-stable"), mono, editor,
                                 QStringLiteral("/home/ann/godot"))
                       .toUtf8());
        // Closing flushes the buffered text to disk. The validator reads the file by its path and
        // might otherwise find it empty or cut short.
        file.close();
        QProcess validate;
        // With both channels merged, the one readAll() below catches a complaint whether it is
        // written to standard output or to standard error.
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {path});
        QVERIFY(validate.waitForFinished());
        // The exit code alone is not enough, because a hint can be printed while the validator
        // still exits with 0. The output has to be empty as well.
        QCOMPARE(validate.readAll(), QByteArray());
        QCOMPARE(validate.exitCode(), 0);
    }

    // Where each platform's menu keeps a version's entry, and under which name.
    void entriesHaveTheirPlace_data() {
        QTest::addColumn<QString>("os");
        // The platform and its environment are passed in as data, so the rules for Linux and for
        // Windows are both tested on whichever host runs this.
        QTest::addColumn<QStringList>("variables"); // NAME=VALUE
        QTest::addColumn<bool>("mono");
        QTest::addColumn<QString>("path");
        QTest::newRow("Linux, XDG_DATA_HOME")
            << "Linux" << QStringList{"XDG_DATA_HOME=/data"} << false
            << "/data/applications/orlund-godot-4.5.1-stable.desktop";
        // The XDG base directory rules accept absolute paths only, so "data" is ignored and the
        // default below the home folder, .local/share, takes its place.
        QTest::newRow("Linux, a relative XDG_DATA_HOME is not used")
            << "Linux" << QStringList{"XDG_DATA_HOME=data"} << true
            << "/home/ann/.local/share/applications/orlund-godot-4.5.1-stable-mono.desktop";
        // The backslashes of APPDATA come back as forward slashes, the form in which Qt handles
        // paths.
        QTest::newRow("Windows, the Start menu's programs")
            << "Windows" << QStringList{"APPDATA=C:\\Users\\ann\\AppData\\Roaming"} << true
            << "C:/Users/ann/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Orlund/"
               "Godot 4.5.1-stable (mono).lnk";
        // With an empty environment the path is built from the home folder that the test hands to
        // menuFolder().
        QTest::newRow("Windows, no APPDATA: the profile's")
            << "Windows" << QStringList{} << false
            << "/home/ann/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Orlund/"
               "Godot 4.5.1-stable.lnk";
    }

    void entriesHaveTheirPlace() {
        QFETCH(QString, os);
        QFETCH(QStringList, variables);
        QFETCH(bool, mono);
        QFETCH(QString, path);
        QCOMPARE(menuFolder(os, fixture::environmentOf(variables), QStringLiteral("/home/ann")) +
                     u'/' + menuEntryName(os, QStringLiteral("4.5.1-stable"), mono),
                 path);
    }

    // A shortcut is an install folder's when it starts a file inside it, as the platform
    // compares paths.
    void shortcutsBelongToTheirFolder_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("inside");
        QTest::newRow("inside") << "Windows"
                                << "C:/Games/Godot_v4.5-stable_win64.exe"
                                << "C:/Games" << true;
        // Windows paths compare without regard to case. The backslashes in the target and the
        // slash at the end of the folder must not matter either.
        QTest::newRow("another case, backslashes") << "Windows"
                                                   << "c:\\games\\Godot_v4.5-stable_win64.exe"
                                                   << "C:/Games/" << true;
        // A plain prefix comparison would accept this one, since "C:/Games2/..." begins with
        // "C:/Games". A separator has to follow the folder's name.
        QTest::newRow("a folder whose name begins the same")
            << "Windows"
            << "C:/Games2/Godot_v4.5-stable_win64.exe"
            << "C:/Games" << false;
        QTest::newRow("case counts on Linux") << "Linux"
                                              << "/home/ann/games/godot"
                                              << "/home/ann/Games" << false;
        QTest::newRow("a shortcut to nothing") << "Windows"
                                               << ""
                                               << "C:/Games" << false;
        // The text begins with the folder, but once the ".." is resolved the target is
        // /home/ann/other/godot, which lies outside it.
        QTest::newRow("up and out") << "Linux"
                                    << "/home/ann/games/../other/godot"
                                    << "/home/ann/games" << false;
    }

    void shortcutsBelongToTheirFolder() {
        QFETCH(QString, os);
        QFETCH(QString, target);
        QFETCH(QString, folder);
        QFETCH(bool, inside);
        QCOMPARE(isInsideFolder(os, target, folder), inside);
    }

    // At the window's start, entries follow what the install folder holds: gone versions lose
    // theirs, installed ones without one get one; another folder's entries and other files stay.
    void startUpReconcilesTheEntries() {
        // The three folders are the place of the menu, the install folder under test, and a second
        // install folder whose entry must survive.
        QTemporaryDir data;
        QTemporaryDir games;
        QTemporaryDir other;
        // Redirecting XDG_DATA_HOME here and APPDATA below puts the menu in the temporary folder
        // on either platform, so the test does not touch the menu of the person running it.
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        const QByteArray appData = qgetenv("APPDATA");
        qputenv("APPDATA", QDir::toNativeSeparators(data.path()).toLocal8Bit());
        OS = platformName();
        updateSettings(games.path(), QString());
        // 4.5 with its console twin: one entry, which starts the editor.
        QVERIFY(fixture::fill(games.path(), {"f:" + fixture::hostConsoleTwin("4.5-stable"),
                                             "f:" + fixture::hostEditor("4.5-stable"),
                                             "d:" + fixture::hostMonoFolder("4.4-stable") +
                                                 "/f:" + fixture::hostMonoEditor("4.4-stable")}));
        // The menu's place is worked out from the process environment, so both variables have to
        // be set before this line.
        const QDir menu(menuFolder(OS, QProcessEnvironment::systemEnvironment(), homeFolder()));
        QVERIFY(menu.mkpath(QStringLiteral(".")));
        // Gone from this folder; kept elsewhere; a file of someone else's.
        if (fixture::onWindows()) {
            const QString gone = games.filePath(fixture::hostEditor("4.3-stable"));
            const QString elsewhere = other.filePath(fixture::hostEditor("4.2-stable"));
            QVERIFY(fixture::fill(games.path(), {"f:" + fixture::hostEditor("4.3-stable")}));
            QVERIFY(fixture::fill(other.path(), {"f:" + fixture::hostEditor("4.2-stable")}));
            // The shortcut is made while its target exists and the target is removed afterwards.
            // What remains is a shortcut into the install folder that leads nowhere, as after a
            // version was deleted by hand.
            QVERIFY(QFile::link(gone, menu.filePath(QStringLiteral("Godot 4.3-stable.lnk"))));
            QVERIFY(QFile::remove(gone));
            QVERIFY(QFile::link(elsewhere, menu.filePath(QStringLiteral("Godot 4.2-stable.lnk"))));
            QVERIFY(QFile::link(elsewhere, menu.filePath(QStringLiteral("Godot notes.lnk"))));
        } else {
            // Writing nothing counts as failure too, since the number of bytes written has to be
            // above zero.
            const auto write = [&](const QString& name, const QString& text) {
                QFile file(menu.filePath(name));
                return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
            };
            // The path /x lies in neither folder, so what ties this entry to the install folder is
            // the last argument. The 4.2 entry below differs in just that respect and has to stay.
            QVERIFY(write(QStringLiteral("orlund-godot-4.3-stable.desktop"),
                          menuEntryText(QStringLiteral("4.3-stable"), false, QStringLiteral("/x"),
                                        games.path())));
            QVERIFY(write(QStringLiteral("orlund-godot-4.2-stable.desktop"),
                          menuEntryText(QStringLiteral("4.2-stable"), false, QStringLiteral("/y"),
                                        other.path())));
            // The name begins like that of an entry, but the content is not one, so the
            // reconciliation has to leave the file alone.
            QVERIFY(write(QStringLiteral("orlund-godot-notes.desktop"), QStringLiteral("mine")));
        }
        const auto name = [](const char* version, bool mono) {
            return menuEntryName(OS, QString::fromLatin1(version), mono);
        };
        // Sorted by name, the notes file comes last, because 'n' sorts after the digits of the
        // versions. That is how its name is picked up below. QDir::System is needed on Windows,
        // where Qt lists .lnk files only with that filter.
        const QStringList before = menu.entryList(QDir::Files | QDir::System, QDir::Name);

        reconcileMenuEntries();
        // 4.3 is missing from this list because its editor is gone. 4.4 and 4.5 are new, while 4.2
        // and the notes were there before.
        QStringList expected{name("4.2-stable", false), name("4.4-stable", true),
                             name("4.5-stable", false), before.constLast()};
        expected.sort();
        QCOMPARE(menu.entryList(QDir::Files | QDir::System, QDir::Name), expected);
        const QString standard = menu.filePath(name("4.5-stable", false));
        if (fixture::onWindows()) {
            QCOMPARE(QFileInfo(standard).symLinkTarget(),
                     games.filePath(fixture::hostEditor("4.5-stable")));
            QCOMPARE(QFileInfo(menu.filePath(name("4.2-stable", false))).symLinkTarget(),
                     other.filePath(fixture::hostEditor("4.2-stable")));
        } else {
            QFile editor(standard);
            QVERIFY(editor.open(QIODevice::ReadOnly));
            // The newlines on both sides pin the whole line, so a longer path or further arguments
            // after the editor would not pass.
            QVERIFY(QString::fromUtf8(editor.readAll())
                        .contains(
                            QStringLiteral("\nExec=") +
                            desktopExecArgument(games.filePath(fixture::hostEditor("4.5-stable"))) +
                            u'\n'));
            QFile mono(menu.filePath(name("4.4-stable", true)));
            QVERIFY(mono.open(QIODevice::ReadOnly));
            QVERIFY(
                QString::fromUtf8(mono.readAll()).contains(u"\nName=Godot 4.4-stable (mono)\n"));
            // /y is the path the test wrote itself, so finding it shows that the entry was not
            // rewritten for this install folder.
            QFile kept(menu.filePath(name("4.2-stable", false)));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QVERIFY(QString::fromUtf8(kept.readAll()).contains(u"\nExec=/y\n"));
        }
        qunsetenv("XDG_DATA_HOME");
        qputenv("APPDATA", appData);
    }
};

QTEST_GUILESS_MAIN(MenuEntriesTest)
#include "test_menuentries.moc"
