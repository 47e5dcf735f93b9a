// SPDX-License-Identifier: MIT
#pragma once

#include "offline.h"

#include "settings.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QStringList>

// The real program, in a process of its own, on a home folder of the test's: HOME here, the
// profile folder (%USERPROFILE%) on Windows.
namespace fixture {

// How long a test waits for the program to start or end. Under Wine on a machine busy with
// other work, loading Qt's libraries alone has taken over ten seconds; a generous bound costs
// nothing when all is well and keeps a slow start from reading as a fault.
inline constexpr int programWaitMs = 120000;

inline QProcessEnvironment programEnvironment(const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("USERPROFILE"), QDir::toNativeSeparators(home));
    keepOffline(environment);
    return environment;
}

// Where the program keeps its data and its settings on the platform the test runs on.
inline QString programDataFolder(const QString& home) {
    return backend::dataFolderFor(backend::platformName(), QDir::toNativeSeparators(home))
        .value_or(QString());
}
inline QString programSettingsPath(const QString& home) {
    return programDataFolder(home) + QStringLiteral("settings.json");
}

// What the program wrote, line by line: Windows ends each line with CR LF.
inline QStringList linesOf(const QByteArray& output) {
    return QString::fromLocal8Bit(output).remove(u'\r').split(u'\n');
}

} // namespace fixture
