// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>
#include <QtGlobal>

#include <optional>

class QIODevice;

namespace backend {

// What a zip archive unpacks to, in bytes, added up from its central directory (zip64 too);
// nothing when the archive's directory cannot be read, which is then for the unpacker to find.
// A directory whose claims add up past what a qint64 holds answers the largest qint64.
std::optional<qint64> unpackedSize(QIODevice& archive);

// The names of a zip archive's entries, as its central directory gives them, to check before
// anything is unpacked; nothing when the directory cannot be read.
std::optional<QStringList> zipEntryNames(QIODevice& archive);

} // namespace backend
