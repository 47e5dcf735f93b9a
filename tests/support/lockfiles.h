// SPDX-License-Identifier: MIT
#pragma once

#include <QLockFile>
#include <QString>

namespace fixture {

// This machine as Qt names it in a lock file, read back from a lock taken and let go in `folder`:
// on Windows it is not the network's name. Empty when no lock can be taken there.
inline QString lockingMachine(const QString& folder) {
    QLockFile probe(folder + QStringLiteral("/probe.lock"));
    qint64 pid = 0;
    QString machine;
    QString application;
    if (!probe.tryLock(0) || !probe.getLockInfo(&pid, &machine, &application)) return {};
    return machine;
}

} // namespace fixture
