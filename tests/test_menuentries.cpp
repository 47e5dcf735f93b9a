// SPDX-License-Identifier: MIT
#include "menuentries.h"

#include "installfolder.h"
#include "settings.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace backend;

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
        QTest::newRow("a space") << "/home/ann/My Games/godot"
                                 << "\"/home/ann/My Games/godot\"";
        QTest::newRow("a percent sign") << "/g/100%/godot"
                                        << "/g/100%%/godot";
        QTest::newRow("a field code look-alike") << "/g/%f"
                                                 << "/g/%%f";
        QTest::newRow("quotes and a dollar") << "/g/\"a\" $HOME"
                                             << R"("/g/\\"a\\" \\$HOME")";
        QTest::newRow("a backslash") << "/g/a\\b"
                                     << R"("/g/a\\\\b")";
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
        QTest::newRow("mono, in an awkward folder")
            << "/home/ann/100% \"fun\" $games/Godot_v4.5.1-stable_mono_linux.x86_64" << true;
    }

    void entriesValidate() {
        QFETCH(QString, editor);
        QFETCH(bool, mono);
        const QString validator =
            QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        if (validator.isEmpty()) QSKIP("desktop-file-validate is not installed");
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("orlund-godot-4.5.1-stable.desktop"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(menuEntryText(QStringLiteral("4.5.1-stable"), mono, editor,
                                 QStringLiteral("/home/ann/godot"))
                       .toUtf8());
        file.close();
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {path});
        QVERIFY(validate.waitForFinished());
        QCOMPARE(validate.readAll(), QByteArray());
        QCOMPARE(validate.exitCode(), 0);
    }

    // At the window's start, entries follow what the install folder holds: gone versions lose
    // theirs, installed ones without one get one; another folder's entries and other files stay.
    void startUpReconcilesTheEntries() {
#ifdef Q_OS_WIN
        QSKIP("the application menu's entries are Linux's; the Start menu's are not written yet");
#endif
        QTemporaryDir data;
        QTemporaryDir games;
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        OS = QStringLiteral("Linux");
        updateSettings(games.path(), QString());
        QVERIFY(fixture::fill(games.path(), {"f:Godot_v4.5-stable_linux.x86_64",
                                             "d:Godot_v4.4-stable_mono_linux_x86_64/f:"
                                             "Godot_v4.4-stable_mono_linux.x86_64"}));
        const QDir applications(data.path() + QStringLiteral("/applications"));
        QVERIFY(applications.mkpath(QStringLiteral(".")));
        const auto write = [&](const QString& name, const QString& text) {
            QFile file(applications.filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) > 0;
        };
        // Gone from this folder; kept elsewhere; a file of someone else's.
        QVERIFY(write(QStringLiteral("orlund-godot-4.3-stable.desktop"),
                      menuEntryText(QStringLiteral("4.3-stable"), false, QStringLiteral("/x"),
                                    games.path())));
        const QString elsewhere = menuEntryText(QStringLiteral("4.2-stable"), false,
                                                QStringLiteral("/y"), QStringLiteral("/other"));
        QVERIFY(write(QStringLiteral("orlund-godot-4.2-stable.desktop"), elsewhere));
        QVERIFY(write(QStringLiteral("orlund-godot-notes.desktop"), QStringLiteral("mine")));

        reconcileMenuEntries();

        QCOMPARE(
            applications.entryList(QDir::Files, QDir::Name),
            QStringList({"orlund-godot-4.2-stable.desktop", "orlund-godot-4.4-stable-mono.desktop",
                         "orlund-godot-4.5-stable.desktop", "orlund-godot-notes.desktop"}));
        QFile kept(applications.filePath(QStringLiteral("orlund-godot-4.2-stable.desktop")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(kept.readAll()), elsewhere);
        QFile mono(applications.filePath(QStringLiteral("orlund-godot-4.4-stable-mono.desktop")));
        QVERIFY(mono.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(mono.readAll()).contains(u"\nName=Godot 4.4-stable (mono)\n"));
        qunsetenv("XDG_DATA_HOME");
    }
};

QTEST_GUILESS_MAIN(MenuEntriesTest)
#include "test_menuentries.moc"
