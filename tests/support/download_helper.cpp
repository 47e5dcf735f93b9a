// SPDX-License-Identifier: MIT
// Downloads one version with the given API and install folder, as the program would: for tests
// that need the download in a process of its own, such as one that is killed midway, or two at
// once. With "templates", the version's export templates instead (its editor is installed).
// Usage: download_helper API_BASE INSTALL_FOLDER VERSION [templates]
// ORLUND_TEST_SHARED_LOCK_AGE_MS, when set, shortens the age at which a lock shared with other
// machines counts as its dead holder's.
#include "downloader.h"
#include "settings.h"
#include "templates.h"
#include "testing.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 4 && !(arguments.size() == 5 && arguments[4] == u"templates")) return 2;
    backend::OS = backend::platformName(); // whose programs unpack the download
    backend::testing::setApiBase(QUrl(arguments[1]));
    backend::testing::setProcessor(QStringLiteral("x86_64"));
    backend::updateSettings(arguments[2], QStringLiteral("token"));
    if (const int age = qEnvironmentVariableIntValue("ORLUND_TEST_SHARED_LOCK_AGE_MS"); age > 0)
        backend::testing::setSharedLockAge(std::chrono::milliseconds(age));
    if (arguments.size() == 5)
        return backend::addTemplates(arguments[3], QStringLiteral("no_mono"));
    return backend::downloadGodot(arguments[3], QStringLiteral("no_mono"));
}
