// SPDX-License-Identifier: MIT
#include "mainwindow.h"

#include "backend.h"

#include <QApplication>
#include <QMainWindow>

#include <exception>

int main(int argc, char* argv[]) {
    // The core starts before anything of the window exists: a broken settings file ends the
    // program here, with the reason on standard error.
    try {
        backend::startCore();
    } catch (const std::exception& error) {
        backend::printError(QString::fromUtf8(error.what()));
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orlund"));
    QApplication::setApplicationVersion(QStringLiteral(ORLUND_VERSION));
    QGuiApplication::setDesktopFileName(
        QStringLiteral("orlund")); // ties the window to its menu entry
    ui::buildWindow();
    ui::FRONTEND->show();
    return QApplication::exec();
}
