// SPDX-License-Identifier: MIT
#include "upkeep.h"

#include "console.h"
#include "defaults.h"
#include "flavour.h"
#include "project.h"
#include "projects.h"
#include "scanner.h"
#include "settings.h"
#include "text.h"
#include "versions.h"
#include "waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cstdio>
#include <variant>

namespace backend {

namespace {

const QString stableStatus = QStringLiteral("-stable");
const QString saidKey = QStringLiteral("said");

bool isStable(const QString& version) {
    return version == versionNumber(version) + stableStatus;
}

// Whether `a` is a newer version than `b`, numbers compared as numbers.
bool isNewer(const QString& a, const QString& b) {
    return a != b && newestFirst({b, a}, NumberOrder::Numeric).constFirst() == a;
}

// A small file of the data folder, whole; nothing when it is not there; the reason when it cannot
// be read.
std::variant<std::optional<QByteArray>, QString> readDataFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (!file.exists()) return std::optional<QByteArray>();
        return file.errorString();
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return file.errorString();
    return std::optional<QByteArray>(std::move(bytes));
}

// A record of the data folder as its reader takes it: empty when missing, and when damaged too,
// with one line saying so.
template <typename Record, typename Decode>
Record readRecord(const QString& path, const QString& what, Decode decode) {
    if (APPDATA.isEmpty()) return {};
    const auto read = readDataFile(path);
    QString why = QStringLiteral("it is no %1").arg(what);
    if (const auto* bytes = std::get_if<std::optional<QByteArray>>(&read)) {
        if (!*bytes) return {};
        if (std::optional<Record> record = decode(**bytes)) return *std::move(record);
    } else {
        why = std::get<QString>(read);
    }
    printError(QStringLiteral("Cannot use %1: %2. It starts empty.")
                   .arg(QDir::toNativeSeparators(path), why));
    return {};
}

bool writeRecord(const QString& path, const QByteArray& bytes) {
    // The command line reads the settings without making the data folder; this may be its first.
    QDir().mkpath(APPDATA);
    // Rarely: once a version's news is out, or once the usage record has grown long.
    if (const std::optional<QString> why = writePrivateFile(path, bytes)) {
        printError(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), *why));
        return false;
    }
    return true;
}

} // namespace

QString lineOf(const QString& versionText) {
    return versionNumber(versionText).section(u'.', 0, 1);
}

// ---- Updates ----

QList<Update> updatesAmong(const QStringList& installed, const QStringList& listed,
                           bool preReleases) {
    QStringList lines;
    for (const QString& version : newestFirst(installed, NumberOrder::Numeric))
        if (!lines.contains(lineOf(version))) lines.append(lineOf(version));
    QList<Update> updates;
    for (const QString& line : std::as_const(lines)) {
        QStringList ofLine;
        for (const QString& version : installed)
            if (lineOf(version) == line) ofLine.append(version);
        // Who tries a line's pre-releases is told of its next ones; nobody else is.
        const bool preReleasesToo =
            preReleases && std::any_of(ofLine.cbegin(), ofLine.cend(), [](const QString& version) {
                return isPreRelease(version);
            });
        QStringList candidates;
        for (const QString& version : listed)
            if (lineOf(version) == line &&
                (isStable(version) || (preReleasesToo && isPreRelease(version))))
                candidates.append(version);
        if (candidates.isEmpty()) continue;
        const QString newestInstalled = newestFirst(ofLine, NumberOrder::Numeric).constFirst();
        const QString newestListed = newestFirst(candidates, NumberOrder::Numeric).constFirst();
        if (isNewer(newestListed, newestInstalled)) updates.append({newestInstalled, newestListed});
    }
    return updates;
}

QString updateLine(const Update& update, bool mono) {
    const QString flavour = flavourSuffix(mono);
    return QStringLiteral("Godot %1%2 is out; %3%2 is installed.")
        .arg(printable(update.newer), flavour, update.installed);
}

QString updatesFilePath() {
    return APPDATA + QStringLiteral("updates.json");
}

QByteArray encodeSaidUpdates(const QStringList& said) {
    return QJsonDocument(QJsonObject{{saidKey, QJsonArray::fromStringList(said)}}).toJson();
}

std::optional<QStringList> decodeSaidUpdates(const QByteArray& bytes) {
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonValue said = document.object().value(saidKey);
    if (!document.isObject() || !said.isArray()) return std::nullopt;
    QStringList news;
    for (const QJsonValue& entry : said.toArray()) {
        if (!entry.isString()) return std::nullopt;
        news.append(entry.toString());
    }
    return news;
}

