// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QSysInfo>
#include <QUrl>

#include <chrono>

// The program's built-in values that tests replace through testing.h, in one place, so that
// one reset puts every one of them back.
namespace backend {

struct Defaults {
    // A public DNS resolver on its DNS port: reaching it says the network is up.
    QString probeHost = QStringLiteral("8.8.8.8");
    quint16 probePort = 53;
    std::chrono::milliseconds probeTimeout{3000};
    QUrl apiBase{QStringLiteral("https://api.github.com")};
    // The root of Godot's Asset Library's API; ORLUND_ASSET_LIBRARY, when set, names another.
    QUrl assetLibraryBase{QStringLiteral("https://godotengine.org/asset-library/api")};
    // How long any transfer may receive nothing before it counts as failed.
    std::chrono::milliseconds noDataLimit{30000};
    // The pause before a download's second attempt; each later pause is longer.
    std::chrono::milliseconds retryPause{1000};
    QString processor = QSysInfo::currentCpuArchitecture(); // as Qt names it: "x86_64", "arm64"
    // A PEM file of the only authorities HTTPS trusts; empty: the system's own.
    QString authorities;
    // Windows' own folder, whose System32 holds the programs Orlund runs; empty: SystemRoot's.
    QString systemRoot;
    // How far ahead of the system's clock the usage records' clock stands.
    std::chrono::seconds clockAhead{0};
    // How long a lock that other machines share may go unrenewed before it counts as its dead
    // holder's: renewed every quarter of it, it stays fresh through a network disk's caching.
    std::chrono::milliseconds sharedLockAge{std::chrono::minutes(2)};
    // How long a change of the projects list waits for another Orlund's change to end. A change
    // takes milliseconds: a lock half as old is its dead holder's, and is taken within the wait.
    std::chrono::milliseconds projectsListWait{5000};
};

Defaults& defaults();

} // namespace backend
