// SPDX-License-Identifier: MIT
#include "assets.h"
#include "releaseassets.h"

#include <QtTest>

using namespace backend;

using fixture::assets3;
using fixture::assets4;

// Checks which asset names of a release are accepted for a system, a flavour and a processor,
// using tables of names with the answer expected for them. Two functions are under test:
// assetPasses, which also weighs the processor and serves a download, and isBuildFor, which
// ignores it. Qt Test calls each "_data" slot first to fill a table, then runs the slot of the
// same name once per row, where QFETCH reads the columns back by name. The rows share no state, so
// they can be added or reordered freely, but the values in a row must follow the order of its
// columns.
class AssetsTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Here each row judges one name on its own, for a processor that singleNames() always sets to
    // x86_64. Many rows differ from a neighbour in a single respect, so a failing row points at
    // the part of the rule that changed.
    void singleNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("mono");
        QTest::addColumn<bool>("passes");

        QTest::newRow("linux x86_64") << "Godot_v4.2.1-stable_linux.x86_64.zip"
                                      << "Linux"
                                      << "no_mono" << true;
        // Only the processor in the name differs from the row above, so this refusal comes from
        // the processor and not from the system or the flavour.
        QTest::newRow("linux arm64") << "Godot_v4.2.1-stable_linux.arm64.zip"
                                     << "Linux"
                                     << "no_mono" << false;
        // This row and the next judge the same name and differ only in the flavour asked for:
        // refused for "no_mono", accepted for "mono". A standard download must not pick up a mono
        // build just because system and processor fit.
        QTest::newRow("mono excluded") << "Godot_v4.2.1-stable_mono_linux_x86_64.zip"
                                       << "Linux"
                                       << "no_mono" << false;
        QTest::newRow("mono linux") << "Godot_v4.2.1-stable_mono_linux_x86_64.zip"
                                    << "Linux"
                                    << "mono" << true;
        QTest::newRow("mono x11") << "Godot_v3.5-stable_mono_x11_64.zip"
                                  << "Linux"
                                  << "mono" << true;
        // A mono build for 64-bit Linux, yet refused because it is a server build. isBuildFor
        // answers otherwise for such names: the "3.x Linux mono" row of buildsForASystem_data()
        // expects the server and headless builds to be listed.
        QTest::newRow("mono server") << "Godot_v3.5-stable_mono_linux_server_64.zip"
                                     << "Linux"
                                     << "mono" << false;
        QTest::newRow("x11 64") << "Godot_v3.5-stable_x11.64.zip"
                                << "Linux"
                                << "no_mono" << true;
        // Refused here because the processor asked for is x86_64. The same kind of name, x11.32,
        // is expected in buildsForASystem_data(), where the processor plays no part.
        QTest::newRow("x11 32") << "Godot_v3.5-stable_x11.32.zip"
                                << "Linux"
                                << "no_mono" << false;
        QTest::newRow("x11 arm64") << "Godot_v3.5-stable_x11.arm64.zip"
                                   << "Linux"
                                   << "no_mono" << true;
        QTest::newRow("x11 x86_64") << "Godot_v3.5-stable_x11.x86_64.zip"
                                    << "Linux"
                                    << "no_mono" << false;
        // The name differs from the first row's only in the capital L, and that is enough for a
        // refusal: the system part of the name is matched case-sensitively.
        QTest::newRow("capital Linux") << "Godot_v4.2.1-stable_Linux.x86_64.zip"
                                       << "Linux"
                                       << "no_mono" << false;
        QTest::newRow("win64") << "Godot_v4.2.1-stable_win64.exe.zip"
                               << "Windows"
                               << "no_mono" << true;
        // The same name comes back in the "mono win64" row with the flavour "mono" and passes
        // there, so the Windows names separate the flavours as the Linux ones do.
        QTest::newRow("mono win64, standard") << "Godot_v4.2.1-stable_mono_win64.zip"
                                              << "Windows"
                                              << "no_mono" << false;
        QTest::newRow("win32") << "Godot_v4.2.1-stable_win32.exe.zip"
                               << "Windows"
                               << "no_mono" << false;
        QTest::newRow("mono win64") << "Godot_v4.2.1-stable_mono_win64.zip"
                                    << "Windows"
                                    << "mono" << true;
        // The first row's name again, asked for on another system. Being a valid Linux build does
        // not help it when the system is not Linux.
        QTest::newRow("other platform") << "Godot_v4.2.1-stable_linux.x86_64.zip"
                                        << "Darwin"
                                        << "no_mono" << false;
        // The flavour is compared exactly: "Mono" is neither "mono" nor "no_mono". The name would
        // pass as "no_mono", as the first row shows, so an unknown flavour is refused and does not
        // fall back to the standard build.
        QTest::newRow("unknown flavour") << "Godot_v4.2.1-stable_linux.x86_64.zip"
                                         << "Linux"
                                         << "Mono" << false;
    }

    void singleNames() {
        QFETCH(QString, name);
        QFETCH(QString, os);
        QFETCH(QString, mono);
        QFETCH(bool, passes);
        QCOMPARE(assetPasses(name, os, mono, QStringLiteral("x86_64")), passes);
    }

    // The first asset of a real release that passes is what a download fetches.
    void realReleases_data() {
        QTest::addColumn<QStringList>("assets");
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("mono");
        QTest::addColumn<QString>("processor");
        QTest::addColumn<QStringList>("passing");

        // From here on, whole asset lists are filtered, and the last column holds the names that
        // pass in the order the release lists them.
        QTest::newRow("4.x Linux") << assets4 << "Linux"
                                   << "no_mono"
                                   << "x86_64" << QStringList{"Godot_v4.3-stable_linux.x86_64.zip"};
        QTest::newRow("4.x Linux mono")
            << assets4 << "Linux"
            << "mono"
            << "x86_64" << QStringList{"Godot_v4.3-stable_mono_linux_x86_64.zip"};
        QTest::newRow("4.x Windows x86_64")
            << assets4 << "Windows"
            << "no_mono"
            << "x86_64" << QStringList{"Godot_v4.3-stable_win64.exe.zip"};
        QTest::newRow("4.x Windows x86_64 mono")
            << assets4 << "Windows"
            << "mono"
            << "x86_64" << QStringList{"Godot_v4.3-stable_mono_win64.zip"};
        // Two builds pass for arm64 on Windows, the native one and the x86_64 one. Their order
        // matters: the native build stands first, so a download that takes the first match gets
        // it. For x86_64, the row "4.x Windows x86_64" expects win64 alone.
        QTest::newRow("4.x Windows arm64") << assets4 << "Windows"
                                           << "no_mono"
                                           << "arm64"
                                           << QStringList{"Godot_v4.3-stable_windows_arm64.exe.zip",
                                                          "Godot_v4.3-stable_win64.exe.zip"};
        QTest::newRow("4.x Windows arm64 mono")
            << assets4 << "Windows"
            << "mono"
            << "arm64"
            << QStringList{"Godot_v4.3-stable_mono_windows_arm64.zip",
                           "Godot_v4.3-stable_mono_win64.zip"};
        QTest::newRow("3.x Linux") << assets3 << "Linux"
                                   << "no_mono"
                                   << "x86_64" << QStringList{"Godot_v3.6-stable_x11.64.zip"};
        QTest::newRow("3.x Linux mono")
            << assets3 << "Linux"
            << "mono"
            << "x86_64" << QStringList{"Godot_v3.6-stable_mono_x11_64.zip"};
        QTest::newRow("3.x Windows") << assets3 << "Windows"
                                     << "no_mono"
                                     << "x86_64" << QStringList{"Godot_v3.6-stable_win64.exe.zip"};
        QTest::newRow("3.x Windows mono")
            << assets3 << "Windows"
            << "mono"
            << "x86_64" << QStringList{"Godot_v3.6-stable_mono_win64.zip"};
        // With no arm64 name among the expected ones, the x86_64 build is the one match. An arm64
        // machine therefore still finds something to download for 3.x.
        QTest::newRow("3.x Windows arm64")
            << assets3 << "Windows"
            << "no_mono"
            << "arm64" << QStringList{"Godot_v3.6-stable_win64.exe.zip"};
    }

    void realReleases() {
        QFETCH(QStringList, assets);
        QFETCH(QString, os);
        QFETCH(QString, mono);
        QFETCH(QString, processor);
        QFETCH(QStringList, passing);

        QStringList passed;
        // The names are tried in the order of the release and appended as they pass, so the
        // comparison below checks the order as well as the choice. A name that passes unexpectedly
        // fails the row just as one left out does.
        for (const QString& name : assets)
            if (assetPasses(name, os, mono, processor)) passed.append(name);
        QCOMPARE(passed, passing);
    }

    // What a mirror of a system keeps from a real release: each of its builds, whatever the
    // processor, in the flavour asked, and nothing else.
    void buildsForASystem_data() {
        QTest::addColumn<QStringList>("assets");
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("mono");
        QTest::addColumn<QStringList>("builds");
        // All four processors are expected, 32-bit and arm included, where the "4.x Linux" row of
        // realReleases_data() lets one name through.
        QTest::newRow("4.x Linux")
            << assets4 << "Linux"
            << "no_mono"
            << QStringList{"Godot_v4.3-stable_linux.arm32.zip", "Godot_v4.3-stable_linux.arm64.zip",
                           "Godot_v4.3-stable_linux.x86_32.zip",
                           "Godot_v4.3-stable_linux.x86_64.zip"};
        QTest::newRow("4.x Linux mono") << assets4 << "Linux"
                                        << "mono"
                                        << QStringList{"Godot_v4.3-stable_mono_linux_arm32.zip",
                                                       "Godot_v4.3-stable_mono_linux_arm64.zip",
                                                       "Godot_v4.3-stable_mono_linux_x86_32.zip",
                                                       "Godot_v4.3-stable_mono_linux_x86_64.zip"};
        QTest::newRow("4.x Windows")
            << assets4 << "Windows"
            << "no_mono"
            << QStringList{"Godot_v4.3-stable_windows_arm64.exe.zip",
                           "Godot_v4.3-stable_win32.exe.zip", "Godot_v4.3-stable_win64.exe.zip"};
        QTest::newRow("4.x Windows mono")
            << assets4 << "Windows"
            << "mono"
            << QStringList{"Godot_v4.3-stable_mono_windows_arm64.zip",
                           "Godot_v4.3-stable_mono_win32.zip", "Godot_v4.3-stable_mono_win64.zip"};
        // The headless and server builds count as Linux builds here, beside both x11 ones.
        // assetPasses lets only x11.64 through from the same list.
        QTest::newRow("3.x Linux")
            << assets3 << "Linux"
            << "no_mono"
            << QStringList{"Godot_v3.6-stable_linux_headless.64.zip",
                           "Godot_v3.6-stable_linux_server.64.zip", "Godot_v3.6-stable_x11.32.zip",
                           "Godot_v3.6-stable_x11.64.zip"};
        QTest::newRow("3.x Linux mono")
            << assets3 << "Linux"
            << "mono"
            << QStringList{"Godot_v3.6-stable_mono_linux_headless_64.zip",
                           "Godot_v3.6-stable_mono_linux_server_64.zip",
                           "Godot_v3.6-stable_mono_x11_32.zip",
                           "Godot_v3.6-stable_mono_x11_64.zip"};
        QTest::newRow("3.x Windows")
            << assets3 << "Windows"
            << "no_mono"
            << QStringList{"Godot_v3.6-stable_win32.exe.zip", "Godot_v3.6-stable_win64.exe.zip"};
        // An unknown system gives an empty list, and so does an unknown flavour in the next row.
        // Neither falls back to another system or flavour, so a mirror asked for either would keep
        // nothing.
        QTest::newRow("another system") << assets4 << "Darwin"
                                        << "no_mono" << QStringList();
        QTest::newRow("an unknown flavour") << assets4 << "Linux"
                                            << "Mono" << QStringList();
    }

    void buildsForASystem() {
        QFETCH(QStringList, assets);
        QFETCH(QString, os);
        QFETCH(QString, mono);
        QFETCH(QStringList, builds);
        QStringList found;
        // isBuildFor takes no processor, which is why this table has no such column. The order of
        // the release is kept, so the expected lists must follow it.
        for (const QString& name : assets)
            if (isBuildFor(name, os, mono)) found.append(name);
        QCOMPARE(found, builds);
    }
};

// The tests need no window system, so they run on a plain QCoreApplication. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(AssetsTest)
#include "test_assets.moc"
