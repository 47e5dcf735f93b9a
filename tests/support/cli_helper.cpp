// SPDX-License-Identifier: MIT
// The command line as the program runs it, but with GitHub at the given loopback address: for
// tests that need it in a process of their own, such as one that is interrupted midway.
// Usage: cli_helper API_BASE COMMAND [ARGUMENTS...], or cli_helper API_BASE godot [ARGUMENTS...]
// for the godot command. ORLUND_TEST_SHARED_LOCK_AGE_MS, when set, shortens the age at which a
// lock shared with other machines counts as its dead holder's; ORLUND_TEST_PROJECTS_LIST_WAIT_MS
// sets how long a change of the projects list waits for another Orlund's; ORLUND_TEST_AUTHORITIES,
// when set, names the only authorities HTTPS trusts, for a GitHub with the tests' own certificate.
#include "commandline.h"
#include "godot.h"

#include "testing.h"

#include <QCoreApplication>
#include <QUrl>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3) return 2;
    backend::testing::setApiBase(QUrl(arguments[1]));
    backend::testing::setProcessor(QStringLiteral("x86_64"));
    if (const int age = qEnvironmentVariableIntValue("ORLUND_TEST_SHARED_LOCK_AGE_MS"); age > 0)
        backend::testing::setSharedLockAge(std::chrono::milliseconds(age));
    if (const int wait = qEnvironmentVariableIntValue("ORLUND_TEST_PROJECTS_LIST_WAIT_MS");
        wait > 0)
        backend::testing::setProjectsListWait(std::chrono::milliseconds(wait));
    if (const QString authorities = qEnvironmentVariable("ORLUND_TEST_AUTHORITIES");
        !authorities.isEmpty())
        backend::testing::trustOnly(authorities);
    if (arguments[2] == u"godot") return cli::runGodot(argc - 2, argv + 2);
    return cli::runCommandLine(arguments.mid(2));
}
