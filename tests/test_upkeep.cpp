// SPDX-License-Identifier: MIT
#include "capturedoutput.h"
#include "hostbuilds.h"
#include "installfolder.h"

#include "flavour.h"
#include "settings.h"
#include "tree.h"
#include "upkeep.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using backend::InstalledUse;
using backend::PruneChoice;
using backend::Update;

namespace {

// "4.5-stable>4.5.1-stable": an update as a table writes it.
QList<Update> updatesOf(const QStringList& pairs) {
    // The part before the > is the installed version and the part after it the newer one, in the
    // order Update holds them.
    QList<Update> updates;
    for (const QString& pair : pairs)
        updates.append({pair.section(u'>', 0, 0), pair.section(u'>', 1)});
    return updates;
}

// A fixed moment in UTC, so ages counted in days come out the same whenever and wherever the tests
// run.
const QDateTime now = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);

// A version as prune weighs it: last started `usedDaysAgo` days ago (-1: never), installed
// `installedDaysAgo` days ago, asked for by `askedFor` projects.
InstalledUse use(const QString& key, int usedDaysAgo, int installedDaysAgo, int askedFor = 0) {
    // The key is split at its blank: "4.5-stable (mono)" gives the version 4.5-stable and the mono
    // flavour. The time of last use stays unset here.
    InstalledUse version{key.section(u' ', 0, 0), key.endsWith(u" (mono)"), std::nullopt,
                         now.addDays(-installedDaysAgo), askedFor};
    if (usedDaysAgo >= 0) version.lastUsed = now.addDays(-usedDaysAgo);
    return version;
}

// File modes are POSIX's: on Windows the data folder is its user's alone by where it is.
bool onlyTheOwnerReads(const QString& path) {
    if (fixture::onWindows()) return QFileInfo::exists(path);
    // One of these bits is enough to fail; what the owner may do isn't looked at.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther;
    return QFileInfo::exists(path) && !(QFile::permissions(path) & others);
}

// Those removed by their keys; those kept by their keys and why: "4.5-stable: WHY".
QStringList keysOf(const QList<PruneChoice>& choices, bool removed) {
    // The order of the choices is kept, so comparing these lists also checks the order
    // pruneChoices returns.
    QStringList keys;
    for (const PruneChoice& choice : choices)
        if (choice.remove == removed)
            keys.append(backend::usageKey(choice.version, choice.mono) +
                        (removed ? QString() : QStringLiteral(": ") + choice.why));
    return keys;
}

} // namespace

