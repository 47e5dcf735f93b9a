// SPDX-License-Identifier: MIT
#include "addonlock.h"
#include "addonmanifest.h"
#include "addonpaths.h"
#include "addonplan.h"
#include "addonstamps.h"
#include "editorplugins.h"

#include <QtTest>

using namespace backend;
using namespace Qt::StringLiterals;

namespace {

// The manifest teams write, with a comment on nearly every line.
const QByteArray example =
    "{\n"
    "  \"path\": \"addons\",            // optional, the default\n"
    "  \"cache\": \".addons\",          // optional, the default\n"
    "  \"addons\": {\n"
    "    \"dialogue_manager\": {\n"
    "      \"url\": \"https://github.com/owner/repo.git\",\n"
    "      \"source\": \"remote\",      // optional, the default\n"
    "      \"checkout\": \"main\",\n"
    "      \"subfolder\": \"addons/dialogue_manager\" /* \"/\" by default */\n"
    "    },\n"
    "    \"mine\": { \"url\": \"../shared/mine\", \"source\": \"local\" }, // "
    "on disk\n"
    "    \"live\": { \"url\": \"/work/live_addon\", \"source\": \"symlink\" }, "
    "// linked\n"
    "    \"jolt\": { \"url\": \"https://h/j.zip\", \"source\": \"zip\", "
    "\"subfolder\": \"jolt\" }\n"
    "  }\n"
    "}\n";

// Turns an entry into one line of words for the tables: name, source, url, checkout, subfolder. An
// empty checkout shows as "-" so that the words keep their places, and %6 has no space before it
// because " off" brings its own. An enabled entry from the example reads "mine local
// ../shared/mine - /", a disabled one ends in "/ off".
QString described(const AddonEntry& entry) {
    return u"%1 %2 %3 %4 %5%6"_s.arg(entry.name, addonSourceWord(entry.source), entry.url,
                                     entry.checkout.isEmpty() ? u"-"_s : entry.checkout,
                                     entry.subfolder, entry.enable ? QString() : u" off"_s);
}

// Folds both outcomes of a read into one list, so that a single comparison covers them. A fault
// becomes a list of one line; a manifest gives its path and cache first and then its entries in
// the order it holds them. The list is never empty, which entryAddedThenRemovedLeavesTheText
// relies on when it takes the last line.
QStringList described(const std::variant<AddonManifest, QString>& read) {
    if (const QString* fault = std::get_if<QString>(&read)) return {*fault};
    const AddonManifest& manifest = std::get<AddonManifest>(read);
    QStringList lines{u"path=%1 cache=%2"_s.arg(manifest.path, manifest.cache)};
    for (const AddonEntry& entry : manifest.entries)
        lines.append(described(entry));
    return lines;
}

// A fault line without QJsonDocument's own words for it, which are Qt's and not
// the program's.
QString withoutQtWords(QString fault) {
    // Compiled once and kept for later calls. It needs a space and an opening bracket right after
    // "not valid JSON", so the fault about comments in plain JSON, which goes on with a semicolon,
    // passes through whole. "addons.json:2:13: not valid JSON (...)" becomes "addons.json:2:13:
    // not valid JSON".
    static const QRegularExpression words(u"(not valid JSON) \\([^)]*\\)"_s);
    return fault.replace(words, u"\\1"_s);
}

// Works for each reader that returns its value or a fault text. A successful read gives "(read)",
// so a row that expects a fault and gets a value fails with a readable difference, and
// lockIsWrittenStablyAndReadBack can compare against that word to show that there was no fault.
template <typename Value> QString faultOf(const std::variant<Value, QString>& read) {
    const QString* fault = std::get_if<QString>(&read);
    return fault ? withoutQtWords(*fault) : u"(read)"_s;
}

// The "(fault) " in front keeps a fault from passing for a spliced text. Rows that expect a text
// then fail with the fault printed, and spliceFaultIsNamed looks for the prefix itself.
QByteArray textOf(const std::variant<QByteArray, QString>& spliced) {
    if (const QString* fault = std::get_if<QString>(&spliced)) return "(fault) " + fault->toUtf8();
    return std::get<QByteArray>(spliced);
}

// A digest written as one repeated character, so that the tables stay short.
QByteArray digest(const QString& mark) {
    // A SHA-256 written in hexadecimal has 64 characters, hence the count. Only the first
    // character of the mark is used, and the mark must not be empty. For a digest the lock reader
    // accepts, it must also be a lower-case hexadecimal digit: the row "archive digest upper case"
    // uses "A" to be refused.
    return QByteArray(64, mark.at(0).toLatin1());
}

// "NAME[@CHECKOUT][:SOURCE]": the entry for a test, its url made of its name.
AddonEntry entryOf(QString text) {
    // The source is cut off first and the checkout second, since the source stands last in the
    // text. "a@v1:local" first gives the source local and leaves "a@v1", which then gives the
    // checkout "v1" and the name "a". Cut the other way round, the checkout would swallow
    // ":local". Whatever the text does not name keeps the default of AddonEntry.
    AddonEntry entry;
    if (const qsizetype colon = text.indexOf(u':'); colon >= 0) {
        // The result is dereferenced without a check, so the tables may use only source words that
        // addonSourceNamed knows.
        entry.source = *addonSourceNamed(text.mid(colon + 1));
        text.truncate(colon);
    }
    if (const qsizetype at = text.indexOf(u'@'); at >= 0) {
        entry.checkout = text.mid(at + 1);
        text.truncate(at);
    }
    entry.name = text;
    // Made after the checkout and source are cut off, so "a@v1" and "a@v2" get the same url. Rows
    // that change the checkout therefore differ from the lock in that one member and in nothing
    // else.
    entry.url = u"https://example.org/"_s + text + u".git"_s;
    return entry;
}

// "ENTRY FILE=D ...", ENTRY as entryOf reads it, D a digest's mark.
QMap<QString, QByteArray> filesOf(const QStringList& words) {
    // The first word names the entry or the folder and is skipped. Each later word is split at its
    // first "=", and it needs a mark after that sign, since digest reads the mark's first
    // character. "a x.gd=1 y/z.gd=2" gives two files, one with a digest of 64 times "1", the other
    // of 64 times "2". A row of one word gives no files.
    QMap<QString, QByteArray> files;
    for (const QString& word : words.mid(1))
        files.insert(word.section(u'=', 0, 0), digest(word.section(u'=', 1)));
    return files;
}

AddonLock lockOf(const QStringList& rows) {
    AddonLock lock;
    for (const QString& row : rows) {
        const QStringList words = row.split(u' ');
        const AddonEntry entry = entryOf(words.first());
        // Built from the entry by lockedEntry, as the lock tests do too, so that a lock row and a
        // manifest row with the same first word agree. The files come from the rest of the row,
        // and the map's key is the bare name, without checkout or source.
        LockedAddon locked = lockedEntry(entry);
        locked.files = filesOf(words);
        lock.addons.insert(entry.name, locked);
    }
    return lock;
}

// "NAME FILE=D ..." for a folder of files, "NAME ->" for a link.
AddonFolders foldersOf(const QStringList& rows) {
    AddonFolders folders;
    for (const QString& row : rows) {
        const QStringList words = row.split(u' ');
        AddonFolder folder;
        // value(1) gives an empty string when the row has one word, so a name alone stands for a
        // folder without files and not for a link. The arrow has to be recognised before filesOf
        // sees the row, because "->" holds no "=" and so has no digest mark.
        folder.link = words.value(1) == u"->";
        if (!folder.link) folder.files = filesOf(words);
        folders.insert(words.first(), folder);
    }
    return folders;
}

// "NAME ACTION CHANGED... +UNTRACKED..."
QStringList described(const AddonPlan& plan) {
    // Indexed by the number of step.action, so these words must stand in the order of that type's
    // values. A value added or moved there has to be added or moved here as well, or the rows
    // would name the wrong action or read past the end.
    static const QStringList actions{u"keep"_s, u"fetch"_s, u"resolve"_s, u"refuse"_s, u"remove"_s};
    QStringList lines;
    for (const AddonStep& step : plan.steps) {
        QStringList words{step.name, actions[int(step.action)]};
        // Changed files are listed bare and untracked ones with "+", which keeps the two lists
        // apart in one line. "a keep +x.gd.import" says that nothing changed and one file is not
        // in the lock; "a refuse x.gd y/z.gd" names two changed files.
        words += step.changed;
        for (const QString& file : step.untracked)
            words.append(u'+' + file);
        lines.append(words.join(u' '));
    }
    return lines;
}

// "PATH" a file, "PATH/" a folder, "PATH -> TARGET" a link.
QList<ArchiveEntry> archiveOf(const QStringList& rows) {
    QList<ArchiveEntry> entries;
    for (const QString& row : rows) {
        // Each row starts as a file and is replaced when it turns out to be something else. The
        // arrow is looked for first, so a row with an arrow is a link even if its target ends in a
        // slash. The 4 is the length of " -> ": "t/x/c -> l" gives the path "t/x/c" and the target
        // "l". A folder keeps its closing slash in the path, as the row has it.
        ArchiveEntry entry{row, ArchiveEntry::Kind::File, {}};
        if (const qsizetype arrow = row.indexOf(u" -> "); arrow >= 0)
            entry = {row.left(arrow), ArchiveEntry::Kind::Link, row.mid(arrow + 4)};
        else if (row.endsWith(u'/'))
            entry = {row, ArchiveEntry::Kind::Folder, {}};
        entries.append(entry);
    }
    return entries;
}

// Writes the placed entries in the notation archiveOf reads, so that both sides of the table look
// alike. The slash after a folder is added here, which means the expected "ui/" stands for a
// placed path "ui" without one. A fault becomes the one line of the list.
QStringList described(const std::variant<QList<PlacedEntry>, QString>& placed) {
    if (const QString* fault = std::get_if<QString>(&placed)) return {*fault};
    QStringList rows;
    for (const PlacedEntry& entry : std::get<QList<PlacedEntry>>(placed))
        rows.append(entry.kind == ArchiveEntry::Kind::Link
                        ? entry.path + u" -> "_s + entry.linkTarget
                    : entry.kind == ArchiveEntry::Kind::Folder ? entry.path + u'/'
                                                               : entry.path);
    return rows;
}

// The project text most editor plugin rows start from. It must end in exactly one line break: the
// expected texts are made by appending "\n[editor_plugins]", whose own line break then gives the
// blank line before the section, and the row without a final line break cuts off one character to
// get there.
const QByteArray godot4 = "; Engine configuration file.\n"
                          "\n"
                          "config_version=5\n"
                          "\n"
                          "[application]\n"
                          "\n"
                          "config/name=\"Game\"\n"
                          "config/features=PackedStringArray(\"4.3\")\n";

} // namespace

