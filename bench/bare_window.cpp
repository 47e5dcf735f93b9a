// SPDX-License-Identifier: MIT
// A bare Qt window titled "Bare", the yardstick for the program's start: of Orlund's size with a
// File menu, or with "empty" an empty widget of Qt's own size, which draws no text and so loads no
// font. With "idle" it prints its resident memory a second after it shows, then ends; with "stay"
// it stays open until it is ended.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>

#include "idle.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QStringList options = QApplication::arguments().mid(1);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    QWidget empty;
    empty.setWindowTitle(QStringLiteral("Bare"));
    QWidget* shown = &window;
    if (options.contains(QStringLiteral("empty"))) {
        shown = &empty;
    } else {
        window.menuBar()->addMenu(QStringLiteral("File"));
        auto* canvas = new QWidget;
        canvas->setFixedSize(650, 480);
        window.setCentralWidget(canvas);
    }
    shown->show();
    if (options.contains(QStringLiteral("stay"))) return QApplication::exec();
    return runUntilShown(shown, options.contains(QStringLiteral("idle")));
}
