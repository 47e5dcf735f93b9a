// SPDX-License-Identifier: MIT
#include "installfolder.h"
#include "scanner.h"
#include "versions.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace backend;

// Exercises the lookup of installed engine versions against a temporary folder filled with real
// files and folders. Table rows describe entries as "f:" for a file and "d:" for a folder,
// fixture::fill creates them, and the test then compares what getAllFiles, getFile or
// installedVersion answers with the row. Choosing an editor and its console twin is tested on
// plain path texts, with nothing on disk. The last test builds hundreds of versions and
// cross-checks lookup, listing and name parsing against each other.
class ScannerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;

  private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so no row sees entries made
    // by another. Assigning the new directory destroys the previous QTemporaryDir, which deletes
    // its folder from disk.
    void init() {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
    }

    // The column mono holds the flavour text handed to getAllFiles. The versions column may be
    // written in whatever order reads best, since the test sorts both sides.
    void listsInstalledVersions_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("mono");
        QTest::addColumn<QStringList>("versions");

        // One file and one folder carry the same version, so the flavour alone decides which of
        // them counts in the rows below.
        const QStringList both{"f:Godot_v4.2.1-stable_linux.x86_64",
                               "d:Godot_v4.2.1-stable_mono_linux_x86_64"};
        QTest::newRow("standard file") << both << "no_mono" << QStringList{"4.2.1-stable"};
        QTest::newRow("mono folder") << both << "mono" << QStringList{"4.2.1-stable"};
        // The flavour text is matched exactly: with a capital letter, "Mono" is neither flavour
        // and the list comes back empty, although both entries are there.
        QTest::newRow("unknown flavour") << both << "Mono" << QStringList{};
        // The name holds "3.6_stable", yet the listed version is "3.6-stable". Callers therefore
        // see one spelling whichever separator the file uses.
        QTest::newRow("underscore stable read as dash")
            << QStringList{"f:Godot_v3.6_stable_x11.64"} << "no_mono" << QStringList{"3.6-stable"};
        // A second "stable", joined by a dash or by an underscore, disqualifies the whole name.
        // Neither 4.2 nor 4.1 may be listed here.
        QTest::newRow("stable twice")
            << QStringList{"f:Godot_v4.2-stable-stable", "f:Godot_v4.1-stable_x_stable"}
            << "no_mono" << QStringList{};
        QTest::newRow("mono twice")
            << QStringList{"d:Godot_v4.2-stable_mono_mono"} << "mono" << QStringList{};
        QTest::newRow("download file") << QStringList{"f:Godot.zip"} << "no_mono" << QStringList{};
        // Both names yield "4.2-stable". Duplicates must be merged by version text, not by file
        // name, or the list would show the version twice.
        QTest::newRow("two files of one version, once")
            << QStringList{"f:Godot_v4.2-stable_linux.x86_64",
                           "f:Godot_v4.2-stable_linux.x86_64.zip"}
            << "no_mono" << QStringList{"4.2-stable"};
        // The twin has the same version text as its editor, so three files give two versions. The
        // 4.4 file shows that merging does not swallow a different version.
        QTest::newRow("an editor and its console twin, once")
            << QStringList{"f:Godot_v4.5.1-stable_win64.exe",
                           "f:Godot_v4.5.1-stable_win64_console.exe",
                           "f:Godot_v4.4-stable_win64.exe"}
            << "no_mono" << QStringList{"4.5.1-stable", "4.4-stable"};
        QTest::newRow("two mono folders of one version, once")
            << QStringList{"d:Godot_v4.5.1-stable_mono_win64", "d:Godot_v4.5.1-stable_mono_x11_64"}
            << "mono" << QStringList{"4.5.1-stable"};
        // The word "stable" needs a version in front of it. A bare "0-stable" gives nothing,
        // whereas plain names such as "1.0-stable" are found in the bulk test at the end of this
        // class.
        QTest::newRow("no version text")
            << QStringList{"f:notes-stable.txt", "f:0-stable"} << "no_mono" << QStringList{};
        // Name and kind of entry must both fit. A standard name on a folder does not count as
        // no_mono, and in the next row a mono name on a file does not count as mono.
        QTest::newRow("folder is no standard install")
            << QStringList{"d:Godot_v4.2-stable_linux.x86_64"} << "no_mono" << QStringList{};
        QTest::newRow("file is no mono install")
            << QStringList{"f:Godot_v4.2-stable_mono_linux.x86_64"} << "mono" << QStringList{};
        QTest::newRow("leftover archive counts")
            << QStringList{"f:Godot_v4.2.1-stable_linux.x86_64.zip"} << "no_mono"
            << QStringList{"4.2.1-stable"};
        // The version text may contain more than digits and dots: from "v10_beta-stable.x"
        // everything after the "v" up to and including "-stable" is taken, giving
        // "10_beta-stable".
        QTest::newRow("greedy up to the last stable")
            << QStringList{"f:v10_beta-stable.x"} << "no_mono" << QStringList{"10_beta-stable"};
        QTest::newRow("nothing installed") << QStringList{} << "no_mono" << QStringList{};
        // Three entries share the number 4.6 and differ in status. The status belongs to the
        // version, so they must not be merged the way two files of one version are.
        const QStringList sameNumber{"f:Godot_v4.6-stable_linux.x86_64",
                                     "f:Godot_v4.6-rc1_linux.x86_64",
                                     "d:Godot_v4.6-beta2_mono_linux_x86_64"};
        QTest::newRow("release and pre-release, standard")
            << sameNumber << "no_mono" << QStringList{"4.6-stable", "4.6-rc1"};
        QTest::newRow("pre-release, mono") << sameNumber << "mono" << QStringList{"4.6-beta2"};
    }

    void listsInstalledVersions() {
        QFETCH(QStringList, entries);
        QFETCH(QString, mono);
        QFETCH(QStringList, versions);
        // A failed QVERIFY returns from the test function, so the lookup never runs on a
        // half-built folder.
        QVERIFY(fixture::fill(folder->path(), entries));

        QStringList found = getAllFiles(folder->path(), mono);
        // Listing order is the file system's; compare as multisets and check the order apart.
        found.sort();
        // The expected list is sorted as text too, since rows may name 4.5.1 before 4.4. Sorting
        // keeps duplicates, so a version listed twice still fails the comparison.
        versions.sort();
        QCOMPARE(found, versions);
    }

    // Takes the expected order from the folder itself, as the file system decides it. The numbers
    // are created out of sequence, so a getAllFiles that sorted its result would be noticed
    // wherever the file system's order is not the sorted one.
    void keepsTheListingOrder() {
        QVERIFY(fixture::fill(folder->path(),
                              {"f:Godot_v4.1-stable_x11.64", "f:Godot_v4.3-stable_x11.64",
                               "f:Godot_v4.2-stable_x11.64", "f:Godot_v3.5-stable_x11.64"}));
        QStringList expected;
        // Dereferencing the optional relies on each of the four names having a version text. A
        // fixture name without one must not be added to this test.
        for (const QString& name : fixture::listingOrder(folder->path()))
            expected.append(*versionTextOf(name));
        // Guards the next comparison: two empty lists would be equal and prove nothing.
        QCOMPARE(expected.size(), 4);
        QCOMPARE(getAllFiles(folder->path(), QStringLiteral("no_mono")), expected);
    }

    // Most rows pair a version with near misses, because a plain substring or prefix search would
    // pass the simple cases and return the wrong item in the others.
    void findsTheItemOfAVersion_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("mono");
        QTest::addColumn<QString>("found"); // empty: not found

        // The texts "4.2.1" and "4.2.10" share a beginning, and the mono folder repeats the first
        // version in the other flavour.
        const QStringList neighbours{"f:Godot_v4.2.1-stable_linux.x86_64",
                                     "f:Godot_v4.2.10-stable_linux.x86_64",
                                     "d:Godot_v4.2.1-stable_mono_linux_x86_64"};
        QTest::newRow("exact version") << neighbours << "4.2.1-stable"
                                       << "no_mono"
                                       << "Godot_v4.2.1-stable_linux.x86_64";
        QTest::newRow("longer number") << neighbours << "4.2.10-stable"
                                       << "no_mono"
                                       << "Godot_v4.2.10-stable_linux.x86_64";
        // The number 4.2 begins both 4.2.1 and 4.2.10, but neither is version 4.2. The character
        // after the number has to end it.
        QTest::newRow("prefix followed by a dot") << neighbours << "4.2-stable"
                                                  << "no_mono"
                                                  << "";
        // The text "2.1-stable" occurs inside "4.2.1-stable", so the match must also be bounded on
        // the left. The next row asks the same of the mono folder.
        QTest::newRow("suffix of a longer number") << neighbours << "2.1-stable"
                                                   << "no_mono"
                                                   << "";
        QTest::newRow("suffix, mono") << neighbours << "2.1-stable"
                                      << "mono"
                                      << "";
        // Here a digit instead of a dot stands before the match: "4.2-stable" sits inside
        // "14.2-stable" and must not be found there.
        QTest::newRow("after a digit") << QStringList{"f:Godot_v14.2-stable_x11.64"} << "4.2-stable"
                                       << "no_mono"
                                       << "";
        QTest::newRow("mono folder") << neighbours << "4.2.1-stable"
                                     << "mono"
                                     << "Godot_v4.2.1-stable_mono_linux_x86_64";
        // The version is asked for with a dash, while the answer keeps the underscore of the real
        // name, because it has to be a path that exists.
        QTest::newRow("underscore after the number")
            << QStringList{"f:Godot_v3.6_stable_x11.64"} << "3.6-stable"
            << "no_mono"
            << "Godot_v3.6_stable_x11.64";
        QTest::newRow("other flavour only")
            << QStringList{"d:Godot_v4.2.1-stable_mono_linux_x86_64"} << "4.2.1-stable"
            << "no_mono"
            << "";
        QTest::newRow("mono twice") << QStringList{"d:Godot_v4.2-stable_mono_mono"} << "4.2-stable"
                                    << "mono"
                                    << "";
        QTest::newRow("leftover archive")
            << QStringList{"f:Godot_v4.2.1-stable_linux.x86_64.zip"} << "4.2.1-stable"
            << "no_mono"
            << "Godot_v4.2.1-stable_linux.x86_64.zip";
        // A text that is no version at all is answered with nothing, not with the first entry or
        // an exception.
        QTest::newRow("placeholder") << neighbours << "No options available"
                                     << "no_mono"
                                     << "";
        // Each of the neighbours contains "-stable", so a version without a number would match
        // them all in a substring search.
        QTest::newRow("empty number") << neighbours << "-stable"
                                      << "no_mono"
                                      << "";
        // An empty flavour is not taken as a default: no item is answered, although both flavours
        // of the version are installed.
        QTest::newRow("unknown flavour") << neighbours << "4.2.1-stable"
                                         << ""
                                         << "";

        // One number, several statuses: each lookup answers its own status only.
        const QStringList statuses{
            "f:Godot_v4.6-rc1_linux.x86_64", "f:Godot_v4.6-rc10_linux.x86_64",
            "f:Godot_v4.6-beta2_linux.x86_64", "f:Godot_v4.6-stable_linux.x86_64",
            "d:Godot_v4.6-rc1_mono_linux_x86_64"};
        // The status needs a boundary as well: "4.6-rc1" is the beginning of "4.6-rc10", which is
        // installed beside it.
        QTest::newRow("candidate") << statuses << "4.6-rc1"
                                   << "no_mono"
                                   << "Godot_v4.6-rc1_linux.x86_64";
        QTest::newRow("candidate ten") << statuses << "4.6-rc10"
                                       << "no_mono"
                                       << "Godot_v4.6-rc10_linux.x86_64";
        QTest::newRow("beta") << statuses << "4.6-beta2"
                              << "no_mono"
                              << "Godot_v4.6-beta2_linux.x86_64";
        QTest::newRow("release among pre-releases") << statuses << "4.6-stable"
                                                    << "no_mono"
                                                    << "Godot_v4.6-stable_linux.x86_64";
        QTest::newRow("candidate, mono") << statuses << "4.6-rc1"
                                         << "mono"
                                         << "Godot_v4.6-rc1_mono_linux_x86_64";
        // The only mono folder holds rc1. Falling back to another status of the same number would
        // hand out a different version, so the answer is empty.
        QTest::newRow("release, mono: only a candidate there") << statuses << "4.6-stable"
                                                               << "mono"
                                                               << "";
        QTest::newRow("candidate not installed") << statuses << "4.6-rc2"
                                                 << "no_mono"
                                                 << "";
        // A status without its number does not stand for the numbered ones, so "4.6-beta" does not
        // find beta2.
        QTest::newRow("beta without its number") << statuses << "4.6-beta"
                                                 << "no_mono"
                                                 << "";
        QTest::newRow("release: a candidate is no release")
            << QStringList{"f:Godot_v4.6-rc1_linux.x86_64"} << "4.6-stable"
            << "no_mono"
            << "";
        QTest::newRow("candidate: the release is no candidate")
            << QStringList{"f:Godot_v4.6-stable_linux.x86_64"} << "4.6-rc1"
            << "no_mono"
            << "";
        // Combines both number traps with a pre-release status: 4.6.1 continues the number to the
        // right and 14.6 extends it to the left.
        QTest::newRow("candidate of a longer number")
            << QStringList{"f:Godot_v4.6.1-rc1_linux.x86_64", "f:Godot_v14.6-rc1_linux.x86_64"}
            << "4.6-rc1"
            << "no_mono"
            << "";
        QTest::newRow("candidate, status read with a dash")
            << QStringList{"f:Godot_v4.6_rc1_x11.64"} << "4.6-rc1"
            << "no_mono"
            << "Godot_v4.6_rc1_x11.64";
        // The word "devtools" begins like a status but is not one. The name then counts as the
        // release, so asking for "4.6-stable" finds this file.
        QTest::newRow("release: a word that only starts like a status")
            << QStringList{"f:Godot_v4.6-devtools_x11.64"} << "4.6-stable"
            << "no_mono"
            << "Godot_v4.6-devtools_x11.64";
    }

    void findsTheItemOfAVersion() {
        QFETCH(QStringList, entries);
        QFETCH(QString, version);
        QFETCH(QString, mono);
        QFETCH(QString, found);
        QVERIFY(fixture::fill(folder->path(), entries));

        const std::optional<QString> item = getFile(folder->path(), version, mono);
        // An empty found column means that no item may be answered. Checking presence first lets
        // the next line dereference the optional only when it holds a path.
        QCOMPARE(item.has_value(), !found.isEmpty());
        if (item) QCOMPARE(*item, folder->path() + u'/' + found);
    }

    // Both files are version 4.2-stable, and which one comes first depends on the file system. The
    // expected name is therefore read from the listing instead of being written down.
    void findsTheFirstOfTwoItemsInListingOrder() {
        QVERIFY(fixture::fill(
            folder->path(), {"f:Godot_v4.2-stable_x11.64", "f:Godot_v4.2-stable_x11.64.console"}));
        const QString first = fixture::listingOrder(folder->path()).constFirst();
        QCOMPARE(getFile(folder->path(), QStringLiteral("4.2-stable"), QStringLiteral("no_mono")),
                 folder->path() + u'/' + first);
    }

    // Which of a version's programs Launch starts, and which one path and run start on each
    // platform: the editor, never its console twin, except where run on Windows wants a console.
    void programsOfAVersion_data() {
        // These are plain path texts and no file is created for them, so programsAmong must decide
        // from names and order alone.
        QTest::addColumn<QStringList>("candidates"); // in listing order
        QTest::addColumn<QString>("mono");
        QTest::addColumn<QString>("os");
        QTest::addColumn<QStringList>("engines");
        QTest::addColumn<QString>("twin");    // empty: none
        QTest::addColumn<QString>("editor");  // what path starts; empty: nothing
        QTest::addColumn<QString>("console"); // what run starts

        const QString editor = QStringLiteral("/g/Godot_v4.5.1-stable_win64.exe");
        const QString twin = QStringLiteral("/g/Godot_v4.5.1-stable_win64_console.exe");
        QTest::newRow("Windows, the editor listed first")
            << QStringList{editor, twin} << "no_mono"
            << "Windows" << QStringList{editor} << twin << editor << twin;
        // Same files in the opposite order, same result: the twin is told by its name, not by its
        // place in the list.
        QTest::newRow("Windows, the twin listed first")
            << QStringList{twin, editor} << "no_mono"
            << "Windows" << QStringList{editor} << twin << editor << twin;
        // The twin is still reported on Linux. Only the choice made by editorToStart differs, so
        // run starts the editor there.
        QTest::newRow("Linux runs no console twin")
            << QStringList{twin, editor} << "no_mono"
            << "Linux" << QStringList{editor} << twin << editor << editor;
        // With no editor beside it, the console build is neither an engine nor a twin, and both
        // ways of starting have nothing to start.
        QTest::newRow("the twin alone is no editor") << QStringList{twin} << "no_mono"
                                                     << "Windows" << QStringList{} << ""
                                                     << ""
                                                     << "";
        QTest::newRow("no twin: run starts the editor")
            << QStringList{editor} << "no_mono"
            << "Windows" << QStringList{editor} << "" << editor << editor;
        // The standard flavour yields one engine, the first candidate that is no console build.
        // The archive is listed first and therefore wins; the second file is dropped, not added.
        QTest::newRow("standard: the first file that is no console build")
            << QStringList{"/g/Godot_v4.2-stable_x11.64.zip", "/g/Godot_v4.2-stable_x11.64"}
            << "no_mono"
            << "Linux" << QStringList{"/g/Godot_v4.2-stable_x11.64.zip"} << ""
            << "/g/Godot_v4.2-stable_x11.64.zip"
            << "/g/Godot_v4.2-stable_x11.64.zip";
        const QString monoEditor = QStringLiteral("/m/Godot_v4.5.1-stable_mono_win64.exe");
        const QString monoTwin = QStringLiteral("/m/Godot_v4.5.1-stable_mono_win64_console.exe");
        QTest::newRow("mono, Windows: one editor starts, not two")
            << QStringList{monoTwin, monoEditor} << "mono"
            << "Windows" << QStringList{monoEditor} << monoTwin << monoEditor << monoTwin;
        // Mono keeps the remaining programs in listing order, and path and run take the first.
        // "Godot_console.exe" has no "Godot.exe" beside it, so it is dropped without being
        // reported as a twin.
        QTest::newRow("mono: every other program starts too")
            << QStringList{"/m/Godot_console.exe", "/m/Godot_v4.2-stable_mono_x11.64",
                           "/m/tool.x86_64"}
            << "mono"
            << "Linux" << QStringList{"/m/Godot_v4.2-stable_mono_x11.64", "/m/tool.x86_64"} << ""
            << "/m/Godot_v4.2-stable_mono_x11.64"
            << "/m/Godot_v4.2-stable_mono_x11.64";
        // Only the last part of the path may be tested for the console marking; otherwise an
        // install folder such as "/my_console" would hide each editor in it.
        QTest::newRow("a folder's name makes no console build")
            << QStringList{"/my_console/Godot_v4.2-stable_x11.64"} << "no_mono"
            << "Windows" << QStringList{"/my_console/Godot_v4.2-stable_x11.64"} << ""
            << "/my_console/Godot_v4.2-stable_x11.64"
            << "/my_console/Godot_v4.2-stable_x11.64";
    }

    void programsOfAVersion() {
        QFETCH(QStringList, candidates);
        QFETCH(QString, mono);
        QFETCH(QString, os);
        QFETCH(QStringList, engines);
        QFETCH(QString, twin);
        QFETCH(QString, editor);
        QFETCH(QString, console);
        const Programs programs = programsAmong(candidates, mono);
        QCOMPARE(programs.engines, engines);
        // Reading an absent value as an empty text lets rows write "" for nothing. The flag of
        // editorToStart below is false for path and true for run.
        QCOMPARE(programs.consoleTwin.value_or(QString()), twin);
        QCOMPARE(editorToStart(programs, os, false).value_or(QString()), editor);
        QCOMPARE(editorToStart(programs, os, true).value_or(QString()), console);
    }

    // A version as an archive unpacks it: its items in the install folder, and its programs.
    void installedVersionIsMadeUpOfItsEntries_data() {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("mono");
        QTest::addColumn<QStringList>("items"); // sorted; empty: not installed
        QTest::addColumn<QStringList>("engines");
        QTest::addColumn<QString>("twin");

        // Holds 4.5.1 in both flavours and a standard 4.5 as a near miss. A slash nests entries,
        // each part with its own prefix. The library in the subfolder must not turn up among the
        // programs.
        const QStringList windows{
            "f:Godot_v4.5.1-stable_win64.exe",
            "f:Godot_v4.5.1-stable_win64_console.exe",
            "f:Godot_v4.5-stable_win64.exe",
            "d:Godot_v4.5.1-stable_mono_win64/f:Godot_v4.5.1-stable_mono_win64.exe",
            "d:Godot_v4.5.1-stable_mono_win64/f:Godot_v4.5.1-stable_mono_win64_console.exe",
            "d:Godot_v4.5.1-stable_mono_win64/d:GodotSharp_x64/f:a.dll"};
        QTest::newRow("standard: the editor and its twin")
            << windows << "no_mono"
            << QStringList{"Godot_v4.5.1-stable_win64.exe", "Godot_v4.5.1-stable_win64_console.exe"}
            << QStringList{"Godot_v4.5.1-stable_win64.exe"}
            << "Godot_v4.5.1-stable_win64_console.exe";
        // For mono the item is the folder as a whole, while engine and twin are paths inside it.
        // Items and programs can therefore differ.
        QTest::newRow("mono: the folder, the twin inside it")
            << windows << "mono" << QStringList{"Godot_v4.5.1-stable_mono_win64"}
            << QStringList{"Godot_v4.5.1-stable_mono_win64/Godot_v4.5.1-stable_mono_win64.exe"}
            << "Godot_v4.5.1-stable_mono_win64/Godot_v4.5.1-stable_mono_win64_console.exe";
        // Both folders hold 4.5.1 and both are items, but the first contains just a text file. The
        // programs must come from the folder with an editor, whichever is listed first.
        QTest::newRow("mono: the programs of the folder that has an editor")
            << QStringList{"d:Godot_v4.5.1-stable_mono_win64/f:readme.txt",
                           "d:Godot_v4.5.1-stable_mono_x11_64/f:Godot_v4.5.1-stable_mono_x11.64"}
            << "mono"
            << QStringList{"Godot_v4.5.1-stable_mono_win64", "Godot_v4.5.1-stable_mono_x11_64"}
            << QStringList{"Godot_v4.5.1-stable_mono_x11_64/Godot_v4.5.1-stable_mono_x11.64"} << "";
        QTest::newRow("not installed") << QStringList{"f:Godot_v4.5-stable_win64.exe"} << "mono"
                                       << QStringList{} << QStringList{} << "";
    }

    void installedVersionIsMadeUpOfItsEntries() {
        QFETCH(QStringList, entries);
        QFETCH(QString, mono);
        QFETCH(QStringList, items);
        QFETCH(QStringList, engines);
        QFETCH(QString, twin);
        QVERIFY(fixture::fill(folder->path(), entries));
        // Takes the list by value, so the names from the row stay relative and only the copy gets
        // the folder in front.
        const auto inFolder = [this](QStringList names) {
            for (QString& name : names)
                name.prepend(folder->path() + u'/');
            return names;
        };

        const std::optional<InstalledVersion> installed =
            installedVersion(folder->path(), QStringLiteral("4.5.1-stable"), mono);
        QCOMPARE(installed.has_value(), !items.isEmpty());
        // Reached without a value only when the row expects none, because the comparison above has
        // already failed otherwise.
        if (!installed) return;
        // Items are sorted because their order is the file system's. Engines are compared
        // unsorted, which works as the rows expect at most one.
        QStringList found = installed->items;
        found.sort();
        QCOMPARE(found, inFolder(items));
        QCOMPARE(installed->programs.engines, inFolder(engines));
        // An expected twin of "" must stay empty; putting the folder in front would turn it into a
        // path.
        QCOMPARE(installed->programs.consoleTwin.value_or(QString()),
                 twin.isEmpty() ? QString() : inFolder({twin}).constFirst());
    }

    void missingInstallFolderHoldsNothing_data() {
        QTest::addColumn<QString>(
            "relative"); // to the temporary folder; "<empty>" for the empty path
        // The empty path needs a marker, because joining an empty name to the temporary folder
        // would give that folder, which does exist.
        QTest::newRow("empty path") << "<empty>";
        QTest::newRow("nothing there") << "absent";
        // The path exists but is a file, and it even bears a valid version name. It must still
        // count as a missing install folder.
        QTest::newRow("a file") << "Godot_v4.2-stable_x11.64";
    }

    void missingInstallFolderHoldsNothing() {
        QFETCH(QString, relative);
        QVERIFY(fixture::fill(folder->path(), {"f:Godot_v4.2-stable_x11.64"}));
        const QString path = relative == u"<empty>" ? QString() : folder->path() + u'/' + relative;

        QVERIFY(installFolderMissing(path));
        QCOMPARE(getAllFiles(path, QStringLiteral("no_mono")), QStringList());
        QCOMPARE(getFile(path, QStringLiteral("4.2-stable"), QStringLiteral("no_mono")),
                 std::nullopt);
    }

    // Removal deletes what the lookup answers, so over many names and versions the lookup must
    // never answer an item that holds another version, a release for its pre-release included.
    void lookupNeverAnswersAnotherVersion() {
        // Six majors, seven minors (0 to 12 in steps of 2) and five forms each, without a patch or
        // with one of four, make 210 numbers. Four statuses turn them into 840 versions.
        QStringList numbers;
        for (int major = 1; major <= 6; ++major)
            for (int minor = 0; minor <= 12; minor += 2) {
                numbers << QStringLiteral("%1.%2").arg(major).arg(minor);
                // These patches are prefixes and suffixes of each other: 1.2.1 begins 1.2.10 and
                // 1.2.12, and 1.2 begins them all.
                for (int patch : {1, 2, 10, 12})
                    numbers << QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
            }
        const QStringList statuses{"stable", "rc1", "rc10", "beta2"};
        const QStringList shapes{"Godot_v%1-%2_linux.x86_64", "Godot_v%1_%2_x11.64",
                                 "Godot_v%1-%2_win64.exe", "%1-%2"};
        // A fixed seed installs the same versions on each run, so a failure can be repeated.
        QRandomGenerator random(20261216);
        QStringList versions;
        QStringList installed;
        for (const QString& number : numbers)
            for (const QString& status : statuses) {
                const QString version = number + u'-' + status;
                versions.append(version);
                // The draw is 0, 1 or 2 and only 0 installs, about 280 of the 840. The others
                // remain in versions and are asked for as well, which is how wrong answers come to
                // light.
                if (random.bounded(3) != 0) continue; // leave most versions uninstalled
                installed.append(version);
                const QString name = shapes.at(random.bounded(shapes.size())).arg(number, status);
                QVERIFY(fixture::makeEntry(folder->path(), QStringLiteral("f:") + name));
                // Each installed version gets a file and a folder, so one expected list serves
                // both flavours.
                QVERIFY(fixture::makeEntry(folder->path(),
                                           QStringLiteral("d:") + name + QStringLiteral("_mono")));
            }

        // Makes sure the draw left enough installed versions for the checks below to mean
        // something.
        QVERIFY(installed.size() > 100);
        installed.sort();
        for (const QString& mono : {QStringLiteral("no_mono"), QStringLiteral("mono")}) {
            QStringList answered;
            for (const QString& version : versions) {
                const std::optional<QString> item = getFile(folder->path(), version, mono);
                if (!item) continue;
                // Parses the version back out of the answered name. The folder part is cut off
                // first, as only the entry's own name may decide.
                QVERIFY2(versionTextOf(QFileInfo(*item).fileName()) == version,
                         qPrintable(version + QStringLiteral(" answered ") + *item));
                answered.append(version);
            }
            // Every installed version is found, in either flavour, and nothing else.
            answered.sort();
            // Equal lists prove both directions: a missing installed version and an answer for an
            // uninstalled one would each break the comparison.
            QCOMPARE(answered, installed);
            QStringList listed = getAllFiles(folder->path(), mono);
            listed.sort();
            QCOMPARE(listed, installed);
        }
    }
};

// Runs the tests with a QCoreApplication, so no window system is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ScannerTest)
#include "test_scanner.moc"
