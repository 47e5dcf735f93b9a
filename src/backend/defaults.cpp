// SPDX-License-Identifier: MIT
#include "defaults.h"

#include "testing.h"

namespace backend {

// Holds the one set of built-in values that the whole program shares, made on the first call and
// handed out by reference, so what a setter below writes is what the next read through here finds.
Defaults& defaults() {
    static Defaults values;
    return values;
}

namespace testing {

void setProbeTarget(const QString& host, quint16 port, std::chrono::milliseconds timeout) {
    defaults().probeHost = host;
    defaults().probePort = port;
    defaults().probeTimeout = timeout;
}
void setApiBase(const QUrl& base) {
    defaults().apiBase = base;
}
void setAssetLibraryBase(const QUrl& base) {
    defaults().assetLibraryBase = base;
}
void setNoDataLimit(std::chrono::milliseconds limit) {
    defaults().noDataLimit = limit;
}
void setRetryPause(std::chrono::milliseconds pause) {
    defaults().retryPause = pause;
}
void setProcessor(const QString& name) {
    defaults().processor = name;
}
void trustOnly(const QString& authoritiesFile) {
    defaults().authorities = authoritiesFile;
}
void setSystemRoot(const QString& folder) {
    defaults().systemRoot = folder;
}
// Replaces the offset rather than adding to it: 60 s and then 30 s leave the clock 30 s ahead.
void setClockAhead(std::chrono::seconds ahead) {
    defaults().clockAhead = ahead;
}
void setSharedLockAge(std::chrono::milliseconds age) {
    defaults().sharedLockAge = age;
}
void setProjectsListWait(std::chrono::milliseconds wait) {
    defaults().projectsListWait = wait;
}
void reset() {
    // Assigns over the same object, so references taken earlier stay valid, and a field added to
    // the struct is put back too.
    defaults() = Defaults();
}

} // namespace testing

} // namespace backend
