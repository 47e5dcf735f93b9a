// SPDX-License-Identifier: MIT
#include "cases.h"
#include "project.h"

#include <QElapsedTimer>
#include <QStringEncoder>
#include <QtTest>

using namespace backend;
using Kind = VersionRequest::Kind;
using namespace Qt::StringLiterals;

namespace {

// Table-driven Qt tests check how a project's files, an environment value and a command line
// become the wanted engine version or the text of a refusal. A slot runs once for each row its
// _data partner adds, and a row streams its values in the order the columns were declared. The
// early tests call the parsing and choosing functions on values in memory; the later ones write
// files into a temporary folder and go through readProject or the folder search. A kind of -1
// marks a row that must be refused, and its test ends once the reason is checked.
const QByteArray godot4 = "config_version=5\n\n[application]\n\nconfig/name=\"Demo\"\n"
                          "config/features=PackedStringArray(\"4.5\", \"Forward Plus\")\n";
// Names 4.4 where godot4 names 4.5, and carries the "C#" entry that must turn mono on with no
// .csproj present.
const QByteArray godot4Csharp = "config_version=5\n\n[application]\n\nconfig/name=\"Demo\"\n"
                                "config/features=PackedStringArray(\"4.4\", \"C#\", \"Mobile\")\n";
// Has no features at all, so config_version=4 is the only hint and must lead to the line "3".
const QByteArray godot3 = "config_version=4\n\n[application]\n\nconfig/name=\"Old\"\n";
// Its version differs from those in the settings above, so the tag a row expects shows which file
// won.
const QByteArray sdk = "<Project Sdk=\"Godot.NET.Sdk/4.3.0-beta.2\">\n  <PropertyGroup/>\n"
                       "</Project>\n";
// A default-constructed QByteArray is null, which differs from one that is merely empty. The test
// asks isNull() to decide whether to hand the file over, so replacing this with "" would turn an
// absent file into an empty one.
const QByteArray none; // the file is not there

} // namespace

