// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

class QWidget;

// A download with a small modal window over the main window: the asset, the bytes received of
// its size, the speed and the step, and a Cancel button.
namespace ui {

int downloadWithProgress(const QString& version, const QString& flavour);
int templatesWithProgress(const QString& version, const QString& flavour);
// Any of the core's downloads so: `operation` answers 0 on success.
int withProgress(int (*operation)(const QString&, const QString&), const QString& version,
                 const QString& flavour);
// The same for any operation, the window over `owner` (the main window when there is none).
int withProgress(QWidget* owner, const std::function<int()>& operation);

} // namespace ui
