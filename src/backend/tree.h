// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace backend {

// Deletes a file, or a folder with everything in it; links are removed as links, never followed.
// The window keeps drawing while a large folder goes. False when anything could not be deleted.
bool removeItem(const QString& path);

// The space a file, or a folder with everything in it, takes on disk, in bytes, as `du` counts it
// where the system says (its blocks), else its files' sizes. Links count as themselves and are
// never followed; what cannot be read counts nothing. One walk.
qint64 sizeOnDisk(const QString& path);

} // namespace backend
