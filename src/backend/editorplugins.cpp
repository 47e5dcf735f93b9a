// SPDX-License-Identifier: MIT
#include "editorplugins.h"

#include <QList>

namespace backend {

namespace {

// A line of project.godot, or the lines of one setting whose value goes on over several (a
// text with line breaks, an input map in braces): read as Godot reads them, so that a
// "[section]" inside a value is never taken for a section.
struct Item {
    enum Kind { Header, Setting, Other } kind = Other; // Other: a blank line or a comment
    // The items cover the text without gaps or overlaps: one begins where the one before it ended.
    // Cutting `begin` to `end` therefore takes whole lines and leaves the neighbours alone.
    qsizetype begin = 0;                               // where its first line starts
    qsizetype end = 0;                                 // past the line break of its last line
    QByteArray name;                                   // the section's or the setting's
    // Offsets into the whole text, not into the item; both stay 0 for a header or an Other.
    qsizetype valueBegin = 0;                          // a setting's value, without its line break
    qsizetype valueEnd = 0;
};

bool isLineBlank(char c) {
    return c == ' ' || c == '\t';
}

// A last line without a line break ends at the text's size, so the result is past `at` whenever
// `at` is inside the text.
qsizetype pastLine(const QByteArray& text, qsizetype at) {
    const qsizetype newline = text.indexOf('\n', at);
    return newline < 0 ? text.size() : newline + 1;
}

// Where the line that `end` is past ends, before its line break.
qsizetype beforeLineBreak(const QByteArray& text, qsizetype end) {
    // The '\n' has to go first, since the '\r' of a "\r\n" only shows once it is gone: for
    // "a=1\r\n" an `end` of 5 becomes 3.
    if (end > 0 && text[end - 1] == '\n') --end;
    if (end > 0 && text[end - 1] == '\r') --end;
    return end;
}

// One pass from front to back. "[a]\nb=1\n" gives a Header from 0 to 4 and a Setting from 4 to 8,
// whose value runs from 6 to 7.
QList<Item> itemsOf(const QByteArray& text) {
    QList<Item> items;
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size;) {
        Item item;
        item.begin = at;
        qsizetype p = at;
        while (p < size && isLineBlank(text[p]))
            ++p;
        const qsizetype lineEnd = pastLine(text, at);
        // The search runs on through the rest of the text, so the '=' may belong to a later line;
        // the comparison with `lineEnd` below sorts that out.
        const qsizetype equals = text.indexOf('=', p);
        if (p < size && text[p] == '[') {
            const qsizetype close = text.indexOf(']', p);
            item.kind = Item::Header;
            // The ']' may also be missing or lie on a later line; the name is then the rest of
            // this line, its line break included.
            item.name = text.mid(p + 1, (close < 0 || close > lineEnd ? lineEnd : close) - p - 1);
            item.end = lineEnd;
        } else if (p >= size || text[p] == '\n' || text[p] == '\r' || text[p] == ';' ||
                   text[p] == '#' || equals < 0 || equals >= lineEnd) {
            item.end = lineEnd;
        } else {
            item.kind = Item::Setting;
            item.name = text.mid(p, equals - p).trimmed();
            qsizetype v = equals + 1;
            while (v < size && isLineBlank(text[v]))
                ++v;
            item.valueBegin = v;
            bool inString = false;
            int depth = 0;
            // A line break ends the value only outside a string and with no bracket open: "{\n}\n"
            // ends at its second line break, not its first.
            for (; v < size; ++v) {
                const char c = text[v];
                if (inString) {
                    // The byte after a backslash is skipped, so that \" does not close the string.
                    // A backslash as the last byte takes `v` beyond the size, which the `v < size`
                    // test after the loop allows for.
                    if (c == '\\')
                        ++v;
                    else if (c == '"')
                        inString = false;
                } else if (c == '"') {
                    inString = true;
                } else if (c == '(' || c == '[' || c == '{') {
                    ++depth;
                } else if (c == ')' || c == ']' || c == '}') {
                    // One counter serves the three kinds of bracket. A stray closing one takes it
                    // below zero, which still counts as closed, so the value ends with its line.
                    --depth;
                } else if (c == '\n' && depth <= 0) {
                    break;
                }
            }
            item.end = v < size ? v + 1 : size;
            item.valueEnd = beforeLineBreak(text, item.end);
            if (item.valueEnd < item.valueBegin) item.valueEnd = item.valueBegin;
        }
        items.append(item);
        at = item.end;
    }
    return items;
}

struct Quoted {
    // Both offsets count from the start of the whole text, so an edit can use them as they are.
    qsizetype begin = 0; // at the opening quote
    qsizetype end = 0;   // past the closing one
    QString value;
};

// Only quotes matter here; the array's name, brackets and commas are passed over, so both Godot
// spellings of the list read alike.
QList<Quoted> quotedIn(const QByteArray& text, qsizetype begin, qsizetype end) {
    QList<Quoted> found;
    for (qsizetype at = begin; at < end; ++at) {
        if (text[at] != '"') continue;
        Quoted quoted{at, at, {}};
        QByteArray value;
        for (++at; at < end && text[at] != '"'; ++at) {
            // Undoes the escaping of `quotedText`. The bound keeps a backslash at the very end of
            // the range from leading past it.
            if (text[at] == '\\' && at + 1 < end) ++at;
            value += text[at];
        }
        // In a string that is never closed, `at` has reached `end` already, and one more would
        // point outside the range.
        quoted.end = qMin(at + 1, end);
        quoted.value = QString::fromUtf8(value);
        found.append(quoted);
    }
    return found;
}

QByteArray quotedText(const QString& value) {
    QByteArray text = value.toUtf8();
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash put
    // before a quote would be doubled too and the quote would end the string.
    text.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + text + '"';
}

// The section named `name`: its header's index, and past its last item; -1 when there is none.
std::pair<qsizetype, qsizetype> sectionOf(const QList<Item>& items, const QByteArray& name) {
    // The first section of that name counts; a later one with the same name is not looked at.
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].kind != Item::Header || items[i].name != name) continue;
        qsizetype end = i + 1;
        while (end < items.size() && items[end].kind != Item::Header)
            ++end;
        return {i, end};
    }
    return {-1, -1};
}

