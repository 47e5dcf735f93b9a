// SPDX-License-Identifier: MIT
#pragma once

#include "probelistener.h"

#include <QProcessEnvironment>

namespace fixture {

// The program itself has no seams: in a process of its own it would probe a public address. A
// proxy on a closed local port keeps every connection it tries on this machine, and failing.
inline void keepOffline(QProcessEnvironment& environment) {
    const QString nowhere = QStringLiteral("http://127.0.0.1:%1").arg(ProbeListener::closedPort());
    for (const char* name : {"https_proxy", "http_proxy", "all_proxy"})
        environment.insert(QString::fromLatin1(name), nowhere);
    for (const char* name : {"HTTPS_PROXY", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        environment.remove(QString::fromLatin1(name));
}

} // namespace fixture