void sayUpdates(const QStringList& listed, bool preReleases) {
    if (APPDATA.isEmpty()) return;
    QStringList said;
    bool read = false;
    bool added = false;
    for (const bool mono : {false, true}) {
        const QStringList installed = getAllFiles(flavourText(mono));
        for (const Update& update : updatesAmong(installed, listed, preReleases)) {
            if (!read) {
                said = readRecord<QStringList>(updatesFilePath(), QStringLiteral("list of news"),
                                               decodeSaidUpdates);
                read = true;
            }
            const QString key = usageKey(update.newer, mono);
            if (said.contains(key)) continue;
            printLine(updateLine(update, mono));
            said.append(key);
            added = true;
        }
    }
    if (added) writeRecord(updatesFilePath(), encodeSaidUpdates(said));
}

// ---- Usage ----

QString usageKey(const QString& version, bool mono) {
    return version + flavourSuffix(mono);
}

QString usageFilePath() {
    return APPDATA + QStringLiteral("usage.log");
}

namespace {

// A start as a line of the record: its time, a tab, and the version (usageKey).
QByteArray usageLine(const QString& key, const QDateTime& when) {
    return when.toUTC().toString(Qt::ISODate).toUtf8() + '\t' + key.toUtf8() + '\n';
}

// The fields of a usage line's time, as usageLine writes it ("2026-05-01T10:00:00Z"): year,
// month, day, hour, minute, second; none when it is not one. Read by hand: the godot command
// checks the record at each start, and Qt's reading of a date costs more than the rest of its
// choice.
std::optional<std::array<int, 6>> usageTimeFields(QByteArrayView text) {
    static constexpr char shape[] = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != qsizetype(sizeof(shape) - 1)) return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (shape[i] == 'd' ? !isDigit(QLatin1Char(text[i])) : text[i] != shape[i])
            return std::nullopt;
    const auto number = [&](qsizetype at, qsizetype digits) {
        int value = 0;
        for (qsizetype i = at; i < at + digits; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const std::array<int, 6> fields{number(0, 4),  number(5, 2),  number(8, 2),
                                    number(11, 2), number(14, 2), number(17, 2)};
    if (!QDate::isValid(fields[0], fields[1], fields[2]) ||
        !QTime::isValid(fields[3], fields[4], fields[5]))
        return std::nullopt;
    return fields;
}

// A usage line, read: its time's fields and its version.
struct UsageLine {
    std::array<int, 6> time;
    QByteArrayView key;
};

std::optional<UsageLine> readUsageLine(QByteArrayView line) {
    const qsizetype tab = line.indexOf('\t');
    if (tab <= 0 || tab + 1 == line.size()) return std::nullopt;
    const std::optional<std::array<int, 6>> time = usageTimeFields(line.first(tab));
    if (!time) return std::nullopt;
    return UsageLine{*time, line.sliced(tab + 1)};
}

QDateTime usageTime(const std::array<int, 6>& fields) {
    const auto& [year, month, day, hour, minute, second] = fields;
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// Whether every line is one usageLine writes: what decodeUsage accepts, without building the
// record, since each start asks it before adding its line.
bool isUsageRecord(QByteArrayView bytes) {
    while (!bytes.isEmpty()) {
        const qsizetype end = bytes.indexOf('\n');
        const QByteArrayView line = end < 0 ? bytes : bytes.first(end);
        bytes = end < 0 ? QByteArrayView() : bytes.sliced(end + 1);
        if (!line.isEmpty() && !readUsageLine(line)) return false;
    }
    return true;
}

// Lines a record may reach before a start folds it to a line a version.
constexpr qsizetype linesBeforeFolding = 200;

} // namespace

QByteArray encodeUsage(const UsageRecord& record) {
    QStringList keys = record.keys();
    keys.sort();
    QByteArray bytes;
    for (const QString& key : std::as_const(keys))
        bytes += usageLine(key, record.value(key));
    return bytes;
}

std::optional<UsageRecord> decodeUsage(const QByteArray& bytes) {
    UsageRecord record;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.isEmpty()) continue;
        const std::optional<UsageLine> read = readUsageLine(line);
        if (!read) return std::nullopt;
        // The later line is the later start.
        record.insert(QString::fromUtf8(read->key), usageTime(read->time));
    }
    return record;
}

UsageRecord readUsage() {
    return readRecord<UsageRecord>(usageFilePath(), QStringLiteral("usage record"), decodeUsage);
}

QDateTime clockNow() {
    return QDateTime::currentDateTimeUtc().addSecs(defaults().clockAhead.count());
}

