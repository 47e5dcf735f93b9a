// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>
#include <QStringView>

#include <initializer_list>

// Literal, case-sensitive text tests shared by the folder scanner and the asset rules, and the
// one way outside text is shown.
namespace backend {

// The occurrences of any of `needles` in `text`, found left to right without overlap; at each
// position the needles are tried in the order given.
QStringList hitsOf(QStringView text, std::initializer_list<QStringView> needles);
qsizetype countHits(QStringView text, std::initializer_list<QStringView> needles);

// An ASCII digit: what version numbers are written in, whatever the locale's digits are.
inline bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
// Past the ASCII digits that start at `at`.
inline qsizetype digitsEnd(QStringView text, qsizetype at) {
    while (at < text.size() && isDigit(text[at]))
        ++at;
    return at;
}

// The version text up to, not including, its first "-" (the whole text when it has none).
QString versionNumber(const QString& versionText);

// The one replacement of what a terminal would act on: every control character but a tab, and
// every invisible format character (such as a direction override), becomes U+FFFD, so that no
// terminal escape reaches the console and nothing hides what the line says. Each line the console
// prints goes through it, whatever it was put together from (a folder's name, a path), with its
// blanks as they were: a path printed is the path.
QString withoutControls(QString text);

// Text from outside (a server's message or list, a project's file) made fit to show on one
// console line: line breaks and tabs become blanks, runs of blanks one, the rest as
// withoutControls makes it.
QString printable(QString text);

} // namespace backend
