// SPDX-License-Identifier: MIT
// Downloads one version with the given API and install folder, as the program would: for tests
// that need the download in a process of its own, such as one that is killed midway.
// Usage: download_helper API_BASE INSTALL_FOLDER VERSION
#include "downloader.h"
#include "settings.h"
#include "testing.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4) return 2;
    backend::OS = backend::platformName(); // whose programs unpack the download
    backend::testing::setApiBase(QUrl(arguments[1]));
    backend::testing::setProcessor(QStringLiteral("x86_64"));
    backend::updateSettings(arguments[2], QStringLiteral("token"));
    return backend::downloadGodot(arguments[3], QStringLiteral("no_mono"));
}
