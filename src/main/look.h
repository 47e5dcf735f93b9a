// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The colours both windows share.
namespace ui {

// Grey, lighter while the pointer is over it.
inline const QString buttonStyle =
    QStringLiteral("QPushButton { background: #888; border: 1px solid #666; }"
                   "QPushButton:hover { background: #aaa; }");

} // namespace ui
