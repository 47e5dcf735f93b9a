// SPDX-License-Identifier: MIT
#include "text.h"

#include <QtTest>

using namespace backend;
using namespace Qt::StringLiterals;

// Checks the backend's small text functions with tables of inputs and expected results. They work
// on their arguments alone, so there is no init, no folder and no order between the tests.
class TextTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // The search goes through the text once. At a position where both needles match, the one
    // listed first is taken, and the search goes on behind the hit.
    void hitsAreFoundLeftToRightWithoutOverlap_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QStringList>("hits");

        QTest::newRow("none") << "Godot.zip"
                              << "linux"
                              << "x11" << QStringList{};
        // Hits come in the order of the text, not of the needles: x11 begins at offset 2, linux at
        // 6.
        QTest::newRow("in text order") << "a_x11_linux"
                                       << "linux"
                                       << "x11" << QStringList{"x11", "linux"};
        // The 64 at offset 4 lies inside the longer hit, so it isn't reported on its own.
        QTest::newRow("first needle wins a tie") << "x86_64"
                                                 << "x86_64"
                                                 << "64" << QStringList{"x86_64"};
        // Both needles match at offset 0 and the first listed wins; the search resumes at offset
        // 2, giving two hits and not the three overlapping ones.
        QTest::newRow("no overlap") << "aaaa"
                                    << "aa"
                                    << "a" << QStringList{"aa", "aa"};
        QTest::newRow("case-sensitive") << "Linux_linux"
                                        << "linux"
                                        << "x11" << QStringList{"linux"};
        // The 64 at offset 0 counts, x86_64 follows at offset 3, and the 64 within it doesn't
        // count again.
        QTest::newRow("later hits counted") << "64_x86_64"
                                            << "x86_64"
                                            << "64" << QStringList{"64", "x86_64"};
    }

    void hitsAreFoundLeftToRightWithoutOverlap() {
        QFETCH(QString, text);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QStringList, hits);
        QCOMPARE(hitsOf(text, {first, second}), hits);
        // The count has to agree with the list for the same needles.
        QCOMPARE(countHits(text, {first, second}), hits.size());
    }

    void versionNumberEndsAtTheFirstDash_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("number");
        QTest::newRow("tag") << "4.2.1-stable"
                             << "4.2.1";
        QTest::newRow("two dashes") << "4.3-rc-2"
                                    << "4.3";
        // Text without a dash comes back whole, so a placeholder can be passed through unchanged.
        QTest::newRow("placeholder") << "No options available"
                                     << "No options available";
        QTest::newRow("leading dash") << "-stable"
                                      << "";
    }

    void versionNumberEndsAtTheFirstDash() {
        QFETCH(QString, text);
        QFETCH(QString, number);
        QCOMPARE(versionNumber(text), number);
    }

    // Outside text reaches the console on one line, with nothing a terminal would act on; every
    // line the console prints keeps its blanks and tabs, and nothing else a terminal acts on.
    void outsideTextIsShownSafely_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown"); // printable
        QTest::addColumn<QString>("kept");  // withoutControls
        QTest::newRow("plain") << "Bad credentials"
                               << "Bad credentials"
                               << "Bad credentials";
        // In printable a run of blanks, tabs and line breaks becomes one blank and those at the
        // ends vanish. In withoutControls a tab stays, and \r and \n become one replacement
        // character each.
        QTest::newRow("lines and tabs join")
            << "Bad\r\ncredentials\t now\n"
            << "Bad credentials now" << u"Bad\ufffd\ufffdcredentials\t now\ufffd"_s;
        // Only the escape and bell characters are replaced; the rest of the sequence stays as
        // ordinary, readable text.
        QTest::newRow("escape sequence")
            << "4.5\x1b[2J\x1b]0;title\x07" << u"4.5\ufffd[2J\ufffd]0;title\ufffd"_s
            << u"4.5\ufffd[2J\ufffd]0;title\ufffd"_s;
        // U+009B does the work of escape and [ in one character, so looking for escape alone would
        // miss it.
        QTest::newRow("C1 control sequence introducer")
            << u"a\u009b31mb"_s << u"a\ufffd31mb"_s << u"a\ufffd31mb"_s;
        QTest::newRow("delete") << "a\x7f" << u"a\ufffd"_s << u"a\ufffd"_s;
        // Built from a QChar because a plain literal would end at the NUL.
        QTest::newRow("NUL") << QString(QChar(0)) + QStringLiteral("a") << u"\ufffda"_s
                             << u"\ufffda"_s;
        // U+202E isn't a control character but a format one; it would make a terminal show the
        // text after it backwards.
        QTest::newRow("direction override")
            << u"abc\u202efed"_s << u"abc\ufffdfed"_s << u"abc\ufffdfed"_s;
        QTest::newRow("other scripts stay")
            << u"Gr\u00fc\u00dfe \u4f60\u597d"_s << u"Gr\u00fc\u00dfe \u4f60\u597d"_s
            << u"Gr\u00fc\u00dfe \u4f60\u597d"_s;
        // Blanks matter in a path, which is why printable, which joins them, doesn't suit one.
        QTest::newRow("a path's blanks") << " /home/my  games/ "
                                         << "/home/my games/"
                                         << " /home/my  games/ ";
        QTest::newRow("blanks only") << " \n\t "
                                     << "" << u" \ufffd\t "_s;
    }

    void outsideTextIsShownSafely() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QFETCH(QString, kept);
        QCOMPARE(printable(text), shown);
        QCOMPARE(withoutControls(text), kept);
    }
};

QTEST_GUILESS_MAIN(TextTest)
#include "test_text.moc"
