// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Keeping the install folder tidy: the updates a newer patch of an installed line makes, when
// each version was last started, and which versions may go. The rules are pure functions over
// three lists (what is installed, what GitHub lists, what the remembered projects ask for); the
// records they need are two small files in the data folder, readable by their owner only.
namespace backend {

// The line a version belongs to: its first two numbers ("4.5.1-stable" and "4.5-rc1": "4.5").
QString lineOf(const QString& versionText);

// ---- Updates ----

// A newer release of an installed line: the newest installed version of the line, and the
// newest that GitHub lists.
struct Update {
    QString installed;
    QString newer;
    bool operator==(const Update&) const = default;
};

// The updates of one flavour's installed versions among the `listed` releases, newest line
// first. A line's newer stable release always counts; a newer pre-release only with
// `preReleases`, and only for a line of which a pre-release is installed.
QList<Update> updatesAmong(const QStringList& installed, const QStringList& listed,
                           bool preReleases);

// The console's line for an update: "Godot 4.5.1-stable is out; 4.5-stable is installed."
QString updateLine(const Update& update, bool mono);

// Says each update of both flavours that has not been said before, one line each, and remembers
// it in the data folder (updates.json), so that the same news is never said twice.
void sayUpdates(const QStringList& listed, bool preReleases);

QString updatesFilePath();
// The said news ("4.5.1-stable", "4.5.1-stable (mono)"), as the file keeps them; nothing when
// the bytes are no such file.
QByteArray encodeSaidUpdates(const QStringList& said);
std::optional<QStringList> decodeSaidUpdates(const QByteArray& bytes);

// ---- Usage ----

// When each version was last started, by its name and flavour ("4.5-stable", "4.5-stable (mono)").
using UsageRecord = QHash<QString, QDateTime>;
QString usageKey(const QString& version, bool mono);

QString usageFilePath();
QByteArray encodeUsage(const UsageRecord& record);
std::optional<UsageRecord> decodeUsage(const QByteArray& bytes);

// The record as kept in the data folder (usage.log): a line a start, its time (ISO 8601, UTC), a
// tab and the version, the later line the later start. A missing one is empty; a damaged one is
// empty too, with one console line, and is replaced at the next start of a version.
UsageRecord readUsage();

// The time, in UTC, that the usage record and prune go by.
QDateTime clockNow();

// Records that the version was started now (or at a valid `when`): a line added to the record,
// which now and then is folded to a line a version. A start goes on whatever happens here: a
// failed write is one line on standard error; without a data folder nothing is recorded.
void recordUse(const QString& version, const QString& mono, const QDateTime& when = {});

// ---- What the projects ask for ----

// The installed version each remembered project opens in (usageKey), with the folders of the
// projects that ask for it. A project that names none, or whose version is not installed, asks
// for nothing installed. `unknown` says why a version may be asked for without showing here: the
// list cannot be read, or a remembered project cannot (its drive not mounted, its folder moved),
// so that nothing is removed on a guess.
struct AskedFor {
    QHash<QString, QStringList> projects;
    QStringList unknown;
};
AskedFor versionsAskedFor();

// ---- Prune ----

// An installed version as prune weighs it.
struct InstalledUse {
    QString version;
    bool mono = false;
    std::optional<QDateTime> lastUsed; // nothing: never started
    QDateTime installedAt;             // when it was put in place
    int askedFor = 0;                  // remembered projects that open in it
};

// What prune does with a version, and why it keeps one.
struct PruneChoice {
    QString version;
    bool mono = false;
    bool remove = false;
    QString why; // empty when removed
    bool operator==(const PruneChoice&) const = default;
};

// The choices for every installed version considered (only mono ones with `monoOnly`), in the
// order given: a version not started for `days` days (counting a version never started from its
// install), and that no remembered project asks for, goes; the only version installed never
// does, so where all would go, the one last used (else the newest) stays.
QList<PruneChoice> pruneChoices(const QList<InstalledUse>& installed, const QDateTime& now,
                                int days, bool monoOnly);

// The versions of `installed` (one flavour's) that an upgrade of `lines` leaves behind: those of
// each line older than its newest stable release installed, newest first.
QStringList olderPatches(const QStringList& installed, const QStringList& lines);

} // namespace backend