// Qt Test runs each private slot as a test; where a slot with the same name and "_data" exists,
// that one fills a table first and the test runs once for each row. The class has no fields, so a
// row can't depend on what another left behind. QFETCH finds a column by its name and checks its
// type, so the names and types in a test must equal those given to addColumn, and the values of a
// row must follow the order of the columns.
class AddonsTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void manifestIsRead_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("read");

        // In the file's order, which QJsonObject's would not keep.
        QTest::newRow("every source, commented")
            << u"addons.jsonc"_s << example
            << QStringList{
                   u"path=addons cache=.addons"_s,
                   u"dialogue_manager remote https://github.com/owner/repo.git "
                   u"main "
                   u"addons/dialogue_manager"_s,
                   u"mine local ../shared/mine - /"_s,
                   u"live symlink /work/live_addon - /"_s,
                   u"jolt zip https://h/j.zip - jolt"_s,
               };
        // Comment marks inside a JSON text are part of that text, and an escaped quote does not
        // end it. Through both levels of escaping the checkout is: say "//" and a single
        // backslash. The final slash in the expected line is not part of it but the default
        // subfolder.
        QTest::newRow("comment marks inside texts")
            << u"addons.jsonc"_s
            << QByteArray("{\"addons\": {\"a\": {\"url\": \"https://h/x /* y\", "
                          "\"checkout\": \"say \\\"//\\\" \\\\\"}}}")
            << QStringList{u"path=addons cache=.addons"_s,
                           u"a remote https://h/x /* y say \"//\" \\ /"_s};
        // The first three bytes are the UTF-8 byte order mark, which must not count as content.
        // The row also shows that the order of the file is kept, with "sub/b" before "a", and that
        // slashes around a subfolder go: "/addons/a/" is read as "addons/a", while a subfolder not
        // given is "/".
        QTest::newRow("trailing commas, CRLF, byte order mark")
            << u"addons.jsonc"_s
            << QByteArray("\xEF\xBB\xBF{\r\n  \"path\": \"lib/addons\",\r\n  "
                          "\"addons\": {\r\n"
                          "    \"sub/b\": {\"url\": \"7\", \"source\": "
                          "\"assetlib\", \"enable\": "
                          "false,},\r\n"
                          "    \"a\": {\"url\": \"u\", \"subfolder\": "
                          "\"/addons/a/\"},\r\n  },\r\n}\r\n")
            << QStringList{u"path=lib/addons cache=.addons"_s, u"sub/b assetlib 7 - / off"_s,
                           u"a remote u - addons/a"_s};
        // An empty object is a valid manifest: path and cache take their defaults and there are no
        // entries, so the list holds the first line alone.
        QTest::newRow("no addons")
            << u"addons.json"_s << QByteArray("{}") << QStringList{u"path=addons cache=.addons"_s};
    }

    void manifestIsRead() {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, read);
        QCOMPARE(described(readAddonManifest(text, fileName)), read);
    }

    void manifestFaultIsNamed_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("fault");

        const auto entry = [](const QByteArray& name,
                              const QByteArray& members = "\"url\": \"u\"") {
            return "{\n  \"addons\": {\n    \"ok\": {\"url\": \"u\"},\n    " + name + ": {" +
                   members + "}\n  }\n}\n";
        };
        // The ending of the file name decides whether comments are allowed, so the fault points to
        // the other name. Lines and columns count from 1: the comment begins after two spaces on
        // the second line, hence 2:3.
        QTest::newRow("comment in plain JSON")
            << u"addons.json"_s << QByteArray("{\n  // no\n}")
            << u"addons.json:2:3: not valid JSON; comments are allowed in "
               u"addons.jsonc only"_s;
        // The line counts the lines of a comment before it, and the column its
        // characters.
        QTest::newRow("missing comma after a comment")
            << u"addons.jsonc"_s
            << QByteArray("{ /* a\n b */ \"addons\": {\n \"é\": {\"url\": \"u\" "
                          "\"x\": 1}}}")
            << u"addons.jsonc:3:19: not valid JSON"_s;
        QTest::newRow("text not closed")
            << u"addons.jsonc"_s << QByteArray("{\n  \"addons\": {\"a\": {\"url\": \"u}}}\n}")
            << u"addons.jsonc:2:27: a text is not closed"_s;
        QTest::newRow("comment not closed") << u"addons.jsonc"_s << QByteArray("{\n/* x\n}")
                                            << u"addons.jsonc:2:1: a comment is not closed"_s;
        // The path is the file's, whatever it holds.
        QTest::newRow("percent signs in the path")
            << u"50%2 %1/addons.json"_s << QByteArray("{\n  \"addons\": 1}")
            << u"50%2 %1/addons.json:2: \"addons\" is not an object of addons by their folders"_s;
        // A path with "%1" and "%2" in it would be torn apart if the message were filled in by
        // chained calls of QString::arg, where a later call also replaces marks that an earlier
        // one brought in. This row checks the message with a column; the one before checks the
        // message with a line only.
        QTest::newRow("percent signs in the path, not JSON")
            << u"50%2 %1/addons.json"_s << QByteArray("{\n  \"addons\": }")
            << u"50%2 %1/addons.json:2:13: not valid JSON"_s;
        QTest::newRow("not an object") << u"addons.json"_s << QByteArray("[]")
                                       << u"addons.json: it does not hold a JSON object"_s;
        QTest::newRow("unknown source")
            << u"addons.json"_s << entry("\"t\"", "\"url\": \"u\",\n \"source\": \"tarball\"")
            << u"addons.json:5: \"t\": unknown source \"tarball\" (remote, local, "
               u"symlink, zip or "
               u"assetlib)"_s;
        QTest::newRow("no url") << u"addons.json"_s << entry("\"t\"", "\"checkout\": \"v1\"")
                                << u"addons.json:4: \"t\": it has no \"url\""_s;
        QTest::newRow("url no text") << u"addons.json"_s << entry("\"t\"", "\"url\": 7")
                                     << u"addons.json:4: \"t\": \"url\" is not a text"_s;
        // For this source the url holds the number of an asset, so "x1" is refused here although
        // another source would take it as a url. It is still written as a JSON text, as "7" is in
        // manifestIsRead_data.
        QTest::newRow("asset no number")
            << u"addons.json"_s << entry("\"t\"", "\"url\": \"x1\", \"source\": \"assetlib\"")
            << u"addons.json:4: \"t\": the Asset Library's asset \"x1\" is no number"_s;
        QTest::newRow("enable no truth")
            << u"addons.json"_s << entry("\"t\"", "\"url\": \"u\", \"enable\": \"no\"")
            << u"addons.json:4: \"t\": \"enable\" is not true or false"_s;
        QTest::newRow("entry no object")
            << u"addons.json"_s << QByteArray("{\"addons\": {\"t\": \"https://h/t.git\"}}")
            << u"addons.json:1: \"t\": not an object with a \"url\""_s;
        // Each pair holds a name as JSON source and the reason as the message gives it. "a/../b"
        // would end up inside the folder again and is refused all the same, since the rule goes by
        // the parts and does not resolve them. One letter before a colon counts as a drive, more
        // than one as a plain colon. The control character is shown as U+FFFD, so that it does not
        // reach the output raw.
        const QList<std::pair<QByteArray, QString>> names{
            {"\"/abs\"", u"\"/abs\" is absolute"_s},
            {"\"..\"", u"\"..\" holds \"..\""_s},
            {"\"a/../b\"", u"\"a/../b\" holds \"..\""_s},
            {"\"./a\"", u"\"./a\" holds \".\""_s},
            {"\"C:/a\"", u"\"C:/a\" names a drive"_s},
            {"\"ab:c\"", u"\"ab:c\" holds a colon"_s},
            {"\"a\\\\b\"", u"\"a\\b\" holds a backslash"_s},
            {"\"a//b\"", u"\"a//b\" has an empty part"_s},
            {"\"a/\"", u"\"a/\" has an empty part"_s},
            {"\"\"", u"\"\" is empty"_s},
            {"\"a\\u0007\"", u"\"a\ufffd\" holds a control character"_s},
        };
        for (const auto& [name, reason] : names)
            QTest::newRow(name.constData())
                << u"addons.json"_s << entry(name)
                << u"addons.json:4: the addon name %1; each names a folder below \"addons\""_s.arg(
                       reason);
        QTest::newRow("path out")
            << u"addons.json"_s << QByteArray("{\n\"path\": \"../x\"}")
            << u"addons.json:2: \"path\" holds \"..\"; it names a folder inside the project"_s;
        // The same rule on dots holds for the subfolder, but the message is shorter because it
        // names the member and not a folder below "addons".
        QTest::newRow("subfolder out")
            << u"addons.json"_s << entry("\"t\"", "\"url\": \"u\", \"subfolder\": \"a/../..\"")
            << u"addons.json:4: \"t\": \"subfolder\" holds \"..\""_s;
        // QJsonDocument would keep the last quietly.
        QTest::newRow("name twice")
            << u"addons.json"_s << entry("\"ok\"") << u"addons.json:4: \"ok\" is given twice"_s;
        QTest::newRow("name twice, escaped") << u"addons.json"_s << entry("\"o\\u006b\"")
                                             << u"addons.json:4: \"ok\" is given twice"_s;
        // Names that differ only in case are one folder on file systems that ignore case, so they
        // are refused on each platform. The message gives both spellings, the earlier one first.
        QTest::newRow("one folder by case")
            << u"addons.json"_s << entry("\"OK\"")
            << u"addons.json:4: \"ok\" and \"OK\" name one folder"_s;
        // Were one addon's folder inside another's, replacing or removing the outer one would
        // touch the inner one's files. The order in the file does not matter: here the inner name
        // comes second, in the next row it comes first. The message always names the inner one
        // first, and its line is that of the later entry.
        QTest::newRow("folder inside another")
            << u"addons.json"_s << entry("\"ok/deeper\"")
            << u"addons.json:4: \"ok/deeper\" lies inside \"ok\""_s;
        QTest::newRow("folder around another")
            << u"addons.json"_s
            << QByteArray("{\"addons\": {\"a/b\": {\"url\": \"u\"},\n\"A\": "
                          "{\"url\": \"u\"}}}")
            << u"addons.json:2: \"a/b\" lies inside \"A\""_s;
    }

    void manifestFaultIsNamed() {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, text);
        QFETCH(QString, fault);
        QCOMPARE(faultOf(readAddonManifest(text, fileName)), fault);
    }

    // An entry set: replaced in its place, or added after the last in the file's
    // own manner; every other byte stays.
    void entryIsSplicedIn_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QByteArray>("after");

        // An empty text stands for a manifest that does not exist yet. The result is a complete
        // one, indented by two spaces with one member a line, whatever layout the entry was given
        // in.
        QTest::newRow("no manifest yet")
            << u"addons.json"_s << QByteArray() << u"sub/x"_s
            << QByteArray("{\"url\": \"u\", \"source\": \"zip\"}")
            << QByteArray("{\n  \"addons\": {\n    \"sub/x\": {\n      \"url\": \"u\",\n"
                          "      \"source\": \"zip\"\n    }\n  }\n}\n");
        // The expected text is the example with one place changed, so the comparison covers every
        // other byte too. QByteArray::replace changes each occurrence, and this pattern must
        // therefore stay unique in the example. If an edit there keeps it from matching, nothing
        // is replaced and the row fails. The "//" inside the new url checks that the splice does
        // not take it for a comment.
        QByteArray added = example;
        added.replace("\"jolt\" }\n",
                      "\"jolt\" },\n    \"new\": { \"url\": \"https://h/n.git?a=//b\" }\n");
        QTest::newRow("after one-line entries")
            << u"addons.jsonc"_s << example << u"new"_s
            << QByteArray("{\"url\": \"https://h/n.git?a=//b\"}") << added;
        // The old entry stood on one line, so the new one does too, with spaces inside its braces.
        // The comma and the comment behind the closing brace are outside the replaced part and
        // stay.
        QByteArray replaced = example;
        replaced.replace("{ \"url\": \"../shared/mine\", \"source\": \"local\" }",
                         "{ \"url\": \"../shared/mine\", \"source\": \"local\", "
                         "\"checkout\": \"v2\" }");
        QTest::newRow("replaced on one line")
            << u"addons.jsonc"_s << example << u"mine"_s
            << QByteArray("{\"url\": \"../shared/mine\", \"source\": \"local\", "
                          "\"checkout\": \"v2\"}")
            << replaced;
        // Only the value from brace to brace is exchanged. Comments inside the old braces go with
        // it, while the comma after the closing brace stays, which is why the pattern ends at that
        // brace. The old entry ran over several lines, so the new one is laid out the same way.
        replaced = example;
        replaced.replace("{\n      \"url\": \"https://github.com/owner/repo.git\",\n      "
                         "\"source\": "
                         "\"remote\",      // optional, the default\n      \"checkout\": "
                         "\"main\",\n"
                         "      \"subfolder\": \"addons/dialogue_manager\" /* \"/\" by default "
                         "*/\n    }",
                         "{\n      \"url\": \"https://github.com/owner/repo.git\",\n"
                         "      \"checkout\": \"v1\"\n    }");
        QTest::newRow("replaced over lines")
            << u"addons.jsonc"_s << example << u"dialogue_manager"_s
            << QByteArray("{\"url\": \"https://github.com/owner/repo.git\", "
                          "\"checkout\": \"v1\"}")
            << replaced;
        QTest::newRow("key written with an escape")
            << u"addons.json"_s << QByteArray("{\"addons\": {\"\\u0061\": {\"url\": \"u\"}}}\n")
            << u"a"_s << QByteArray("{\"url\": \"v\"}")
            << QByteArray("{\"addons\": {\"\\u0061\": {\"url\": \"v\"}}}\n");
        QTest::newRow("tabs, CRLF, a comment ends the last line")
            << u"addons.jsonc"_s
            << QByteArray("{\r\n\t\"addons\": {\r\n\t\t\"a\": {\r\n\t\t\t\"url\": "
                          "\"u\"\r\n\t\t} // "
                          "the first, /* not a block\r\n\t}\r\n}\r\n")
            << u"b"_s << QByteArray("{\"url\": \"v\", \"source\": \"zip\"}")
            << QByteArray("{\r\n\t\"addons\": {\r\n\t\t\"a\": {\r\n\t\t\t\"url\": "
                          "\"u\"\r\n\t\t}, // "
                          "the first, /* not a block\r\n\t\t\"b\": "
                          "{\r\n\t\t\t\"url\": \"v\",\r\n"
                          "\t\t\t\"source\": \"zip\"\r\n\t\t}\r\n\t}\r\n}\r\n");
        // Where the last entry already has a comma after it, no other is needed before the new
        // one, and the new one gets its own so that the file keeps its manner. The indentation of
        // eight spaces and the one-line layout come from "a".
        QTest::newRow("trailing comma kept")
            << u"addons.jsonc"_s
            << QByteArray("{\n    \"addons\": {\n        \"a\": {\"url\": "
                          "\"u\"},\n    },\n}\n")
            << u"b"_s << QByteArray("{\"url\": \"v\"}")
            << QByteArray("{\n    \"addons\": {\n        \"a\": {\"url\": "
                          "\"u\"},\n        \"b\": "
                          "{\"url\": \"v\"},\n    },\n}\n");
        // Both the member "addons" and the comma after the member before it have to be made. The
        // indentation follows the four spaces before "path": 4 for "addons", 8 for the name and 12
        // for the url. In the next row, where the file uses two, the same levels are 2, 4 and 6.
        QTest::newRow("no addons member")
            << u"addons.json"_s << QByteArray("{\n    \"path\": \"lib\"\n}\n") << u"b"_s
            << QByteArray("{\"url\": \"v\"}")
            << QByteArray("{\n    \"path\": \"lib\",\n    \"addons\": {\n        "
                          "\"b\": {\n"
                          "            \"url\": \"v\"\n        }\n    }\n}\n");
        QTest::newRow("empty addons") << u"addons.json"_s << QByteArray("{\n  \"addons\": {}\n}\n")
                                      << u"b"_s << QByteArray("{\"url\": \"v\"}")
                                      << QByteArray("{\n  \"addons\": {\n    \"b\": {\n      "
                                                    "\"url\": \"v\"\n    }\n  }\n}\n");
        // A file on one line stays on one line, and the new entry is joined with a comma and a
        // space. The name holds a quote, which must be escaped when it becomes a key.
        QTest::newRow("all on one line")
            << u"addons.json"_s << QByteArray("{\"addons\": {\"a\": {\"url\": \"u\"}}}")
            << u"b\"c"_s << QByteArray("{\"url\": \"v\", \"enable\": false}")
            << QByteArray("{\"addons\": {\"a\": {\"url\": \"u\"}, \"b\\\"c\": "
                          "{\"url\": \"v\", "
                          "\"enable\": false}}}");
    }

    void entryIsSplicedIn() {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, before);
        QFETCH(QString, name);
        QFETCH(QByteArray, entry);
        QFETCH(QByteArray, after);
        QCOMPARE(textOf(manifestWithEntry(before, fileName, name, entry)), after);
    }

    void entryIsSplicedOut_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("after");

        // The cut runs from the indentation of the entry to the indentation of the next, so it
        // takes the comma, the comments and the line break with it. The positions are looked up in
        // the example, which removed still equals at that point.
        QByteArray removed = example;
        removed.remove(example.indexOf("    \"dialogue_manager\""),
                       example.indexOf("    \"mine\"") -
                           example.indexOf("    \"dialogue_manager\""));
        QTest::newRow("first, over lines")
            << u"addons.jsonc"_s << example << u"dialogue_manager"_s << removed;
        removed = example;
        removed.remove(example.indexOf("    \"live\""),
                       example.indexOf("    \"jolt\"") - example.indexOf("    \"live\""));
        QTest::newRow("with its comment") << u"addons.jsonc"_s << example << u"live"_s << removed;
        // With the last entry gone, the comma after "live" would be left before the closing brace,
        // so it is expected to go as well. The comment behind that comma stays, which makes two
        // separate places in the text that change.
        removed = example;
        removed.remove(example.indexOf("    \"jolt\""),
                       example.indexOf("  }\n}") - example.indexOf("    \"jolt\""));
        removed.replace("\"symlink\" },", "\"symlink\" }");
        QTest::newRow("last: the comma before goes")
            << u"addons.jsonc"_s << example << u"jolt"_s << removed;
        // Removing the only entry leaves the braces of "addons" on their two lines; they are not
        // drawn together to "{}".
        QTest::newRow("only, CRLF") << u"addons.json"_s
                                    << QByteArray("{\r\n  \"addons\": {\r\n    \"a\": {\r\n      "
                                                  "\"url\": \"u\"\r\n    }\r\n  }\r\n}\r\n")
                                    << u"a"_s << QByteArray("{\r\n  \"addons\": {\r\n  }\r\n}\r\n");
        // Here the comma after "a" stays, unlike in the row before last, because the removed entry
        // had a trailing comma of its own. Only that one goes, and the file still ends its list
        // the way it did.
        QTest::newRow("last with a trailing comma")
            << u"addons.jsonc"_s
            << QByteArray("{\"addons\": {\n  \"a\": {\"url\": \"u\"},\n  \"b\": "
                          "{\"url\": \"v\"},\n}}")
            << u"b"_s << QByteArray("{\"addons\": {\n  \"a\": {\"url\": \"u\"},\n}}");
        // On a shared line one separator has to go with the entry. For the first entry it is the
        // comma and space after it, for the last one, in the next row, those before it.
        QTest::newRow("first on one line")
            << u"addons.json"_s
            << QByteArray("{\"addons\": {\"a\": {\"url\": \"u\"}, \"b\": {\"url\": "
                          "\"v\"}}}")
            << u"a"_s << QByteArray("{\"addons\": {\"b\": {\"url\": \"v\"}}}");
        QTest::newRow("last on one line")
            << u"addons.json"_s
            << QByteArray("{\"addons\": {\"a\": {\"url\": \"u\"}, \"b\": {\"url\": "
                          "\"v\"}}}")
            << u"b"_s << QByteArray("{\"addons\": {\"a\": {\"url\": \"u\"}}}");
        // A name that is not in the manifest is no fault: the text comes back unchanged, so a
        // removal can be repeated.
        QTest::newRow("not there") << u"addons.jsonc"_s << example << u"nope"_s << example;
    }

    void entryIsSplicedOut() {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, before);
        QFETCH(QString, name);
        QFETCH(QByteArray, after);
        QCOMPARE(textOf(manifestWithoutEntry(before, fileName, name)), after);
    }

    // What is added can be read back as it was meant and removed again, leaving
    // the text as it was.
    void entryAddedThenRemovedLeavesTheText_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("subfolder");
        QTest::addColumn<bool>("enable");

        QTest::newRow("example, zip")
            << u"addons.jsonc"_s << example << u"zip"_s << u"addons/x"_s << true;
        QTest::newRow("asset, off")
            << u"addons.jsonc"_s << example << u"assetlib"_s << u"/"_s << false;
        QTest::newRow("one line, CRLF")
            << u"addons.json"_s << QByteArray("{\"addons\": {\"a\": {\"url\": \"u\"}}}\r\n")
            << u"remote"_s << u"/"_s << true;
        QTest::newRow("trailing commas")
            << u"addons.jsonc"_s
            << QByteArray("{\n\t\"addons\": {\n\t\t\"a\": {\"url\": \"u\"},\n\t},\n}\n")
            << u"symlink"_s << u"/"_s << true;
    }

    void entryAddedThenRemovedLeavesTheText() {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, text);
        QFETCH(QString, source);
        QFETCH(QString, subfolder);
        QFETCH(bool, enable);
        // The values are picked to be awkward: a name with a slash, a space and quotes, and a
        // checkout that looks like it holds a comment. The url is a number because the row with
        // the Asset Library accepts nothing else, and the other sources take it too. The values
        // are given by position, in the order in which AddonEntry declares its members.
        const AddonEntry entry{u"sub/new \"one\""_s, u"42"_s,   *addonSourceNamed(source),
                               u"v // 1"_s,          subfolder, enable};
        const QByteArray added =
            textOf(manifestWithEntry(text, fileName, entry.name, addonEntryJson(entry)));
        const QStringList read = described(readAddonManifest(added, fileName));
        // A new entry goes after the last one, so it is the last line read back. If the splice
        // failed, added holds the fault text, the read gives one fault line, and the comparison
        // shows it.
        QCOMPARE(read.last(), described(entry));
        // Byte for byte the starting text, which means that the removal must take back exactly the
        // comma, line breaks and indentation that the addition put in, also with CRLF or trailing
        // commas.
        QCOMPARE(textOf(manifestWithoutEntry(added, fileName, entry.name)), text);
    }

    // A splice never writes what the manifest could not read.
    void spliceFaultIsNamed_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("fault");
        // The text to be changed is checked first, and the position is one in that text: character
        // 12 is the last brace, where the input ends.
        QTest::newRow("manifest broken")
            << QByteArray("{\"addons\": {") << u"a"_s << QByteArray("{\"url\": \"u\"}")
            << u"addons.json:1:12: not valid JSON"_s;
        QTest::newRow("name out") << QByteArray() << u"../a"_s << QByteArray("{\"url\": \"u\"}")
                                  << u"addons.json: the addon name \"../a\" holds \"..\""_s;
        QTest::newRow("entry no object")
            << QByteArray() << u"a"_s << QByteArray("[\"u\"]")
            << u"addons.json: the entry for \"a\" is not a JSON object"_s;
        QTest::newRow("entry without url")
            << QByteArray("{}") << u"a"_s << QByteArray("{\"source\": \"zip\"}")
            << u"addons.json:3: \"a\": it has no \"url\""_s;
    }

    void spliceFaultIsNamed() {
        QFETCH(QByteArray, text);
        QFETCH(QString, name);
        QFETCH(QByteArray, entry);
        QFETCH(QString, fault);
        QCOMPARE(withoutQtWords(QString::fromUtf8(
                     textOf(manifestWithEntry(text, u"addons.json"_s, name, entry)))),
                 u"(fault) "_s + fault);
    }

    void lockIsWrittenStablyAndReadBack() {
        // One addon for each shape a lock entry can take here: a git checkout with its commit, a
        // zip with its download and digest, an asset with a version and no files, and a link with
        // nothing but its entry. Names and files are given out of order, so that the order in the
        // text must come from the writer.
        AddonLock lock;
        LockedAddon git = lockedEntry(entryOf(u"z/git@main"_s));
        git.commit = u"0123456789abcdef0123456789abcdef01234567"_s;
        git.files = {{u"plugin.cfg"_s, digest(u"a"_s)}, {u"b/c.gd"_s, digest(u"b"_s)}};
        LockedAddon zip = lockedEntry(entryOf(u"a:zip"_s));
        zip.subfolder = u"addons/a"_s;
        zip.downloadUrl = u"https://cdn.example.org/a.zip"_s;
        zip.archiveSha256 = digest(u"c"_s);
        zip.files = {{u"x.gd"_s, digest(u"d"_s)}};
        LockedAddon asset = lockedEntry(entryOf(u"m:assetlib"_s));
        asset.version = u"1.2"_s;
        asset.downloadUrl = u"https://github.com/o/r/archive/v1.2.zip"_s;
        lock.addons = {{u"z/git"_s, git},
                       {u"a"_s, zip},
                       {u"m"_s, asset},
                       {u"l"_s, lockedEntry(entryOf(u"l:symlink"_s))}};

        const QByteArray text = addonLockText(lock);
        const std::variant<AddonLock, QString> read = readAddonLock(text, u"addons.lock.json"_s);
        // Compared before std::get is used. On a fault QCOMPARE prints it and leaves the test,
        // where std::get would throw.
        QCOMPARE(faultOf(read), u"(read)"_s);
        QVERIFY(std::get<AddonLock>(read) == lock);
        // Equal values do not yet prove a stable text. Writing what was read must give the same
        // bytes, or the lock file would change without any change to the addons.
        QCOMPARE(addonLockText(std::get<AddonLock>(read)), text);
        // Sorted by name, one member a line, a line break at the end.
        QVERIFY(text.endsWith("}\n"));
        QVERIFY(text.indexOf("\"a\"") < text.indexOf("\"l\""));
        QVERIFY(text.indexOf("\"l\"") < text.indexOf("\"m\""));
        QVERIFY(text.indexOf("\"m\"") < text.indexOf("\"z/git\""));
        QVERIFY(text.indexOf("\"b/c.gd\"") < text.indexOf("\"plugin.cfg\""));
        // Sixteen spaces are four levels of four: the addons, the name, the files and the file. No
        // comma follows the digest, since "plugin.cfg" sorts after "b/c.gd" and is the last
        // member.
        QVERIFY(text.contains("\n                \"plugin.cfg\": \"" + digest(u"a"_s) + "\"\n"));
    }

    void lockFaultIsNamed_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("fault");
        // Supplies the members a lock entry must have, so that a row adds just the faulty part.
        // The extra members are put straight after "subfolder" and therefore have to begin with a
        // comma; an empty array adds none. The name is JSON source with its quotes.
        const auto lockWith = [](const QByteArray& name, const QByteArray& members) {
            return "{\"format\": 1, \"addons\": {" + name +
                   ": {\"source\": \"zip\", \"url\": \"u\", \"checkout\": \"\", "
                   "\"subfolder\": "
                   "\"/\"" +
                   members + "}}}";
        };
        QTest::newRow("not JSON") << QByteArray("{\n\"format\": 1,\n}")
                                  << u"addons.lock.json:3:1: not valid JSON"_s;
        // A higher format is told apart from one that is absent, since the user can do something
        // different about each. Even an empty list of addons is not read from a later format.
        QTest::newRow("later format")
            << QByteArray("{\"format\": 2, \"addons\": {}}")
            << u"addons.lock.json: a later Orlund wrote it, in its format 2"_s;
        QTest::newRow("no format")
            << QByteArray("{\"addons\": {}}") << u"addons.lock.json: it has no \"format\": 1"_s;
        QTest::newRow("name out") << lockWith("\"../x\"", {})
                                  << u"addons.lock.json: the addon name \"../x\" holds \"..\""_s;
        // The paths of files come under the same rules as addon names, because files are later
        // compared and removed by them. A path with ".." in it could lead out of the addon's
        // folder.
        QTest::newRow("file out")
            << lockWith("\"x\"", ", \"files\": {\"a/../../b\": \"" + digest(u"1"_s) + "\"}")
            << u"addons.lock.json: \"x\": the file \"a/../../b\" holds \"..\""_s;
        QTest::newRow("file absolute")
            << lockWith("\"x\"", ", \"files\": {\"/etc/b\": \"" + digest(u"1"_s) + "\"}")
            << u"addons.lock.json: \"x\": the file \"/etc/b\" is absolute"_s;
        QTest::newRow("digest short")
            << lockWith("\"x\"", ", \"files\": {\"b\": \"abc\"}")
            << u"addons.lock.json: \"x\": the file \"b\" has no SHA-256"_s;
        // It has the right length, 64 characters, and fails by its case alone. Digests are kept in
        // lower case so that two of them can be compared as bytes.
        QTest::newRow("archive digest upper case")
            << lockWith("\"x\"", ", \"archive_sha256\": \"" + digest(u"A"_s) + "\"")
            << u"addons.lock.json: \"x\": \"archive_sha256\" is no SHA-256"_s;
        // Written out in full, as is the next row, because lockWith always supplies a valid source
        // and url.
        QTest::newRow("unknown source")
            << QByteArray("{\"format\": 1, \"addons\": {\"x\": {\"source\": "
                          "\"ftp\", \"url\": "
                          "\"u\", \"checkout\": \"\", \"subfolder\": \"/\"}}}")
            << u"addons.lock.json: \"x\": \"source\" is no source Orlund knows"_s;
        QTest::newRow("no url")
            << QByteArray("{\"format\": 1, \"addons\": {\"x\": {\"source\": "
                          "\"zip\", \"checkout\": "
                          "\"\", \"subfolder\": \"/\"}}}")
            << u"addons.lock.json: \"x\": a member that must be a text is not one"_s;
    }

    void lockFaultIsNamed() {
        QFETCH(QByteArray, text);
        QFETCH(QString, fault);
        QCOMPARE(faultOf(readAddonLock(text, u"addons.lock.json"_s)), fault);
    }

    // Only what decides what is fetched makes a lock entry stale.
    void lockHoldsForItsEntry_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("subfolder");
        QTest::addColumn<bool>("enable");
        // The state is carried as an int, so that the enumeration need not be registered with Qt's
        // type system to be a column.
        QTest::addColumn<int>("state");
        // Equal to what entryOf makes for "a", which is what the lock in the test holds. Each row
        // changes one member against "a@v1"; with another url here, even "unchanged" would be
        // stale.
        const QString url = u"https://example.org/a.git"_s;
        QTest::newRow("unchanged")
            << u"a@v1"_s << url << u"/"_s << true << int(LockState::Unchanged);
        // Switching an addon off changes nothing about what is fetched, so the lock still holds.
        // The url in the next row differs by one slash and is stale: urls are compared as written.
        QTest::newRow("switched off")
            << u"a@v1"_s << url << u"/"_s << false << int(LockState::Unchanged);
        QTest::newRow("url") << u"a@v1"_s << url + u'/' << u"/"_s << true << int(LockState::Stale);
        QTest::newRow("checkout") << u"a@v2"_s << url << u"/"_s << true << int(LockState::Stale);
        QTest::newRow("checkout dropped")
            << u"a"_s << url << u"/"_s << true << int(LockState::Stale);
        QTest::newRow("source") << u"a@v1:local"_s << url << u"/"_s << true
                                << int(LockState::Stale);
        QTest::newRow("subfolder")
            << u"a@v1"_s << url << u"addons/a"_s << true << int(LockState::Stale);
        // The lock is searched by name, so an entry that is not there is Missing and not Stale,
        // though its other members match those of "a".
        QTest::newRow("not locked")
            << u"b@v1"_s << url << u"/"_s << true << int(LockState::Missing);
    }

    void lockHoldsForItsEntry() {
        QFETCH(QString, entry);
        QFETCH(QString, url);
        QFETCH(QString, subfolder);
        QFETCH(bool, enable);
        QFETCH(int, state);
        AddonEntry manifestEntry = entryOf(entry);
        // Written over what entryOf derived from the name. Without this, "b@v1" would bring a url
        // of its own.
        manifestEntry.url = url;
        manifestEntry.subfolder = subfolder;
        manifestEntry.enable = enable;
        QCOMPARE(int(lockStateOf(manifestEntry, lockOf({u"a@v1"_s}))), state);
    }

    void planDecidesEachAddon_data() {
        QTest::addColumn<QStringList>("manifest");
        QTest::addColumn<QStringList>("lock");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<bool>("frozen");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("refusals");

        // The lock row most cases share: addon "a" with two files, whose digests are marked 1 and
        // 2. The folder rows below agree with it, change a mark or leave out a file.
        const QStringList lock{u"a x.gd=1 y/z.gd=2"_s};
        // A file beside the locked ones, such as the editor's .import files, is reported as
        // untracked and is no reason to refuse or fetch.
        QTest::newRow("installed")
            << QStringList{u"a"_s} << lock << QStringList{u"a x.gd=1 y/z.gd=2 x.gd.import=9"_s}
            << false << false << QStringList{u"a keep +x.gd.import"_s} << QStringList{};
        // The lock entry still holds, so its files are fetched as locked. The next row shows the
        // other case: an entry that is new or stale has to be resolved first, even when its folder
        // is in order.
        QTest::newRow("missing") << QStringList{u"a"_s} << lock << QStringList{} << false << false
                                 << QStringList{u"a fetch"_s} << QStringList{};
        QTest::newRow("new and stale")
            << QStringList{u"a@v2"_s, u"b"_s} << lock << QStringList{u"a x.gd=1 y/z.gd=2"_s}
            << false << false << QStringList{u"a resolve"_s, u"b resolve"_s} << QStringList{};
        // Counts both ways in which a file can differ: x.gd has mark 3 instead of 1, and y/z.gd is
        // gone. The text is the same whether or not the entry is stale, because files the user
        // changed are protected before the lock is looked at.
        const QString changed = u"a: 2 files differ from addons.lock.json (x.gd, y/z.gd); it is "
                                u"left as it is, --force replaces them"_s;
        QTest::newRow("changed and gone")
            << QStringList{u"a"_s} << lock << QStringList{u"a x.gd=3"_s} << false << false
            << QStringList{u"a refuse x.gd y/z.gd"_s} << QStringList{changed};
        QTest::newRow("changed, stale")
            << QStringList{u"a@v2"_s} << lock << QStringList{u"a x.gd=3"_s} << false << false
            << QStringList{u"a refuse x.gd y/z.gd"_s} << QStringList{changed};
        // Force turns the refusal into the fetch that would have been due, and the step still
        // lists the files that will be replaced.
        QTest::newRow("changed, forced")
            << QStringList{u"a"_s} << lock << QStringList{u"a x.gd=3"_s} << false << true
            << QStringList{u"a fetch x.gd y/z.gd"_s} << QStringList{};
        // A refusal stops its own addon and not the run: "b" is fetched although "a" is refused.
        // Frozen does not get in the way, since manifest and lock agree on both.
        QTest::newRow("changed, frozen, others go on")
            << QStringList{u"a"_s, u"b"_s} << QStringList{lock.first(), u"b"_s}
            << QStringList{u"a x.gd=1"_s} << true << false
            << QStringList{u"a refuse y/z.gd"_s, u"b fetch"_s}
            << QStringList{u"a: 1 file differs from addons.lock.json (y/z.gd); it "
                           u"is left as it is, "
                           u"--force replaces them"_s};
        // Nothing at all is installed, not even what the lock holds.
        QTest::newRow("frozen, new and stale")
            << QStringList{u"a@v2"_s, u"b"_s, u"c"_s} << QStringList{lock.first(), u"c"_s}
            << QStringList{} << true << false << QStringList{}
            << QStringList{u"a changed since addons.lock.json was written"_s,
                           u"b is not in addons.lock.json"_s};
        // Frozen demands agreement in both directions. Without it this would be a removal; with it
        // there are no steps at all.
        QTest::newRow("frozen, only in the lock")
            << QStringList{} << lock << QStringList{} << true << false << QStringList{}
            << QStringList{u"a is in addons.lock.json but no longer in the manifest"_s};
        QTest::newRow("removed, keeps what is not Orlund's")
            << QStringList{} << lock << QStringList{u"a x.gd=1 y/z.gd=2 mine.txt=5"_s} << false
            << false << QStringList{u"a remove +mine.txt"_s} << QStringList{};
        // A file that is gone counts as a change when the addon is to stay, as in "changed and
        // gone", but not when it is to be removed, because the removal has nothing left to do for
        // it.
        QTest::newRow("removed, a file already gone")
            << QStringList{} << lock << QStringList{u"a x.gd=1"_s} << false << false
            << QStringList{u"a remove"_s} << QStringList{};
        QTest::newRow("removed, changed")
            << QStringList{} << lock << QStringList{u"a x.gd=1 y/z.gd=3"_s} << false << false
            << QStringList{u"a refuse y/z.gd"_s}
            << QStringList{u"a: 1 file differs from addons.lock.json (y/z.gd); it "
                           u"is left as it is, "
                           u"--force deletes them"_s};
        QTest::newRow("removed, changed, forced")
            << QStringList{} << lock << QStringList{u"a x.gd=1 y/z.gd=3"_s} << false << true
            << QStringList{u"a remove y/z.gd"_s} << QStringList{};
        QTest::newRow("link in place")
            << QStringList{u"l:symlink"_s} << QStringList{u"l:symlink"_s} << QStringList{u"l ->"_s}
            << false << false << QStringList{u"l keep"_s} << QStringList{};
        // No file names are listed, since the lock holds none for a link; the folder as a whole is
        // in the way. The wording ends in "replaces it" where a link is to be made and in "deletes
        // it" where the addon is to go.
        QTest::newRow("files where the link goes")
            << QStringList{u"l:symlink"_s} << QStringList{u"l:symlink"_s} << QStringList{u"l x=1"_s}
            << false << false << QStringList{u"l refuse"_s}
            << QStringList{u"l: its folder is not the link Orlund made; it is left "
                           u"as it is, "
                           u"--force replaces it"_s};
        QTest::newRow("removed link")
            << QStringList{} << QStringList{u"l:symlink"_s} << QStringList{u"l ->"_s} << false
            << false << QStringList{u"l remove"_s} << QStringList{};
        // Removing an addon must never reach through a link the user put there.
        QTest::newRow("a link where files go")
            << QStringList{} << lock << QStringList{u"a ->"_s} << false << false
            << QStringList{u"a refuse"_s}
            << QStringList{u"a: its folder is a link, not the files Orlund "
                           u"installed; it is left "
                           u"as it is, --force deletes it"_s};
        // What is in the folder is judged by the lock and not by the new source. The files match
        // their digests, so they are the ones installed before and can give way to the link
        // without force.
        QTest::newRow("switched to a link: Orlund's files may go")
            << QStringList{u"a:symlink"_s} << lock << QStringList{u"a x.gd=1 y/z.gd=2"_s} << false
            << false << QStringList{u"a resolve"_s} << QStringList{};
    }

    void planDecidesEachAddon() {
        QFETCH(QStringList, manifest);
        QFETCH(QStringList, lock);
        QFETCH(QStringList, folders);
        QFETCH(bool, frozen);
        QFETCH(bool, force);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, refusals);
        AddonManifest entries;
        for (const QString& entry : manifest)
            entries.entries.append(entryOf(entry));
        // The last argument takes two bools by position, frozen before force. Swapped, they would
        // still compile.
        const AddonPlan plan =
            planAddons(entries, lockOf(lock), foldersOf(folders), {frozen, force});
        QCOMPARE(described(plan), steps);
        QCOMPARE(plan.refusals, refusals);
    }

    void stateIsSaid_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("state");
        // The untracked z.import does not count, in line with the plan, which keeps such a folder.
        QTest::newRow("installed")
            << u"a"_s << QStringList{u"a x=1 y=2 z.import=3"_s} << u"installed"_s;
        QTest::newRow("missing") << u"a"_s << QStringList{} << u"missing"_s;
        QTest::newRow("one changed")
            << u"a"_s << QStringList{u"a x=1 y=3"_s} << u"changed (1 file)"_s;
        QTest::newRow("changed and gone")
            << u"a"_s << QStringList{u"a y=3"_s} << u"changed (2 files)"_s;
        QTest::newRow("a link") << u"a"_s << QStringList{u"a ->"_s} << u"changed (a link)"_s;
        QTest::newRow("no link") << u"l:symlink"_s << QStringList{u"l x=1"_s}
                                 << u"changed (not a link)"_s;
        // The entry is compared with the lock before the folder is looked at: these files match
        // the lock exactly, yet the state is about the entry. For the same reason the new addon in
        // the next row is not said to be missing, although it has no folder.
        QTest::newRow("stale") << u"a@v2"_s << QStringList{u"a x=1 y=2"_s}
                               << u"differs from the lock"_s;
        QTest::newRow("new") << u"n"_s << QStringList{} << u"differs from the lock"_s;
    }

    void stateIsSaid() {
        QFETCH(QString, entry);
        QFETCH(QStringList, folders);
        QFETCH(QString, state);
        // The lock is the same for each row: "a" with two files and "l" as a link. The rows vary
        // the entry and what is in the folder.
        QCOMPARE(addonStateText(entryOf(entry), lockOf({u"a x=1 y=2"_s, u"l:symlink"_s}),
                                foldersOf(folders)),
                 state);
    }

    void archiveEntriesArePlaced_data() {
        QTest::addColumn<QStringList>("archive");
        QTest::addColumn<QString>("subfolder");
        QTest::addColumn<QStringList>("placed");

        // The shape of an archive made from a repository: everything lies in one top folder whose
        // name the manifest does not know.
        const QStringList github{u"repo-1a2b/"_s,
                                 u"repo-1a2b/README.md"_s,
                                 u"repo-1a2b/addons/"_s,
                                 u"repo-1a2b/addons/x/"_s,
                                 u"repo-1a2b/addons/x/plugin.cfg"_s,
                                 u"repo-1a2b/addons/x/ui/"_s,
                                 u"repo-1a2b/addons/x/ui/a.tscn"_s};
        // Two prefixes are taken off, "repo-1a2b/" and then "addons/x/". The two folders
        // themselves are not listed, and README.md, being outside the subfolder, is left out.
        QTest::newRow("top folder skipped, subfolder taken")
            << github << u"addons/x"_s << QStringList{u"plugin.cfg"_s, u"ui/"_s, u"ui/a.tscn"_s};
        QTest::newRow("top folder skipped, all taken")
            << github << u"/"_s
            << QStringList{u"README.md"_s,           u"addons/"_s,      u"addons/x/"_s,
                           u"addons/x/plugin.cfg"_s, u"addons/x/ui/"_s, u"addons/x/ui/a.tscn"_s};
        // There are two names at the top, so neither is a wrapper and the paths stay whole. In the
        // next row there is just one, but it is a file and must not be skipped like a folder.
        QTest::newRow("no one top folder") << QStringList{u"plugin.cfg"_s, u"a/b.gd"_s} << u"/"_s
                                           << QStringList{u"plugin.cfg"_s, u"a/b.gd"_s};
        QTest::newRow("one file alone")
            << QStringList{u"plugin.cfg"_s} << u"/"_s << QStringList{u"plugin.cfg"_s};
        // Made of the subfolder itself: its one top folder is part of the
        // subfolder.
        QTest::newRow("subfolder from the root")
            << QStringList{u"addons/x/plugin.cfg"_s, u"addons/x/a.gd"_s} << u"addons/x"_s
            << QStringList{u"plugin.cfg"_s, u"a.gd"_s};
        // Backslashes are taken as separators and single dots are dropped before the top folder is
        // looked for. Otherwise "." would pass for the top folder, and both paths would miss the
        // subfolder.
        QTest::newRow("dot parts and backslashes")
            << QStringList{u"./top/addons\\x\\a.gd"_s, u"./top/addons/x/./b.gd"_s} << u"addons/x"_s
            << QStringList{u"a.gd"_s, u"b.gd"_s};
        // Targets are checked but kept as written. "../a.gd" is resolved from the folder the link
        // lies in: from "l" it leads to "a.gd", which is still inside.
        QTest::newRow("links inside")
            << QStringList{u"t/x/a.gd"_s, u"t/x/l/"_s, u"t/x/l/b -> ../a.gd"_s, u"t/x/c -> l"_s}
            << u"x"_s << QStringList{u"a.gd"_s, u"l/"_s, u"l/b -> ../a.gd"_s, u"c -> l"_s};
        QTest::newRow("no subfolder")
            << github << u"addons/y"_s
            << QStringList{u"x: the archive has no folder \"addons/y\""_s};
        QTest::newRow("dot dot")
            << QStringList{u"t/a.gd"_s, u"t/../../evil.gd"_s} << u"/"_s
            << QStringList{u"x: the archive's entry \"t/../../evil.gd\" holds \"..\""_s};
        // With backslashes read as separators, this is the path of the row before in another
        // spelling. The message quotes the entry as the archive has it.
        QTest::newRow("dot dot, Windows")
            << QStringList{u"t\\..\\..\\evil.gd"_s} << u"/"_s
            << QStringList{u"x: the archive's entry \"t\\..\\..\\evil.gd\" holds \"..\""_s};
        QTest::newRow("absolute") << QStringList{u"/etc/evil"_s} << u"/"_s
                                  << QStringList{
                                         u"x: the archive's entry \"/etc/evil\" is absolute"_s};
        QTest::newRow("drive") << QStringList{u"C:/evil"_s} << u"/"_s
                               << QStringList{
                                      u"x: the archive's entry \"C:/evil\" names a drive"_s};
        QTest::newRow("stream") << QStringList{u"a.gd:evil"_s} << u"/"_s
                                << QStringList{
                                       u"x: the archive's entry \"a.gd:evil\" holds a colon"_s};
        QTest::newRow("link out")
            << QStringList{u"t/x/a.gd"_s, u"t/x/l -> ../../etc"_s} << u"x"_s
            << QStringList{u"x: the link \"t/x/l\" leads out of its folder (to \"../../etc\")"_s};
        // The border is the subfolder that is placed, not the archive. The target exists in the
        // archive, but "y" is not installed, so the link would point to something outside the
        // addon's folder.
        QTest::newRow("link to a sibling of the subfolder")
            << QStringList{u"t/x/a.gd"_s, u"t/y/s.gd"_s, u"t/x/l -> ../y/s.gd"_s} << u"x"_s
            << QStringList{u"x: the link \"t/x/l\" leads out of its folder (to \"../y/s.gd\")"_s};
        QTest::newRow("link absolute")
            << QStringList{u"l -> /etc/passwd"_s} << u"/"_s
            << QStringList{u"x: the link \"l\" leads out of its folder (to \"/etc/passwd\")"_s};
        // Crossing out "here/.." as text would give the folder itself, which is allowed. But
        // "here" is a link to the top, and ".." from there is one level above it. Targets
        // therefore have to be followed through the other links and not just shortened.
        QTest::newRow("link up through a link")
            << QStringList{u"here -> ."_s, u"up -> here/.."_s} << u"/"_s
            << QStringList{u"x: the link \"up\" leads out of its folder (to \"here/..\")"_s};
        // Written to disk, this file would go wherever the link points. The entry is quoted with
        // its path in the archive, the link by its path after the top folder "t" is taken off.
        QTest::newRow("entry below a link")
            << QStringList{u"t/l -> sub"_s, u"t/sub/"_s, u"t/l/a.gd"_s} << u"/"_s
            << QStringList{u"x: the archive's entry \"t/l/a.gd\" lies below the link \"l\""_s};
        QTest::newRow("file where a folder goes")
            << QStringList{u"t/a"_s, u"t/a/b.gd"_s} << u"/"_s
            << QStringList{u"x: the archive holds a file \"a\" where a folder must go"_s};
        // "addons" is a file, so nothing can lie below it and the subfolder does not exist. In the
        // next row the file is the subfolder itself, which gets the message that names the file.
        QTest::newRow("file where the subfolder goes")
            << QStringList{u"t/addons"_s, u"t/other.gd"_s} << u"addons/x"_s
            << QStringList{u"x: the archive has no folder \"addons/x\""_s};
        QTest::newRow("file as the subfolder")
            << QStringList{u"t/addons/x"_s, u"t/other.gd"_s} << u"addons/x"_s
            << QStringList{u"x: the archive holds a file \"t/addons/x\" where a folder must go"_s};
    }

    void archiveEntriesArePlaced() {
        QFETCH(QStringList, archive);
        QFETCH(QString, subfolder);
        QFETCH(QStringList, placed);
        // The last argument is the addon's name, which the faults begin with.
        QCOMPARE(described(placeAddonEntries(archiveOf(archive), subfolder, u"x"_s)), placed);
    }

    void editorPluginIsSwitched_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("plugin");
        QTest::addColumn<bool>("enable");
        QTest::addColumn<QByteArray>("after");

        const QString x = u"res://addons/x/plugin.cfg"_s;
        // The layout a new section must have: a blank line before the heading, one after it, then
        // the list. As it is godot4 plus this section, the rows can use the pair in both
        // directions.
        const QByteArray withX = godot4 + "\n[editor_plugins]\n\nenabled=PackedStringArray(\"res://"
                                          "addons/x/plugin.cfg\")\n";
        QTest::newRow("new section at the end") << godot4 << x << true << withX;
        QTest::newRow("already on") << withX << x << true << withX;
        QByteArray two = withX;
        // The pattern includes the closing bracket, so it matches the end of the list. The second
        // plugin comes after the first, which is also where the function has to add it.
        two.replace("plugin.cfg\")", "plugin.cfg\", \"res://addons/sub/y/plugin.cfg\")");
        QTest::newRow("added to the list")
            << withX << u"res://addons/sub/y/plugin.cfg"_s << true << two;
        QTest::newRow("last off") << two << u"res://addons/sub/y/plugin.cfg"_s << false << withX;
        QByteArray second = withX;
        second.replace("addons/x/", "addons/sub/y/");
        QTest::newRow("first off") << two << x << false << second;
        // With the last plugin gone, the line, the heading and the blank lines around them go too,
        // and the text is what it was before the section was added.
        QTest::newRow("only off: line and section go") << withX << x << false << godot4;
        QTest::newRow("not on") << godot4 << x << false << godot4;
        // All line breaks of both texts are converted, so the row fails if the added section
        // brings a bare line feed into a CRLF file.
        QByteArray crlf = godot4;
        crlf.replace("\n", "\r\n");
        QByteArray crlfWithX = withX;
        crlfWithX.replace("\n", "\r\n");
        QTest::newRow("CRLF") << crlf << x << true << crlfWithX;
        QTest::newRow("CRLF off") << crlfWithX << x << false << crlf;
        QTest::newRow("no line break at the end") << godot4.chopped(1) << x << true << withX;
        // The older format, with config_version=4, names the type PoolStringArray and puts spaces
        // inside the brackets. The next row has no config_version at all, so there the manner must
        // come from the list that is already in the file.
        const QByteArray godot3 = "config_version=4\n\n[application]\n\nconfig/name=\"Old\"\n";
        QTest::newRow("Godot 3") << godot3 << x << true
                                 << godot3 + "\n[editor_plugins]\n\nenabled=PoolStringArray( "
                                             "\"res://addons/x/plugin.cfg\" )\n";
        QTest::newRow("Godot 3, empty list")
            << QByteArray("[editor_plugins]\n\nenabled=PoolStringArray(  )\n") << x << true
            << QByteArray("[editor_plugins]\n\nenabled=PoolStringArray( "
                          "\"res://addons/x/plugin.cfg\" )\n");
        // A text with line breaks in another setting holds what looks like the
        // section.
        const QByteArray tricky = "config_version=5\n\n[application]\n\nconfig/description=\"a\n"
                                  "[editor_plugins]\nenabled=\\\"no\\\"\"\n\n[rendering]\n\nx=1\n";
        // The escaped quotes do not end the description either, so the false heading and the false
        // list both lie within it. The real section is added at the end, after [rendering].
        QTest::newRow("section inside a text")
            << tricky << x << true
            << tricky + "\n[editor_plugins]\n\nenabled=PackedStringArray(\"res://"
                        "addons/x/"
                        "plugin.cfg\")\n";
        const QByteArray middle =
            "config_version=5\n\n[editor_plugins]\n\nenabled=PackedStringArray("
            "\"res://addons/y/plugin.cfg\")\n\n[input]\n\nfire=1\n";
        QTest::newRow("section in the middle")
            << middle << x << true
            << QByteArray("config_version=5\n\n[editor_plugins]\n\nenabled="
                          "PackedStringArray("
                          "\"res://addons/y/plugin.cfg\", "
                          "\"res://addons/x/plugin.cfg\")\n\n[input]\n\nfire=1\n");
        // The only plugin goes, and with it the section and one of the blank lines, so that the
        // sections before and after are again one blank line apart.
        QTest::newRow("section in the middle off")
            << middle << u"res://addons/y/plugin.cfg"_s << false
            << QByteArray("config_version=5\n\n[input]\n\nfire=1\n");
        QTest::newRow("section without the line")
            << QByteArray("[editor_plugins]\n\n[input]\n\nfire=1\n") << x << true
            << QByteArray("[editor_plugins]\n\nenabled=PackedStringArray(\"res://addons/x/"
                          "plugin.cfg\")\n\n[input]\n\nfire=1\n");
        // The section holds another setting, so only the list line goes and the heading stays.
        QTest::newRow("other settings stay")
            << QByteArray("[editor_plugins]\n\nenabled=PackedStringArray(\"res://addons/x/"
                          "plugin.cfg\")\nother=1\n")
            << x << false << QByteArray("[editor_plugins]\n\nother=1\n");
    }

    void editorPluginIsSwitched() {
        QFETCH(QByteArray, before);
        QFETCH(QString, plugin);
        QFETCH(bool, enable);
        QFETCH(QByteArray, after);
        QCOMPARE(enable ? withEditorPluginEnabled(before, plugin)
                        : withEditorPluginDisabled(before, plugin),
                 after);
        // The bytes were compared above; this reads the result back with enabledEditorPlugins, so
        // writer and reader must agree on what is enabled. At this point after equals the text the
        // function returned, since a failed QCOMPARE leaves the test.
        if (enable)
            QVERIFY(enabledEditorPlugins(after).contains(plugin));
        else
            QVERIFY(!enabledEditorPlugins(after).contains(plugin));
    }

    // A kept digest stands for a file only while the file has the size, times and inode it had,
    // and was last changed well before the look that kept it: a change in the same tick of the
    // file system's clock may leave its times as they were.
    void stampStandsOnlyForAnUnchangedFile_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("modified"); // seconds before the look that kept the stamp
        QTest::addColumn<qint64>("changed");
        QTest::addColumn<quint64>("inode");
        QTest::addColumn<bool>("stands");
        // The kept stamp: 7 bytes, modified and changed 60 s before its look, inode 42.
        QTest::newRow("as it was") << qint64(7) << qint64(60) << qint64(60) << quint64(42) << true;
        QTest::newRow("other size")
            << qint64(8) << qint64(60) << qint64(60) << quint64(42) << false;
        QTest::newRow("modified since")
            << qint64(7) << qint64(30) << qint64(60) << quint64(42) << false;
        // The modified time can be set back by a program, while the changed time still moves on.
        // Here it is the only value that differs, and that is enough for the digest to be dropped.
        QTest::newRow("changed since")
            << qint64(7) << qint64(60) << qint64(30) << quint64(42) << false;
        // Same size and same times but another inode: a different file was put in this one's
        // place.
        QTest::newRow("another file")
            << qint64(7) << qint64(60) << qint64(60) << quint64(43) << false;
    }

    void stampStandsOnlyForAnUnchangedFile() {
        QFETCH(qint64, size);
        QFETCH(qint64, modified);
        QFETCH(qint64, changed);
        QFETCH(quint64, inode);
        QFETCH(bool, stands);
        // Stamps are in nanoseconds. The look is about 1.7e18 of them, which fits a qint64, whose
        // limit is about 9.2e18.
        constexpr qint64 second = 1'000'000'000;
        const qint64 look = 1'700'000'000 * second;
        const StampedDigest kept{{7, look - 60 * second, look - 60 * second, 42}, "d"};
        // The table gives ages, so they are subtracted: 30 is a later time than 60. The values go
        // in by position as size, modified, changed and inode, as in the kept stamp above.
        QCOMPARE(stampStands(kept, {size, look - modified * second, look - changed * second, inode},
                             look),
                 stands);
    }

    // A file written within the file system's coarsest tick of the look is never vouched for,
    // however it stands.
    void stampOfAFileWrittenJustBeforeTheLookNeverStands_data() {
        QTest::addColumn<qint64>(
            "before"); // nanoseconds between the file's last change and the look
        QTest::addColumn<bool>("stands");
        QTest::newRow("a moment") << qint64(1'000'000) << false;
        // The border belongs to the refused side: an age of exactly one tick does not stand, one
        // nanosecond more does.
        QTest::newRow("at the tick") << coarsestFileTimeTick << false;
        QTest::newRow("past the tick") << coarsestFileTimeTick + 1 << true;
    }

    void stampOfAFileWrittenJustBeforeTheLookNeverStands() {
        QFETCH(qint64, before);
        QFETCH(bool, stands);
        const qint64 look = 1'700'000'000'000'000'000;
        // The same stamp serves as the kept one and as the file's, so no value differs and the age
        // alone decides.
        const FileStamp stamp{7, look - before, look - before, 42};
        QCOMPARE(stampStands({stamp, "d"}, stamp, look), stands);
    }

    // Kept stamps read back as they were written; a text that is not whole holds none, which
    // only means every file is read again.
    void stampsAreKeptAndRead_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("files");
        // Chosen to be hard to write as text: a path with a space in it, a stamp of zeros, and two
        // folders of which one lies in the other. The 5 is the time of the look and "mark" the
        // value read back as ready.
        const DigestStamps two{
            5,
            {{u"/p/addons/a b/c.gd"_s, {{1, 2, 3, 4}, "ab"}}, {u"/p/x"_s, {{0, 0, 0, 0}, "cd"}}},
            "mark",
            {u"/p/addons/a b"_s, u"/p"_s}};
        const QByteArray kept = digestStampsText(two);
        QTest::newRow("as written") << kept << 2;
        // One byte less at the very end is enough to discard the whole text, so a file that was
        // not written to its end is never half believed.
        QTest::newRow("cut short") << kept.chopped(1) << 0;
        // These two rows damage a good text by replacing a part of it. Should the layout change so
        // that the pattern no longer matches, the text stays good, two files are read and the row
        // fails, which shows that the pattern needs adjusting.
        QTest::newRow("another version")
            << QByteArray(kept).replace("orlund-addon-stamps 1", "orlund-addon-stamps 2") << 0;
        // One bad number costs both files, not just the one it belongs to.
        QTest::newRow("a number that is none")
            << QByteArray(kept).replace(" 2 3 4 ", " 2 x 4 ") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("no mark") << QByteArray("orlund-addon-stamps 1 5\n") << 0;
    }

    void stampsAreKeptAndRead() {
        QFETCH(QByteArray, text);
        QFETCH(int, files);
        const DigestStamps read = readDigestStamps(text);
        QCOMPARE(read.files.size(), files);
        // A text that was refused has nothing more to compare; the checks below are for the whole
        // one.
        if (files == 0) return;
        QCOMPARE(read.taken, qint64(5));
        // The list keeps its order, so the first file written is the first read. The extra
        // brackets are needed because the preprocessor would split the macro's argument at the
        // commas inside the braces.
        QCOMPARE(read.files.value(0), (StampedFile{u"/p/addons/a b/c.gd"_s, {{1, 2, 3, 4}, "ab"}}));
        QCOMPARE(read.ready, QByteArray("mark"));
        QCOMPARE(read.folders, (QStringList{u"/p/addons/a b"_s, u"/p"_s}));
        QCOMPARE(digestStampsText(read), text);
    }
};

// Runs the tests without a GUI application, so no display is needed. The moc file has to be
// included after the class because the class with Q_OBJECT is defined in a .cpp file, not in a
// header.
QTEST_GUILESS_MAIN(AddonsTest)
#include "test_addons.moc"
