// SPDX-License-Identifier: MIT
// The command line as the program runs it, but with GitHub at the given loopback address: for
// tests that need it in a process of their own, such as one that is interrupted midway.
// Usage: cli_helper API_BASE COMMAND [ARGUMENTS...]
#include "commandline.h"

#include "testing.h"

#include <QCoreApplication>
#include <QUrl>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 3) return 2;
    backend::testing::setApiBase(QUrl(arguments[1]));
    backend::testing::setProcessor(QStringLiteral("x86_64"));
    return cli::runCommandLine(arguments.mid(2));
}
