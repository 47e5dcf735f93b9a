// SPDX-License-Identifier: MIT
// The window's start, in a module of its own that the program loads only to open the window: a
// command never loads Qt's GUI libraries, so that it needs no display and starts at once.
#include "handlers.h"
#include "mainwindow.h"
#include "projectopening.h"

#include "backend.h"

#include <QApplication>
#include <QMainWindow>

#include <exception>

// `project`, when not empty, is the folder of a project to open: in this window, or in the one
// that runs already.
extern "C" Q_DECL_EXPORT int orlundRunWindow(int argc, char* argv[], const char* project) {
    const QString projectFolder = QString::fromUtf8(project);
    const QString os = backend::platformName();
    const std::optional<QString> dataFolder = backend::dataFolderFor(os, backend::homeFolder());
    QApplication application(argc, argv);
    // A second start raises the window that runs already, and ends, before it touches anything.
    const QByteArray request = projectFolder.isEmpty() ? backend::raiseRequest
                                                       : backend::openProjectRequest(projectFolder);
    if (dataFolder && backend::handOverToRunningWindow(os, *dataFolder, request)) return 0;
    // The core starts before anything of the window exists: a broken settings file ends the
    // program here, with the reason on standard error.
    try {
        backend::startCore();
    } catch (const std::exception& error) {
        backend::printError(QString::fromUtf8(error.what()));
        return 1;
    }
    QApplication::setApplicationName(QStringLiteral("Orlund"));
    QApplication::setApplicationVersion(QStringLiteral(ORLUND_VERSION));
    QGuiApplication::setDesktopFileName(
        QStringLiteral("orlund")); // ties the window to its menu entry
    ui::startUp();
    if (!projectFolder.isEmpty()) ui::atBoundary([&] { ui::openProject(projectFolder); });
    backend::listenForLaterStarts(os, *dataFolder, ui::takeRequest);
    const int status = QApplication::exec();
    backend::stopListening();
    return status;
}
