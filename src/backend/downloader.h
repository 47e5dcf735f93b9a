// SPDX-License-Identifier: MIT
#pragma once

#include "digest.h"
#include "subprocess.h"
#include "transfer.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

// Installing one engine version: the fitting archive of its release is fetched into the install
// folder with curl, checked against the release's published checksum, unpacked into a staging
// folder there, and moved into place whole.
namespace backend {

inline const QString downloadFileName = QStringLiteral("Godot.zip");

// Whether `address` is an http or https address with a host.
bool isWebAddress(const QString& address);

// 0 when the version is installed, 1 otherwise.
int downloadGodot(const QString& cur_version, const QString& mono);

// The assets of the first release whose tag is `tag`; empty when there is none.
QJsonArray getAssets(const QJsonValue& response, const QString& tag);

// One archive to install: where it is, and what its release says of it.
struct FetchPlan {
    QString url;
    QString name;
    qint64 size = 0; // 0 when unknown
    std::optional<Checksum> checksum;
    QString tag = {}; // its release's, where a mirror keeps it
};

// Fetches, verifies when a checksum is known, unpacks into the install folder and deletes the
// download file: 0 on success, 1 otherwise. On failure the install folder holds what it held
// before, and no download file.
int downloadCmd(const QString& asset_url);
int downloadCmd(const FetchPlan& plan);

// The release `version`'s first asset whose name `fits`, with the checksum its release
// publishes for it; nothing when there is none or the checksum cannot be had (said, where it is
// a failure). Reports the Query and Checksums steps.
std::optional<FetchPlan> planFor(const QString& version,
                                 const std::function<bool(const QString& name)>& fits);

// Every asset of release `version` whose name `fits` (the first alone, with `firstOnly`), each
// with the checksum its release publishes for it (none when it publishes none); nothing when the
// release cannot be had or a published checksum cannot be read (said).
std::optional<QList<FetchPlan>> plansFor(const QString& version,
                                         const std::function<bool(const QString& name)>& fits,
                                         bool firstOnly = false);

// Whether `folder` has room for `needed` bytes; too little is said, with both sizes, naming
// `what` needs them.
bool roomFor(qint64 needed, const QString& folder, const QString& what);

// Fetches, verifies and unpacks into a staging folder inside `folder`, then moves the staging
// folder's entries into `folder`, each replacing its namesake whole; `prepare` may first shape
// the staging folder, or refuse (false, the reason said). All or nothing, as downloadCmd.
//
// The download file is one install's at a time: while another Orlund installs into `folder`,
// this one waits for it (said on the console; Cancel ends the wait), and then answers 0 without
// downloading when `installedMeanwhile` finds that the other one installed the same thing.
//
// A verified archive is taken from the archive cache when it holds it, else from the mirror when
// there is one, else from GitHub; with a cache, what was fetched is kept there.
int fetchAndUnpack(const FetchPlan& plan, const QString& folder,
                   const std::function<bool(const QString& staging)>& prepare = {},
                   const std::function<bool()>& installedMeanwhile = {});

// What downloads that a crash cut short left in `folder`: its staging folders are discarded,
// what they held aside put back first, and a download file that no running Orlund is using is
// deleted. Staging folders and a download file that another Orlund uses stay.
void removeAbandonedDownloads(const QString& folder);
// The same, at every start, for the install folder and every folder export templates go to.
void removeAbandonedDownloads();

// The command line, for a platform, that unpacks `archive` into `folder`, both absolute paths.
Command unpackCommand(const QString& os, const QString& archive, const QString& folder);

// What a running download reports, a few times a second, to whoever shows its progress.
enum class DownloadStep {
    Wait,      // for another Orlund's install into the same folder to end
    Query,     // finding the release; the "asset" is the version text meanwhile
    Checksums, // getting the checksum its release publishes
    Download,
    Verify,
    Unpack,
};
struct DownloadProgress {
    DownloadStep step;
    QString assetName;
    qint64 received = 0;
    qint64 total = 0; // 0 when unknown
    int attempt = 1;  // of transferAttempts
};
void setDownloadListener(std::function<void(const DownloadProgress&)> listener);
// Tells the listener, when there is one.
void reportProgress(const DownloadProgress& progress);

// How every front end names a step, and says what it has done, `elapsedMs` since the transfer
// began: "Downloading: 20 %, 12.3 MB of 60.0 MB, 6.2 MB/s (attempt 2 of 3)", with `named` the
// asset's name after the step; the figures only while bytes move, the attempt from the second on.
QString stepName(DownloadStep step);
QString describeProgress(const DownloadProgress& progress, qint64 elapsedMs, bool named);
// Cancelling the running action (cancelRunningAction) stops a download at any step: the download
// file and whatever the unpack had written are deleted, and the download answers 1.

} // namespace backend
