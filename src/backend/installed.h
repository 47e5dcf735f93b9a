// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Starting and deleting an installed version, found through getFile. Both answer 0 when the
// operation took place, 1 when it did not.
namespace backend {

int launch(const QString& cur_version, const QString& mono);
int removeGodot(const QString& cur_version, const QString& mono);

} // namespace backend
