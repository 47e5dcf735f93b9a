// SPDX-License-Identifier: MIT
#include "addonmanifest.h"

#include "text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <functional>
#include <utility>

namespace backend {

namespace {

// The manifest is read twice over: QJsonDocument says whether it is JSON and gives the values,
// and a scanner of its tokens gives what QJsonDocument drops: the order of the entries, a name
// given twice, where each entry stands (for messages), and where to cut to change one entry
// without writing the rest anew.
struct Token {
    // A Word is whatever is neither a string, a mark of punctuation nor a comment: a number, true,
    // null, or plain nonsense. The scanner does not judge it, since QJsonDocument decides whether
    // the text is valid.
    enum Kind { String, Punct, Word, Comment } kind;
    qsizetype begin = 0;
    // Exclusive, so `end - begin` is the token's length in bytes. For a string both quotes are
    // inside that range, which decodedString relies on.
    qsizetype end = 0;
};

// The tokens of one text, as byte offsets into exactly that text. Once the text is edited the
// offsets no longer fit, so an edit needs a new scan.
struct Scan {
    QList<Token> tokens;      // comments included
    // Member and ObjectShape hold indexes into this list, not into `tokens`. It is filled only
    // after the whole text was scanned, so it stays empty when there is a fault.
    QList<Token> significant; // without comments
    // -1 means the scan reached the end of the text; otherwise it is the byte where the unclosed
    // string or comment begins.
    qsizetype faultAt = -1;
    QString fault;
};

// Only the four blanks JSON itself allows. Another control character therefore ends up in a Word
// token instead of being skipped here, and is left for QJsonDocument to judge.
bool isJsonBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isPunct(char c) {
    return c == '{' || c == '}' || c == '[' || c == ']' || c == ':' || c == ',';
}

// Windows' editors may start a UTF-8 file with a byte order mark.
qsizetype byteOrderMarkSize(const QByteArray& text) {
    return text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
}

// Walks the bytes once and cuts them into tokens that do not overlap. Comments are recognised
// whatever the file is called; whether they are allowed is settled later by parseableText and
// readManifest. Only strings and block comments that are not closed are faults here.
Scan scanJson(const QByteArray& text) {
    Scan scan;
    const qsizetype size = text.size();
    qsizetype at = byteOrderMarkSize(text);
    const auto fail = [&scan](qsizetype where, const QString& what) {
        scan.faultAt = where;
        scan.fault = what;
        return scan;
    };
    while (at < size) {
        const char c = text[at];
        if (isJsonBlank(c)) {
            ++at;
            continue;
        }
        const qsizetype begin = at;
        Token::Kind kind = Token::Word;
        // A backslash takes the byte after it along, so that the quote in `\"` does not end the
        // string. A plain line break does end the search, which puts the fault at the opening
        // quote instead of letting the string swallow the lines below. The step of two can pass
        // the end of the text, hence the test for `>=` afterwards.
        if (c == '"') {
            ++at;
            while (at < size && text[at] != '"' && text[at] != '\n')
                at += text[at] == '\\' ? 2 : 1;
            if (at >= size || text[at] != '"')
                return fail(begin, QStringLiteral("a text is not closed"));
            ++at;
            kind = Token::String;
        } else if (c == '/' && at + 1 < size && text[at + 1] == '/') {
            // The search stops on the line break without consuming it, and the main loop then
            // skips it as a blank. The token's end can lie one byte before `at`, so it is appended
            // here and not by the shared append below.
            at = text.indexOf('\n', at);
            if (at < 0) at = size;
            // The comment ends before the line break, a CRLF's too.
            const qsizetype end = at > begin && text[at - 1] == '\r' ? at - 1 : at;
            scan.tokens.append({Token::Comment, begin, end});
            continue;
        } else if (c == '/' && at + 1 < size && text[at + 1] == '*') {
            const qsizetype close = text.indexOf("*/", at + 2);
            if (close < 0) return fail(begin, QStringLiteral("a comment is not closed"));
            at = close + 2;
            kind = Token::Comment;
        } else if (isPunct(c)) {
            ++at;
            kind = Token::Punct;
        } else {
            // At least one byte is taken before anything is tested, so a lone `/` still moves the
            // scan forward and the outer loop ends. Stopping at `/` lets a comment that follows a
            // value directly, as in `1//x`, become a token of its own.
            do
                ++at;
            while (at < size && !isJsonBlank(text[at]) && !isPunct(text[at]) && text[at] != '"' &&
                   text[at] != '/');
        }
        scan.tokens.append({kind, begin, at});
    }
    for (const Token& token : std::as_const(scan.tokens))
        if (token.kind != Token::Comment) scan.significant.append(token);
    return scan;
}

// Both numbers start at 1. The column counts UTF-16 units, as QString does, not bytes: after `"é`
// in UTF-8, which is three bytes, the next column is 3. A byte order mark is not counted, and an
// offset outside the text is moved to its nearest end.
std::pair<qsizetype, qsizetype> lineAndColumn(const QByteArray& text, qsizetype offset) {
    offset = qBound<qsizetype>(0, offset, text.size());
    qsizetype line = 1;
    qsizetype lineStart = byteOrderMarkSize(text);
    for (qsizetype at = 0; at < offset; ++at)
        if (text[at] == '\n') {
            ++line;
            lineStart = at + 1;
        }
    const qsizetype column =
        QString::fromUtf8(text.constData() + lineStart, qMax<qsizetype>(0, offset - lineStart))
            .size() +
        1;
    return {line, column};
}

qsizetype lineOf(const QByteArray& text, qsizetype offset) {
    return lineAndColumn(text, offset).first;
}

// What QJsonDocument reads: the same bytes, with comments and trailing commas blanked where
// they are allowed, line breaks kept, so that its offsets still name the written lines.
QByteArray parseableText(const QByteArray& text, const Scan& scan, bool commented) {
    QByteArray out = text;
    for (qsizetype at = 0; at < byteOrderMarkSize(text); ++at)
        out[at] = ' ';
    if (!commented) return out;
    for (const Token& token : scan.tokens)
        if (token.kind == Token::Comment)
            for (qsizetype at = token.begin; at < token.end; ++at)
                if (out[at] != '\n' && out[at] != '\r') out[at] = ' ';
    for (qsizetype i = 0; i + 1 < scan.significant.size(); ++i) {
        const Token& token = scan.significant[i];
        const char next = text[scan.significant[i + 1].begin];
        if (token.kind == Token::Punct && text[token.begin] == ',' && (next == '}' || next == ']'))
            out[token.begin] = ' ';
    }
    return out;
}

// One `"key": value` of an object. For `{"a": [1], "b": 2}` the first member has key 1, valueFirst
// 3, valueLast 5 and comma 6.
struct Member {
    qsizetype key = 0; // indexes into the significant tokens
    qsizetype valueFirst = 0;
    qsizetype valueLast = 0;
    qsizetype comma = -1; // the comma after the value, when there is one
};

// An object's braces and members in the order they are written, which is what an edit needs to
// find the last member or the one before a removed one.
struct ObjectShape {
    qsizetype open = 0;
    qsizetype close = 0;
    QList<Member> members;
};

// An index outside the list gives false, so callers may ask about the token after the last one
// without a test of their own.
bool isPunctAt(const QByteArray& text, const QList<Token>& tokens, qsizetype index, char c) {
    return index >= 0 && index < tokens.size() && tokens[index].kind == Token::Punct &&
           text[tokens[index].begin] == c;
}

// The last token of the value that starts at `first`, brackets matched; -1 when it has no end.
qsizetype valueLast(const QByteArray& text, const QList<Token>& tokens, qsizetype first) {
    if (first >= tokens.size()) return -1;
    // A string or word is its own last token. A `}`, `]`, `:` or `,` where a value should start
    // gives -1.
    if (!isPunctAt(text, tokens, first, '{') && !isPunctAt(text, tokens, first, '['))
        return tokens[first].kind == Token::Punct ? -1 : first;
    // Both kinds of brackets share one depth. For `[{}]` it goes 1, 2, 1, 0 and the last token is
    // returned. That a `[` is not closed by a `}` is not noticed here; callers have QJsonDocument
    // check the text first.
    int depth = 0;
    for (qsizetype at = first; at < tokens.size(); ++at) {
        if (isPunctAt(text, tokens, at, '{') || isPunctAt(text, tokens, at, '['))
            ++depth;
        else if ((isPunctAt(text, tokens, at, '}') || isPunctAt(text, tokens, at, ']')) &&
                 --depth == 0)
            return at;
    }
    return -1;
}

// The members of the object that opens at `open`, trailing comma allowed.
std::optional<ObjectShape> objectAt(const QByteArray& text, const QList<Token>& tokens,
                                    qsizetype open) {
    if (!isPunctAt(text, tokens, open, '{')) return std::nullopt;
    ObjectShape shape{open, -1, {}};
    for (qsizetype at = open + 1; at < tokens.size();) {
        if (isPunctAt(text, tokens, at, '}')) {
            shape.close = at;
            return shape;
        }
        // This reads the shape only: a missing comma between two members is let through, as
        // QJsonDocument has refused such a text before. `{,}` is caught here, since a comma stands
        // where a key must.
        if (tokens[at].kind != Token::String || !isPunctAt(text, tokens, at + 1, ':'))
            return std::nullopt;
        Member member{at, at + 2, valueLast(text, tokens, at + 2), -1};
        if (member.valueLast < 0) return std::nullopt;
        at = member.valueLast + 1;
        if (isPunctAt(text, tokens, at, ',')) member.comma = at++;
        shape.members.append(member);
    }
    return std::nullopt;
}

QString decodedString(const QByteArray& text, const Token& token) {
    const QByteArray array = '[' + text.mid(token.begin, token.end - token.begin) + ']';
    return QJsonDocument::fromJson(array).array().at(0).toString();
}

// The reverse of decodedString: the value is written as a one-element array and the two brackets
// are cut off, leaving the quoted and escaped string.
QByteArray encodedString(const QString& value) {
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The member named `name`, by index, or -1.
qsizetype memberNamed(const QByteArray& text, const QList<Token>& tokens, const ObjectShape& shape,
                      const QString& name) {
    for (qsizetype i = 0; i < shape.members.size(); ++i)
        if (decodedString(text, tokens[shape.members[i].key]) == name) return i;
    return -1;
}

QString quoted(const QString& text) {
    return u'"' + printable(text) + u'"';
}

// The manifest in `text` with its tokens: the one reading that messages, values and the splices
// all go by.
struct ReadManifest {
    AddonManifest manifest;
    Scan scan;
    ObjectShape top;
    std::optional<ObjectShape> addons;
};

// Checks run from the outside in, and the first fault is returned as one line: tokens, JSON
// syntax, the top object, then each entry, and last the entries against each other. Values come
// from QJsonDocument and places from the tokens, so both must describe the same bytes.
std::variant<ReadManifest, QString> readManifest(const QByteArray& text, const QString& fileName) {
    const bool commented = fileName.endsWith(u".jsonc", Qt::CaseInsensitive);
    ReadManifest read{{}, scanJson(text), {}, std::nullopt};
    const Scan& scan = read.scan;
    const QList<Token>& tokens = scan.significant;
    const auto at = [&](qsizetype offset) {
        return QStringLiteral("%1:%2: ").arg(fileName, QString::number(lineOf(text, offset)));
    };
    // This comes before the parser because an unclosed string or comment leaves no token list to
    // work with, and the scanner knows where it was opened, while a parser would stumble further
    // on.
    if (scan.faultAt >= 0) {
        const auto [line, column] = lineAndColumn(text, scan.faultAt);
        return QStringLiteral("%1:%2:%3: %4")
            .arg(fileName, QString::number(line), QString::number(column), scan.fault);
    }
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(parseableText(text, scan, commented), &error);
    if (error.error != QJsonParseError::NoError) {
        QString line = jsonFault(text, error, fileName);
        // The two lists differ in size only when the text holds a comment, so the hint is added
        // just where comments may be the cause.
        if (!commented && scan.tokens.size() != tokens.size())
            line += QStringLiteral("; comments are allowed in %1 only")
                        .arg(QLatin1StringView(commentedAddonManifestFileName));
        return line;
    }
    const std::optional<ObjectShape> top = objectAt(text, tokens, 0);
    if (!document.isObject() || !top)
        return QStringLiteral("%1: it does not hold a JSON object").arg(fileName);
    read.top = *top;

    // QJsonDocument keeps the last of two members of one name: a name given twice is refused
    // instead, since either reading would surprise someone.
    const auto twice = [&](const ObjectShape& shape) -> std::optional<QString> {
        QSet<QString> seen;
        for (const Member& member : shape.members) {
            const QString key = decodedString(text, tokens[member.key]);
            if (seen.contains(key))
                return at(tokens[member.key].begin) + quoted(key) +
                       QStringLiteral(" is given twice");
            seen.insert(key);
        }
        return std::nullopt;
    };
    if (const std::optional<QString> fault = twice(read.top)) return *fault;

    const QJsonObject root = document.object();
    AddonManifest& manifest = read.manifest;
    // The place of a member for a message, or of the object's opening brace when it has no such
    // member, as when a default value is at fault.
    const auto memberLine = [&](const ObjectShape& shape, const QString& name) {
        const qsizetype index = memberNamed(text, tokens, shape, name);
        return at(tokens[index < 0 ? shape.open : shape.members[index].key].begin);
    };
    const auto textMember = [&](const QJsonObject& object, const ObjectShape& shape,
                                const QString& member, const QString& owner,
                                QString* value) -> std::optional<QString> {
        // An absent member leaves `*value` as it was, so the caller puts the default there
        // beforehand. A null is not absent: it is refused like any other value that is no string.
        const QJsonValue found = object.value(member);
        if (found.isUndefined()) return std::nullopt;
        if (!found.isString())
            return memberLine(shape, member) + owner + quoted(member) +
                   QStringLiteral(" is not a text");
        *value = found.toString();
        return std::nullopt;
    };
    if (const auto fault = textMember(root, read.top, QStringLiteral("path"), {}, &manifest.path))
        return *fault;
    // Runs on the default as well as on a given path, so whatever leaves this function in `path`
    // has passed the check.
    if (const std::optional<QString> reason = relativePathFault(manifest.path))
        return memberLine(read.top, QStringLiteral("path")) +
               QStringLiteral("\"path\" %1; it names a folder inside the project").arg(*reason);
    if (const auto fault = textMember(root, read.top, QStringLiteral("cache"), {}, &manifest.cache))
        return *fault;

    const qsizetype addonsIndex = memberNamed(text, tokens, read.top, QStringLiteral("addons"));
    // A manifest without "addons" is valid and has no entries. `read.addons` stays empty, which
    // tells manifestWithEntry to add the member and manifestWithoutEntry that there is nothing to
    // remove.
    if (addonsIndex < 0) return read;
    const Member& addonsMember = read.top.members[addonsIndex];
    read.addons = objectAt(text, tokens, addonsMember.valueFirst);
    if (!read.addons)
        return at(tokens[addonsMember.key].begin) +
               QStringLiteral("\"addons\" is not an object of addons by their folders");
    if (const std::optional<QString> fault = twice(*read.addons)) return *fault;
    const QJsonObject addons = root.value(u"addons").toObject();

    // Runs parallel to `manifest.entries`: every turn that does not return a fault appends to
    // both, so one index serves both in the comparison of names below.
    QList<qsizetype> keyOffsets;
    for (const Member& member : std::as_const(read.addons->members)) {
        AddonEntry entry;
        entry.name = decodedString(text, tokens[member.key]);
        const QString where = at(tokens[member.key].begin);
        keyOffsets.append(tokens[member.key].begin);
        const QString owner = quoted(entry.name) + QStringLiteral(": ");
        if (const std::optional<QString> reason = relativePathFault(entry.name))
            return where + QStringLiteral("the addon name %1 %2; each names a folder below %3")
                               .arg(quoted(entry.name), *reason, quoted(manifest.path));
        const std::optional<ObjectShape> shape = objectAt(text, tokens, member.valueFirst);
        if (!shape) return where + owner + QStringLiteral("not an object with a \"url\"");
        if (const std::optional<QString> fault = twice(*shape)) return *fault;
        const QJsonObject object = addons.value(entry.name).toObject();

        if (const auto fault = textMember(object, *shape, QStringLiteral("url"), owner, &entry.url))
            return *fault;
        // Catches a missing "url" and an empty one alike, as textMember leaves the member
        // untouched when it is absent.
        if (entry.url.isEmpty()) return where + owner + QStringLiteral("it has no \"url\"");
        // Starts as the word for the entry's default source, so an entry without "source" goes
        // through the same lookup and comes out with that default.
        QString word = addonSourceWord(entry.source);
        if (const auto fault = textMember(object, *shape, QStringLiteral("source"), owner, &word))
            return *fault;
        const std::optional<AddonSource> source = addonSourceNamed(word);
        if (!source)
            return memberLine(*shape, QStringLiteral("source")) + owner +
                   QStringLiteral("unknown source %1 (remote, local, symlink, zip or assetlib)")
                       .arg(quoted(word));
        entry.source = *source;
        // For an asset the "url" is the asset's number, so digits must reach to its end. An empty
        // one was already refused above.
        if (entry.source == AddonSource::AssetLib && digitsEnd(entry.url, 0) != entry.url.size())
            return memberLine(*shape, QStringLiteral("url")) + owner +
                   QStringLiteral("the Asset Library's asset %1 is no number")
                       .arg(quoted(entry.url));
        if (const auto fault =
                textMember(object, *shape, QStringLiteral("checkout"), owner, &entry.checkout))
            return *fault;
        QString subfolder = entry.subfolder;
        if (const auto fault =
                textMember(object, *shape, QStringLiteral("subfolder"), owner, &subfolder))
            return *fault;
        // One slash is dropped at each end: "/addons/foo/" becomes "addons/foo". "//foo" still
        // starts with a slash afterwards and is refused as absolute. "/" leaves nothing, and the
        // entry then keeps its default.
        if (subfolder.startsWith(u'/')) subfolder.remove(0, 1);
        if (subfolder.endsWith(u'/')) subfolder.chop(1);
        if (!subfolder.isEmpty()) {
            if (const std::optional<QString> reason = relativePathFault(subfolder))
                return memberLine(*shape, QStringLiteral("subfolder")) + owner +
                       QStringLiteral("\"subfolder\" %1").arg(*reason);
            entry.subfolder = subfolder;
        }
        const QJsonValue enable = object.value(u"enable");
        if (!enable.isUndefined() && !enable.isBool())
            return memberLine(*shape, QStringLiteral("enable")) + owner +
                   QStringLiteral("\"enable\" is not true or false");
        // The argument is the value for an absent member: an addon is enabled unless the manifest
        // says false. addonEntryJson counts on this when it leaves "enable" out.
        entry.enable = enable.toBool(true);
        manifest.entries.append(entry);
    }

    // Windows and macOS see one folder where the names differ in case only; and an addon whose
    // folder holds another's would take it along when it is replaced or removed.
    for (qsizetype later = 0; later < manifest.entries.size(); ++later)
        for (qsizetype earlier = 0; earlier < later; ++earlier) {
            const QString& a = manifest.entries[earlier].name;
            const QString& b = manifest.entries[later].name;
            // The slash added at the end makes the prefix test compare whole folder names: "tool/"
            // is no prefix of "tools/", but "tools/" is one of "tools/extra/". Folding the case
            // first makes "Tools" and "tools" equal.
            const QString foldedA = a.toCaseFolded() + u'/';
            const QString foldedB = b.toCaseFolded() + u'/';
            if (foldedA == foldedB)
                return at(keyOffsets[later]) +
                       QStringLiteral("%1 and %2 name one folder").arg(quoted(a), quoted(b));
            if (foldedA.startsWith(foldedB) || foldedB.startsWith(foldedA)) {
                const bool laterInside = foldedB.startsWith(foldedA);
                return at(keyOffsets[later]) +
                       QStringLiteral("%1 lies inside %2")
                           .arg(quoted(laterInside ? b : a), quoted(laterInside ? a : b));
            }
        }
    return read;
}

// Where the line holding `offset` starts.
qsizetype lineStartOf(const QByteArray& text, qsizetype offset) {
    // Only the bytes before `offset` are looked at, so an offset that stands on a line break
    // belongs to the line which that break ends.
    while (offset > 0 && text[offset - 1] != '\n')
        --offset;
    return offset;
}

// The blanks that start the line holding `offset`.
QByteArray indentOf(const QByteArray& text, qsizetype offset) {
    const qsizetype start = lineStartOf(text, offset);
    qsizetype end = start;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t'))
        ++end;
    return text.mid(start, end - start);
}

// True when nothing but blanks and tabs stands before `offset` on its line. The edits use it to
// tell a member on a line of its own from one that shares its line; a comment before the key
// counts as sharing.
bool startsLine(const QByteArray& text, qsizetype offset) {
    const qsizetype start = lineStartOf(text, offset);
    return start + indentOf(text, offset).size() >= offset;
}

// Past the blanks and the comments that begin on the line before it, from `offset` on: where a
// line of its own can be added after what ends at `offset`. Nothing when other text follows on
// that line.
std::optional<qsizetype> restOfLine(const QByteArray& text, const Scan& scan, qsizetype offset) {
    // Blanks and comments may alternate, so the loop goes round until neither follows. A block
    // comment can carry the offset to a later line, and the search goes on from there. The result
    // is the offset of the line break itself, not past it, or the end of the text.
    for (;;) {
        while (offset < text.size() && (text[offset] == ' ' || text[offset] == '\t'))
            ++offset;
        if (offset >= text.size() || text[offset] == '\n' || text[offset] == '\r') return offset;
        bool comment = false;
        for (const Token& token : scan.tokens)
            if (token.kind == Token::Comment && token.begin == offset) {
                offset = token.end;
                comment = true;
                break;
            }
        if (!comment) return std::nullopt;
    }
}

// Past the line break at `offset`, when one stands there.
qsizetype pastLineBreak(const QByteArray& text, qsizetype offset) {
    // Takes a CRLF, a lone LF, or nothing at the end of the text.
    if (offset < text.size() && text[offset] == '\r') ++offset;
    if (offset < text.size() && text[offset] == '\n') ++offset;
    return offset;
}

// The defaults serve a new file, and an existing one that has no member on a line of its own to
// copy from.
struct Layout {
    QByteArray unit = "  ";
    QByteArray newline = "\n";
};

// The file's own indentation step and line break, taken from its first member.
Layout layoutOf(const QByteArray& text, const ReadManifest& read) {
    Layout layout;
    // One CRLF anywhere is enough for all inserted line breaks to be CRLF.
    if (text.contains("\r\n")) layout.newline = "\r\n";
    const QList<Token>& tokens = read.scan.significant;
    if (read.top.members.isEmpty()) return layout;
    const qsizetype first = tokens[read.top.members.first().key].begin;
    const QByteArray outer = indentOf(text, tokens[read.top.open].begin);
    const QByteArray inner = indentOf(text, first);
    // The step is what the member's indentation has beyond that of the line with the opening
    // brace. With no indent outside and a tab inside, the unit is one tab. In `{"path": "x"}` the
    // key does not start a line, so the default stays.
    if (startsLine(text, first) && inner.size() > outer.size() && inner.startsWith(outer))
        layout.unit = inner.mid(outer.size());
    return layout;
}

// The object `objectJson` laid out as a value whose key's line starts with `indent`: one member
// a line, or all on one line (in braces with blanks inside when `spaced`).
QByteArray laidOut(const QByteArray& objectJson, const QByteArray& indent, const Layout& layout,
                   bool oneLine, bool spaced) {
    const Scan scan = scanJson(objectJson);
    const QList<Token>& tokens = scan.significant;
    const std::optional<ObjectShape> shape = objectAt(objectJson, tokens, 0);
    if (!shape || shape->members.isEmpty()) return "{}";
    QList<QByteArray> members;
    for (const Member& member : shape->members) {
        // The member is put together again from its tokens, so the blanks, line breaks and
        // comments of `objectJson` are lost and one blank follows each colon and comma:
        // `"a":[1,2]` becomes `"a": [1, 2]`. A nested value thus stays on its member's line.
        QByteArray text;
        for (qsizetype at = member.key; at <= member.valueLast; ++at) {
            const Token& token = tokens[at];
            text += objectJson.mid(token.begin, token.end - token.begin);
            if (token.kind == Token::Punct &&
                (objectJson[token.begin] == ',' || objectJson[token.begin] == ':'))
                text += ' ';
        }
        members.append(text);
    }
    if (oneLine) {
        const QByteArray blank = spaced ? " " : "";
        QByteArray joined;
        for (const QByteArray& member : std::as_const(members))
            joined += (joined.isEmpty() ? "" : ", ") + member;
        return '{' + blank + joined + blank + '}';
    }
    QByteArray out = "{";
    for (qsizetype i = 0; i < members.size(); ++i)
        out += layout.newline + indent + layout.unit + members[i] +
               (i + 1 < members.size() ? "," : "");
    return out + layout.newline + indent + '}';
}

// Replaces the bytes from `from` up to but not including `to`. Equal offsets insert, and an empty
// `with` deletes. Offsets refer to the text before any splice is applied.
struct Splice {
    qsizetype from = 0;
    qsizetype to = 0;
    QByteArray with;
};

// Applies splices that do not overlap, the last first so that the offsets of the others hold.
QByteArray spliced(QByteArray text, QList<Splice> splices) {
    std::sort(splices.begin(), splices.end(),
              [](const Splice& a, const Splice& b) { return a.from > b.from; });
    for (const Splice& splice : std::as_const(splices))
        text.replace(splice.from, splice.to - splice.from, splice.with);
    return text;
}

// Adds the member `key` to the object `shape` after its last member, in the last member's
// manner: on a line of its own, or on the same line. `value` lays the value out for the
// indentation of its key's line, on one line or not, with blanks inside braces or not.
using ValueText = std::function<QByteArray(const QByteArray& indent, bool oneLine, bool spaced)>;
QByteArray withMember(const QByteArray& text, const Scan& scan, const ObjectShape& shape,
                      const QByteArray& key, const Layout& layout, const ValueText& value) {
    const QList<Token>& tokens = scan.significant;
    const Token& open = tokens[shape.open];
    const Token& close = tokens[shape.close];
    if (shape.members.isEmpty()) {
        const QByteArray outer = indentOf(text, open.begin);
        const QByteArray member = key + ": " + value(outer + layout.unit, false, false);
        // What stands between the braces of an empty object can still be line breaks or comments,
        // and decides how much is added. With a line break there, the closing brace already has
        // its own line and only the member's line goes in. `{}` or `{ }` gets its blanks replaced
        // and a break before the brace. A comment on the same line is kept, after the new member.
        const QByteArray between = text.mid(open.end, close.begin - open.end);
        if (between.contains('\n'))
            return spliced(text,
                           {{open.end, open.end, layout.newline + outer + layout.unit + member}});
        const bool blank = between.trimmed().isEmpty();
        return spliced(text,
                       {{open.end, blank ? close.begin : open.end,
                         layout.newline + outer + layout.unit + member + layout.newline + outer}});
    }
    const Member& last = shape.members.last();
    const Token& lastKey = tokens[last.key];
    const qsizetype valueEnd = tokens[last.valueLast].end;
    const qsizetype afterLast = last.comma >= 0 ? tokens[last.comma].end : valueEnd;
    const QByteArray lastValue =
        text.mid(tokens[last.valueFirst].begin, valueEnd - tokens[last.valueFirst].begin);
    // The new value copies the last one only if that is an object. After a text or a number there
    // is no manner to copy, and the value is laid out with one member a line.
    const bool oneLine = !lastValue.contains('\n') && lastValue.startsWith('{');
    const bool spaced = lastValue.startsWith("{ ");
    // If the last member ended in a comma, the new last one gets one too, so a file that uses
    // trailing commas keeps doing so.
    const QByteArray trailing = last.comma >= 0 ? "," : "";
    // The last member shares its line, so the new one joins it: `{"a": {}}` becomes `{"a": {},
    // "b": {…}}`. With a trailing comma present, that comma now separates the two and a new one
    // goes to the end.
    if (!startsLine(text, lastKey.begin)) {
        const QByteArray member = key + ": " + value({}, true, spaced);
        if (last.comma >= 0) return spliced(text, {{afterLast, afterLast, ' ' + member + ','}});
        return spliced(text, {{valueEnd, valueEnd, ", " + member}});
    }
    const QByteArray indent = indentOf(text, lastKey.begin);
    const QByteArray member = key + ": " + value(indent, oneLine, spaced);
    // A comment behind the last member stays with it: after `"a": {} // note` the new line goes
    // behind the note, while the missing comma goes directly behind the value. When other text
    // such as the closing brace follows on the line, the member is inserted ahead of that text.
    const qsizetype at = restOfLine(text, scan, afterLast).value_or(afterLast);
    QList<Splice> splices{{at, at, layout.newline + indent + member + trailing}};
    if (last.comma < 0) splices.append({valueEnd, valueEnd, ","});
    return spliced(text, splices);
}

} // namespace

QString addonSourceWord(AddonSource source) {
    // These words are the ones written to and read from the manifest, so changing one makes
    // existing files unreadable. There is no default case; a value outside the enumeration gives
    // an empty word.
    switch (source) {
    case AddonSource::Remote: return QStringLiteral("remote");
    case AddonSource::Local: return QStringLiteral("local");
    case AddonSource::Symlink: return QStringLiteral("symlink");
    case AddonSource::Zip: return QStringLiteral("zip");
    case AddonSource::AssetLib: return QStringLiteral("assetlib");
    }
    return {};
}

std::optional<AddonSource> addonSourceNamed(const QString& word) {
    // Looks the word up through addonSourceWord, so the spelling exists in one place and must
    // match exactly, case included. A source added to the enumeration has to be added to this list
    // too, or it can be written but not read.
    for (const AddonSource source : {AddonSource::Remote, AddonSource::Local, AddonSource::Symlink,
                                     AddonSource::Zip, AddonSource::AssetLib})
        if (addonSourceWord(source) == word) return source;
    return std::nullopt;
}

// Returns the end of a sentence, such as "is empty", which callers put after the name or member at
// fault. Nothing means that the path stays below the folder it is joined to, as far as its text
// can tell; the disk is not looked at.
std::optional<QString> relativePathFault(const QString& path) {
    if (path.isEmpty()) return QStringLiteral("is empty");
    if (path.startsWith(u'/')) return QStringLiteral("is absolute");
    // Tested before the general rule on colons, so that "C:/x" gets the more telling reason.
    if (path.size() >= 2 && path[0].isLetter() && path[1] == u':')
        return QStringLiteral("names a drive");
    if (path.contains(u'\\')) return QStringLiteral("holds a backslash");
    if (path.contains(u':')) return QStringLiteral("holds a colon");
    for (const QChar c : path)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("holds a control character");
    // Split into parts so that only a whole ".." is refused: "a/../b" fails while "a..b" passes.
    // An empty part comes from a doubled slash or one at the end, as in "a/".
    for (const QStringView part : QStringView(path).split(u'/')) {
        if (part.isEmpty()) return QStringLiteral("has an empty part");
        if (part == u"..") return QStringLiteral("holds \"..\"");
        if (part == u".") return QStringLiteral("holds \".\"");
    }
    return std::nullopt;
}

QString jsonFault(const QByteArray& text, const QJsonParseError& error, const QString& fileName) {
    // QJsonDocument's offset is mostly just past the character it stumbled on; from there, the
    // next character that is no blank.
    qsizetype at = qMax<qsizetype>(0, error.offset - 1);
    // Moves the place from the gap before the offending character to the character itself. At the
    // end of the text it stays there, and lineAndColumn accepts that offset.
    while (at < text.size() && isJsonBlank(text[at]))
        ++at;
    const auto [line, column] = lineAndColumn(text, at);
    return QStringLiteral("%1:%2:%3: not valid JSON (%4)")
        .arg(fileName, QString::number(line), QString::number(column), error.errorString());
}

std::variant<AddonManifest, QString> readAddonManifest(const QByteArray& text,
                                                       const QString& fileName) {
    std::variant<ReadManifest, QString> read = readManifest(text, fileName);
    if (const QString* fault = std::get_if<QString>(&read)) return *fault;
    // Only the values leave this function. The tokens and shapes are dropped, so an edit reads the
    // text again.
    return std::move(std::get<ReadManifest>(read).manifest);
}

// Writes "url" in any case and the other members only where they differ from a default entry.
// Since readManifest fills in the same defaults, what is left out comes back on reading.
QByteArray addonEntryJson(const AddonEntry& entry) {
    QByteArray json = "{\"url\": " + encodedString(entry.url);
    const AddonEntry defaults;
    if (entry.source != defaults.source)
        json += ", \"source\": " + encodedString(addonSourceWord(entry.source));
    if (entry.checkout != defaults.checkout)
        json += ", \"checkout\": " + encodedString(entry.checkout);
    if (entry.subfolder != defaults.subfolder)
        json += ", \"subfolder\": " + encodedString(entry.subfolder);
    if (!entry.enable) json += ", \"enable\": false";
    return json + '}';
}

std::variant<QByteArray, QString> manifestWithEntry(const QByteArray& text, const QString& fileName,
                                                    const QString& name,
                                                    const QByteArray& entryJson) {
    // Refused before the text is touched, with the reason for the name itself; it has no line in
    // the file yet that a message could give.
    if (const std::optional<QString> reason = relativePathFault(name))
        return QStringLiteral("%1: the addon name %2 %3").arg(fileName, quoted(name), *reason);
    // laidOut and objectAt do not check the syntax fully, so `entryJson` must have passed a real
    // parser before it reaches them.
    if (!QJsonDocument::fromJson(entryJson).isObject())
        return QStringLiteral("%1: the entry for %2 is not a JSON object")
            .arg(fileName, quoted(name));
    const QByteArray key = encodedString(name);
    QByteArray result;
    // A missing or blank file becomes a new manifest with two blanks a step and LF line breaks.
    // The byte order mark is compared separately because trimmed() does not remove it; a file
    // holding nothing else loses it.
    if (text.trimmed().isEmpty() || text == "\xEF\xBB\xBF") {
        const Layout layout;
        const QByteArray inner = layout.unit + layout.unit;
        result = "{\n" + layout.unit + "\"addons\": {\n" + inner + key + ": " +
                 laidOut(entryJson, inner, layout, false, false) + '\n' + layout.unit + "}\n}\n";
    } else {
        std::variant<ReadManifest, QString> read = readManifest(text, fileName);
        if (const QString* fault = std::get_if<QString>(&read)) return *fault;
        const ReadManifest& manifest = std::get<ReadManifest>(read);
        const Layout layout = layoutOf(text, manifest);
        const QList<Token>& tokens = manifest.scan.significant;
        const ValueText entryValue = [&](const QByteArray& indent, bool oneLine, bool spaced) {
            return laidOut(entryJson, indent, layout, oneLine, spaced);
        };
        if (!manifest.addons) {
            // Ignores the wish for one line: a new "addons" object is laid out over several lines
            // even if the file's other members share one.
            const ValueText addonsValue = [&](const QByteArray& indent, bool, bool) {
                const QByteArray inner = indent + layout.unit;
                return "{" + layout.newline + inner + key + ": " + entryValue(inner, false, false) +
                       layout.newline + indent + "}";
            };
            result =
                withMember(text, manifest.scan, manifest.top, "\"addons\"", layout, addonsValue);
        } else if (const qsizetype index = memberNamed(text, tokens, *manifest.addons, name);
                   index >= 0) {
            const Member& member = manifest.addons->members[index];
            const qsizetype from = tokens[member.valueFirst].begin;
            const qsizetype to = tokens[member.valueLast].end;
            const QByteArray old = text.mid(from, to - from);
            // Only the value is exchanged. The key, the comma after it, the entry's position and
            // comments outside the value stay as they are; comments inside the old value go with
            // it. A value that stood on one line is written on one line again.
            result = spliced(text, {{from, to,
                                     entryValue(indentOf(text, tokens[member.key].begin),
                                                !old.contains('\n'), old.startsWith("{ "))}});
        } else {
            result = withMember(text, manifest.scan, *manifest.addons, key, layout, entryValue);
        }
    }
    // What Orlund writes, it can read again.
    const std::variant<AddonManifest, QString> check = readAddonManifest(result, fileName);
    // This also catches what the steps before do not look at: an entry without "url", an unknown
    // source, or a name that differs from another in case only or lies inside another addon's
    // folder. The caller then gets the fault and no text to write.
    if (const QString* fault = std::get_if<QString>(&check)) return *fault;
    return result;
}

std::variant<QByteArray, QString>
manifestWithoutEntry(const QByteArray& text, const QString& fileName, const QString& name) {
    std::variant<ReadManifest, QString> read = readManifest(text, fileName);
    if (const QString* fault = std::get_if<QString>(&read)) return *fault;
    const ReadManifest& manifest = std::get<ReadManifest>(read);
    // Removing what is not there is no fault: the text comes back byte for byte.
    if (!manifest.addons) return text;
    const QList<Token>& tokens = manifest.scan.significant;
    const qsizetype index = memberNamed(text, tokens, *manifest.addons, name);
    if (index < 0) return text;
    const QList<Member>& members = manifest.addons->members;
    const Member& member = members[index];
    const qsizetype keyBegin = tokens[member.key].begin;
    const qsizetype valueEnd = tokens[member.valueLast].end;
    // The entry's own comma goes with it. If it was the last and had a trailing comma, the one
    // before it now plays that part.
    const qsizetype end = member.comma >= 0 ? tokens[member.comma].end : valueEnd;
    // The comma before it goes when it was the last and had none after it.
    const qsizetype commaBefore =
        member.comma < 0 && index > 0 ? members[index - 1].comma : qsizetype(-1);
    QList<Splice> splices;
    const std::optional<qsizetype> lineEnd = restOfLine(text, manifest.scan, end);
    // The entry has its lines to itself: they go whole, with the indentation, comments behind the
    // entry and the line break, so no blank line is left. The previous comma lies on an earlier
    // line, as only blanks precede the key, so the two splices cannot overlap.
    if (lineEnd && startsLine(text, keyBegin)) {
        splices.append({lineStartOf(text, keyBegin), pastLineBreak(text, *lineEnd), {}});
        if (commaBefore >= 0)
            splices.append({tokens[commaBefore].begin, tokens[commaBefore].end, {}});
    } else if (commaBefore >= 0) {
        // The last of several members where other text shares the line: removing "b" from `{"a":
        // {}, "b": {}}` cuts from the comma to the end of the value and leaves `{"a": {}}`.
        splices.append({tokens[commaBefore].begin, valueEnd, {}});
    } else {
        // An entry followed by a comma, or the only one. Removing "a" from `{"a": {}, "b": {}}`
        // also takes the blanks after the comma, which leaves `{"b": {}}` without a gap.
        qsizetype to = end;
        if (member.comma >= 0)
            while (to < text.size() && (text[to] == ' ' || text[to] == '\t'))
                ++to;
        splices.append({keyBegin, to, {}});
    }
    return spliced(text, splices);
}

} // namespace backend
