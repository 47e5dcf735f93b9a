// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace backend {

// Deletes a file, or a folder with everything in it; links are removed as links, never followed.
// The window keeps drawing while a large folder goes. False when anything could not be deleted.
bool removeItem(const QString& path);

} // namespace backend