// Checks what keeps an install folder in order: which updates are out, when versions were last
// started, which ones to prune and how much disk they take. The choosing functions get their data
// as arguments, while the two records are real files below the data folder. Those paths come from
// the backend's globals APPDATA and APP_PATH, so init points them at new temporary folders for
// each row and cleanup empties them again.
class UpkeepTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> data;
    // The install folder, where the update rows put editors and the size test builds its tree.
    std::unique_ptr<QTemporaryDir> games;

  private Q_SLOTS:
    void init() {
        data = std::make_unique<QTemporaryDir>();
        games = std::make_unique<QTemporaryDir>();
        // The folder isn't created here, so a test that writes a record by hand has to make it
        // first.
        backend::APPDATA = data->filePath(QStringLiteral("orlund/")); // made by the first write
        backend::APP_PATH = games->path();
    }

    void cleanup() {
        backend::APPDATA.clear();
        backend::APP_PATH.clear();
    }

    void updatesFollowTheLines_data() {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<bool>("preReleases");
        QTest::addColumn<QStringList>("updates");
        // Deliberately not sorted, with pre-releases among the releases and with 4.10, which a
        // comparison as text would put before 4.3 or take for 4.1.
        const QStringList listed{"4.6-beta2",    "4.5.1-stable", "4.5-stable",   "4.5.2-rc1",
                                 "4.4.1-stable", "4.3-stable",   "3.6.1-stable", "4.10-stable"};
        // 4.5.2-rc1 is newer still, but pre-releases are off, so 4.5.1-stable is the answer.
        QTest::newRow("a newer patch") << QStringList{"4.5-stable"} << listed << false
                                       << QStringList{"4.5-stable>4.5.1-stable"};
        // 4.4-stable alone would have 4.4.1-stable as its update, but that one is installed
        // already, so the 4.4 line has nothing to report.
        QTest::newRow("the newest installed of the line speaks for it")
            << QStringList{"4.5-stable", "4.4-stable", "4.4.1-stable"} << listed << false
            << QStringList{"4.5-stable>4.5.1-stable"};
        QTest::newRow("up to date")
            << QStringList{"4.5.1-stable", "4.3-stable"} << listed << true << QStringList{};
        QTest::newRow("installed newer than listed")
            << QStringList{"4.5.3-stable"} << listed << false << QStringList{};
        // 4.1 is a line of its own and has nothing newer listed; 4.10-stable must not count as its
        // patch.
        QTest::newRow("a line's numbers as numbers, not another line's")
            << QStringList{"4.1-stable", "3.6-stable"} << listed << false
            << QStringList{"3.6-stable>3.6.1-stable"};
        // Pre-releases are on and 4.5.2-rc1 is listed, yet an installed release is offered
        // releases only.
        QTest::newRow("a pre-release is no update of a release")
            << QStringList{"4.5.1-stable"} << listed << true << QStringList{};
        QTest::newRow("an installed pre-release, the list without them")
            << QStringList{"4.6-beta1"} << listed << false << QStringList{};
        QTest::newRow("an installed pre-release, the list with them")
            << QStringList{"4.6-beta1"} << listed << true << QStringList{"4.6-beta1>4.6-beta2"};
        // The finished release is offered to its release candidate even with pre-releases off.
        QTest::newRow("a release after the pre-release")
            << QStringList{"4.3-rc1"} << listed << false << QStringList{"4.3-rc1>4.3-stable"};
        // The newest installed of the line is a beta here, so the line counts as a pre-release and
        // is offered the release candidate.
        QTest::newRow("a pre-release of a line with one installed")
            << QStringList{"4.5.1-stable", "4.5.2-beta1"} << listed << true
            << QStringList{"4.5.2-beta1>4.5.2-rc1"};
        QTest::newRow("nothing listed")
            << QStringList{"4.5-stable"} << QStringList{} << true << QStringList{};
    }

    void updatesFollowTheLines() {
        QFETCH(QStringList, installed);
        QFETCH(QStringList, listed);
        QFETCH(bool, preReleases);
        QFETCH(QStringList, updates);
        QCOMPARE(backend::updatesAmong(installed, listed, preReleases), updatesOf(updates));
    }

    // Each flavour apart, each newer version once, across starts; a damaged record is said once
    // and then replaced.
    void updatesAreSaidOnce_data() {
        QTest::addColumn<QStringList>("install");
        QTest::addColumn<QByteArray>("record"); // updates.json before; empty: none
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<int>("errorLines");
        const QString standard45 = QStringLiteral("f:Godot_v4.5-stable_linux.x86_64");
        const QString mono45 = QStringLiteral("d:Godot_v4.5-stable_mono_linux_x86_64");
        const QStringList listed{"4.5.1-stable", "4.5-stable"};
        QTest::newRow("standard") << QStringList{standard45} << QByteArray() << listed
                                  << QStringList{"Godot 4.5.1-stable is out; 4.5-stable is "
                                                 "installed."}
                                  << 0;
        QTest::newRow("both flavours")
            << QStringList{standard45, mono45} << QByteArray() << listed
            << QStringList{"Godot 4.5.1-stable is out; 4.5-stable is installed.",
                           "Godot 4.5.1-stable (mono) is out; 4.5-stable (mono) is installed."}
            << 0;
        // The record's entry has no (mono), so it silences the standard flavour and leaves the
        // mono one to be announced.
        QTest::newRow("said before") << QStringList{standard45, mono45}
                                     << backend::encodeSaidUpdates({"4.5.1-stable"}) << listed
                                     << QStringList{"Godot 4.5.1-stable (mono) is out; 4.5-stable "
                                                    "(mono) is installed."}
                                     << 0;
        // Valid JSON, but with a number where a version's text belongs. The record then counts as
        // empty: one line of error, and the update is announced as if for the first time.
        QTest::newRow("a damaged record")
            << QStringList{standard45} << QByteArray("{\"said\": [4]}") << listed
            << QStringList{"Godot 4.5.1-stable is out; 4.5-stable is installed."} << 1;
        QTest::newRow("nothing new") << QStringList{standard45} << QByteArray()
                                     << QStringList{"4.5-stable"} << QStringList{} << 0;
    }

    void updatesAreSaidOnce() {
        QFETCH(QStringList, install);
        QFETCH(QByteArray, record);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, said);
        QFETCH(int, errorLines);
        QVERIFY(fixture::fill(games->path(), install));
        if (!record.isEmpty()) {
            QVERIFY(QDir().mkpath(backend::APPDATA));
            QFile file(backend::updatesFilePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(record);
        }
        // Two rounds stand for two starts of the program. The second must print nothing at all,
        // which shows that the first wrote down what it said and replaced a damaged record.
        for (int start = 0; start < 2; ++start) {
            CapturedStdout out;
            CapturedStderr err;
            backend::sayUpdates(listed, false);
            const QString lines = QString::fromUtf8(out.text());
            // The lines come in the order of the row, with a line break after the last one too;
            // with nothing to say there isn't even an empty line.
            QCOMPARE(lines, start == 0 && !said.isEmpty() ? said.join(u'\n') + u'\n' : QString());
            QCOMPARE(err.text().count('\n'), start == 0 ? errorLines : 0);
        }
        if (said.isEmpty() && record.isEmpty())
            QVERIFY(!QFileInfo::exists(backend::updatesFilePath())); // nothing to remember
        else
            QVERIFY(onlyTheOwnerReads(backend::updatesFilePath()));
    }

    // The usage record as read back: each start a line, the later one the later start; a damaged
    // record is empty, said once, and the next start replaces it; a long one is folded.
    void usageIsRecorded_data() {
        QTest::addColumn<QByteArray>("before"); // empty: no record
        QTest::addColumn<QStringList>("after"); // its keys once 4.5-stable (mono) has started
        QTest::addColumn<int>("linesAfter");
        QTest::addColumn<int>("errorLines");
        // One start per line: the time in UTC, a tab, and the version's key.
        const QByteArray line = "2026-05-01T10:00:00Z\t4.4-stable\n";
        QTest::newRow("none") << QByteArray() << QStringList{"4.5-stable (mono)"} << 1 << 0;
        QTest::newRow("added to") << line << QStringList{"4.4-stable", "4.5-stable (mono)"} << 2
                                  << 0;
        // Three lines, but two keys: both starts of 4.5-stable (mono) stay in the file, and
        // reading gives the later one.
        QTest::newRow("the later line") << "2026-05-03T10:00:00Z\t4.5-stable (mono)\n" + line
                                        << QStringList{"4.4-stable", "4.5-stable (mono)"} << 3 << 0;
        // 400 lines of 32 bytes are 12,800 bytes, long enough for the record to be folded to one
        // line per version: one for 4.4-stable and one for the new start.
        QTest::newRow("long, folded")
            << line.repeated(400) << QStringList{"4.4-stable", "4.5-stable (mono)"} << 2 << 0;
        // In this row and the three after it a single bad line spoils the record. It is reported
        // once, and the file then holds nothing but the new start.
        QTest::newRow("no tab") << QByteArray("4.4-stable\n") << QStringList{"4.5-stable (mono)"}
                                << 1 << 1;
        QTest::newRow("no time") << QByteArray("yesterday\t4.4-stable\n")
                                 << QStringList{"4.5-stable (mono)"} << 1 << 1;
        // The time has the right shape, but February has no 30th day.
        QTest::newRow("no such day") << QByteArray("2026-02-30T10:00:00Z\t4.4-stable\n")
                                     << QStringList{"4.5-stable (mono)"} << 1 << 1;
        QTest::newRow("no version")
            << QByteArray("2026-05-01T10:00:00Z\t\n") << QStringList{"4.5-stable (mono)"} << 1 << 1;
    }

    void usageIsRecorded() {
        QFETCH(QByteArray, before);
        QFETCH(QStringList, after);
        QFETCH(int, linesAfter);
        QFETCH(int, errorLines);
        if (!before.isEmpty()) {
            QVERIFY(QDir().mkpath(backend::APPDATA));
            QFile file(backend::usageFilePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(before);
        }
        // Later than the times written in the rows, so it has to be the one read back. It is a
        // whole second, which lets it survive the record's text unchanged.
        const QDateTime started = now.addDays(3);
        {
            // This capture must end before the next one begins, so that errors from writing and
            // from reading are told apart.
            CapturedStderr err;
            backend::recordUse(QStringLiteral("4.5-stable"), backend::flavourText(true), started);
            QCOMPARE(err.text().count('\n'), errorLines);
        }
        CapturedStderr err;
        const backend::UsageRecord record = backend::readUsage();
        // Reading is silent even after a damaged record, because recordUse has already replaced
        // it.
        QCOMPARE(err.text(), QByteArray());
        QStringList keys = record.keys();
        keys.sort();
        QCOMPARE(keys, after);
        QCOMPARE(record.value(QStringLiteral("4.5-stable (mono)")), started);
        QFile file(backend::usageFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Counts lines in the file itself, since the keys alone can't show whether older starts
        // were kept or folded.
        QCOMPARE(file.readAll().count('\n'), linesAfter);
        // Checked where recordUse created the file. In the other rows the test wrote it first,
        // with default permissions.
        if (before.isEmpty()) QVERIFY(onlyTheOwnerReads(backend::usageFilePath()));
    }

    // Two starts at once each add their line whole: one that opened the record before the
    // other's line went in adds its own after it, never over it, and the record stays sound.
    void startsAtOnceKeepEachLine() {
        QVERIFY(QDir().mkpath(backend::APPDATA));
        backend::recordUse(QStringLiteral("4.3-stable"), backend::flavourText(false), now);
        // Opened while the record holds one line, and used only after another start has added a
        // second.
        backend::AppendingFile slower(backend::usageFilePath());
        QCOMPARE(slower.openError(), std::nullopt);
        backend::recordUse(QStringLiteral("4.4-stable"), backend::flavourText(false), now);
        // The line must go to the end as it is now, not as it was at opening. Written at the old
        // end, it would run over the line of 4.4-stable.
        QCOMPARE(slower.append("2026-06-01T12:00:00Z\t4.5-stable (mono)\n"), std::nullopt);

        CapturedStderr err;
        QStringList keys = backend::readUsage().keys();
        // No complaint means that no line was torn; the three keys below show that none was lost.
        QCOMPARE(err.text(), QByteArray());
        keys.sort();
        QCOMPARE(keys, (QStringList{"4.3-stable", "4.4-stable", "4.5-stable (mono)"}));
    }

    void pruneChooses_data() {
        QTest::addColumn<QList<InstalledUse>>("installed");
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("monoOnly");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("kept"); // KEY: WHY
        // With a limit of 90 days, a start 10 days ago keeps a version and one 100 days ago
        // doesn't. Both installs are 400 days old and so save neither.
        QTest::newRow("used recently, or long ago")
            << QList<InstalledUse>{use("4.5-stable", 10, 400), use("4.4-stable", 100, 400)} << 90
            << false << QStringList{"4.4-stable"}
            << QStringList{"4.5-stable: started within 90 days"};
        // With 5 days even the version started 10 days ago goes. 4.3-stable, idle for 500 days,
        // stays because projects ask for it, and so the folder isn't emptied.
        QTest::newRow("days given")
            << QList<InstalledUse>{use("4.5-stable", 10, 400), use("4.4-stable", 100, 400),
                                   use("4.3-stable", 500, 600, 2)}
            << 5 << false << QStringList{"4.5-stable", "4.4-stable"}
            << QStringList{"4.3-stable: 2 remembered projects ask for it"};
        QTest::newRow("never started counts from the install")
            << QList<InstalledUse>{use("4.6-stable", -1, 2), use("4.2-stable", -1, 200),
                                   use("4.5-stable", 1, 300)}
            << 90 << false << QStringList{"4.2-stable"}
            << QStringList{"4.6-stable: installed within 90 days",
                           "4.5-stable: started within 90 days"};
        // The later of the two dates decides: started 200 days ago, but installed 3 days ago.
        QTest::newRow("started long ago, installed again lately")
            << QList<InstalledUse>{use("4.5-stable", 200, 3), use("4.4-stable", 1, 300)} << 90
            << false << QStringList{}
            << QStringList{"4.5-stable: installed within 90 days",
                           "4.4-stable: started within 90 days"};
        QTest::newRow("asked for by a project")
            << QList<InstalledUse>{use("4.3-stable", 500, 600, 1), use("4.4-stable", 1, 600)} << 90
            << false << QStringList{}
            << QStringList{"4.3-stable: a remembered project asks for it",
                           "4.4-stable: started within 90 days"};
        QTest::newRow("the only one")
            << QList<InstalledUse>{use("4.3-stable", 500, 600)} << 90 << false << QStringList{}
            << QStringList{"4.3-stable: it is the only version that would be left"};
        // All three are past the limit, but one has to stay. The start 200 days ago beats the one
        // 300 days ago, and a version never started ranks behind both.
        QTest::newRow("the last one left is the one last used")
            << QList<InstalledUse>{use("4.5-stable", 300, 600), use("4.4-stable", 200, 600),
                                   use("4.3-stable (mono)", -1, 600)}
            << 90 << false << QStringList{"4.5-stable", "4.3-stable (mono)"}
            << QStringList{"4.4-stable: it is the only version that would be left"};
        // Without any start to compare, the higher version stays, and 4.10 is higher than 4.9 by
        // number though not as text.
        QTest::newRow("of the never used, the newest")
            << QList<InstalledUse>{use("4.10-stable", -1, 600), use("4.9-stable", -1, 600)} << 90
            << false << QStringList{"4.9-stable"}
            << QStringList{"4.10-stable: it is the only version that would be left"};
        // Standard versions aren't weighed here: 4.4-stable is past the limit as well but appears
        // in neither list.
        QTest::newRow("mono only")
            << QList<InstalledUse>{use("4.4-stable", 300, 600), use("4.4-stable (mono)", 300, 600),
                                   use("4.5-stable (mono)", 1, 600)}
            << 90 << true << QStringList{"4.4-stable (mono)"}
            << QStringList{"4.5-stable (mono): started within 90 days"};
        // The last mono version may go because a standard one remains; the rule that one version
        // must be left counts both flavours.
        QTest::newRow("mono only, a standard one stays")
            << QList<InstalledUse>{use("4.4-stable", 1, 600), use("4.4-stable (mono)", 300, 600)}
            << 90 << true << QStringList{"4.4-stable (mono)"} << QStringList{};
    }

    void pruneChooses() {
        QFETCH(QList<InstalledUse>, installed);
        QFETCH(int, days);
        QFETCH(bool, monoOnly);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, kept);
        const QList<PruneChoice> choices = backend::pruneChoices(installed, now, days, monoOnly);
        QCOMPARE(keysOf(choices, true), removed);
        QCOMPARE(keysOf(choices, false), kept);
        for (const PruneChoice& choice : choices)
            QCOMPARE(choice.why.isEmpty(), choice.remove); // each kept one says why
    }

    void olderPatchesOfTheLines_data() {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("older");
        const QStringList installed{"4.5-stable", "4.5.1-stable", "4.5.2-rc1",
                                    "4.4-stable", "4.5.1-beta1",  "3.6-stable"};
        // 4.5.1-stable is the newest release of the line. What is below it counts as older, its
        // own beta included, while 4.5.2-rc1 is above it and isn't listed. The result runs from
        // newer to older.
        QTest::newRow("one line") << installed << QStringList{"4.5"}
                                  << QStringList{"4.5.1-beta1", "4.5-stable"};
        QTest::newRow("lines alone") << installed << QStringList{"4.4", "3.6"} << QStringList{};
        // Without a release in the line there is nothing to measure against, so even the older
        // beta isn't listed.
        QTest::newRow("only a pre-release")
            << QStringList{"4.6-beta1", "4.6-beta2"} << QStringList{"4.6"} << QStringList{};
    }

    void olderPatchesOfTheLines() {
        QFETCH(QStringList, installed);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, older);
        QCOMPARE(backend::olderPatches(installed, lines), older);
    }

    // What the disk holds, as du counts it: a folder's own blocks, its files' and its sub-folders',
    // a link as a link.
    void sizeOnDiskIsWhatDuSays() {
#ifndef Q_OS_LINUX
        QSKIP("du and its block counts are Linux's here");
#else
        const QString du = QStandardPaths::findExecutable(QStringLiteral("du"));
        if (du.isEmpty()) QSKIP("no du");
        const QString root = games->filePath(QStringLiteral("Godot_v4.5-stable_mono_linux_x86_64"));
        // Makes the parent folders too, which the files below need, as opening a file creates no
        // folder.
        QVERIFY(QDir().mkpath(root + QStringLiteral("/GodotSharp/Api/Debug")));
        for (const auto& [name, bytes] : {std::pair{"/engine", 300000},
                                          {"/GodotSharp/a.dll", 5000},
                                          {"/GodotSharp/Api/Debug/b.dll", 70000},
                                          {"/empty", 0}}) {
            QFile file(root + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(QByteArray(bytes, 'x')), qint64(bytes));
        }
        // Following this link would add the size of the whole /usr; du counts just the link itself
        // unless told otherwise.
        QVERIFY(QFile::link(QStringLiteral("/usr"), root + QStringLiteral("/link")));
        QProcess count;
        // -s asks for one total for the folder and -B1 for bytes; the default unit would be larger
        // and the numbers wouldn't compare.
        count.start(du, {QStringLiteral("-s"), QStringLiteral("-B1"), root});
        QVERIFY(count.waitForFinished(60000));
        QCOMPARE(backend::sizeOnDisk(root),
                 count.readAllStandardOutput().split('\t').value(0).toLongLong());
        // A single file can be measured too. Its blocks are counted whole, hence at least its
        // length and not exactly that.
        QVERIFY(backend::sizeOnDisk(root + QStringLiteral("/engine")) >= 300000);
        // A path that doesn't exist takes no space and isn't an error.
        QCOMPARE(backend::sizeOnDisk(root + QStringLiteral("/gone")), 0);
#endif
    }
};

QTEST_GUILESS_MAIN(UpkeepTest)
#include "test_upkeep.moc"
