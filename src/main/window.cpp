// SPDX-License-Identifier: MIT
// The window's start, in a module of its own that the program loads only to open the window: a
// command never loads Qt's GUI libraries, so that it needs no display and starts at once.
#include "mainwindow.h"

#include "backend.h"

#include <QApplication>
#include <QMainWindow>

#include <exception>

extern "C" Q_DECL_EXPORT int orlundRunWindow(int argc, char* argv[]) {
    const QString os = backend::platformName();
    const std::optional<QString> dataFolder = backend::dataFolderFor(os, backend::homeFolder());
    QApplication application(argc, argv);
    // A second start raises the window that runs already, and ends, before it touches anything.
    if (dataFolder && backend::handOverToRunningWindow(os, *dataFolder, "raise")) return 0;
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
    backend::listenForLaterStarts(os, *dataFolder, [](const QByteArray&) { ui::raiseWindow(); });
    const int status = QApplication::exec();
    backend::stopListening();
    return status;
}