// Qt Test finds the private slots through the meta-object, so a new test needs only a slot here. A
// failing check returns from the slot, which ends that row alone; the remaining rows still run.
class ProjectTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Which version and flavour a project's files ask for, first match winning; or what is
    // missing, with project.godot named.
    void projectFilesNameTheEngine_data() {
        QTest::addColumn<QByteArray>("pin");
        QTest::addColumn<QByteArray>("csproj");
        QTest::addColumn<QByteArray>("settings");
        // The enum travels as an int so that -1 can sit in the same column as its values.
        QTest::addColumn<int>("kind"); // -1: refused
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("mono");
        QTest::addColumn<QString>("refusal"); // part of the reason

        QTest::newRow("pin, exact") << QByteArray("4.5-stable\n") << none << godot4
                                    << int(Kind::Exact) << "4.5-stable" << false << "";
        // The blanks and the line ending around the pin must be trimmed. The pin supplies only the
        // version: godot4 lists no C#, so mono can come only from the .csproj being there.
        QTest::newRow("pin, a release's number, beside a C# project")
            << QByteArray(" 4.5.1 \r\n") << sdk << godot4 << int(Kind::Release) << "4.5.1" << true
            << "";
        // Three numbers usually mean a Release, as with 4.5.1 above, but a patch of 0 is folded
        // away: 4.5.0 becomes the exact tag 4.5-stable.
        QTest::newRow("pin, a release as .NET's tools write it")
            << QByteArray("4.5.0\n") << none << godot4 << int(Kind::Exact) << "4.5-stable" << false
            << "";
        // The settings alone would give "3", so "4.5" proves that the pin was used.
        QTest::newRow("pin, a line")
            << QByteArray("4.5") << none << godot3 << int(Kind::Line) << "4.5" << false << "";
        // The features name 4.5, yet the broken pin must stop the choice instead of letting a
        // later file answer.
        QTest::newRow("pin, junk") << QByteArray("latest") << none << godot4 << -1 << "" << false
                                   << ".godot-version names no version";
        // 4.3.0-beta.2 loses its zero patch and the dot before the 2, giving 4.3-beta2, and it
        // wins over the 4.5 in the features.
        QTest::newRow("csproj") << none << sdk << godot4 << int(Kind::Exact) << "4.3-beta2" << true
                                << "";
        // A project file of another SDK is passed over: the version comes from the features and
        // mono stays false.
        QTest::newRow("csproj of another SDK")
            << none << QByteArray("<Project Sdk=\"Microsoft.NET.Sdk\"></Project>") << godot4
            << int(Kind::Line) << "4.5" << false << "";
        // Naming the Godot SDK with an unusable version is a refusal, unlike a foreign SDK, which
        // is skipped.
        QTest::newRow("csproj, no version")
            << none << QByteArray("<Project Sdk=\"Godot.NET.Sdk/next\">") << godot4 << -1 << ""
            << false << "Godot.NET.Sdk/next";
        QTest::newRow("features") << none << none << godot4 << int(Kind::Line) << "4.5" << false
                                  << "";
        QTest::newRow("features with C#")
            << none << none << godot4Csharp << int(Kind::Line) << "4.4" << true << "";
        // The same key under another section must not count, even though its value is a good
        // version.
        QTest::newRow("features outside [application]")
            << none << none
            << QByteArray("config_version=5\n[rendering]\nconfig/features=PackedStringArray("
                          "\"4.5\")\n")
            << -1 << "" << false << "no version in config/features";
        QTest::newRow("Godot 3") << none << none << godot3 << int(Kind::Line) << "3" << false << "";
        // config_version=5 by itself names no line, whereas 4 is enough to give "3".
        QTest::newRow("nothing") << none << none << QByteArray("config_version=5\n") << -1 << ""
                                 << false << "/p/project.godot names no engine version";
        // Each control character is replaced by one U+FFFD: the two escapes and the bell give
        // three marks, and the printable rest stays readable in the reason.
        QTest::newRow("pin with a terminal's escapes")
            << QByteArray("\x1b]0;owned\x07\x1b[2Jlatest") << none << godot4 << -1 << "" << false
            << u"names no version (\"\ufffd]0;owned\ufffd\ufffd[2Jlatest\")"_s;
        QTest::newRow("csproj with a terminal's escapes")
            << none << QByteArray("<Project Sdk=\"Godot.NET.Sdk/4.3\x1b[8m\">") << godot4 << -1
            << "" << false << u"Godot.NET.Sdk/4.3\ufffd[8m,"_s;
        // The length is passed because the data starts with a zero byte, where a plain C string
        // would end. The 15 bytes are the zero, 0xff, the bracket, the 11 letters of "application"
        // and the newline.
        QTest::newRow("binary junk") << none << none << QByteArray("\0\xff[application\n", 15) << -1
                                     << "" << false << "names no engine version";
    }

    void projectFilesNameTheEngine() {
        QFETCH(QByteArray, pin);
        QFETCH(QByteArray, csproj);
        QFETCH(QByteArray, settings);
        QFETCH(int, kind);
        QFETCH(QString, asked);
        QFETCH(bool, mono);
        QFETCH(QString, refusal);
        // The values are positional, so they must follow the field order of ProjectFiles. The path
        // need not exist, since projectWants is given the contents here.
        ProjectFiles files{QStringLiteral("/p/project.godot"),
                           settings,
                           std::nullopt,
                           {},
                           std::nullopt,
                           std::nullopt,
                           {}};
        // A null pin leaves the optional unset, so projectWants sees no pin at all, not a pin with
        // empty text.
        if (!pin.isNull()) files.pin = pin;
        if (!csproj.isNull()) files.csharpProjects.append(csproj);

        const std::variant<ProjectWants, QString> wants = projectWants(files);
        if (kind < 0) {
            QVERIFY(std::holds_alternative<QString>(wants));
            const QString reason = std::get<QString>(wants);
            QVERIFY2(reason.contains(refusal), qPrintable(reason));
            // A refusal opens with the project's path, even when the file at fault is the pin or
            // the .csproj.
            QVERIFY(reason.startsWith(u"/p/project.godot"));
            // What the project's files hold is shown, never a control character of theirs.
            QVERIFY(std::none_of(reason.cbegin(), reason.cend(),
                                 [](QChar c) { return c.category() == QChar::Other_Control; }));
            // Going on would make std::get<ProjectWants> throw, as the variant holds the reason.
            return;
        }
        QVERIFY(std::holds_alternative<ProjectWants>(wants));
        const ProjectWants& wanted = std::get<ProjectWants>(wants);
        QCOMPARE(int(wanted.request.kind), kind);
        QCOMPARE(wanted.request.text, asked);
        QCOMPARE(wanted.mono, mono);
    }

    void sdkVersionsMapToTags_data() {
        QTest::addColumn<QString>("nuget");
        QTest::addColumn<QString>("tag"); // empty: none
        QTest::newRow("a .0 patch is dropped") << "4.3.0"
                                               << "4.3-stable";
        QTest::newRow("a patch release") << "4.3.1"
                                         << "4.3.1-stable";
        QTest::newRow("beta") << "4.3.0-beta.2"
                              << "4.3-beta2";
        QTest::newRow("release candidate") << "4.4.0-rc.1"
                                           << "4.4-rc1";
        QTest::newRow("dev snapshot") << "4.4.0-dev.5"
                                      << "4.4-dev5";
        // The patch is larger than a 32-bit int can hold (2147483647), so it has to survive as
        // text. Were a failed conversion read as 0, the patch would be dropped and the tag would
        // wrongly be 4.3-stable.
        QTest::newRow("a patch past int's range") << "4.3.99999999999"
                                                  << "4.3.99999999999-stable";
        // An SDK version needs all three numbers, although a pin may give just two.
        QTest::newRow("two parts") << "4.3"
                                   << "";
        // Only some statuses have a tag form; "preview" has none, so the result is no tag instead
        // of an invented one.
        QTest::newRow("a status of NuGet's own") << "4.3.0-preview.1"
                                                 << "";
    }

    void sdkVersionsMapToTags() {
        QFETCH(QString, nuget);
        QFETCH(QString, tag);
        // A missing tag is turned into an empty string, which matches the column's mark for none.
        QCOMPARE(tagOfSdkVersion(nuget).value_or(QString()), tag);
    }

    // A line named by the features takes its newest release, then its newest pre-release; what
    // the command line asks for never falls back.
    void projectVersionAmongCandidates_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("preReleasesToo");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QString>("chosen"); // empty: none
        const QStringList many{"4.5-rc2",      "4.5.1-stable", "4.5-stable",
                               "4.4.1-stable", "3.6-stable",   "3.5.3-stable"};
        QTest::newRow("line, newest release")
            << int(Kind::Line) << "4.5" << true << many << "4.5.1-stable";
        // No 4.6 release exists, so the pre-releases are compared and rc1 ranks above beta1. The
        // stable 4.5 is outside the line and does not count.
        QTest::newRow("line, only a pre-release")
            << int(Kind::Line) << "4.6" << true << QStringList{"4.6-beta1", "4.6-rc1", "4.5-stable"}
            << "4.6-rc1";
        // The candidate fits the line, but with preReleasesToo off a pre-release may not stand in
        // for a release.
        QTest::newRow("pinned line, no fall-back")
            << int(Kind::Line) << "4.6" << false << QStringList{"4.6-rc1"} << "";
        // A line of one number covers its minor versions too, so 3.6 beats 3.5.3.
        QTest::newRow("Godot 3") << int(Kind::Line) << "3" << true << many << "3.6-stable";
        QTest::newRow("exact") << int(Kind::Exact) << "4.5-rc2" << true << many << "4.5-rc2";
        QTest::newRow("none of that line") << int(Kind::Line) << "4.2" << true << many << "";
        // An empty text fits each candidate, which leaves the newest release of the whole list.
        QTest::newRow("no line: the newest release")
            << int(Kind::Line) << "" << false << many << "4.5.1-stable";
    }

    void projectVersionAmongCandidates() {
        QFETCH(int, kind);
        QFETCH(QString, asked);
        QFETCH(bool, preReleasesToo);
        QFETCH(QStringList, candidates);
        QFETCH(QString, chosen);
        // The inner braces fill the request, followed by mono, preReleasesToo and an empty source,
        // in field order.
        const ProjectWants wants{{Kind(kind), asked}, false, preReleasesToo, {}};
        QCOMPARE(resolveProjectVersion(wants, candidates).value_or(QString()), chosen);
    }

    // What the godot command runs for a folder's files, in their order: the environment, then
    // .godot-version, .tool-versions, global.json, a .csproj, project.godot; each choice names
    // the file that made it, and a pin that names no version is refused, never passed over.
    void godotCommandChooses_data() {
        QTest::addColumn<QStringList>("files");   // NAME=TEXT; none: no project
        QTest::addColumn<QString>("environment"); // ORLUND_GODOT
        QTest::addColumn<int>("kind");            // -1: refused
        QTest::addColumn<QString>("asked");       // "": the newest release
        QTest::addColumn<bool>("mono");
        QTest::addColumn<QString>("source"); // a file name, or the variable
        const QString features4 = "project.godot=" + QString::fromUtf8(godot4);
        const QString csharp = "project.godot=" + QString::fromUtf8(godot4Csharp);
        // Three traps in one file: a commented godot line with 3.6, two blanks after the name, and
        // a second version. The answer must be the first version on the live line, 4.3-stable.
        const QString tools =
            QStringLiteral(".tool-versions=nodejs 20.1\n# godot 3.6\ngodot  4.3-stable 4.2\n");
        // The comment and the trailing comma are not strict JSON, so a plain JSON parser would
        // reject this text. The 8.0.100 belongs to the .NET SDK; the Godot entry, 4.4.0, is the
        // one that gives 4.4-stable.
        const QString global = QStringLiteral(
            "global.json={ // .NET allows comments\n \"sdk\": {\"version\": \"8.0.100\"},\n"
            " \"msbuild-sdks\": { \"Godot.NET.Sdk\": \"4.4.0\", },\n}");
        const QString csproj =
            QStringLiteral("Game.csproj=<Project Sdk=\"Godot.NET.Sdk/4.3.0-beta.2\">");
        QTest::newRow("no project") << QStringList() << "" << int(Kind::Line) << "" << false << "";
        QTest::newRow("the environment first")
            << QStringList{".godot-version=4.5", features4} << "4.5.1" << int(Kind::Release)
            << "4.5.1" << false << "ORLUND_GODOT";
        // The value is checked even when there is no project, and a path in it is refused.
        QTest::newRow("the environment, junk")
            << QStringList() << "../4.5" << -1 << "" << false << "ORLUND_GODOT names no version";
        // The pin decides the version, but mono is true because global.json names the Godot SDK;
        // neither the features nor the other two files mention C#.
        QTest::newRow(".godot-version before .tool-versions")
            << QStringList{".godot-version=4.5\n", tools, global, features4} << ""
            << int(Kind::Line) << "4.5" << true << ".godot-version";
        QTest::newRow(".tool-versions before global.json")
            << QStringList{tools, global, csproj, features4} << "" << int(Kind::Exact)
            << "4.3-stable" << true << ".tool-versions";
        // A file without a godot entry is skipped, while a godot entry that names junk is refused
        // further down.
        QTest::newRow(".tool-versions of other tools only")
            << QStringList{".tool-versions=nodejs 20.1\n", features4} << "" << int(Kind::Line)
            << "4.5" << false << "project.godot";
        QTest::newRow("global.json before the .csproj")
            << QStringList{global, csproj, features4} << "" << int(Kind::Exact) << "4.4-stable"
            << true << "global.json";
        QTest::newRow("the .csproj") << QStringList{csproj, features4} << "" << int(Kind::Exact)
                                     << "4.3-beta2" << true << "Game.csproj";
        // The extension is matched in any case and "A" sorts before "b", so 4.3 is taken and not
        // 4.2. The files are listed here in the opposite order.
        QTest::newRow("of two .csproj files, the first by name in any case")
            << QStringList{"b.csproj=<Project Sdk=\"Godot.NET.Sdk/4.2.0\">",
                           "A.CSPROJ=<Project Sdk=\"Godot.NET.Sdk/4.3.0\">", features4}
            << "" << int(Kind::Exact) << "4.3-stable" << true << "A.CSPROJ";
        QTest::newRow("features, C#")
            << QStringList{csharp} << "" << int(Kind::Line) << "4.4" << true << "project.godot";
        QTest::newRow("a pin alone, no project.godot")
            << QStringList{".godot-version=4.6-rc1"} << "" << int(Kind::Exact) << "4.6-rc1" << false
            << ".godot-version";
        // projectWants refuses this same text, but godotWants falls back to the newest release and
        // leaves the source empty.
        QTest::newRow("project.godot naming none: the newest")
            << QStringList{"project.godot=config_version=5\n"} << "" << int(Kind::Line) << ""
            << false << "";
        QTest::newRow("a pin naming a path is refused")
            << QStringList{".godot-version=../../bin/sh", features4} << "" << -1 << "" << false
            << ".godot-version names no version";
        // The text begins like a good version, so the part after the dash must be checked as well.
        QTest::newRow("a pin whose status climbs up is refused")
            << QStringList{".godot-version=4.5-..", features4} << "" << -1 << "" << false
            << ".godot-version names no version";
        QTest::newRow("a .tool-versions naming junk is refused")
            << QStringList{".tool-versions=godot latest", features4} << "" << -1 << "" << false
            << ".tool-versions names no version";
        QTest::newRow("a global.json naming junk is refused")
            << QStringList{"global.json={\"msbuild-sdks\": {\"Godot.NET.Sdk\": \"next\"}}",
                           features4}
            << "" << -1 << "" << false << "global.json names Godot.NET.Sdk/next";
    }

    void godotCommandChooses() {
        QFETCH(QStringList, files);
        QFETCH(QString, environment);
        QFETCH(int, kind);
        QFETCH(QString, asked);
        QFETCH(bool, mono);
        QFETCH(QString, source);
        QTemporaryDir folder;
        QVERIFY(fixture::writeFiles(folder.path(), files));
        std::optional<ProjectFiles> project;
        // An unset optional stands for no project, which is not the same as a project read from an
        // empty folder.
        if (!files.isEmpty()) project = readProject(folder.path());
        const std::variant<ProjectWants, QString> wants = godotWants(environment, false, project);
        if (kind < 0) {
            QVERIFY(std::holds_alternative<QString>(wants));
            QVERIFY2(std::get<QString>(wants).contains(source),
                     qPrintable(std::get<QString>(wants)));
            return;
        }
        // Fails with the reason itself, before std::get could throw on the wrong alternative.
        if (const auto* reason = std::get_if<QString>(&wants)) QFAIL(qPrintable(*reason));
        const ProjectWants& wanted = std::get<ProjectWants>(wants);
        QCOMPARE(int(wanted.request.kind), kind);
        QCOMPARE(wanted.request.text, asked);
        QCOMPARE(wanted.mono, mono);
        // A file source is reported as a full path with the platform's separators; the variable's
        // name and the empty source are compared as they are.
        const QString expected = source.isEmpty() || source == u"ORLUND_GODOT"
                                     ? source
                                     : QDir::toNativeSeparators(folder.filePath(source));
        QCOMPARE(wanted.source, expected);
    }

    // Files as large as what is read, or larger, shaped against each reader: each is read within
    // its bound and looked through once, however its text repeats, and what the reader takes
    // from it is what a small file would give.
    void largeFilesAreReadOnce_data() {
        QTest::addColumn<QStringList>("files"); // NAME=TEXT
        QTest::addColumn<int>("kind");          // -1: refused
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("mono");
        QTest::addColumn<QString>("source"); // the file that named it

        const QString features45 = "project.godot=" + QString::fromUtf8(godot4);
        // 111111 openings of 9 bytes make 999999 bytes, just under 1 MiB, so all of them are
        // looked through. None is ever closed, which punishes a scan that runs to the end of the
        // text for each opening.
        QTest::newRow("a .csproj of a megabyte of tag openings, beside a pin")
            << QStringList{features45, ".godot-version=4.4",
                           "Game.csproj=" + u"<Project "_s.repeated(111111)}
            << int(Kind::Line) << "4.4" << false << ".godot-version";
        // Openings that name no SDK are neither a refusal nor a sign of C#, so the features
        // decide.
        QTest::newRow("a .csproj of a megabyte of tag openings, alone")
            << QStringList{features45, "Game.csproj=" + u"<Project "_s.repeated(111111)}
            << int(Kind::Line) << "4.5" << false << "project.godot";
        // The 60000 comment lines of 21 bytes come to 1260000, past 1 MiB, but the SDK lies in the
        // part that is read.
        QTest::newRow("a .csproj larger than what is read, the SDK at its top")
            << QStringList{features45, "Game.csproj=<Project Sdk=\"Godot.NET.Sdk/4.3.0\">\n" +
                                           u"  <!-- a comment -->\n"_s.repeated(60000)}
            << int(Kind::Exact) << "4.3-stable" << true << "Game.csproj";
        QTest::newRow("a project.godot larger than what is read")
            << QStringList{"project.godot=config_version=5\n[application]\n"
                           "config/features=PackedStringArray(\"4.4\")\n[autoload]\n" +
                           u"Thing=\"*res://thing.gd\"\n"_s.repeated(60000)}
            << int(Kind::Line) << "4.4" << false << "project.godot";
        // The first MiB ends just before the line's end: cut short, a line could name less than
        // it does whole, such as a version without its "C#" after it.
        QTest::newRow("a project.godot cut within a line at what is read")
            << QStringList{"project.godot=config_version=5\n[application]\n" +
                           u"; a comment\n"_s.repeated(87375) +
                           "; ab\nconfig/features=PackedStringArray(\"4.4\")\n"}
            << -1 << "" << false << "names no engine version";
        // About 1000017 bytes, so the last line is still read. It says 4 after 50000 lines saying
        // 5 and the answer is "3": the last value wins.
        QTest::newRow("a project.godot of a megabyte of config_version")
            << QStringList{"project.godot=" + u"config_version = 5 \n"_s.repeated(50000) +
                           "config_version=4\n"}
            << int(Kind::Line) << "3" << false << "project.godot";
        // The key must match whole; config/features_x shares only its beginning. At 1040014 bytes
        // the text still fits within 1 MiB.
        QTest::newRow("a project.godot of a megabyte of near misses")
            << QStringList{"project.godot=[application]\n" +
                           u"config/features_x = \"4.4\"\n"_s.repeated(40000)}
            << -1 << "" << false << "names no engine version";
        // A key with no colon and value names no version, so this file is passed over instead of
        // refused, and mono stays false.
        QTest::newRow("a global.json of a megabyte of keys without values")
            << QStringList{features45, "global.json=" + u"\"Godot.NET.Sdk\" "_s.repeated(60000)}
            << int(Kind::Line) << "4.5" << false << "project.godot";
        // The godot line comes after a million blanks, so it is found only if the long line is
        // crossed in full.
        QTest::newRow("a .tool-versions of a megabyte of one line")
            << QStringList{features45,
                           ".tool-versions=nodejs" + u" "_s.repeated(1000000) + "20\ngodot 4.4\n"}
            << int(Kind::Line) << "4.4" << false << ".tool-versions";
    }

    void largeFilesAreReadOnce() {
        QFETCH(QStringList, files);
        QFETCH(int, kind);
        QFETCH(QString, asked);
        QFETCH(bool, mono);
        QFETCH(QString, source);
        QTemporaryDir folder;
        QVERIFY(fixture::writeFiles(folder.path(), files));
        // Started after the files are written, so the limit covers the reading and both choices
        // but not the disk writes.
        QElapsedTimer clock;
        clock.start();
        const ProjectFiles project = readProject(folder.path());
        const std::variant<ProjectWants, QString> wants = projectWants(project);
        const std::variant<ProjectWants, QString> forGodot = godotWants({}, false, project);
        // Reading and looking through a few megabytes takes milliseconds; going over the text
        // again for each place in it, as a careless scan does, takes minutes.
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        // In the row cut at the limit, 31 bytes of header, 87375 comments of 12, 5 more bytes and
        // the 40 of the features line make exactly 1048576. Its newline falls outside, so the line
        // must be dropped as incomplete.
        if (kind < 0) {
            QVERIFY(std::holds_alternative<QString>(wants));
            QVERIFY2(std::get<QString>(wants).contains(source),
                     qPrintable(std::get<QString>(wants)));
            return;
        }
        if (const auto* reason = std::get_if<QString>(&wants)) QFAIL(qPrintable(*reason));
        const ProjectWants& wanted = std::get<ProjectWants>(wants);
        QCOMPARE(int(wanted.request.kind), kind);
        QCOMPARE(wanted.request.text, asked);
        QCOMPARE(wanted.mono, mono);
        QCOMPARE(wanted.source, QDir::toNativeSeparators(folder.filePath(source)));
        // godotWants is compared only for accepted rows, because it may answer with the newest
        // release where projectWants refuses.
        QVERIFY(std::holds_alternative<ProjectWants>(forGodot));
        QCOMPARE(std::get<ProjectWants>(forGodot).request.text, asked);
    }

    // Windows PowerShell 5 writes a redirected line as UTF-16, its byte order mark first.
    void pinsInUtf16AreRead_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("asked");
        QTest::newRow(".godot-version") << ".godot-version"
                                        << "4.4-stable\r\n"
                                        << "4.4-stable";
        QTest::newRow(".tool-versions") << ".tool-versions"
                                        << "godot 4.3\r\n"
                                        << "4.3";
    }
    void pinsInUtf16AreRead() {
        QFETCH(QString, file);
        QFETCH(QString, text);
        QFETCH(QString, asked);
        QTemporaryDir folder;
        QFile pin(folder.filePath(file));
        QVERIFY(pin.open(QIODevice::WriteOnly));
        // The byte order mark is requested explicitly; it is what tells a reader that the bytes
        // are UTF-16 and not UTF-8.
        QStringEncoder encode(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        // The encoder's result is converted when it is assigned, so the type must be spelled out
        // here to get real bytes.
        const QByteArray bytes = encode(text);
        QCOMPARE(pin.write(bytes), bytes.size());
        // QFile buffers its writes, so the file has to be closed before readProject opens it by
        // name.
        pin.close();
        const std::variant<ProjectWants, QString> wants =
            godotWants({}, false, readProject(folder.path()));
        if (const auto* reason = std::get_if<QString>(&wants)) QFAIL(qPrintable(*reason));
        QCOMPARE(std::get<ProjectWants>(wants).request.text, asked);
    }

    // The folder the godot command runs for: Godot's own --path or project.godot argument, else
    // the first folder upwards holding a project or a pin; a .tool-versions of other tools, or a
    // global.json of another SDK, is no reason to stop.
    void godotFindsItsProject_data() {
        QTest::addColumn<QStringList>("files");     // PATH=TEXT below the root
        QTest::addColumn<QStringList>("arguments"); // ROOT: the root folder
        QTest::addColumn<QString>("current");       // below the root
        QTest::addColumn<QString>("found");         // below the root; "-": none
        // The empty project.godot counts by being there. The two files in the deep folder exist
        // but have no Godot entry, so the search must climb past them.
        const QStringList layout{"game/project.godot=", "game/scenes/deep/.tool-versions=ruby 3",
                                 "game/scenes/deep/global.json={}", "pinned/.godot-version=4.5"};
        QTest::newRow("the current folder") << layout << QStringList() << "game"
                                            << "game";
        QTest::newRow("a parent, past other tools' files")
            << layout << QStringList{"-e"} << "game/scenes/deep"
            << "game";
        QTest::newRow("a pin alone") << layout << QStringList() << "pinned"
                                     << "pinned";
        QTest::newRow("--path") << layout
                                << QStringList{"--headless", "--path", "ROOT/pinned", "-e"}
                                << "game"
                                << "pinned";
        // A relative path is taken from the current folder: game/../pinned is pinned.
        QTest::newRow("--path, relative") << layout << QStringList{"--path", "../pinned"} << "game"
                                          << "pinned";
        QTest::newRow("a project.godot argument")
            << layout << QStringList{"ROOT/game/project.godot"} << "pinned"
            << "game";
        // What follows "--" belongs to the game, so this --path is ignored and the search starts
        // from the current folder.
        QTest::newRow("--path among the game's own arguments")
            << layout << QStringList{"--", "--path", "ROOT/pinned"} << "game"
            << "game";
        QTest::newRow("none") << layout << QStringList() << ""
                              << "-";
    }

    void godotFindsItsProject() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, arguments);
        QFETCH(QString, current);
        QFETCH(QString, found);
        QTemporaryDir root;
        for (const QString& file : files) {
            // The name ends at the first "=", and its parent folders must exist before the file
            // can be written.
            QVERIFY(QDir(root.path()).mkpath(QFileInfo(file.section(u'=', 0, 0)).path()));
            QVERIFY(fixture::writeFiles(root.path(), {file}));
        }
        const QString base = QDir(root.path()).filePath(current);
        // QFETCH gives a local copy, so the placeholder can be replaced in place. The real root is
        // known only now, not when the rows are built.
        arguments.replaceInStrings(QStringLiteral("ROOT"), root.path());
        // The arguments are asked first; the upward search runs only if they name no project.
        std::optional<QString> folder = projectPathArgument(arguments, base);
        if (!folder) folder = godotProjectFolder(base);
        // Whatever lies above the temporary folder is none of this test's business.
        if (folder && !folder->startsWith(root.path())) folder.reset();
        // A found folder is compared in cleaned form, while "-" is kept as it is so that it
        // matches the mark for none.
        QCOMPARE(folder.value_or(QStringLiteral("-")),
                 found == u"-" ? found : QDir::cleanPath(QDir(root.path()).filePath(found)));
    }
};

// This main creates a QCoreApplication, so the tests run without a display. The .moc include after
// it is needed because a Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(ProjectTest)
#include "test_project.moc"
