// SPDX-License-Identifier: MIT
#include "versions.h"

#include "text.h"

#include <QList>

#include <algorithm>
#include <numeric>

namespace backend {

namespace {

const QString stableDash = QStringLiteral("-stable");
const QString stableUnderscore = QStringLiteral("_stable");

// In the order of their age: a dev snapshot comes before the alphas, and so on.
const QStringList preReleaseWords{QStringLiteral("dev"), QStringLiteral("alpha"),
                                  QStringLiteral("beta"), QStringLiteral("rc")};
const int releaseRank = int(preReleaseWords.size());

bool isLetterOrDigit(QChar c) {
    return isDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

struct Status {
    int rank = releaseRank;
    QStringView number; // the digits after the word, maybe none
    qsizetype length = 0;
};

// A pre-release status ends where no letter or digit follows, so "devtools" is none and
// "rc1" never reads as the start of "rc10". Read by hand, as every text here: these rules run
// each time the godot command starts an editor, where a pattern engine's start-up would be most
// of what choosing a version costs.
std::optional<Status> statusAt(QStringView text, qsizetype at) {
    if (at > text.size()) return std::nullopt;
    const QStringView rest = text.sliced(at);
    for (int rank = 0; rank < releaseRank; ++rank) {
        const QString& word = preReleaseWords[rank];
        if (!rest.startsWith(word)) continue;
        const qsizetype end = digitsEnd(rest, word.size());
        if (end < rest.size() && isLetterOrDigit(rest[end])) return std::nullopt;
        return Status{rank, rest.sliced(word.size(), end - word.size()), end};
    }
    return std::nullopt;
}

// Past a version number ("4", "4.5", "4.5.1"; no leading zero) that starts at `at`, or `at`
// itself when none starts there.
qsizetype versionNumberEnd(QStringView text, qsizetype at) {
    if (at >= text.size() || text[at] < u'1' || text[at] > u'9') return at;
    qsizetype end = digitsEnd(text, at);
    while (end + 1 < text.size() && text[end] == u'.' && isDigit(text[end + 1]))
        end = digitsEnd(text, end + 1);
    return end;
}

struct PreReleaseMark {
    QStringView number;
    Status status;
    qsizetype end = 0;
};

// A whole version number (nothing before it that would make it the end of a longer one),
// "-" or "_", and a pre-release status, starting at `at`.
std::optional<PreReleaseMark> preReleaseMarkAt(QStringView name, qsizetype at) {
    if (at > 0 && (isDigit(name[at - 1]) || name[at - 1] == u'.')) return std::nullopt;
    const qsizetype end = versionNumberEnd(name, at);
    if (end == at || end >= name.size() || (name[end] != u'-' && name[end] != u'_'))
        return std::nullopt;
    const std::optional<Status> status = statusAt(name, end + 1);
    if (!status) return std::nullopt;
    return PreReleaseMark{name.sliced(at, end - at), *status, end + 1 + status->length};
}

// The status of a version text when it is a pre-release and nothing else.
std::optional<Status> preReleaseStatusOf(QStringView versionText) {
    const qsizetype dash = versionText.indexOf(u'-');
    if (dash < 0) return std::nullopt;
    const std::optional<Status> status = statusAt(versionText, dash + 1);
    if (!status || dash + 1 + status->length != versionText.size()) return std::nullopt;
    return status;
}

bool allDigits(QStringView text) {
    return std::all_of(text.begin(), text.end(), isDigit);
}

int sign(int value) {
    return (value > 0) - (value < 0);
}

// Digits of any length as the numbers they write.
int compareDigits(QStringView a, QStringView b) {
    while (a.startsWith(u'0'))
        a = a.mid(1);
    while (b.startsWith(u'0'))
        b = b.mid(1);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return sign(a.compare(b));
}

// Part by part; a missing part counts as 0, and a part that is not a number comes after every
// number, so that any two numbers compare the same way whatever else is listed with them.
int compareNumbersByParts(QStringView a, QStringView b) {
    const QList<QStringView> left = a.split(u'.');
    const QList<QStringView> right = b.split(u'.');
    for (qsizetype i = 0; i < qMax(left.size(), right.size()); ++i) {
        const QStringView x = i < left.size() ? left[i] : u"0";
        const QStringView y = i < right.size() ? right[i] : u"0";
        const bool xNumber = allDigits(x);
        const bool yNumber = allDigits(y);
        const int order = xNumber && yNumber   ? compareDigits(x, y)
                          : xNumber != yNumber ? (xNumber ? -1 : 1)
                                               : sign(x.compare(y));
        if (order != 0) return order;
    }
    return 0;
}

struct VersionKey {
    QStringView text;
    QStringView number;
    Status status;
};

VersionKey keyOf(QStringView text) {
    const qsizetype dash = text.indexOf(u'-');
    const QStringView number = dash < 0 ? text : text.left(dash);
    return {text, number, preReleaseStatusOf(text).value_or(Status{})};
}

int compareKeys(const VersionKey& a, const VersionKey& b, NumberOrder order) {
    const int numbers = order == NumberOrder::Text ? sign(a.number.compare(b.number))
                                                   : compareNumbersByParts(a.number, b.number);
    if (numbers != 0) return numbers;
    if (a.status.rank != b.status.rank) return a.status.rank < b.status.rank ? -1 : 1;
    if (const int statusNumbers = compareDigits(a.status.number, b.status.number))
        return statusNumbers;
    return sign(a.text.compare(b.text));
}

std::optional<QString> stableVersionTextOf(const QString& entryName) {
    QString name = entryName;
    name.replace(stableUnderscore, stableDash);
    // The leftmost digit 1-9 with at least one character and then "-stable" after it, taken up
    // to the last such "-stable" on the same line.
    for (qsizetype start = 0; start < name.size(); ++start) {
        if (name[start] < u'1' || name[start] > u'9') continue;
        qsizetype lineEnd = name.indexOf(u'\n', start);
        if (lineEnd < 0) lineEnd = name.size();
        const qsizetype latestStart = lineEnd - stableDash.size();
        if (latestStart < start + 2) continue;
        const qsizetype end = name.lastIndexOf(stableDash, latestStart);
        if (end >= start + 2) return name.mid(start, end + stableDash.size() - start);
    }
    return std::nullopt;
}

std::optional<QString> preReleaseTextOf(const QString& entryName) {
    std::optional<PreReleaseMark> found;
    for (qsizetype at = 0; at < entryName.size();) {
        const std::optional<PreReleaseMark> mark = preReleaseMarkAt(entryName, at);
        if (!mark) {
            ++at;
            continue;
        }
        if (found) return std::nullopt; // two versions in one name: neither is sure
        found = mark;
        at = mark->end;
    }
    if (!found) return std::nullopt;
    return found->number.toString() + u'-' + preReleaseWords[found->status.rank] +
           found->status.number.toString();
}

// Where each whole-number mark of `number` has its "-" or "_".
QList<qsizetype> versionMarks(QStringView name, QStringView number) {
    QList<qsizetype> marks;
    if (number.isEmpty()) return marks;
    qsizetype from = 0;
    for (qsizetype at = name.indexOf(number, from); at >= 0; at = name.indexOf(number, from)) {
        const qsizetype after = at + number.size();
        const bool wholeStart = at == 0 || (!isDigit(name[at - 1]) && name[at - 1] != u'.');
        const bool marked = after < name.size() && (name[after] == u'-' || name[after] == u'_');
        if (wholeStart && marked) {
            marks.append(after);
            from = after + 1;
        } else {
            from = at + 1;
        }
    }
    return marks;
}

// Godot calls its x.y.0 releases x.y: a three-part number whose patch is all zeros, without it.
QString withoutZeroPatch(const QString& number) {
    const QList<QStringView> parts = QStringView(number).split(u'.');
    if (parts.size() != 3 || parts[2].isEmpty() ||
        !std::all_of(parts[2].begin(), parts[2].end(), [](QChar c) { return c == u'0'; }))
        return number;
    return parts[0].toString() + u'.' + parts[1].toString();
}

} // namespace

bool isPreRelease(const QString& versionText) {
    return preReleaseStatusOf(versionText).has_value();
}

bool isSafeTag(const QString& tag) {
    if (tag.isEmpty() || tag.startsWith(u'.') || tag.startsWith(u'-') || tag.contains(u".."))
        return false;
    return std::none_of(tag.cbegin(), tag.cend(), [](QChar c) {
        return c == u'/' || c == u'\\' || c.isSpace() || c.category() == QChar::Other_Control ||
               c.category() == QChar::Other_Format;
    });
}

QStringList newestFirst(QStringList texts, NumberOrder order) {
    // Each text is read once, not at every comparison: lists reach two hundred entries.
    QList<VersionKey> keys;
    keys.reserve(texts.size());
    for (const QString& text : texts)
        keys.append(keyOf(text));
    QList<qsizetype> positions(texts.size());
    std::iota(positions.begin(), positions.end(), 0);
    std::stable_sort(positions.begin(), positions.end(), [&](qsizetype a, qsizetype b) {
        return compareKeys(keys[a], keys[b], order) > 0;
    });
    QStringList sorted;
    sorted.reserve(texts.size());
    for (qsizetype position : positions)
        sorted.append(texts[position]);
    return sorted;
}

std::optional<QString> versionTextOf(const QString& entryName) {
    const qsizetype stableMarks = countHits(entryName, {stableDash, stableUnderscore});
    if (stableMarks == 1) return stableVersionTextOf(entryName);
    if (stableMarks == 0) return preReleaseTextOf(entryName);
    return std::nullopt;
}

bool namesVersion(QStringView name, const QString& versionText) {
    const QList<qsizetype> marks = versionMarks(name, versionNumber(versionText));
    if (marks.size() != 1) return false;
    const std::optional<Status> found = statusAt(name, marks.constFirst() + 1);
    const std::optional<Status> wanted = preReleaseStatusOf(versionText);
    if (!wanted) return !found;
    return found && found->rank == wanted->rank && found->number == wanted->number;
}

std::optional<VersionRequest> parseVersionRequest(const QString& text) {
    // An exact tag: a version number, "-", and letters, digits and dots.
    const qsizetype numberEnd = versionNumberEnd(text, 0);
    if (numberEnd > 0 && numberEnd + 1 < text.size() && text[numberEnd] == u'-' &&
        std::all_of(text.cbegin() + numberEnd + 1, text.cend(),
                    [](QChar c) { return isLetterOrDigit(c) || c == u'.'; }))
        return VersionRequest{VersionRequest::Kind::Exact,
                              withoutZeroPatch(text.left(numberEnd)) + text.sliced(numberEnd)};
    // Two or three numbers, leading zeros allowed.
    const QList<QStringView> parts = QStringView(text).split(u'.');
    const bool numbers = std::all_of(parts.cbegin(), parts.cend(), [](QStringView part) {
        return !part.isEmpty() && allDigits(part);
    });
    // The x.y.0 that .NET's tools write is the release x.y, not the line.
    if (numbers && parts.size() == 3 && withoutZeroPatch(text) != text)
        return VersionRequest{VersionRequest::Kind::Exact, withoutZeroPatch(text) + stableDash};
    if (numbers && parts.size() == 3) return VersionRequest{VersionRequest::Kind::Release, text};
    if (numbers && parts.size() == 2) return VersionRequest{VersionRequest::Kind::Line, text};
    return std::nullopt;
}

std::optional<QString> newestOfLine(const QStringList& candidates, const QString& line,
                                    bool preReleases) {
    QStringList ofLine;
    for (const QString& candidate : candidates) {
        const QString number = versionNumber(candidate);
        const bool wanted =
            preReleases ? isPreRelease(candidate) : candidate == number + stableDash;
        if (wanted && (line.isEmpty() || number == line || number.startsWith(line + u'.')))
            ofLine.append(candidate);
    }
    if (ofLine.isEmpty()) return std::nullopt;
    return newestFirst(ofLine, NumberOrder::Numeric).constFirst();
}

std::optional<QString> resolveVersion(const VersionRequest& request,
                                      const QStringList& candidates) {
    switch (request.kind) {
    case VersionRequest::Kind::Exact:
        if (candidates.contains(request.text)) return request.text;
        return std::nullopt;
    case VersionRequest::Kind::Release:
        if (candidates.contains(request.text + stableDash)) return request.text + stableDash;
        return std::nullopt;
    case VersionRequest::Kind::Line: return newestOfLine(candidates, request.text, false);
    }
    return std::nullopt;
}

} // namespace backend
