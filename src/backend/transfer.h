// SPDX-License-Identifier: MIT
#pragma once

#include "subprocess.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Fetching one file with curl so that a bad network costs time, not the download: a transfer
// that breaks off or stalls is continued where it stopped, a busy host is asked again after a
// pause, and an HTTP error is named instead of being saved as the file.
namespace backend {

inline constexpr int transferAttempts = 3;

// How one run of curl ended.
struct AttemptEnd {
    int exitCode = 0;          // curl's; -1 when it was stopped or could not run
    int httpStatus = 0;        // of the last answer; 0 when none came
    bool stalled = false;      // nothing arrived for the no-data limit, so it was stopped
    bool tooLarge = false;     // more came than the file's size, so it was stopped
    QString effectiveUrl = {}; // where the last answer came from, after redirects
};

enum class NextStep {
    Done,      // the whole file is there
    Resume,    // ask again for the rest
    StartOver, // what is there cannot be continued: ask again for all of it
    GiveUp,
};
NextStep nextStep(const AttemptEnd& end);

// An HTTP status with its standard reason, as a person reads it: "503 Service Unavailable".
QString statusText(int status);

// How curl reaches the file hosts. Where the proxy variables decide (Linux), curl reads them
// itself, exactly as Orlund does, so that each host along the redirects gets its own decision.
// Where the system decides (Windows), curl goes through the proxy found for the first host, or
// directly.
struct CurlProxy {
    bool fromEnvironment = true;
    std::optional<QUrl> address; // without fromEnvironment: the proxy, or nothing for directly
};
CurlProxy curlProxyFor(const QUrl& target, const QString& os);

// curl's options for HTTPS that trusts only the authorities in `authoritiesFile` (none when it is
// empty: curl trusts the system's).
QStringList curlTrustOptions(const QString& authoritiesFile, const QString& os);

// The curl command line for one attempt: the body goes to `file`, continued from byte
// `resumeFrom` (0: from the start), through `proxy`, trusting as `trust` says; the status of the
// last answer is written to standard output.
// A user name and password in `url` (a mirror's, say) are not on the command line, where anyone
// could read them: `credentials` names the file that holds them for curl (curlCredentials).
// An answer from the start that says it is longer than `size` (0: unknown) is refused before
// its body comes.
Command fetchCommand(const QString& url, const QString& file, qint64 resumeFrom,
                     const CurlProxy& proxy, const QStringList& trust = {},
                     const QString& credentials = {}, qint64 size = 0);

// The curl configuration that gives `url`'s user name and password, quoted as curl reads them.
QByteArray curlCredentials(const QUrl& url);

// Fetches `url` into `file`, in up to transferAttempts attempts; true when the whole body is
// there. `progress` hears the attempt (from 1) and the bytes in the file, a few times a second,
// and at once whenever the file is begun again from nothing.
// With the file's `size` known (0: unknown), a host that sends more, or sends without end, is
// stopped as soon as the file grows past it, and the file is deleted: so no host fills the disk.
// The reason for a failure is on standard error.
// `finalUrl`, where given, learns where the file came from after redirects.
bool fetchFile(const QString& url, const QString& file, qint64 size,
               const std::function<void(int attempt, qint64 received)>& progress,
               QString* finalUrl = nullptr);

// Several files, fetched at the same time, each as fetchFile fetches it: the wait is that of the
// slowest, not their sum. Their first attempts are one run of curl where curl can run transfers
// together (else one run each); a file whose first attempt fails goes on alone. `progress` hears
// which file (its place in `files`) and the bytes in it; `finalUrls`, where given, where each came
// from. Answers whether each file is there, in the order given.
struct FileFetch {
    QString url;
    QString file;
    qint64 size = 0; // 0: unknown
};
using FetchProgress = std::function<void(qsizetype which, qint64 received)>;
QList<bool> fetchFiles(const QList<FileFetch>& files, const FetchProgress& progress,
                       QStringList* finalUrls = nullptr);

} // namespace backend
