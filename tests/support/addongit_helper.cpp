// SPDX-License-Identifier: MIT
// Resolves a git addon's checkout, fetches its commit into a cache and writes it into a folder,
// as the program would: for tests that need several Orlunds at one cache at once, and for
// timing an install.
// Usage: addongit_helper CACHE_FOLDER URL CHECKOUT FOLDER
#include "addongit.h"

#include <QCoreApplication>

#include <optional>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 5) return 2;
    const QString name = QStringLiteral("demo");
    const QString& cache = arguments[1];
    const QString& url = arguments[2];
    const std::optional<QString> commit =
        backend::resolveGitCheckout(name, url, arguments[3], cache);
    return commit && backend::fetchGitCommit(name, url, *commit, cache) &&
                   backend::exportGitCommit(name, url, *commit, arguments[4], cache)
               ? 0
               : 1;
}
