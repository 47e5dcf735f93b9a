// SPDX-License-Identifier: MIT
#include "versions.h"

#include <QtTest>

using namespace backend;
using namespace Qt::StringLiterals;

// Data-driven checks of the backend functions that order, read and judge version texts. Each slot
// ending in _data fills a table, and the slot of the same name without that ending runs once per
// row, fetching its columns by name, so names and types must agree in both. The class holds no
// state, so neither rows nor tests depend on each other.
class VersionsTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void ordersNewestFirst_data() {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("byText");    // numbers compared as plain text
        QTest::addColumn<QStringList>("byNumbers"); // numbers compared as numbers

        // The releases as they are today: both orders agree.
        const QStringList today{"4.5.1-stable", "4.5-stable",     "4.4.1-stable", "4.4-stable",
                                "4.3-stable",   "4.2.2-stable",   "4.2-stable",   "4.0-stable",
                                "3.6-stable",   "3.5.3-stable",   "3.2.3-stable", "3.0-stable",
                                "2.1.6-stable", "2.0.4.1-stable", "2.0-stable",   "1.1-stable",
                                "1.0-stable"};
        // A fixed disorder, so that a failure repeats: reversed, the list starts at 1.0-stable,
        // and rotated by 7 it starts at 3.5.3-stable, with 1.0-stable right after 4.5.1-stable.
        // The input is then neither newest first nor oldest first.
        QStringList shuffled = today;
        std::reverse(shuffled.begin(), shuffled.end());
        std::rotate(shuffled.begin(), shuffled.begin() + 7, shuffled.end());
        QTest::newRow("today's releases") << shuffled << today << today;

