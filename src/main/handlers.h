// SPDX-License-Identifier: MIT
#pragma once

#include "backend.h"
#include "busy.h"

#include <exception>

// The handlers behind Launch, Download and Remove. Each checks the settings file first and opens
// the settings dialog instead when the path or the token is missing; the outcome is one line on
// standard output.
namespace ui {

void tryLaunch();
void tryDownload();
void tryRemove();
// Adds or removes the selected version's export templates, as the button offers.
void tryTemplates();

// Runs `work` as an event handler must: the windows take no input meanwhile, a failure is
// written to standard error and the window stays usable, since Qt lets no exception through its
// event loop. True when nothing failed.
template <typename Work> bool atBoundary(Work work) {
    const BusyScope busy;
    try {
        work();
        return true;
    } catch (const std::exception& error) {
        backend::printError(QString::fromUtf8(error.what()));
    } catch (...) {
        backend::printError(QStringLiteral("An unexpected failure stopped the action."));
    }
    return false;
}

} // namespace ui
