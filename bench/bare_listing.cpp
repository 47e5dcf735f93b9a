// SPDX-License-Identifier: MIT
// The yardstick for the command line's quick answers: a bare Qt program that lists a folder's
// entries. Usage: bare_listing FOLDER
#include <QCoreApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    for (const QString& name : QDir(application.arguments().value(1)).entryList(QDir::Files))
        std::printf("%s\n", name.toLocal8Bit().constData());
    return 0;
}