// Takes the {-1, -1} of a missing section and answers -1, so callers can pass on what `sectionOf`
// returns unchecked.
qsizetype settingIn(const QList<Item>& items, std::pair<qsizetype, qsizetype> section,
                    const QByteArray& name) {
    for (qsizetype i = section.first + 1; section.first >= 0 && i < section.second; ++i)
        if (items[i].kind == Item::Setting && items[i].name == name) return i;
    return -1;
}

// Godot 3 (config_version 4 and before) writes PoolStringArray( "a", "b" ).
bool isGodot3(const QByteArray& text, const QList<Item>& items) {
    for (const Item& item : items) {
        // config_version counts only above the first section; a setting of that name inside a
        // section says nothing about the format.
        if (item.kind == Item::Header) break;
        if (item.kind == Item::Setting && item.name == "config_version")
            return text.mid(item.valueBegin, item.valueEnd - item.valueBegin).trimmed().toInt() < 5;
    }
    return false;
}

QByteArray listOf(const QByteArray& quotedPlugin, bool godot3) {
    return godot3 ? "PoolStringArray( " + quotedPlugin + " )"
                  : "PackedStringArray(" + quotedPlugin + ")";
}

const QByteArray sectionName = "editor_plugins";
const QByteArray settingName = "enabled";

// Takes out the first entry equal to `plugin` and hands back the same text when there is none,
// which is how `withEditorPluginDisabled` knows it is done.
QByteArray withoutOnce(const QByteArray& text, const QString& plugin) {
    const QList<Item> items = itemsOf(text);
    const auto section = sectionOf(items, sectionName);
    const qsizetype index = settingIn(items, section, settingName);
    if (index < 0) return text;
    const Item& setting = items[index];
    const QList<Quoted> listed = quotedIn(text, setting.valueBegin, setting.valueEnd);
    qsizetype at = 0;
    while (at < listed.size() && listed[at].value != plugin)
        ++at;
    if (at == listed.size()) return text;
    QByteArray out = text;
    if (listed.size() > 1) {
        // One separator has to go with the entry. Taking "b" from ("a", "b") cuts from the end of
        // "a" to the end of "b"; the first entry is cut up to the start of the second instead.
        if (at > 0) return out.remove(listed[at - 1].end, listed[at].end - listed[at - 1].end);
        return out.remove(listed[0].begin, listed[1].begin - listed[0].begin);
    }
    // Blank lines do not keep the section, but a comment does, as its trimmed text is not empty.
    bool otherwiseEmpty = true;
    for (qsizetype i = section.first + 1; i < section.second; ++i)
        if (i != index &&
            !text.mid(items[i].begin, items[i].end - items[i].begin).trimmed().isEmpty())
            otherwiseEmpty = false;
    if (!otherwiseEmpty) return out.remove(setting.begin, setting.end - setting.begin);
    // The section goes with the blank lines that part it from the next; the last section takes
    // the blank lines before it along, since the file ends with its last setting's line.
    if (section.second < items.size()) {
        const qsizetype from = items[section.first].begin;
        return out.remove(from, items[section.second].begin - from);
    }
    // Steps back over blank lines only, stopping at a comment or setting:
    // "a=1\n\n[editor_plugins]..." is left as "a=1\n".
    qsizetype first = section.first;
    while (first > 0 && items[first - 1].kind == Item::Other &&
           text.mid(items[first - 1].begin, items[first - 1].end - items[first - 1].begin)
               .trimmed()
               .isEmpty())
        --first;
    return out.left(items[first].begin);
}

} // namespace

