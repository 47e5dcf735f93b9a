// SPDX-License-Identifier: MIT
#include "text.h"

namespace backend {

namespace {

// Finds literal needles in a text and makes outside text fit for the console. hitsOf and countHits
// share one walk, forEachHit, which asks nextHit for the earliest needle from a position on until
// the Hit's `at` is negative, so list and count agree.
struct Hit {
    qsizetype at = -1;
    QStringView needle;
};

Hit nextHit(QStringView text, qsizetype from, std::initializer_list<QStringView> needles) {
    Hit best;
    for (QStringView needle : needles) {
        const qsizetype at = text.indexOf(needle, from);
        // An earlier needle wins a tie: it was tried first at that position.
        if (at >= 0 && (best.at < 0 || at < best.at)) best = {at, needle};
    }
    return best;
}

template <typename OnHit>
void forEachHit(QStringView text, std::initializer_list<QStringView> needles, OnHit onHit) {
    qsizetype from = 0;
    for (Hit hit = nextHit(text, from, needles); hit.at >= 0; hit = nextHit(text, from, needles)) {
        onHit(hit.needle);
        // Going on after the whole needle keeps hits apart: "aa" is found once in "aaa". The step
        // of at least 1 lets the walk end with an empty needle too.
        from = hit.at + qMax<qsizetype>(hit.needle.size(), 1);
    }
}

} // namespace

QStringList hitsOf(QStringView text, std::initializer_list<QStringView> needles) {
    QStringList hits;
    forEachHit(text, needles, [&](QStringView needle) { hits.append(needle.toString()); });
    return hits;
}

qsizetype countHits(QStringView text, std::initializer_list<QStringView> needles) {
    qsizetype count = 0;
    forEachHit(text, needles, [&](QStringView) { ++count; });
    return count;
}

QString versionNumber(const QString& versionText) {
    const qsizetype dash = versionText.indexOf(u'-');
    return dash < 0 ? versionText : versionText.left(dash);
}

QString withoutControls(QString text) {
    for (QChar& c : text)
        if (c != u'\t' &&
            (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format))
            c = QChar::ReplacementCharacter;
    return text;
}

QString printable(QString text) {
    // Must come before withoutControls, which would turn a line break into U+FFFD; this way
    // "a\r\nb" ends as "a b".
    for (QChar& c : text)
        if (c.isSpace()) c = u' ';
    return withoutControls(text).simplified();
}

} // namespace backend
