// SPDX-License-Identifier: MIT
#pragma once

#include "backend.h"

#include <QDir>
#include <QFile>

// The settings of a second start, as most are, written plainly: writing them is the bench's
// business, not part of the start-up it times.
inline bool writeBenchSettings(const QString& home, bool withToken) {
    QDir().mkpath(home + QStringLiteral("/.orlund_data"));
    QFile settings(home + QStringLiteral("/.orlund_data/settings.json"));
    return settings.open(QIODevice::WriteOnly) &&
           settings.write(backend::encodeSettings(
               {home, withToken ? QStringLiteral("token") : QString()})) > 0;
}
