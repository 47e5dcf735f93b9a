// SPDX-License-Identifier: MIT
#pragma once

class QStyle;

namespace ui {

// The look of the widgets on the main window's canvas, drawn over the application's style: grey
// buttons that lighten under the pointer, check boxes on their own teal, and the selector's grey
// drop-down button. One for all of them, made on first use.
QStyle* canvasStyle();

} // namespace ui
