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
    script.write("#!/bin/sh\ntouch \"$0.ran\"\n");
    return script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                 QFileDevice::ExeOwner);
}

[[maybe_unused]] bool ran(const QString& path) {
    return QFile::exists(path + QStringLiteral(".ran"));
}

} // namespace

class InstalledTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> folder;
    QString at(const QString& relative) const { return folder->path() + u'/' + relative; }

  private Q_SLOTS:
    void init() {
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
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
        const QString first = fixture::listingOrder(folder->path()).constFirst();
        const QString second = names.at(names.indexOf(first) == 0 ? 1 : 0);

        QCOMPARE(launch(QStringLiteral("4.2-stable"), QStringLiteral("no_mono")), 0);
        QTRY_VERIFY(ran(at(first)));
        QTRY_COMPARE_WITH_TIMEOUT(fixture::runningFrom(folder->path()), 0, 30000);
        QVERIFY(!ran(at(second)));
#endif
    }

    void launchStartsEveryMatchingFileOfAMonoFolder() {
#ifndef Q_OS_UNIX
        QSKIP("the stand-in engines are shell scripts");
#else
        const QString mono = QStringLiteral("Godot_v4.2-stable_mono_linux_x86_64");
        QVERIFY(fixture::fill(folder->path(),
                              {"d:" + mono + "/d:data_64", "d:" + mono + "/f:notes.txt"}));
        QVERIFY(makeEngine(at(mono + "/Godot_v4.2-stable_mono_linux.x86_64")));
        QVERIFY(makeEngine(at(mono + "/Godot_console.exe")));
        QVERIFY(makeEngine(at(mono + "/helper.sh")));

        QCOMPARE(launch(QStringLiteral("4.2-stable"), QStringLiteral("mono")), 0);
        QTRY_VERIFY(ran(at(mono + "/Godot_v4.2-stable_mono_linux.x86_64")));
        QTRY_VERIFY(ran(at(mono + "/Godot_console.exe")));
        QTRY_COMPARE_WITH_TIMEOUT(fixture::runningFrom(folder->path()), 0, 30000);
        QVERIFY(!ran(at(mono + "/helper.sh")));
#endif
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
        updateSettings(QString(), QStringLiteral("token"));
        QCOMPARE(launch(QStringLiteral("4.2-stable"), QStringLiteral("no_mono")), 1);
        QCOMPARE(removeGodot(QStringLiteral("4.2-stable"), QStringLiteral("no_mono")), 1);
        QVERIFY(QFile::exists(at("Godot_v4.2-stable_x11.64")));
    }

    void removalDeletesTheFirstFileOnly() {
        QVERIFY(fixture::fill(folder->path(),
                              {"f:Godot_v4.2-stable_x11.64", "f:Godot_v4.2-stable_x11.64.console",
                               "f:Godot_v4.3-stable_x11.64"}));
        const QString first =
            fixture::listingOrder(folder->path()).filter(QStringLiteral("4.2-stable")).constFirst();
        const std::optional<QString> before =
            getFile(QStringLiteral("4.2-stable"), QStringLiteral("no_mono"));
        QVERIFY(before && *before == at(first));

        QCOMPARE(removeGodot(QStringLiteral("4.2-stable"), QStringLiteral("no_mono")), 0);
        QVERIFY(!QFile::exists(*before));
        const std::optional<QString> after =
            getFile(QStringLiteral("4.2-stable"), QStringLiteral("no_mono"));
        QVERIFY(after && *after != *before);
        QVERIFY(QFile::exists(at("Godot_v4.3-stable_x11.64")));
    }

    void removalDeletesAMonoFolderButNotWhatItsLinksPointAt() {
        QTemporaryDir outside;
        QVERIFY(fixture::fill(outside.path(), {"f:precious.txt", "d:shared/f:keep.txt"}));
        const QString mono = at(QStringLiteral("Godot_v4.2-stable_mono_linux_x86_64"));
        QVERIFY(fixture::fill(folder->path(),
                              {"d:Godot_v4.2-stable_mono_linux_x86_64/d:GodotSharp/f:a.dll"}));
        QVERIFY(QFile::link(outside.path() + "/precious.txt", mono + "/link-to-file"));
        QVERIFY(QFile::link(outside.path() + "/shared", mono + "/GodotSharp/link-to-folder"));

        QCOMPARE(removeGodot(QStringLiteral("4.2-stable"), QStringLiteral("mono")), 0);
        QVERIFY(!QFileInfo::exists(mono));
        QVERIFY(QFile::exists(outside.path() + "/precious.txt"));
        QVERIFY(QFile::exists(outside.path() + "/shared/keep.txt"));
    }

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
        QVERIFY(fixture::asUnprivileged(
            [] { return removeGodot(QStringLiteral("4.2-stable"), QStringLiteral("mono")) == 1; }));
        QVERIFY(errors.text().contains("Could not remove all of"));
        QVERIFY(QFile::exists(at(mono + "/locked/engine.x86_64")));
        QFile::setPermissions(at(mono + "/locked"), QFileDevice::ReadOwner |
                                                        QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner);
#endif
    }

    void removalOfWhatIsNotInstalledAnswersOne() {
        QVERIFY(fixture::fill(folder->path(), {"d:Godot_v4.2-stable_mono_x11_64"}));
        QCOMPARE(removeGodot(QStringLiteral("4.2-stable"), QStringLiteral("no_mono")), 1);
        QCOMPARE(removeGodot(QStringLiteral("No options available"), QStringLiteral("mono")), 1);
        QVERIFY(QFileInfo::exists(at("Godot_v4.2-stable_mono_x11_64")));
    }
};

QTEST_GUILESS_MAIN(InstalledTest)
#include "test_installed.moc"
