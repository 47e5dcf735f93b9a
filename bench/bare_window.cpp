// SPDX-License-Identifier: MIT
// A bare Qt window of Orlund's size: the yardstick for startup_window.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include "idle.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    auto* canvas = new QWidget;
    canvas->setFixedSize(650, 480);
    window.setCentralWidget(canvas);
    window.show();
    return runUntilShown(&window, argc > 1 && qstrcmp(argv[1], "idle") == 0);
}