void recordUse(const QString& version, const QString& mono, const QDateTime& when) {
    if (APPDATA.isEmpty()) return;
    const QString path = usageFilePath();
    const QString key = usageKey(version, isMono(mono));
    const QDateTime at = when.isValid() ? when.toUTC() : clockNow();
    // Most starts add a line to a sound record: one small write, nothing rewritten, and two
    // starts at once each add theirs.
    const auto read = readDataFile(path);
    const auto* bytes = std::get_if<std::optional<QByteArray>>(&read);
    // A record that cannot be read now (another program holds it, a disk's error) may be sound:
    // it is added to, never replaced.
    if (!bytes ||
        (*bytes && (*bytes)->count('\n') < linesBeforeFolding && isUsageRecord(**bytes))) {
        if (const std::optional<QString> why = AppendingFile(path).append(usageLine(key, at)))
            printError(
                QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), *why));
        return;
    }
    // A long record is folded to a line a version; a missing or damaged one starts anew.
    UsageRecord record = readUsage();
    record.insert(key, at);
    writeRecord(path, encodeUsage(record));
}

// ---- What the projects ask for ----

AskedFor versionsAskedFor() {
    AskedFor asked;
    const std::variant<QList<RememberedProject>, QString> read = readRememberedProjects();
    if (const auto* why = std::get_if<QString>(&read)) {
        asked.unknown.append(*why);
        return asked;
    }
    const QList<RememberedProject>& remembered = std::get<QList<RememberedProject>>(read);
    if (remembered.isEmpty()) return asked;
    // Each flavour's folder listed once, not once a project.
    const QStringList installed[] = {getAllFiles(flavourText(false)),
                                     getAllFiles(flavourText(true))};
    for (const RememberedProject& project : remembered) {
        // What is left uncounted could be what a removal must keep.
        if (actionCancelled()) {
            asked.unknown.append(QStringLiteral("the reading of the projects was stopped"));
            return asked;
        }
        const QFileInfo settings(QDir(project.folder).filePath(QStringLiteral("project.godot")));
        if (!settings.isFile() || !settings.isReadable()) {
            asked.unknown.append(QStringLiteral("the remembered project %1 cannot be read; if it "
                                                "is gone, forget it with: orlund projects remove "
                                                "%1")
                                     .arg(QDir::toNativeSeparators(project.folder)));
            continue;
        }
        const std::variant<ProjectWants, QString> wants = projectWants(readProject(project.folder));
        const auto* wanted = std::get_if<ProjectWants>(&wants);
        if (!wanted) continue;
        if (const std::optional<QString> version =
                resolveProjectVersion(*wanted, installed[wanted->mono ? 1 : 0]))
            asked.projects[usageKey(*version, wanted->mono)].append(project.folder);
    }
    return asked;
}

// ---- Prune ----

QList<PruneChoice> pruneChoices(const QList<InstalledUse>& installed, const QDateTime& now,
                                int days, bool monoOnly) {
    const QDateTime since = now.addDays(-days);
    QList<PruneChoice> choices;
    QList<qsizetype> removed; // positions in `installed`, of those removed
    for (qsizetype i = 0; i < installed.size(); ++i) {
        const InstalledUse& version = installed[i];
        if (monoOnly && !version.mono) continue;
        PruneChoice choice{version.version, version.mono, false, {}};
        // A version started long ago but installed again lately is kept for its install.
        const bool startedSince = version.lastUsed && version.lastUsed->toUTC() >= since;
        if (version.askedFor > 0)
            choice.why =
                version.askedFor == 1
                    ? QStringLiteral("a remembered project asks for it")
                    : QStringLiteral("%1 remembered projects ask for it").arg(version.askedFor);
        else if (startedSince)
            choice.why = QStringLiteral("started within %1 days").arg(days);
        else if (version.installedAt.toUTC() >= since)
            choice.why = QStringLiteral("installed within %1 days").arg(days);
        else
            removed.append(i);
        choice.remove = choice.why.isEmpty();
        choices.append(choice);
    }
    if (!removed.isEmpty() && removed.size() == installed.size()) {
        // The one last used stays; of those never used, the newest.
        qsizetype keep = removed.constFirst();
        for (const qsizetype i : std::as_const(removed)) {
            const InstalledUse& a = installed[i];
            const InstalledUse& b = installed[keep];
            const QDateTime usedA = a.lastUsed.value_or(QDateTime());
            const QDateTime usedB = b.lastUsed.value_or(QDateTime());
            if (usedA > usedB || (usedA == usedB && isNewer(a.version, b.version))) keep = i;
        }
        for (PruneChoice& choice : choices)
            if (choice.version == installed[keep].version && choice.mono == installed[keep].mono) {
                choice.remove = false;
                choice.why = QStringLiteral("it is the only version that would be left");
            }
    }
    return choices;
}

QStringList olderPatches(const QStringList& installed, const QStringList& lines) {
    QStringList older;
    for (const QString& line : lines) {
        // A pre-release newer than the line's newest release is something else being tried.
        const std::optional<QString> newest = newestOfLine(installed, line, false);
        if (!newest) continue;
        for (const QString& version : newestFirst(installed, NumberOrder::Numeric))
            if (lineOf(version) == line && isNewer(*newest, version)) older.append(version);
    }
    return older;
}

} // namespace backend
