// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// A download with a small modal window over the main window: the asset, the bytes received of
// its size, the speed and the step, and a Cancel button.
namespace ui {

int downloadWithProgress(const QString& version, const QString& flavour);

// The progress window's text for one report; `elapsedMs` since the fetch began.
QString describeProgress(const QString& step, qint64 received, qint64 total, qint64 elapsedMs);

} // namespace ui
