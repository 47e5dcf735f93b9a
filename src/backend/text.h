// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>
#include <QStringView>

#include <initializer_list>

// Literal, case-sensitive text tests shared by the folder scanner and the asset rules.
namespace backend {

// The occurrences of any of `needles` in `text`, found left to right without overlap; at each
// position the needles are tried in the order given.
QStringList hitsOf(QStringView text, std::initializer_list<QStringView> needles);
qsizetype countHits(QStringView text, std::initializer_list<QStringView> needles);

// The version text up to, not including, its first "-" (the whole text when it has none).
QString versionNumber(const QString& versionText);

} // namespace backend
