// SPDX-License-Identifier: MIT
#include "mainwindow.h"
#include "options.h"

#include "arguments.h"
#include "commandline.h"

#include "backend.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>

#include <cstdio>
#include <exception>

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // A command runs without a window, and so without a display.
    if (cli::commandNamed(arguments.value(1))) {
        QCoreApplication application(argc, argv);
        return cli::runCommandLine(arguments.mid(1));
    }
    if (const std::optional<QString> answer = ui::answerCommandLine(arguments)) {
        std::fputs(answer->toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (const std::optional<QString> misuse = ui::misusedCommandLine(arguments)) {
        backend::printError(*misuse);
        return cli::misused;
    }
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
