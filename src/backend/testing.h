// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>

#include <chrono>

// The seams that tests set instead of mocks: each replaces a built-in default of the program,
// such as the public probe address or the GitHub API, with loopback or another platform's rules.
// The program itself never calls these.
namespace backend::testing {

void setProbeTarget(const QString& host, quint16 port, std::chrono::milliseconds timeout);
void setApiBase(const QUrl& base);
// The Asset Library's API root, which ORLUND_ASSET_LIBRARY still overrides.
void setAssetLibraryBase(const QUrl& base);
void setNoDataLimit(std::chrono::milliseconds limit);
void setRetryPause(std::chrono::milliseconds pause);
// The machine's processor, as Qt names it ("x86_64", "arm64").
void setProcessor(const QString& name);
// HTTPS trusts only the authorities in this PEM file, Qt and curl alike, as a test's own server
// needs.
void trustOnly(const QString& authoritiesFile);
// Windows' own folder in place of %SystemRoot%: the programs Orlund runs are taken from its
// System32.
void setSystemRoot(const QString& folder);

// The clock that usage, prune and the addons' file stamps go by, this far ahead of the system's:
// months on, what was installed a moment ago is old, and a file written a moment ago was written
// long before a look.
void setClockAhead(std::chrono::seconds ahead);

// How long a lock shared with other machines may go unrenewed (a quarter of it between renewals).
void setSharedLockAge(std::chrono::milliseconds age);

// How long a change of the projects list waits for another Orlund's (half of it: the lock's age).
void setProjectsListWait(std::chrono::milliseconds wait);

// Every seam back to the program's own value.
void reset();

} // namespace backend::testing
