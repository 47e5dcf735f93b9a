// SPDX-License-Identifier: MIT
#include "menuentries.h"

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
};

QTEST_GUILESS_MAIN(MenuEntriesTest)
#include "test_menuentries.moc"
