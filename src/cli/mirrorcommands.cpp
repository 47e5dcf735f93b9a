// SPDX-License-Identifier: MIT
#include "commands.h"

#include "versions.h"

#include <QDir>
#include <QFileInfo>

namespace cli {

int mirror(const Invocation& invocation) {
    // The first word is the folder to fill and those after it are versions. constFirst() needs at
    // least one word, so the list must not be empty here.
    const QString folder = QFileInfo(invocation.paths.constFirst()).absoluteFilePath();
    // No platform means this machine's own. A platform given must be one that mirrorPlatforms
    // knows, since its answer is dereferenced unchecked.
    const QStringList platforms = invocation.platform.isEmpty()
                                      ? QStringList{backend::OS}
                                      : *backend::mirrorPlatforms(invocation.platform);
    // One failure is remembered and the loop goes on: when the second of three versions fails, the
    // third is still mirrored and the answer is failed.
    int status = done;
    for (const QString& word : invocation.paths.mid(1)) {
        const backend::VersionRequest request = *backend::parseVersionRequest(word);
        // An exact version is looked up in its release's own record, which says when there is
        // none; a number or a line is the newest release GitHub lists.
        std::optional<QString> version;
        if (request.kind == backend::VersionRequest::Kind::Exact)
            version = request.text;
        else
            version = listedVersion(request);
        // Asked before the work as well as after it, so an interrupt during the lookup starts no
        // download.
        if (backend::actionCancelled()) return interrupted;
        // Stays failed when the lookup found no version, so that word counts as a failure below.
        int result = failed;
        if (version) {
            // A printer for each version: its clock and last report start afresh.
            const ProgressPrinter progress;
            result = backend::mirrorRelease(folder, *version, platforms, flavourOf(invocation),
                                            invocation.templates);
        }
        if (backend::actionCancelled()) return interrupted;
        if (result != 0) status = failed;
    }
    return status;
}

int cache(const Invocation& invocation) {
    const QString folder = backend::archiveCacheFolder();
    if (folder.isEmpty()) {
        say(QStringLiteral("No archive cache: set ORLUND_CACHE or pass --cache DIR."));
        return misused;
    }
    // Whatever the word is, its presence here means clearing; it is not compared again.
    if (!invocation.paths.isEmpty()) { // clear
        const std::optional<backend::Cleared> cleared = backend::clearCache(folder);
        if (!cleared) return failed;
        say(QStringLiteral("Deleted %1 %2 (%3) from %4.")
                .arg(cleared->entries)
                .arg(cleared->entries == 1 ? QStringLiteral("archive") : QStringLiteral("archives"),
                     backend::sizeText(cleared->bytes), QDir::toNativeSeparators(folder)));
        return done;
    }
    // One entry a line with tabs between size, name and last use, for other programs to split. An
    // entry without a name shows its file instead.
    for (const backend::CacheEntry& entry : backend::cacheEntries(folder))
        printResult(QStringList{backend::sizeText(entry.size),
                                entry.name.isEmpty() ? entry.file : entry.name,
                                entry.lastUse.toString(QStringLiteral("yyyy-MM-dd HH:mm"))}
                        .join(u'\t'));
    return done;
}

} // namespace cli
