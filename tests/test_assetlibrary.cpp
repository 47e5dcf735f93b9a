// SPDX-License-Identifier: MIT
#include "assetlibrary.h"
#include "capturedoutput.h"
#include "fakeassetlibrary.h"
#include "http.h"
#include "probelistener.h"
#include "testing.h"
#include "zipwriter.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace backend;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// Checks how Asset Library search addresses are built, how search and details replies are parsed,
// and how faults are reported. The address and parser tests need no server. The others call
// searchAssets() and assetDetails() against a fake library on this machine, then compare the
// result, the captured standard error and the requests the server recorded. Replies come from
// shared builders holding one well-formed asset, so a row states just what it changes. The fake
// library, the root address and the time limit are set afresh for each row and undone after it.
// The metatype declaration lets a canned server response be a test data column.
Q_DECLARE_METATYPE(FakeGitHub::Response)

namespace {

// Where set, this variable wins over the root that a test installs, so it is cleared both before
// and after each test.
constexpr const char* baseVariable = "ORLUND_ASSET_LIBRARY";

// An API root on this machine where nothing listens: the library cannot be reached.
QUrl nowhere() {
    return QUrl(
        QStringLiteral("http://127.0.0.1:%1/asset-library/api").arg(ProbeListener::closedPort()));
}

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A search reply holding these results.
QByteArray searchReply(const QJsonArray& results) {
    return json({{"result", results},
                 {"page", 0},
                 {"pages", 1},
                 {"page_length", 10},
                 {"total_items", int(results.size())}});
}

// An asset as the library lists it, every member text, with `changed` over it and without the
// members `removed`.
QJsonObject listed(const QString& id, const QJsonObject& changed = {},
                   const QStringList& removed = {}) {
    QJsonObject asset{{"asset_id", id},
                      {"title", "Dialogue Manager"},
                      {"author", "Nathan"},
                      {"author_id", "7"},
                      {"category", "Tools"},
                      {"category_id", "5"},
                      {"godot_version", "4.3"},
                      {"rating", "0"},
                      {"cost", "MIT"},
                      {"support_level", "community"},
                      {"icon_url", "https://example.org/icon.png"},
                      {"version", "14"},
                      {"version_string", "2.1.0"},
                      {"modify_date", "2024-05-01 12:00:00"}};
    // Inserting under a key that exists replaces its value, so listed("0", {{"asset_id", 12}})
    // ends up with the number 12 and the "0" is lost. Rows use this to give a member another JSON
    // type.
    for (auto member = changed.begin(); member != changed.end(); ++member)
        asset.insert(member.key(), member.value());
    // Removal comes last, so a member named in both `changed` and `removed` is absent from the
    // result.
    for (const QString& member : removed)
        asset.remove(member);
    return asset;
}

// 64 lower-case hexadecimal digits, the form a SHA-256 takes. The parser rows test only that form;
// details() compares a published hash with real bytes.
const QString hash = QStringLiteral("0123456789abcdef0123456789abcdef"
                                    "0123456789abcdef0123456789abcdef");

// An asset's details reply, with `changed` over it.
QByteArray detailsReply(const QJsonObject& changed = {}) {
    QJsonObject details{{"download_url", "https://example.org/dialogue.zip"},
                        {"download_hash", hash},
                        {"download_provider", "Custom"},
                        {"download_commit", "https://example.org/dialogue.zip"},
                        {"browse_url", "https://example.org/dialogue"},
                        {"description", "Branching dialogue."},
                        {"previews", QJsonArray()}};
    // Changes go over the details members first, and the merged object then goes over the listed
    // ones. A row can therefore change members of both kinds in one argument, such as download_url
    // or asset_id.
    for (auto member = changed.begin(); member != changed.end(); ++member)
        details.insert(member.key(), member.value());
    // The asset is number 12 unless `changed` carries its own asset_id, which then replaces it.
    return json(listed(QStringLiteral("12"), details));
}

// Everything a summary holds, on one line: its search line, then the engine version and icon.
QString described(const AssetSummary& asset) {
    // Tabs separate the fields, so an empty one still leaves its separator and a value in the
    // wrong place shows up. An asset with nothing but its number gives "12" followed by seven
    // tabs.
    return assetLine(asset) + u'\t' + asset.godotVersion + u'\t' + asset.iconUrl;
}
QString described(const AssetDetails& asset) {
    // The icon address ends the summary part; the download address, the hash and the browse
    // address follow it in that order.
    return QStringList{described(asset.summary), asset.downloadUrl, asset.downloadHash,
                       asset.browseUrl}
        .join(u'\t');
}

// The expected form of listed("12") as described() prints it: number, title, version, author,
// support level, cost, engine version, icon. The order differs from that of the JSON members
// above.
const QString dialogue = QStringLiteral(
    "12\tDialogue Manager\t2.1.0\tNathan\tcommunity\tMIT\t4.3\thttps://example.org/icon.png");
// Built from `dialogue` and `hash`, which must stay above it: constants in one source file are
// initialised from top to bottom.
const QString dialogueDetails = dialogue + QStringLiteral("\thttps://example.org/dialogue.zip\t") +
                                hash + QStringLiteral("\thttps://example.org/dialogue");

// The fault a parse gave, for a failed check's message; empty when it gave none.
template <typename Parsed> QByteArray faultOf(const Parsed& parsed) {
    // get_if gives null when the variant holds the parsed value instead of a fault, where std::get
    // would throw. This matters because a check's message may be evaluated even when the check
    // passes.
    const QString* fault = std::get_if<QString>(&parsed);
    return fault ? fault->toUtf8() : QByteArray();
}

QList<QByteArray> linesOf(const QByteArray& text) {
    // Text that ends in a newline splits into a last empty piece. Dropping empty pieces makes
    // "fault\n" count as one line and no output count as none, which the tests for a single error
    // line rely on.
    QList<QByteArray> lines = text.split('\n');
    lines.removeAll(QByteArray());
    return lines;
}

QByteArray sha256(const QByteArray& bytes) {
    // toHex() writes lower-case digits, so the result can be compared directly with a hash that
    // the parser has put in lower case.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the one it is named after. init() and cleanup() run around each row, so no row sees assets
// or requests left by another.
class AssetLibraryTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeAssetLibrary> library;

    // Stands outside the slots so that it is not run as a test. Tests that need assets call it
    // themselves, after init() has made the server.
    void addAssets() {
        // The four assets share one archive, so those that publish a hash publish the same one.
        const QByteArray zip = fixture::zipArchive(
            {{QStringLiteral("addons/dialogue/plugin.cfg"), "[plugin]\nname=\"Dialogue\"\n"}});
        // The engine versions are chosen for the search rows: asking for 4.3 is expected to find
        // assets made for 4.1, 4.2 and 4.3 but not the one for 3.5.
        library->add({QStringLiteral("12"), QStringLiteral("Dialogue Manager"),
                      QStringLiteral("Nathan"), QStringLiteral("2.1.0"), QStringLiteral("4.2"),
                      QStringLiteral("community"), QStringLiteral("MIT"), zip, true});
        // The title needs encoding in a query, and the closing false leaves this asset without a
        // published hash; details() expects an empty one for it.
        library->add({QStringLiteral("13"), QStringLiteral("C++ & Rust bindings"),
                      QStringLiteral("Someone"), QStringLiteral("0.3"), QStringLiteral("4.3"),
                      QStringLiteral("testing"), QStringLiteral("Apache-2.0"), zip, false});
        library->add({QStringLiteral("14"), QStringLiteral("Old Dialogue"),
                      QStringLiteral("Someone"), QStringLiteral("1.0"), QStringLiteral("3.5"),
                      QStringLiteral("community"), QStringLiteral("MIT"), zip, true});
        // The accent and the slash in the title test that words outside ASCII and path delimiters
        // reach the server whole.
        library->add({QStringLiteral("15"), QStringLiteral("Éditeur/outils"),
                      QStringLiteral("Someone"), QStringLiteral("1.0"), QStringLiteral("4.1"),
                      QStringLiteral("official"), QStringLiteral("MIT"), zip, true});
    }

  private Q_SLOTS:
    void init() {
        // A value set in the developer's shell would otherwise take the searches away from the
        // fake library.
        qunsetenv(baseVariable);
        library = std::make_unique<FakeAssetLibrary>();
        // The server must exist first, since its address is known only once it has been made.
        testing::setAssetLibraryBase(library->base());
        // Keeps the stalled row short. The "no answer within 2 seconds" texts in failures_data()
        // depend on this value, so change them together.
        testing::setNoDataLimit(2s);
    }

    void cleanup() {
        // Drops the root that points at the fake library before that library is destroyed, so no
        // setting outlives the server it names.
        testing::reset();
        qunsetenv(baseVariable);
        library.reset();
    }

    void godotVersion_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* name, const QString& text, const QString& expected) {
            QTest::newRow(name) << text << expected;
        };
        // A version is reduced to major and minor: a patch number and a status after a dash are
        // both dropped, so "4.3.1-rc2" gives "4.3".
        row("release", "4.3-stable", "4.3");
        row("patch and pre-release", "4.3.1-rc2", "4.3");
        row("plain number", "4.3", "4.3");
        row("patch 0", "4.5.0", "4.5");
        // Numbers are taken whole, not digit by digit: "10.12.1-stable" must give "10.12" and not
        // "1" or "10.1".
        row("two digits", "10.12.1-stable", "10.12");
        // From here on the text is no usable version and the answer is empty. A part that reads
        // well is not rescued: "4.3." and "4.3x" both begin with 4.3 and still give nothing.
        row("major alone", "4", "");
        row("major and dot", "4.", "");
        row("trailing dot", "4.3.", "");
        row("letters after", "4.3x", "");
        row("letter minor", "4.x", "");
        row("prefix", "v4.3", "");
        row("status alone", "stable", "");
        row("empty", "", "");
    }
    void godotVersion() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(assetGodotVersion(text), expected);
    }

    // The root's own path stays in front; the words go whole, every delimiter encoded.
    void addresses_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("godotVersion");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("details");
        const auto row = [](const char* name, const QString& base, const QString& text,
                            const QString& godotVersion, const QString& id, const QString& search,
                            const QString& details) {
            QTest::newRow(name) << base << text << godotVersion << id << search << details;
        };
        row("public root", "https://godotengine.org/asset-library/api", "dialogue", "4.3", "12",
            "https://godotengine.org/asset-library/api/asset?filter=dialogue&godot_version=4.3&"
            "type=addon&max_results=50",
            "https://godotengine.org/asset-library/api/asset/12");
        // A root that ends in a slash must not yield a double one, and empty words or an empty
        // engine version leave their parameter out instead of sending it blank.
        row("root with a slash", "http://127.0.0.1:8080/api/", "", "", "7",
            "http://127.0.0.1:8080/api/asset?type=addon&max_results=50",
            "http://127.0.0.1:8080/api/asset/7");
        // Each delimiter in the words becomes an escape: "+" is %2B, a blank %20, "&" %26 and "é"
        // the two UTF-8 bytes %C3%A9. Left as it is, "&" would end the filter early and "#" would
        // cut off the rest of the query. The number 0 counts as a valid one.
        row("delimiters in the words", "http://127.0.0.1/api", "c++ & x=y #1 ?/é", "", "0",
            "http://127.0.0.1/api/asset?filter=c%2B%2B%20%26%20x%3Dy%20%231%20%3F%2F%C3%A9&"
            "type=addon&max_results=50",
            "http://127.0.0.1/api/asset/0");
        // A number that is not all digits gives an empty details address, because "1/2" or "../12"
        // would otherwise alter the path. The search address does not use the number and stays as
        // usual.
        row("no number", "http://127.0.0.1/api", "x", "", "1/2",
            "http://127.0.0.1/api/asset?filter=x&type=addon&max_results=50", "");
        row("path in the number", "http://127.0.0.1/api", "x", "", "../12",
            "http://127.0.0.1/api/asset?filter=x&type=addon&max_results=50", "");
    }
    void addresses() {
        QFETCH(QString, base);
        QFETCH(QString, text);
        QFETCH(QString, godotVersion);
        QFETCH(QString, id);
        QFETCH(QString, search);
        QFETCH(QString, details);
        // FullyEncoded keeps the escapes visible; the default form of toString() decodes some of
        // them and could hide a missing one.
        QCOMPARE(assetSearchUrl(QUrl(base), text, godotVersion).toString(QUrl::FullyEncoded),
                 search);
        QCOMPARE(assetDetailsUrl(QUrl(base), id).toString(QUrl::FullyEncoded), details);
    }

    void parseSearch_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected"); // described()
        QTest::addColumn<QString>("fault");

        QTest::newRow("well-formed")
            << searchReply({listed("12"), listed("13", {{"title", "Other"}, {"cost", "GPLv3"}})})
            << QStringList{dialogue, QStringLiteral("13\tOther\t2.1.0\tNathan\tcommunity\tGPLv3\t"
                                                    "4.3\thttps://example.org/icon.png")}
            << "";
        // JSON numbers are read as if they were text: 12 becomes "12", 4.3 becomes "4.3" and 3
        // becomes "3".
        QTest::newRow("numbers as numbers")
            << searchReply(
                   {listed("0", {{"asset_id", 12}, {"godot_version", 4.3}, {"version_string", 3}})})
            << QStringList{QStringLiteral("12\tDialogue Manager\t3\tNathan\tcommunity\tMIT\t4.3\t"
                                          "https://example.org/icon.png")}
            << "";
        // Members other than the number may be missing; their fields are then empty and the asset
        // is still listed.
        QTest::newRow("only a number") << searchReply({QJsonObject{{"asset_id", "12"}}})
                                       << QStringList{QStringLiteral("12\t\t\t\t\t\t\t")} << "";
        // An array, an object, a boolean or null in place of text counts as empty and does not
        // fail the reply.
        QTest::newRow("members of other kinds")
            << searchReply({listed("12", {{"title", QJsonArray{"x"}},
                                          {"author", QJsonObject{}},
                                          {"version_string", true},
                                          {"cost", QJsonValue::Null}})})
            << QStringList{QStringLiteral(
                   "12\t\t\t\tcommunity\t\t4.3\thttps://example.org/icon.png")}
            << "";
        // Such results are skipped and the rest kept, so ten entries yield one asset. The last
        // entry is a digit outside ASCII, which does not count as a digit here; a leading blank, a
        // fraction, a negative and a huge number are left out too.
        QTest::newRow("numbers that name no asset are left out")
            << searchReply({listed("1/2"), listed("../3"), listed("12"), listed(""),
                            listed("0", {{"asset_id", -1}}), listed("0", {{"asset_id", 1.5}}),
                            listed("0", {{"asset_id", 1e30}}), listed("0", {}, {"asset_id"}),
                            listed("0", {{"asset_id", " 12"}}), listed("٣")})
            << QStringList{dialogue} << "";
        // Tabs and line breaks become blanks, while other controls and the direction override
        // U+202E become U+FFFD. Raw, they could break the one-line, tab-separated output or change
        // how a terminal shows it.
        QTest::newRow("controls in the text")
            << searchReply({listed("12", {{"title", "Red\x1b[31m alert\u202e"},
                                          {"author", "Two\tlines\nhere"},
                                          {"version_string", "1.0\r\x07"}})})
            << QStringList{QStringLiteral("12\tRed\uFFFD[31m alert\uFFFD\t1.0 \uFFFD\tTwo lines "
                                          "here\tcommunity\tMIT\t4.3\t"
                                          "https://example.org/icon.png")}
            << "";
        // An icon address that is not a web address is emptied and the asset kept. The icon
        // address is 28 characters long, so chopped(28) leaves the line ending in its tab.
        QTest::newRow("icon that is no web address")
            << searchReply({listed("12", {{"icon_url", "javascript:alert(1)"}}),
                            listed("12", {{"icon_url", "file:///etc/passwd"}})})
            << QStringList{dialogue.chopped(28), dialogue.chopped(28)} << "";
        QTest::newRow("no results") << searchReply({}) << QStringList{} << "";

        // The explicit QByteArray is needed because Qt Test stores a plain literal as a QString,
        // which would not match the column. The expected fault stops at the bracket, before the
        // parser's own wording.
        QTest::newRow("not JSON") << QByteArray("<html>Bad gateway</html>") << QStringList{}
                                  << "the reply is not JSON (";
        QTest::newRow("empty") << QByteArray() << QStringList{} << "the reply is not JSON (";
        QTest::newRow("an array") << QByteArray("[]") << QStringList{}
                                  << "the reply is not a JSON object";
        QTest::newRow("no result member") << json({{"error", "Down for maintenance"}})
                                          << QStringList{} << "the reply holds no list of results";
        QTest::newRow("result not a list") << json({{"result", QJsonObject{}}}) << QStringList{}
                                           << "the reply holds no list of results";
        // Results are counted from 1 in the message, so the 5 at index 1 is result 2. Unlike an
        // unusable number, an entry that is no object fails the whole reply.
        QTest::newRow("a result that is no object")
            << searchReply({listed("12"), 5}) << QStringList{} << "its result 2 is no asset";
    }
    void parseSearch() {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);
        QFETCH(QString, fault);
        const std::variant<QList<AssetSummary>, QString> parsed = parseAssetSearch(body);
        // An empty `fault` marks a row that must parse. Otherwise the fault need only begin with
        // the given text, and the early return skips the comparison of assets.
        if (!fault.isEmpty()) {
            QVERIFY(std::holds_alternative<QString>(parsed));
            QVERIFY2(std::get<QString>(parsed).startsWith(fault), faultOf(parsed).constData());
            return;
        }
        QVERIFY2(std::holds_alternative<QList<AssetSummary>>(parsed), faultOf(parsed).constData());
        QStringList found;
        for (const AssetSummary& asset : std::get<QList<AssetSummary>>(parsed))
            found.append(described(asset));
        QCOMPARE(found, expected);
    }

    void parseDetails_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // described()
        QTest::addColumn<QString>("fault");
        const auto row = [](const char* name, const QByteArray& body, const QString& expected,
                            const QString& fault) {
            QTest::newRow(name) << body << expected << fault;
        };
        // For replies that must be refused whole. In details a bad download address, hash or
        // number is a fault, where a search would leave out a bad number and go on.
        const auto refused = [&row](const char* name, const QJsonObject& changed,
                                    const QString& fault) {
            row(name, detailsReply(changed), QString(), fault);
        };
        // The expected line with another hash between the download and browse addresses; an empty
        // one leaves two tabs side by side.
        const auto withHash = [](const QString& shown) {
            return dialogue + QStringLiteral("\thttps://example.org/dialogue.zip\t") + shown +
                   QStringLiteral("\thttps://example.org/dialogue");
        };

        row("well-formed", detailsReply(), dialogueDetails, {});
        row("numbers as numbers", detailsReply({{"asset_id", 12}, {"godot_version", 4.3}}),
            dialogueDetails, {});
        // The hash comes out in lower case whatever the library sent, so later comparisons need
        // not care about case.
        row("hash in capitals", detailsReply({{"download_hash", hash.toUpper()}}), dialogueDetails,
            {});
        // An empty or null hash means that none was published and is accepted, unlike one that is
        // present but malformed.
        row("no hash published", detailsReply({{"download_hash", ""}}), withHash({}), {});
        row("null hash", detailsReply({{"download_hash", QJsonValue::Null}}), withHash({}), {});
        // The browse address also has 28 characters, so chopping them leaves just the tab before
        // it. A bad browse address is emptied, while a bad download address refuses the asset.
        row("browse address that is no web address",
            detailsReply({{"browse_url", "javascript:alert(1)"}}), dialogueDetails.chopped(28), {});
        row("controls in the title", detailsReply({{"title", "Dia\x1b]0;owned\x07logue"}}),
            QString(dialogueDetails)
                .replace(u"Dialogue Manager"_s, u"Dia\uFFFD]0;owned\uFFFDlogue"_s),
            {});

        // 63 digits: one short of a SHA-256 although each is valid. The next row has the right
        // length but ends in "g".
        refused("hash too short", {{"download_hash", hash.chopped(1)}},
                "the asset's download_hash \"" + hash.chopped(1) + "\" is no SHA-256");
        refused("hash not hexadecimal", {{"download_hash", hash.chopped(1) + u'g'}},
                "the asset's download_hash");
        // The number is turned into text before it is checked, which is why the message can quote
        // it as "12".
        refused("hash as a number", {{"download_hash", 12}}, "the asset's download_hash \"12\"");
        refused("download over FTP", {{"download_url", "ftp://example.org/dialogue.zip"}},
                "the asset's download address \"ftp://example.org/dialogue.zip\" is no http or "
                "https address");
        refused("download from a file", {{"download_url", "file:///etc/passwd"}},
                "the asset's download address");
        refused("download with a blank", {{"download_url", "https://example.org/a b.zip"}},
                "the asset's download address");
        // The line break is refused, and in the message it is shown as a blank, so the fault stays
        // on one line.
        refused("download with a line break",
                {{"download_url", "https://example.org/a.zip\nhttps://evil.example"}},
                "the asset's download address \"https://example.org/a.zip https://evil.example\"");
        refused("download without a host", {{"download_url", "http:///dialogue.zip"}},
                "the asset's download address");
        refused("no download", {{"download_url", QJsonValue::Null}},
                "the asset's download address \"\"");
        refused("number with a slash", {{"asset_id", "12/../13"}},
                "the asset's number \"12/../13\" is not digits");
        refused("no number", {{"asset_id", QJsonValue::Null}}, "the asset's number \"\"");
        row("not JSON", "<html>Bad gateway</html>", {}, "the reply is not JSON (");
        row("an array", "[{\"asset_id\": \"12\"}]", {}, "the reply is not a JSON object");
    }
    void parseDetails() {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QFETCH(QString, fault);
        const std::variant<AssetDetails, QString> parsed = parseAssetDetails(body);
        if (!fault.isEmpty()) {
            QVERIFY(std::holds_alternative<QString>(parsed));
            QVERIFY2(std::get<QString>(parsed).startsWith(fault), faultOf(parsed).constData());
            return;
        }
        QVERIFY2(std::holds_alternative<AssetDetails>(parsed), faultOf(parsed).constData());
        QCOMPARE(described(std::get<AssetDetails>(parsed)), expected);
    }

    // The server reads the words as they were typed: a "+" left unencoded would be a blank to it.
    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("godotVersion");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("titles");
        const auto row = [](const char* name, const QString& text, const QString& godotVersion,
                            const QString& query, const QStringList& titles) {
            QTest::newRow(name) << text << godotVersion << query << titles;
        };
        // Only the asset for 4.2 matches here. "Old Dialogue" has the word too but is made for
        // 3.5, and it appears in the next row, where no engine version is asked for.
        row("a word", "dialogue", "4.3",
            "filter=dialogue&godot_version=4.3&type=addon&max_results=50", {"Dialogue Manager"});
        row("any engine", "dialogue", "", "filter=dialogue&type=addon&max_results=50",
            {"Dialogue Manager", "Old Dialogue"});
        row("plus and ampersand", "c++ & rust", "4.3",
            "filter=c%2B%2B%20%26%20rust&godot_version=4.3&type=addon&max_results=50",
            {"C++ & Rust bindings"});
        // The lower-case "é" finds the title's capital "É", so the match ignores case beyond ASCII
        // as well.
        row("accent and slash", "éditeur/", "4.3",
            "filter=%C3%A9diteur%2F&godot_version=4.3&type=addon&max_results=50",
            {"Éditeur/outils"});
        row("no words", "", "4.3", "godot_version=4.3&type=addon&max_results=50",
            {"Dialogue Manager", "C++ & Rust bindings", "Éditeur/outils"});
        row("nothing found", "inventory", "4.3",
            "filter=inventory&godot_version=4.3&type=addon&max_results=50", {});
    }
    void search() {
        QFETCH(QString, text);
        QFETCH(QString, godotVersion);
        QFETCH(QString, query);
        QFETCH(QStringList, titles);
        addAssets();
        CapturedStderr err;
        const std::optional<QList<AssetSummary>> found = searchAssets(text, godotVersion);
        // A successful search writes nothing to standard error. Checking this before `found` makes
        // the failure show the error text when there is one.
        QCOMPARE(err.text(), QByteArray());
        QVERIFY(found);
        QStringList foundTitles;
        for (const AssetSummary& asset : *found)
            foundTitles.append(asset.title);
        QCOMPARE(foundTitles, titles);
        // Exactly one request is expected, and constFirst() below needs a list that is not empty.
        QCOMPARE(library->requests().size(), 1);
        const FakeGitHub::Request asked = library->requests().constFirst();
        QCOMPARE(asked.url.path(), library->searchPath());
        QCOMPARE(asked.url.query(QUrl::FullyEncoded), query);
        if (!text.isEmpty())
            QCOMPARE(FakeAssetLibrary::formValue(asked.url, QStringLiteral("filter")), text);
    }

    // What search lists of an asset is what the library says of it.
    void searchedAsset() {
        addAssets();
        const std::optional<QList<AssetSummary>> found =
            searchAssets(QStringLiteral("rust"), QStringLiteral("4.3"));
        QVERIFY(found);
        QCOMPARE(found->size(), 1);
        // The icon path starts with a slash, so resolving it replaces the root's own path and
        // keeps just its scheme, host and port.
        QCOMPARE(
            described(found->constFirst()),
            QStringLiteral("13\tC++ & Rust bindings\t0.3\tSomeone\ttesting\tApache-2.0\t4.3\t") +
                library->base().resolved(QUrl(QStringLiteral("/icons/13.png"))).toString());
    }

    // The details lead to the zip on the same server, whose SHA-256 is the one published.
    void details_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("asked"); // the number in the path
        QTest::addColumn<bool>("published");
        QTest::newRow("hash published") << u"12"_s << u"12"_s << true;
        QTest::newRow("no hash") << u"13"_s << u"13"_s << false;
        // Leading zeros are dropped before asking: "0012" requests asset 12, and the summary must
        // carry "12" as well.
        QTest::newRow("leading zeros") << u"0012"_s << u"12"_s << true;
    }
    void details() {
        QFETCH(QString, id);
        QFETCH(QString, asked);
        QFETCH(bool, published);
        addAssets();
        CapturedStderr err;
        const std::optional<AssetDetails> details = assetDetails(id);
        QCOMPARE(err.text(), QByteArray());
        QVERIFY(details);
        QCOMPARE(details->summary.id, asked);
        // Counted before the archive is fetched below, so the count covers the details request
        // alone.
        QCOMPARE(library->requests().size(), 1);
        QCOMPARE(library->requests().constFirst().url.path(), library->detailsPath(asked));
        QCOMPARE(details->downloadUrl, library->downloadUrl(asked).toString());
        QCOMPARE(details->browseUrl,
                 library->base().resolved(QUrl(QStringLiteral("/browse/") + asked)).toString());
        // Follows the address from the reply and hashes the bytes that really arrive, so the
        // published hash is tested against the download itself.
        const HttpReply zip = httpGet(QNetworkRequest(QUrl(details->downloadUrl)));
        QCOMPARE(zip.status, 200);
        QCOMPARE(details->downloadHash, published ? QString::fromLatin1(sha256(zip.body)) : "");
    }

    // Whatever goes wrong, one line says so and nothing comes back.
    void failures_data() {
        QTest::addColumn<FakeGitHub::Response>("answer");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("searchFault");
        QTest::addColumn<QString>("detailsFault");
        const QString search = u"Could not search the Asset Library at "_s;
        const QString details = u"Could not get asset 12 from the Asset Library at "_s;
        // Status 404 reads differently in the two calls: for details it means there is no such
        // asset, for a search it is a plain HTTP fault. In these texts %1 stands for the root in
        // use.
        QTest::newRow("not found") << FakeGitHub::Response{404, R"({"error": "Not found"})", {}}
                                   << true << search + u"%1: it answered with HTTP status 404"_s
                                   << u"No asset 12 in the Asset Library at %1"_s;
        QTest::newRow("server fault")
            << FakeGitHub::Response{500, "<html>Internal error</html>", {}} << true
            << search + u"%1: it answered with HTTP status 500"_s
            << details + u"%1: it answered with HTTP status 500"_s;
        QTest::newRow("garbage") << FakeGitHub::Response{200, "\x1b[2J\xff\xfe garbage", {}} << true
                                 << search + u"%1: the reply is not JSON ("_s
                                 << details + u"%1: the reply is not JSON ("_s;
        // A well-formed reply about asset 13 is refused when 12 was asked for. The search gets the
        // same body, which has no list of results, hence its other fault.
        QTest::newRow("another asset's details")
            << FakeGitHub::Response{200, detailsReply({{"asset_id", "13"}}), {}} << true
            << search + u"%1: the reply holds no list of results"_s
            << details + u"%1: it answered with asset 13"_s;
        QTest::newRow("download from a file")
            << FakeGitHub::Response{200, detailsReply({{"download_url", "file:///etc/passwd"}}), {}}
            << true << search + u"%1: the reply holds no list of results"_s
            << details + u"%1: the asset's download address \"file:///etc/passwd\""_s;
        FakeGitHub::Response stall;
        // Each of the two calls has to wait out the limit set in init(), so this row takes longer
        // than the others.
        stall.stall = true;
        QTest::newRow("stall") << stall << true << search + u"%1: no answer within 2 seconds"_s
                               << details + u"%1: no answer within 2 seconds"_s;
        FakeGitHub::Response cut{200, searchReply({listed("12")}), {}};
        cut.cutAt = 10;
        // Just the opening words are checked, since the reason that follows is not fixed here.
        QTest::newRow("cut short") << cut << true << search + u"%1: "_s << details + u"%1: "_s;
        QTest::newRow("offline") << FakeGitHub::Response{} << false
                                 << search + u"%1: Connection refused"_s
                                 << details + u"%1: Connection refused"_s;
    }
    void failures() {
        QFETCH(FakeGitHub::Response, answer);
        QFETCH(bool, reachable);
        QFETCH(QString, searchFault);
        QFETCH(QString, detailsFault);
        addAssets();
        // Both paths get the same answer, set after addAssets() so that it stands in for the
        // replies the assets would give.
        library->server().route(library->searchPath(), answer);
        library->server().route(library->detailsPath(QStringLiteral("12")), answer);
        // Kept in a variable because nowhere() asks for a port on each call: the address the
        // library is given and the one expected in the message must be the same.
        const QUrl base = reachable ? library->base() : nowhere();
        testing::setAssetLibraryBase(base);
        const QString at = base.toString();

        CapturedStderr searchErr;
        QVERIFY(!searchAssets(QStringLiteral("dialogue"), QStringLiteral("4.3")));
        // The search's output is read before the second capture begins, so each call is checked
        // for its own single line.
        const QList<QByteArray> searchLines = linesOf(searchErr.text());
        QCOMPARE(searchLines.size(), 1);
        QVERIFY2(QString::fromUtf8(searchLines[0]).startsWith(searchFault.arg(at)), searchLines[0]);

        CapturedStderr detailsErr;
        QVERIFY(!assetDetails(QStringLiteral("12")));
        const QList<QByteArray> detailsLines = linesOf(detailsErr.text());
        QCOMPARE(detailsLines.size(), 1);
        QVERIFY2(QString::fromUtf8(detailsLines[0]).startsWith(detailsFault.arg(at)),
                 detailsLines[0]);
    }

    // A details reply that the library changed after the asset was added is what is read.
    void changedDetails() {
        addAssets();
        library->setDetails(QStringLiteral("12"), {{"download_hash", "not a hash"}});
        CapturedStderr err;
        QVERIFY(!assetDetails(QStringLiteral("12")));
        // Compared whole, with the closing newline and the hint about 64 digits, where the tables
        // above check just how a fault begins.
        QCOMPARE(err.text(),
                 "Could not get asset 12 from the Asset Library at " + library->base().toEncoded() +
                     ": the asset's download_hash \"not a hash\" is no SHA-256 (64 hexadecimal "
                     "digits)\n");
    }

    // A number that is not one is refused before anything is asked: it would be a path.
    void notANumber_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("line");
        QTest::newRow("path") << u"../12"_s << uR"("../12" is no asset number)"_s;
        QTest::newRow("slash") << u"12/13"_s << uR"("12/13" is no asset number)"_s;
        QTest::newRow("query") << u"12?x=1"_s << uR"("12?x=1" is no asset number)"_s;
        QTest::newRow("blank") << u"12 "_s << uR"("12 " is no asset number)"_s;
        // The quoted number has its line break shown as a blank, so the refusal stays on one line.
        QTest::newRow("line break") << u"12\n13"_s << uR"("12 13" is no asset number)"_s;
        QTest::newRow("empty") << QString() << uR"("" is no asset number)"_s;
        QTest::newRow("other digits") << u"١٢"_s << uR"("١٢" is no asset number)"_s;
    }
    void notANumber() {
        QFETCH(QString, id);
        QFETCH(QString, line);
        addAssets();
        CapturedStderr err;
        QVERIFY(!assetDetails(id));
        const QList<QByteArray> lines = linesOf(err.text());
        QCOMPARE(lines.size(), 1);
        // In the console's own encoding, where "١٢" may have no bytes of its own.
        QVERIFY2(lines[0].startsWith(line.toLocal8Bit()), lines[0]);
        // No request at all may arrive, which shows that the refusal comes before any address is
        // asked for.
        QCOMPARE(library->requests().size(), 0);
    }

    // ORLUND_ASSET_LIBRARY, when set, names the root instead of the built-in one.
    void rootFromEnvironment_data() {
        QTest::addColumn<QString>("variable"); // "library" and "nowhere" stand for those roots
        QTest::addColumn<bool>("builtInReachable");
        QTest::addColumn<QString>("fault");
        QTest::newRow("unset") << "" << true << "";
        // The built-in root is unreachable here, so finding assets proves that the variable's root
        // was used.
        QTest::newRow("set") << "library" << false << "";
        // The port differs between runs, so the expected text ends at the colon before it.
        QTest::newRow("set to an unreachable root")
            << "nowhere" << true << "Could not search the Asset Library at http://127.0.0.1:";
        // A value that is no http or https address is an error in itself. The built-in root works
        // in this row, and still it must not be used as a fallback.
        QTest::newRow("set to no web address")
            << "ftp://example.org/api" << true
            << R"(ORLUND_ASSET_LIBRARY is "ftp://example.org/api", which is no http or https)";
        QTest::newRow("set to no address")
            << "asset library" << true << R"(ORLUND_ASSET_LIBRARY is "asset library")";
    }
    void rootFromEnvironment() {
        QFETCH(QString, variable);
        QFETCH(bool, builtInReachable);
        QFETCH(QString, fault);
        addAssets();
        testing::setAssetLibraryBase(builtInReachable ? library->base() : nowhere());
        const QString root = variable == u"library"   ? library->base().toString()
                             : variable == u"nowhere" ? nowhere().toString()
                                                      : variable;
        // An empty value means "leave the variable unset", which is the state init() made.
        if (!root.isEmpty()) qputenv(baseVariable, root.toUtf8());
        CapturedStderr err;
        const std::optional<QList<AssetSummary>> found =
            searchAssets(QStringLiteral("dialogue"), QString());
        const QList<QByteArray> lines = linesOf(err.text());
        if (fault.isEmpty()) {
            QCOMPARE(lines, QList<QByteArray>());
            QVERIFY(found);
            // No engine version is given, so both titles with "dialogue" match: asset 12 for 4.2
            // and asset 14 for 3.5.
            QCOMPARE(found->size(), 2);
            return;
        }
        QVERIFY(!found);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(QString::fromUtf8(lines[0]).startsWith(fault), lines[0]);
        // The fake library must not have been asked, even in the rows where it is the built-in
        // root; a bad or dead root from the variable does not fall back to it.
        QCOMPARE(library->requests().size(), 0);
    }

    void builtInRoot() {
        // Undoes the root set by init(), so the real default shows; the variable is already
        // cleared. Only the address is compared and nothing is requested from it.
        testing::reset();
        QCOMPARE(assetLibraryBase(),
                 QUrl(QStringLiteral("https://godotengine.org/asset-library/api")));
    }
};

// Makes a main() with a QCoreApplication, which gives the network code an event loop without a
// display. The moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(AssetLibraryTest)
#include "test_assetlibrary.moc"
