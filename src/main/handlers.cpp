// SPDX-License-Identifier: MIT
#include "handlers.h"

#include "mainwindow.h"
#include "progress.h"
#include "projectopening.h"
#include "settingsdialog.h"

#include <QMainWindow>

namespace ui {

namespace {

// Runs the action with the selected version and flavour, or opens the settings when incomplete.
void act(int (*operation)(const QString&, const QString&), const QString& success,
         const QString& failure) {
    // Checked at each press, before the operation. After openSettings this call ends without
    // running the operation or printing an outcome.
    if (!backend::checkSettings()) {
        openSettings();
        return;
    }
    // An operation that throws prints neither text: the exception goes on to atBoundary.
    backend::printLine(operation(strvar, mono) == 0 ? success : failure);
}

} // namespace

void tryLaunch() {
    atBoundary([] {
        act(backend::launch, QStringLiteral("Launched successfully"),
            QStringLiteral("Godot couldn't be launched"));
    });
}

void tryDownload() {
    atBoundary([] {
        act(downloadWithProgress, QStringLiteral("Download was successful"),
            QStringLiteral("Something went wrong"));
        // Reached after a failed download too, and after the settings were opened instead, since
        // act returns normally in both cases; only an exception skips it. isInstalled also reads
        // the token, which decides whether Download is offered.
        isInstalled();
        openWaitingProject();
    });
}

void tryRemove() {
    atBoundary([] {
        act(backend::removeGodot, QStringLiteral("Godot %1 was removed.").arg(strvar),
            QStringLiteral("Couldn't be removed."));
        isInstalled();
    });
}

void tryTemplates() {
    atBoundary([] {
        // Asked anew at the click, not read from the button's text, so the direction is right even
        // if the templates came or went since isInstalled last set that text.
        if (!backend::templatesInPlace(strvar, mono))
            act(templatesWithProgress,
                QStringLiteral("Export templates for Godot %1 were installed.").arg(strvar),
                QStringLiteral("Something went wrong"));
        else
            act(backend::removeTemplates,
                QStringLiteral("Export templates for Godot %1 were removed.").arg(strvar),
                QStringLiteral("Couldn't be removed."));
        isInstalled();
    });
}

} // namespace ui
