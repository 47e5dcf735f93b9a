// SPDX-License-Identifier: MIT
#include "commands.h"

#include "projects.h"
#include "tree.h"
#include "upkeep.h"
#include "versions.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace cli {

namespace {

// When a version was last started, as a person reads it: local time, to the minute.
QString lastUsedText(const std::optional<QDateTime>& when) {
    if (!when) return QStringLiteral("never");
    return when->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// An installed version as the tidy-up commands weigh it, from one listing of the folder.
struct Weighed {
    backend::InstalledUse use;
    QStringList items;
};

QList<Weighed> weighInstalled(const QList<bool>& flavours,
                              const QHash<QString, QStringList>& asked) {
    const backend::InstallListing listing = backend::listInstallFolder(backend::APP_PATH);
    const backend::UsageRecord usage = backend::readUsage();
    // A version the record never saw started may have been started before the record began, by
    // an Orlund that kept none: it counts as used when the record began, and as used now when
    // there is no record yet.
    const QDateTime recordBegan =
        usage.isEmpty() ? backend::clockNow() : *std::min_element(usage.cbegin(), usage.cend());
    QList<Weighed> weighed;
    for (const bool mono : flavours) {
        const QString flavour = backend::flavourText(mono);
        for (const QString& version : backend::newestFirst(backend::versionsIn(listing, flavour),
                                                           backend::NumberOrder::Numeric)) {
            const QStringList items = backend::itemsIn(listing, version, flavour);
            if (items.isEmpty()) continue;
            const QString key = backend::usageKey(version, mono);
            Weighed entry{{version, mono, std::nullopt, {}, int(asked.value(key).size())}, items};
            if (usage.contains(key)) entry.use.lastUsed = usage.value(key);
            // Put in place by a rename, which changes an entry's status time, not its contents'
            // (unpacked, they keep the build's date); Windows gives that time as its creation.
            for (const QString& item : items) {
                const QFileInfo info(item);
                entry.use.installedAt =
                    std::max({entry.use.installedAt, info.lastModified().toUTC(),
                              info.metadataChangeTime().toUTC(), info.birthTime().toUTC()});
            }
            if (!entry.use.lastUsed)
                entry.use.installedAt = std::max(entry.use.installedAt, recordBegan);
            weighed.append(entry);
        }
    }
    return weighed;
}

qint64 sizeOf(const QStringList& items) {
    qint64 total = 0;
    for (const QString& item : items)
        total += backend::sizeOnDisk(item);
    return total;
}

// The lines an upgrade takes: those VERSION names, else every installed one, newest first.
QStringList linesToUpgrade(const Invocation& invocation, const QStringList& installed) {
    QStringList lines;
    if (invocation.versions.isEmpty())
        for (const QString& version :
             backend::newestFirst(installed, backend::NumberOrder::Numeric))
            lines.append(backend::lineOf(version));
    for (const QString& word : invocation.versions) {
        const backend::VersionRequest request = *backend::parseVersionRequest(word);
        lines.append(request.kind == backend::VersionRequest::Kind::Line
                         ? request.text
                         : backend::lineOf(request.text));
    }
    lines.removeDuplicates();
    return lines;
}

// What the remembered projects ask for, as a removal must know it: nothing, said, when some
// project's wish cannot be read, since the version it asks for may be any.
std::optional<QHash<QString, QStringList>> askedForRemoval() {
    backend::AskedFor asked = backend::versionsAskedFor();
    if (asked.unknown.isEmpty()) return std::move(asked.projects);
    say(QStringLiteral("Nothing is removed while it is not known which versions the remembered "
                       "projects ask for: %1.")
            .arg(asked.unknown.join(QStringLiteral("; "))));
    return std::nullopt;
}

// Removes the older versions of the lines upgraded that no remembered project asks for.
int removeOlder(const Invocation& invocation, const QStringList& lines) {
    const QString flavour = flavourOf(invocation);
    const std::optional<QHash<QString, QStringList>> asked = askedForRemoval();
    if (!asked) return failed;
    int status = done;
    for (const QString& old : backend::olderPatches(backend::getAllFiles(flavour), lines)) {
        const QStringList projects = asked->value(backend::usageKey(old, invocation.mono));
        if (!projects.isEmpty()) {
            QStringList folders;
            for (const QString& folder : projects)
                folders.append(QDir::toNativeSeparators(folder));
            say(QStringLiteral("Kept %1: %2 %3 for it.")
                    .arg(describe(invocation, old), folders.join(QStringLiteral(", ")),
                         projects.size() == 1 ? QStringLiteral("asks") : QStringLiteral("ask")));
            continue;
        }
        if (backend::removeGodot(old, flavour) != 0) {
            say(QStringLiteral("%1 couldn't be removed.").arg(describe(invocation, old)));
            status = failed;
            continue;
        }
        say(QStringLiteral("%1 was removed.").arg(describe(invocation, old)));
    }
    return status;
}

} // namespace

int listLong(const Invocation& invocation) {
    const QList<bool> flavours = invocation.mono ? QList<bool>{true} : QList<bool>{false, true};
    const backend::AskedFor asked = backend::versionsAskedFor();
    if (!asked.unknown.isEmpty())
        say(QStringLiteral("The projects counted leave out what cannot be read: %1.")
                .arg(asked.unknown.join(QStringLiteral("; "))));
    for (const Weighed& entry : weighInstalled(flavours, asked.projects))
        printResult(QStringList{
            entry.use.version, entry.use.mono ? QStringLiteral("mono") : QStringLiteral("standard"),
            backend::sizeText(sizeOf(entry.items)), lastUsedText(entry.use.lastUsed),
            QString::number(entry.use.askedFor)}
                        .join(u'\t'));
    return done;
}

int listUpdates(const Invocation& invocation) {
    const QStringList installed = backend::getAllFiles(flavourOf(invocation));
    if (installed.isEmpty()) return done; // nothing to compare: no need to ask
    const std::optional<QStringList> online = backend::onlineList(invocation.preReleases);
    if (!online) return failed; // the reason is said
    for (const backend::Update& update :
         backend::updatesAmong(installed, *online, invocation.preReleases))
        printResult(update.installed + u'\t' + update.newer);
    return done;
}

int upgrade(const Invocation& invocation) {
    const QString flavour = flavourOf(invocation);
    const QStringList lines = linesToUpgrade(invocation, backend::getAllFiles(flavour));
    if (lines.isEmpty()) {
        say(QStringLiteral("No version of Godot%1 is installed in %2: nothing to upgrade.")
                .arg(backend::flavourSuffix(invocation.mono),
                     QDir::toNativeSeparators(backend::APP_PATH)));
        return done;
    }
    const QJsonValue reply = backend::requestGitHubInfo(backend::engineRepository);
    if (!reply.isArray()) return backend::actionCancelled() ? interrupted : failed;
    const QStringList listed = backend::releaseTags(reply);
    int status = done;
    QStringList upgraded;
    for (const QString& line : lines) {
        const std::optional<QString> newest = backend::newestOfLine(listed, line, false);
        if (!newest && invocation.versions.isEmpty()) {
            // A line only tried out so far, through its pre-releases: nothing to move on to yet.
            say(QStringLiteral("GitHub lists no release of Godot %1 yet: its pre-releases stay as "
                               "they are.")
                    .arg(line));
            continue;
        }
        if (!newest) {
            say(QStringLiteral("GitHub lists no release of Godot %1.").arg(line));
            status = failed;
            continue;
        }
        if (backend::getFile(*newest, flavour)) {
            say(QStringLiteral("%1, the newest %2 release, is installed.")
                    .arg(describe(invocation, *newest), line));
        } else {
            const int installed = downloading(backend::downloadGodot, invocation, *newest);
            if (installed == interrupted) return interrupted;
            if (installed != done) {
                status = failed;
                continue;
            }
            say(QStringLiteral("%1 was installed.").arg(describe(invocation, *newest)));
        }
        // The older versions of a line go only once its newest has an editor to start.
        if (printEditor(invocation, *newest) != done) {
            status = failed;
            continue;
        }
        upgraded.append(line);
    }
    if (invocation.removeOld && !upgraded.isEmpty() && removeOlder(invocation, upgraded) != done)
        status = failed;
    return status;
}

int prune(const Invocation& invocation) {
    const std::optional<QHash<QString, QStringList>> asked = askedForRemoval();
    if (!asked) return failed;
    const QList<Weighed> weighed = weighInstalled({false, true}, *asked);
    QList<backend::InstalledUse> uses;
    for (const Weighed& entry : weighed)
        uses.append(entry.use);
    const QList<backend::PruneChoice> choices =
        backend::pruneChoices(uses, backend::clockNow(), invocation.unusedFor, invocation.mono);
    int status = done;
    qint64 total = 0;
    for (const backend::PruneChoice& choice : choices) {
        if (interruptRequested()) return interrupted;
        Invocation flavoured = invocation;
        flavoured.mono = choice.mono;
        if (!choice.remove) {
            say(QStringLiteral("Kept %1: %2.")
                    .arg(describe(flavoured, choice.version), choice.why));
            continue;
        }
        const auto entry = std::find_if(weighed.cbegin(), weighed.cend(), [&](const Weighed& w) {
            return w.use.version == choice.version && w.use.mono == choice.mono;
        });
        const qint64 size = sizeOf(entry->items);
        if (!invocation.dryRun &&
            backend::removeGodot(choice.version, backend::flavourText(choice.mono)) != 0) {
            say(QStringLiteral("%1 couldn't be removed.").arg(describe(flavoured, choice.version)));
            status = failed;
            continue;
        }
        total += size;
        printResult(backend::usageKey(choice.version, choice.mono) + u'\t' +
                    backend::sizeText(size));
    }
    say(invocation.dryRun ? QStringLiteral("%1 would be freed; nothing was removed (--dry-run).")
                                .arg(backend::sizeText(total))
                          : QStringLiteral("%1 freed.").arg(backend::sizeText(total)));
    return status;
}

} // namespace cli