        // As text, 4.10 falls below 4.2 because '1' sorts before '2'; as numbers, 10 is above 9.
        QTest::newRow("a two-digit number")
            << QStringList{"3.6-stable", "4.10-stable", "4.2-stable", "4.9-stable"}
            << QStringList{"4.9-stable", "4.2-stable", "4.10-stable", "3.6-stable"}
            << QStringList{"4.10-stable", "4.9-stable", "4.2-stable", "3.6-stable"};
        // Plain characters would put dev2 above beta3 and alpha1. It must come last in both
        // orders, so the status has a rank of its own even where the numbers are compared as text.
        const QStringList statuses{"4.6-stable", "4.6-rc1", "4.6-beta3", "4.6-alpha1", "4.6-dev2"};
        QTest::newRow("dev, alpha, beta, rc, release")
            << QStringList{"4.6-rc1", "4.6-dev2", "4.6-stable", "4.6-alpha1", "4.6-beta3"}
            << statuses << statuses;
        // The number after rc is compared as a number in both orders: rc10 is above rc9, and rc
        // without a number is below rc2.
        const QStringList candidates{"4.6-rc10", "4.6-rc9", "4.6-rc2", "4.6-rc"};
        QTest::newRow("the status's number as a number")
            << QStringList{"4.6-rc9", "4.6-rc", "4.6-rc10", "4.6-rc2"} << candidates << candidates;
        const QStringList mixed{"4.6-dev1", "4.5.1-stable", "4.5.1-rc2", "4.5-stable", "4.5-beta1"};
        QTest::newRow("a pre-release between releases")
            << QStringList{"4.5-stable", "4.5.1-rc2", "4.6-dev1", "4.5-beta1", "4.5.1-stable"}
            << mixed << mixed;
        // Only the part before the dash depends on the chosen order: 4.9 and 4.10 change places,
        // while beta1 stays above dev1.
        QTest::newRow("pre-releases of a two-digit number")
            << QStringList{"4.9-stable", "4.10-beta1", "4.10-dev1"}
            << QStringList{"4.9-stable", "4.10-beta1", "4.10-dev1"}
            << QStringList{"4.10-beta1", "4.10-dev1", "4.9-stable"};
        // As characters, custom sorts below rc1; it must still stand above it, because a status
        // other than dev, alpha, beta or rc ranks with the releases.
        const QStringList other{"4.2-stable", "4.2-custom", "4.2-rc1"};
        QTest::newRow("any other status counts as a release")
            << QStringList{"4.2-rc1", "4.2-custom", "4.2-stable"} << other << other;
    }

    void ordersNewestFirst() {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, byText);
        QFETCH(QStringList, byNumbers);
        QCOMPARE(newestFirst(texts, NumberOrder::Text), byText);
        QCOMPARE(newestFirst(texts, NumberOrder::Numeric), byNumbers);
    }

    // Plain text order is what the list always had: for releases alone it must stay exactly that.
    void textOrderOfReleasesIsCharacterOrder() {
        // Here '-' sorts before '.', '.' before the digits and the digits before '_', so the tags
        // come out as 4.2_x, 4.2.2, 4.2.10, 4.2, 4.10, 4, 3.6 and 10.0.
        const QStringList tags{"4.2-stable",    "4.10-stable", "4.2.2-stable", "3.6-stable",
                               "4.2.10-stable", "10.0-stable", "4.2_x-stable", "4-stable"};
        QStringList expected = tags;
        std::sort(expected.begin(), expected.end(), std::greater<>());
        QCOMPARE(newestFirst(tags, NumberOrder::Text), expected);
    }

    void readsTheVersionOfAnEntry_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version"); // empty: the name stands for no version

        QTest::newRow("release") << "Godot_v4.2.1-stable_linux.x86_64"
                                 << "4.2.1-stable";
        // An underscore before the status is read like a dash, and the version comes back with the
        // dash.
        QTest::newRow("release, underscore") << "Godot_v3.6_stable_x11.64"
                                             << "3.6-stable";
        QTest::newRow("release candidate") << "Godot_v4.6-rc1_linux.x86_64"
                                           << "4.6-rc1";
        QTest::newRow("mono folder") << "Godot_v4.6-rc1_mono_linux_x86_64"
                                     << "4.6-rc1";
        QTest::newRow("dev snapshot, Windows") << "Godot_v4.5-dev3_win64.exe"
                                               << "4.5-dev3";
        QTest::newRow("alpha, two digits") << "Godot_v4.0-alpha12_x11.64"
                                           << "4.0-alpha12";
        QTest::newRow("status read with a dash") << "Godot_v4.6_beta2_linux.x86_64"
                                                 << "4.6-beta2";
        QTest::newRow("status without a number") << "Godot_v4.6-beta_linux.x86_64"
                                                 << "4.6-beta";
        QTest::newRow("leftover archive") << "Godot_v4.6.1-rc2_linux.x86_64.zip"
                                          << "4.6.1-rc2";
        QTest::newRow("two-digit number") << "Godot_v14.6-rc1_linux.x86_64"
                                          << "14.6-rc1";
        // Two versions in one name leave it open which is meant, so the answer is none rather than
        // the first.
        QTest::newRow("two pre-releases") << "Godot_v4.6-rc1_and_4.6-rc2"
                                          << "";
        // The status has to end where its word ends: dev must not be taken out of devtools.
        QTest::newRow("a word that starts like a status") << "Godot_v4.6-devtools_x11.64"
                                                          << "";
        QTest::newRow("case-sensitive") << "Godot_v4.6-RC1_linux.x86_64"
                                        << "";
        QTest::newRow("no number") << "notes-rc1.txt"
                                   << "";
        QTest::newRow("the download file") << "Godot.zip"
                                           << "";
    }

    void readsTheVersionOfAnEntry() {
        QFETCH(QString, name);
        QFETCH(QString, version);
        // No version is turned into an empty text, so that one text column can hold both outcomes.
        QCOMPARE(versionTextOf(name).value_or(QString()), version);
    }

    void tellsPreReleases_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("preRelease");
        QTest::newRow("release") << "4.6-stable" << false;
        QTest::newRow("candidate") << "4.6-rc1" << true;
        QTest::newRow("dev, no number") << "4.6-dev" << true;
        // The status must be the whole rest of the text. With -hotfix behind it, rc1 is an unknown
        // status, and that counts as a release.
        QTest::newRow("more after the status") << "4.6-rc1-hotfix" << false;
        QTest::newRow("placeholder") << "No options available" << false;
    }

    void tellsPreReleases() {
        QFETCH(QString, text);
        QFETCH(bool, preRelease);
        QCOMPARE(isPreRelease(text), preRelease);
    }

    // A tag names files and folders, so anything that could make it a path is no version.
    void tellsTagsThatAreNames_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("name");
        QTest::newRow("release") << "4.5.1-stable" << true;
        QTest::newRow("pre-release") << "4.6-rc1" << true;
        QTest::newRow("a status of its own") << "4.6-rc1-hotfix_2" << true;
        QTest::newRow("one dot at a time") << "4.5.1.2-stable." << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("slash") << "4.5-stable/../../x" << false;
        QTest::newRow("slash alone") << "/" << false;
        QTest::newRow("backslash") << "4.5-stable\\x" << false;
        QTest::newRow("two dots inside") << "4.5..1-stable" << false;
        QTest::newRow("two dots alone") << ".." << false;
        QTest::newRow("one dot alone") << "." << false;
        QTest::newRow("hidden") << ".4.5-stable" << false;
        // The templates folder of 4.2.2-stable is named 4.2.2.stable, with a dot for the dash. By
        // the same change "-." would become "..", the parent folder.
        QTest::newRow("a dash first, a dot after: the folder above as templates") << "-." << false;
        QTest::newRow("a dash alone") << "-" << false;
        QTest::newRow("blank") << "4.5 -stable" << false;
        QTest::newRow("blank at the end") << "4.5-stable " << false;
        QTest::newRow("tab") << "4.5-stable\t" << false;
        // A check for the plain blank alone would let this character through.
        QTest::newRow("no-break space") << u"4.5\u00a0-stable"_s << false;
        QTest::newRow("line break") << "4.5-stable\nx" << false;
        QTest::newRow("escape") << "4.5-stable\x1b[2J" << false;
        // U+009B is the single-character form of escape followed by '[', so refusing the escape
        // character alone would not be enough.
        QTest::newRow("C1 control") << u"4.5-stable\u009b2J"_s << false;
        // Built from a QChar because a literal that starts with NUL would end there and only
        // repeat the empty row.
        QTest::newRow("NUL") << QString(QChar(0)) + QStringLiteral("4.5-stable") << false;
        QTest::newRow("direction override") << u"4.5-stable\u202e"_s << false;
        // Letters are not limited to ASCII; the rule is against separators, blanks, control and
        // direction characters.
        QTest::newRow("letters of another script") << u"4.5-st\u00e4ble"_s << true;
    }

    void tellsTagsThatAreNames() {
        QFETCH(QString, tag);
        QFETCH(bool, name);
        QCOMPARE(isSafeTag(tag), name);
    }

    // A version as a person or a project's files name it, against the release it asks for and
    // the installed versions it finds among 4.5.1-stable, 4.5-stable and 4.4-rc1.
    void readsTheVersionAskedFor_data() {
        QTest::addColumn<QString>("text");
        // Held as an int because the enumeration has no value for a text that is no version.
        QTest::addColumn<int>("kind"); // -1: no version
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("found"); // empty: none
        using Kind = VersionRequest::Kind;
        QTest::newRow("exact") << "4.5.1-stable" << int(Kind::Exact) << "4.5.1-stable"
                               << "4.5.1-stable";
        QTest::newRow("a pre-release") << "4.4-rc1" << int(Kind::Exact) << "4.4-rc1"
                                       << "4.4-rc1";
        // Three numbers without a status name one release. The request keeps the text 4.5.1, and
        // only the search among the installed versions adds the status.
        QTest::newRow("a release's number") << "4.5.1" << int(Kind::Release) << "4.5.1"
                                            << "4.5.1-stable";
        QTest::newRow("a line: its newest") << "4.5" << int(Kind::Line) << "4.5"
                                            << "4.5.1-stable";
        // .NET's tools write the release 4.5 as 4.5.0; Godot's tags never hold a .0 patch.
        QTest::newRow("a .0 patch: the release without one")
            << "4.5.0" << int(Kind::Exact) << "4.5-stable"
            << "4.5-stable";
        QTest::newRow("a .00 patch") << "4.5.00" << int(Kind::Exact) << "4.5-stable"
                                     << "4.5-stable";
        // Dropping the zero patch gives the tag's own spelling, so 4.5.0-stable finds 4.5-stable.
        QTest::newRow("a .0 patch, exact") << "4.5.0-stable" << int(Kind::Exact) << "4.5-stable"
                                           << "4.5-stable";
        QTest::newRow("a .0 patch, a pre-release") << "4.4.0-rc1" << int(Kind::Exact) << "4.4-rc1"
                                                   << "4.4-rc1";
        // The zero is the second number here, not a patch, so it stays; none of the three
        // installed versions belongs to 4.0.
        QTest::newRow("a 0 that is no patch") << "4.0" << int(Kind::Line) << "4.0"
                                              << "";
        // Only a patch that is zero as a whole is dropped, not one that merely ends in 0.
        QTest::newRow("a patch of 10") << "4.5.10" << int(Kind::Release) << "4.5.10"
                                       << "";
        QTest::newRow("a fourth part") << "4.5.0.0" << -1 << ""
                                       << "";
        QTest::newRow("one number") << "4" << -1 << ""
                                    << "";
    }

    void readsTheVersionAskedFor() {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QString, asked);
        QFETCH(QString, found);
        const std::optional<VersionRequest> request = parseVersionRequest(text);
        QCOMPARE(request.has_value(), kind >= 0);
        // Rows of kind -1 end here, since there is no request to look into.
        if (!request) return;
        QCOMPARE(int(request->kind), kind);
        QCOMPARE(request->text, asked);
        QCOMPARE(
            resolveVersion(*request, {"4.5.1-stable", "4.5-stable", "4.4-rc1"}).value_or(QString()),
            found);
    }
};

// Needs no window system: only a QCoreApplication is created. The moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(VersionsTest)
#include "test_versions.moc"