QString editorPluginPath(const QString& addonFolder) {
    return QStringLiteral("res://%1/plugin.cfg").arg(addonFolder);
}

QStringList enabledEditorPlugins(const QByteArray& projectGodot) {
    const QList<Item> items = itemsOf(projectGodot);
    const qsizetype index = settingIn(items, sectionOf(items, sectionName), settingName);
    QStringList plugins;
    if (index >= 0)
        for (const Quoted& quoted :
             quotedIn(projectGodot, items[index].valueBegin, items[index].valueEnd))
            plugins.append(quoted.value);
    return plugins;
}

QByteArray withEditorPluginEnabled(const QByteArray& projectGodot, const QString& plugin) {
    const QByteArray& text = projectGodot;
    const QByteArray newline = text.contains("\r\n") ? "\r\n" : "\n";
    const QList<Item> items = itemsOf(text);
    const bool godot3 = isGodot3(text, items);
    const QByteArray entry = quotedText(plugin);
    const auto section = sectionOf(items, sectionName);
    const qsizetype index = settingIn(items, section, settingName);
    QByteArray out = text;
    if (index >= 0) {
        const Item& setting = items[index];
        const QList<Quoted> listed = quotedIn(text, setting.valueBegin, setting.valueEnd);
        // Compares the unescaped values, so an entry is recognised however its text was escaped in
        // the file.
        for (const Quoted& quoted : listed)
            if (quoted.value == plugin) return text;
        // Inserting right behind the last closing quote keeps the list's own spacing: ( "a" )
        // becomes ( "a", "b" ).
        if (!listed.isEmpty()) return out.insert(listed.last().end, ", " + entry);
        const QByteArray value =
            text.mid(setting.valueBegin, setting.valueEnd - setting.valueBegin);
        const qsizetype open = value.indexOf('(');
        const qsizetype close = value.lastIndexOf(')');
        // An empty list keeps the array name it was written with, and only what stands between its
        // parentheses is replaced. A value without parentheses is replaced whole below.
        if (open >= 0 && close > open)
            return out.replace(setting.valueBegin + open + 1, close - open - 1,
                               value.startsWith("PoolStringArray") ? ' ' + entry + ' ' : entry);
        return out.replace(setting.valueBegin, value.size(), listOf(entry, godot3));
    }
    const QByteArray line = settingName + '=' + listOf(entry, godot3);
    // Empty text counts as ended, so a new file does not start with a line break.
    const auto endsLine = [&out] { return out.isEmpty() || out.endsWith('\n'); };
    if (section.first >= 0) {
        // The new line goes behind the section's last setting, ahead of the blank lines or
        // comments that follow it; without a setting it goes behind the header, parted from it by
        // a blank line.
        qsizetype after = section.first;
        for (qsizetype i = section.first + 1; i < section.second; ++i)
            if (items[i].kind == Item::Setting) after = i;
        const qsizetype at = items[after].end;
        QByteArray added = line + newline;
        if (after == section.first) added = newline + added;
        // Only an item that reaches the end of the file can lack its line break; without this one
        // the new line would run on from it.
        if (at == out.size() && !endsLine()) added = newline + added;
        return out.insert(at, added);
    }
    if (!endsLine()) out += newline;
    // Parts the new section from what precedes it by a blank line: "a=1" first gains the break
    // that ends its line, then this one.
    if (!out.isEmpty() && !out.endsWith("\n\n") && !out.endsWith("\n\r\n")) out += newline;
    return out + '[' + sectionName + ']' + newline + newline + line + newline;
}

QByteArray withEditorPluginDisabled(const QByteArray& projectGodot, const QString& plugin) {
    QByteArray text = projectGodot;
    // The text is parsed afresh for each removal because the offsets shift with it. A removal
    // shortens the text, so the loop ends, and a plugin listed twice is gone from the list
    // afterwards.
    for (QByteArray next = withoutOnce(text, plugin); next != text;
         next = withoutOnce(text, plugin))
        text = next;
    return text;
}

} // namespace backend
