// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <optional>

class QIODevice;

namespace backend {

// What a zip archive unpacks to, in bytes, added up from its central directory (zip64 too);
// nothing when the archive's directory cannot be read, which is then for the unpacker to find.
// A directory whose claims add up past what a qint64 holds answers the largest qint64.
std::optional<qint64> unpackedSize(QIODevice& archive);

} // namespace backend
