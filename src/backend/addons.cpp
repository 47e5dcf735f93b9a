// SPDX-License-Identifier: MIT
#include "addons.h"

#include "addongit.h"
#include "addonlock.h"
#include "addonpaths.h"
#include "addonplace.h"
#include "addonplan.h"
#include "addonstamps.h"
#include "archivecache.h"
#include "assetlibrary.h"
#include "console.h"
#include "digest.h"
#include "downloader.h"
#include "editorplugins.h"
#include "settings.h"
#include "staging.h"
#include "subprocess.h"
#include "text.h"
#include "transfer.h"
#include "tree.h"
#include "upkeep.h"
#include "waiting.h"
#include "zipsize.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <variant>

namespace backend {

namespace {

const QString sha256 = QStringLiteral("sha256");
// Addons of addons may carry addons of their own, but not without end.
constexpr int deepestNesting = 8;

QString said(const QString& name) {
    return printable(name) + QStringLiteral(": ");
}

// A project's addons as its files say them.
struct Addons {
    QString folder;
    QString manifestFile; // empty: it has none
    QByteArray manifestText;
    AddonManifest manifest;
    QByteArray lockText;
    AddonLock lock;
    AddonLock lockRead; // what lockText holds
    QString root() const { return folder + u'/' + manifest.path; }
    QString lockFile() const { return folder + u'/' + QString::fromLatin1(addonLockFileName); }
};

// The file's bytes; nothing, said, when it is there and cannot be read. One that is not there
// is empty.
std::optional<QByteArray> readIfThere(const QString& path) {
    QFile file(path);
    if (!file.exists()) return QByteArray();
    if (!file.open(QIODevice::ReadOnly)) {
        printError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    return file.readAll();
}

bool writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    printError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return false;
}

std::optional<Addons> loadAddons(const QString& folder) {
    Addons addons;
    addons.folder = QFileInfo(folder).absoluteFilePath();
    addons.manifestFile = addonManifestFile(addons.folder);
    if (!addons.manifestFile.isEmpty()) {
        const std::optional<QByteArray> text = readIfThere(addons.manifestFile);
        if (!text) return std::nullopt;
        addons.manifestText = *text;
        auto manifest = readAddonManifest(*text, addons.manifestFile);
        if (const auto* fault = std::get_if<QString>(&manifest)) {
            printError(*fault);
            return std::nullopt;
        }
        addons.manifest = std::get<AddonManifest>(manifest);
    }
    const std::optional<QByteArray> lockText = readIfThere(addons.lockFile());
    if (!lockText) return std::nullopt;
    addons.lockText = *lockText;
    if (!lockText->isEmpty()) {
        auto lock = readAddonLock(*lockText, addons.lockFile());
        if (const auto* fault = std::get_if<QString>(&lock)) {
            printError(*fault);
            return std::nullopt;
        }
        addons.lock = std::get<AddonLock>(lock);
        addons.lockRead = addons.lock;
    }
    return addons;
}

// Where a git repository or a folder on disk is: a relative one from the folder of the manifest
// that names it.
QString sourceLocation(const AddonEntry& entry, const QString& base) {
    if (entry.source != AddonSource::Local && entry.source != AddonSource::Symlink)
        return entry.url;
    if (entry.url.startsWith(QStringLiteral("file://"))) return entry.url;
    return QDir::cleanPath(QDir(base).absoluteFilePath(entry.url));
}

// Each addon, and whoever asked for it: the project, or an addon whose own manifest names it.
struct Wanted {
    AddonEntry entry = {};
    QString askedBy = {}; // empty: the project
};

// The project's entries, then those of the manifests that installed addons carry, their folders
// made absolute. Two different entries for one name are said, and the first one stays.
QList<Wanted> wantedAddons(const Addons& addons, QStringList* conflicts) {
    QList<Wanted> wanted;
    QHash<QString, qsizetype> at;
    for (const AddonEntry& entry : addons.manifest.entries) {
        AddonEntry absolute = entry;
        absolute.url = sourceLocation(entry, addons.folder);
        at.insert(entry.name, wanted.size());
        wanted.append({absolute, {}});
    }
    for (qsizetype i = 0; i < wanted.size() && i < 4096; ++i) {
        const QString carrier = wanted[i].entry.name;
        if (wanted[i].askedBy.count(u'>') >= deepestNesting) continue;
        const QString folder = addons.root() + u'/' + carrier;
        const QString file = addonManifestFile(folder);
        if (file.isEmpty()) continue;
        const std::optional<QByteArray> text = readIfThere(file);
        if (!text) continue;
        auto manifest = readAddonManifest(*text, file);
        if (const auto* fault = std::get_if<QString>(&manifest)) {
            conflicts->append(*fault);
            continue;
        }
        const QString askedBy =
            wanted[i].askedBy.isEmpty() ? carrier : wanted[i].askedBy + u'>' + carrier;
        for (const AddonEntry& entry : std::get<AddonManifest>(manifest).entries) {
            AddonEntry absolute = entry;
            absolute.url = sourceLocation(entry, folder);
            const auto known = at.constFind(entry.name);
            if (known == at.constEnd()) {
                at.insert(entry.name, wanted.size());
                wanted.append({absolute, askedBy});
                continue;
            }
            const Wanted& first = wanted[*known];
            if (first.entry == absolute) continue;
            conflicts->append(
                QStringLiteral("%1 is asked for twice, and differently: by %2 (%3) and by %4 (%5)")
                    .arg(printable(entry.name),
                         first.askedBy.isEmpty() ? QStringLiteral("the project")
                                                 : printable(first.askedBy),
                         QString::fromUtf8(addonEntryJson(first.entry)), printable(askedBy),
                         QString::fromUtf8(addonEntryJson(absolute))));
        }
    }
    return wanted;
}

AddonManifest manifestOf(const Addons& addons, const QList<Wanted>& wanted) {
    AddonManifest manifest = addons.manifest;
    manifest.entries.clear();
    for (const Wanted& one : wanted)
        manifest.entries.append(one.entry);
    return manifest;
}

// The lock compares entries as the manifest writes them; for a folder, that is relative.
AddonEntry asWritten(const Addons& addons, const AddonEntry& entry) {
    for (const AddonEntry& written : addons.manifest.entries)
        if (written.name == entry.name) return written;
    return entry;
}

// The addons' folders as they stand, each file read only where the last look cannot vouch for
// it; what this look learnt is kept for the next where it learnt anything, and answered in
// `looked`. Kept stamps that change lose the mark of a ready project, which only a plan can give.
AddonFolders foldersOf(const Addons& addons, const QStringList& names,
                       DigestStamps* looked = nullptr) {
    DigestLook look(loadDigestStamps(addons.folder), clockNow().toMSecsSinceEpoch() * 1'000'000);
    AddonFolders folders;
    QStringList walked;
    for (const QString& name : names) {
        const QString path = addons.root() + u'/' + name;
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
            folders.insert(name, addonFolderAt(path, &look));
            walked.append(path);
        }
    }
    look.seen.folders = walked;
    // What the last look kept still holds, mark and all, where this one found it file for file.
    const bool same = !look.learnt && look.seen.files == look.known.files &&
                      look.seen.folders == look.known.folders;
    if (!same) keepDigestStamps(addons.folder, look.seen);
    if (looked) *looked = same ? look.known : look.seen;
    return folders;
}

// The folders that hold `folders`, where a staging leftover or another addon's folder shows.
QStringList parentsOf(const QStringList& folders) {
    QStringList parents;
    for (const QString& folder : folders)
        parents.append(QFileInfo(folder).absolutePath());
    parents.removeDuplicates();
    parents.sort();
    return parents;
}

// Whether the project is as the last look that found it ready left it: its manifest, lock and
// addons' folders unchanged, file for file. Then nothing is read or planned: a ready project
// costs a stat of each file, as a sync in a checkout hook or a CI step should.
bool stillReady(const QString& project) {
    const QByteArray kept = keptDigestStamps(project);
    const DigestStamps stamps = digestStampsHead(kept);
    if (stamps.ready.isEmpty()) return false;
    const QString manifest = addonManifestFile(project);
    return !manifest.isEmpty() &&
           readyMark(manifest, project + u'/' + QString::fromLatin1(addonLockFileName),
                     parentsOf(stamps.folders), stamps.taken) == stamps.ready &&
           foldersAsStamped(kept);
}

// The plan for the wanted addons, the lock's entries read as the manifest writes them.
AddonPlan planFor(const Addons& addons, const QList<Wanted>& wanted,
                  const AddonPlanOptions& options, DigestStamps* looked = nullptr) {
    QStringList names;
    AddonManifest manifest = manifestOf(addons, wanted);
    for (AddonEntry& entry : manifest.entries) {
        names.append(entry.name);
        entry = asWritten(addons, entry);
    }
    for (auto it = addons.lock.addons.begin(); it != addons.lock.addons.end(); ++it)
        if (!names.contains(it.key())) names.append(it.key());
    return planAddons(manifest, addons.lock, foldersOf(addons, names, looked), options);
}

// One addon being installed.
struct Job {
    AddonEntry entry = {};     // its folders absolute
    AddonStep step = {};       // what the plan says
    LockedAddon locked = {};   // what it resolves to
    QByteArray published = {}; // the digest its catalogue publishes for the archive; empty: none
    QString archive = {};      // where its archive is fetched to
    QString scratch = {};      // where what its source holds is put, before it is placed
    bool failed = false;
    bool placed = false; // its folder holds what it brought
};

bool isArchive(AddonSource source) {
    return source == AddonSource::Zip || source == AddonSource::AssetLib;
}
bool isGit(AddonSource source) {
    return source == AddonSource::Remote || source == AddonSource::Local;
}

// Archives fetched for `addons add` before the entry was written, by URL, so that installing it
// fetches nothing again.
QHash<QString, LockedAddon> fetchedBefore;

// Resolves a job's entry again: the commit its branch or tag names now, the asset's newest
// version, the zip's address.
bool resolve(Job& job) {
    const AddonEntry& entry = job.entry;
    LockedAddon& locked = job.locked;
    const QString cache = addonCacheFolder();
    locked.commit.clear();
    locked.downloadUrl.clear();
    locked.version.clear();
    locked.archiveSha256.clear();
    switch (entry.source) {
    case AddonSource::Remote:
    case AddonSource::Local: {
        const std::optional<QString> commit =
            resolveGitCheckout(entry.name, entry.url, entry.checkout, cache);
        if (!commit) return false;
        locked.commit = *commit;
        return true;
    }
    case AddonSource::Zip:
        locked.downloadUrl = entry.url;
        if (const auto known = fetchedBefore.constFind(entry.url);
            known != fetchedBefore.constEnd()) {
            locked.downloadUrl = known->downloadUrl;
            locked.archiveSha256 = known->archiveSha256;
        }
        return true;
    case AddonSource::AssetLib: {
        const std::optional<AssetDetails> details = assetDetails(entry.url);
        if (!details) return false;
        if (!entry.checkout.isEmpty() && details->summary.version != entry.checkout) {
            printError(said(entry.name) +
                       QStringLiteral("the Asset Library offers version %1 of asset %2, not %3.")
                           .arg(printable(details->summary.version), printable(entry.url),
                                printable(entry.checkout)));
            return false;
        }
        locked.version = details->summary.version;
        locked.downloadUrl = details->downloadUrl;
        job.published = details->downloadHash.toLatin1();
        if (const auto known = fetchedBefore.constFind(locked.downloadUrl);
            known != fetchedBefore.constEnd())
            locked.archiveSha256 = known->archiveSha256;
        return true;
    }
    case AddonSource::Symlink: return true;
    }
    return false;
}

// The archives of `jobs`, from the cache where it holds them, the rest fetched all at once;
// each checked against the digest the lock holds and the one its catalogue publishes, and kept.
void fetchArchives(QList<Job*> jobs) {
    const QString cache = addonCacheFolder();
    QList<FileFetch> fetches;
    QList<Job*> fetching;
    for (Job* job : jobs) {
        if (!job->locked.archiveSha256.isEmpty() &&
            takeCachedArchive(cache, {sha256, job->locked.archiveSha256}, job->archive))
            continue;
        if (actionCancelled()) return;
        if (!isWebAddress(job->locked.downloadUrl)) {
            printError(
                said(job->entry.name) +
                QStringLiteral("%1 is no web address.").arg(printable(job->locked.downloadUrl)));
            job->failed = true;
            continue;
        }
        fetches.append({job->locked.downloadUrl, job->archive, 0});
        fetching.append(job);
    }
    if (fetching.isEmpty()) return;
    for (const Job* job : std::as_const(fetching))
        printLine(QStringLiteral("Downloading %1").arg(printable(job->entry.name)));
    QStringList finalUrls;
    const QList<bool> fetched = fetchFiles(
        fetches,
        [&](qsizetype which, qint64 received) {
            reportProgress({DownloadStep::Download, fetching[which]->entry.name, received, 0, 1});
        },
        &finalUrls);
    for (qsizetype i = 0; i < fetching.size(); ++i) {
        Job& job = *fetching[i];
        if (!fetched[i]) {
            if (!actionCancelled())
                printError(said(job.entry.name) + QStringLiteral("%1 could not be downloaded.")
                                                      .arg(printable(job.locked.downloadUrl)));
            job.failed = true;
            continue;
        }
        const std::optional<QByteArray> digest = fileDigest(job.archive, sha256);
        if (!digest) {
            printError(said(job.entry.name) + QStringLiteral("cannot read what was downloaded."));
            job.failed = true;
            continue;
        }
        // The lock holds what was installed before: a different file now is the server's change,
        // not ours to take.
        const QByteArray& expected =
            job.locked.archiveSha256.isEmpty() ? job.published : job.locked.archiveSha256;
        if (!expected.isEmpty() && *digest != expected) {
            printError(said(job.entry.name) +
                       QStringLiteral("the archive's SHA-256 is %1, but %2 says %3; it is not "
                                      "installed.")
                           .arg(QString::fromLatin1(*digest),
                                job.locked.archiveSha256.isEmpty()
                                    ? QStringLiteral("the Asset Library")
                                    : QString::fromLatin1(addonLockFileName),
                                QString::fromLatin1(expected)));
            job.failed = true;
            continue;
        }
        job.locked.archiveSha256 = *digest;
        if (job.step.action == AddonAction::Resolve && job.entry.source == AddonSource::Zip)
            job.locked.downloadUrl = finalUrls[i];
        keepInCache(cache, job.archive, {sha256, *digest},
                    QFileInfo(QUrl(job.locked.downloadUrl).path()).fileName());
    }
}

// Whether a job's archive names only places inside: nothing of one that names a place outside
// is written.
bool archiveStaysInside(const Job& job) {
    QFile file(job.archive);
    std::optional<QStringList> names;
    if (file.open(QIODevice::ReadOnly)) names = zipEntryNames(file);
    file.close();
    if (!names) {
        printError(said(job.entry.name) +
                   QStringLiteral("%1 is no zip archive.").arg(printable(job.locked.downloadUrl)));
        return false;
    }
    QList<ArchiveEntry> entries;
    for (const QString& name : std::as_const(*names))
        entries.append({name,
                        name.endsWith(u'/') ? ArchiveEntry::Kind::Folder : ArchiveEntry::Kind::File,
                        {}});
    const auto checked = placeAddonEntries(entries, QStringLiteral("/"), job.entry.name);
    if (const auto* fault = std::get_if<QString>(&checked)) {
        printError(*fault);
        return false;
    }
    return true;
}

// Unpacks the jobs' archives into their scratch folders, all at once, each one's names checked
// first; a job whose archive cannot be is failed.
void unpackArchives(const QList<Job*>& jobs) {
    QList<Command> commands;
    QList<Job*> unpacking;
    for (Job* job : jobs) {
        if (!archiveStaysInside(*job) || !QDir().mkpath(job->scratch)) {
            job->failed = true;
            continue;
        }
        reportProgress({DownloadStep::Unpack, job->entry.name, 0, 0, 1});
        commands.append(unpackCommand(OS, job->archive, job->scratch));
        unpacking.append(job);
    }
    // The unpackers' lists of entries are no news to anyone; their errors still show.
    QList<QByteArray> listed;
    const QList<int> exitCodes = runTogether(commands, {}, &listed);
    for (qsizetype i = 0; i < unpacking.size(); ++i) {
        if (exitCodes[i] == 0) continue;
        Job& job = *unpacking[i];
        job.failed = true;
        if (!actionCancelled())
            printError(
                said(job.entry.name) +
                QStringLiteral("%1 could not be unpacked.").arg(printable(job.locked.downloadUrl)));
    }
}

QString shortCommit(const QString& commit) {
    return commit.left(12);
}

// What the lock pins for an addon, as a line shows it.
QString pinnedText(const LockedAddon& locked) {
    if (!locked.commit.isEmpty()) return shortCommit(locked.commit);
    if (!locked.version.isEmpty()) return locked.version;
    if (!locked.archiveSha256.isEmpty())
        return QStringLiteral("sha256:") + QString::fromLatin1(locked.archiveSha256.left(12));
    if (locked.source == AddonSource::Symlink) return QStringLiteral("link");
    return {};
}

// A run of install, update, add or remove over one project.
struct Run {
    Addons& addons;
    AddonPlanOptions options = {};
    QSet<QString> resolveAgain = {}; // update: these, whatever the lock holds
    bool all = false;                // update: every addon
    QByteArray projectGodot = {};
    bool projectGodotRead = false;
    QStringList moved = {};   // update: "NAME OLD → NEW"
    bool onlyMissing = false; // install what the lock says where the folder is gone, nothing else
    int status = 0;
};

QString projectGodotFile(const Addons& addons) {
    return addons.folder + QStringLiteral("/project.godot");
}

void switchPlugin(Run& run, const QString& name, bool on) {
    if (!run.projectGodotRead) {
        const std::optional<QByteArray> text = readIfThere(projectGodotFile(run.addons));
        if (!text) return;
        run.projectGodot = *text;
        run.projectGodotRead = true;
    }
    const QString plugin = editorPluginPath(run.addons.manifest.path + u'/' + name);
    run.projectGodot = on ? withEditorPluginEnabled(run.projectGodot, plugin)
                          : withEditorPluginDisabled(run.projectGodot, plugin);
}

// Installs the jobs: resolves, fetches (archives all at once), unpacks and places each.
void carryOut(Run& run, QList<Job>& jobs) {
    Addons& addons = run.addons;
    const QString cache = addonCacheFolder();
    for (Job& job : jobs) {
        if (actionCancelled()) return;
        if (job.step.action == AddonAction::Resolve || run.all ||
            run.resolveAgain.contains(job.entry.name))
            job.failed = !resolve(job);
    }
    const bool rootThere = QFileInfo(addons.root()).isDir();
    if (!QDir().mkpath(addons.root())) {
        printError(QStringLiteral("Cannot make the folder %1.").arg(addons.root()));
        run.status = 1;
        return;
    }
    // Downloads and unpacking land in one hidden folder beside the addons, which a crash leaves
    // for the next run to clean.
    std::optional<Staging> work = makeStagingFolder(addons.root());
    if (!work) {
        run.status = 1;
        return;
    }
    QList<Job*> archives;
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        Job& job = jobs[i];
        job.archive = work->path + QStringLiteral("/%1.zip").arg(i);
        job.scratch = work->path + QStringLiteral("/%1").arg(i);
        if (!job.failed && isArchive(job.entry.source)) archives.append(&job);
    }
    fetchArchives(archives);
    // What update finds no newer is left as it is.
    const auto unchanged = [&](const Job& job) {
        const LockedAddon before = addons.lock.addons.value(job.entry.name);
        return job.step.action == AddonAction::Keep && before.commit == job.locked.commit &&
               before.version == job.locked.version &&
               before.archiveSha256 == job.locked.archiveSha256;
    };
    QList<Job*> unpacking;
    for (Job* job : std::as_const(archives))
        if (!job->failed && !unchanged(*job) && !actionCancelled()) unpacking.append(job);
    unpackArchives(unpacking);
    for (Job& job : jobs) {
        if (job.failed || actionCancelled() || unchanged(job)) continue;
        const LockedAddon before = addons.lock.addons.value(job.entry.name);
        const QString target = addons.root() + u'/' + job.entry.name;
        if (job.entry.source == AddonSource::Symlink) {
            if (!linkAddon(job.entry.name, job.entry.url, target)) {
                job.failed = true;
                continue;
            }
        } else {
            if (isGit(job.entry.source)) {
                reportProgress({DownloadStep::Download, job.entry.name, 0, 0, 1});
                if (!fetchGitCommit(job.entry.name, job.entry.url, job.locked.commit, cache)) {
                    job.failed = true;
                    continue;
                }
                reportProgress({DownloadStep::Unpack, job.entry.name, 0, 0, 1});
                if (!QDir().mkpath(job.scratch) ||
                    !exportGitCommit(job.entry.name, job.entry.url, job.locked.commit, job.scratch,
                                     cache)) {
                    job.failed = true;
                    continue;
                }
            }
            const auto placed =
                placeAddonEntries(treeEntries(job.scratch), job.entry.subfolder, job.entry.name);
            if (const auto* fault = std::get_if<QString>(&placed)) {
                printError(*fault);
                job.failed = true;
                continue;
            }
            const std::optional<QMap<QString, QByteArray>> digests =
                placeAddon(job.entry.name, job.scratch, std::get<QList<PlacedEntry>>(placed),
                           job.step.untracked, target);
            removeItem(job.scratch);
            if (!digests) {
                job.failed = true;
                continue;
            }
            job.locked.files = *digests;
        }
        addons.lock.addons.insert(job.entry.name, job.locked);
        job.placed = true;
        if (job.entry.enable && QFileInfo(target + QStringLiteral("/plugin.cfg")).isFile())
            switchPlugin(run, job.entry.name, true);
        const QString pinned = pinnedText(job.locked);
        if (before.source == job.locked.source && !pinnedText(before).isEmpty() &&
            pinnedText(before) != pinned)
            run.moved.append(QStringLiteral("%1 %2 → %3")
                                 .arg(printable(job.entry.name), pinnedText(before), pinned));
        printLine(QStringLiteral("Installed %1%2")
                      .arg(printable(job.entry.name),
                           pinned.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(pinned)));
    }
    QStringList placed;
    for (const Job& job : std::as_const(jobs))
        if (job.placed) placed.append(addons.root() + u'/' + job.entry.name);
    forgetDigestStamps(addons.folder, placed);
    work->lock->unlock();
    discardStaging(work->path, addons.root());
    // A project whose first addon failed is left as it was, without an empty folder for it.
    if (!rootThere) QDir().rmdir(addons.root());
    for (const Job& job : std::as_const(jobs))
        if (job.failed) run.status = 1;
}

void removeOne(Run& run, const AddonStep& step) {
    Addons& addons = run.addons;
    const QString target = addons.root() + u'/' + step.name;
    const LockedAddon locked = addons.lock.addons.value(step.name);
    bool removed = true;
    if (run.options.force) {
        removed = removeItem(target);
    } else {
        removed = removeAddonFiles(step.name, target, locked.files.keys());
        if (!step.untracked.isEmpty()) {
            QStringList files;
            for (const QString& file : step.untracked)
                files.append(printable(file));
            printError(said(step.name) +
                       QStringLiteral("%1 that Orlund did not install stay (%2); --force deletes "
                                      "them")
                           .arg(step.untracked.size() == 1
                                    ? QStringLiteral("1 file")
                                    : QStringLiteral("%1 files").arg(step.untracked.size()),
                                files.join(QStringLiteral(", "))));
        }
    }
    if (!removed) {
        run.status = 1;
        return;
    }
    forgetDigestStamps(addons.folder, {target});
    switchPlugin(run, step.name, false);
    addons.lock.addons.remove(step.name);
    printLine(QStringLiteral("Removed %1").arg(printable(step.name)));
}

// Whether another round could plan anything new after `jobs`: only if one of them carries a
// manifest now, or carried one before, whose addons would then be wanted or no longer so.
// Planning again digests every installed file, which a project without nesting need not pay.
bool mayBringAddons(const Addons& addons, const QList<Wanted>& wanted, const QList<Job>& jobs) {
    QSet<QString> carriers;
    for (const Wanted& one : wanted)
        if (!one.askedBy.isEmpty()) carriers.insert(one.askedBy.section(u'>', -1));
    for (const Job& job : jobs)
        if (carriers.contains(job.entry.name) ||
            !addonManifestFile(addons.root() + u'/' + job.entry.name).isEmpty())
            return true;
    return false;
}

// Plans and carries out, round after round while installed addons bring addons of their own,
// then removes what no manifest names any more; writes the lock and project.godot where they
// changed.
int runPlan(Run& run) {
    Addons& addons = run.addons;
    QStringList parents;
    for (const AddonEntry& entry : addons.manifest.entries)
        parents.append(QFileInfo(addons.root() + u'/' + entry.name).absolutePath());
    for (auto it = addons.lock.addons.begin(); it != addons.lock.addons.end(); ++it)
        parents.append(QFileInfo(addons.root() + u'/' + it.key()).absolutePath());
    parents.removeDuplicates();
    removeAbandonedAddonStaging(parents);

    QSet<QString> done;
    QSet<QString> refused;
    AddonPlan plan;
    DigestStamps looked;
    bool linked = false;
    for (int round = 0; round <= deepestNesting; ++round) {
        QStringList conflicts;
        const QList<Wanted> wanted = wantedAddons(addons, &conflicts);
        for (const QString& conflict : std::as_const(conflicts))
            if (!run.onlyMissing && !refused.contains(conflict)) {
                refused.insert(conflict);
                printError(conflict);
                run.status = 1;
            }
        plan = planFor(addons, wanted, run.options, &looked);
        for (const Wanted& one : wanted)
            linked = linked || one.entry.source == AddonSource::Symlink;
        // Opening a project installs what is missing and keeps quiet about the rest.
        for (const QString& refusal : std::as_const(plan.refusals))
            if (!run.onlyMissing && !refused.contains(refusal)) {
                refused.insert(refusal);
                printError(refusal);
                run.status = 1;
            }
        if (run.options.frozen && !plan.refusals.isEmpty() && plan.steps.isEmpty()) return 1;
        QList<Job> jobs;
        for (const Wanted& one : wanted) {
            if (done.contains(one.entry.name)) continue;
            const auto step =
                std::find_if(plan.steps.begin(), plan.steps.end(),
                             [&](const AddonStep& s) { return s.name == one.entry.name; });
            if (step == plan.steps.end()) continue;
            const bool again = run.all || run.resolveAgain.contains(one.entry.name);
            if (step->action == AddonAction::Refuse || step->action == AddonAction::Remove ||
                (step->action == AddonAction::Keep && !again) ||
                (run.onlyMissing && step->action != AddonAction::Fetch))
                continue;
            done.insert(one.entry.name);
            Job job{one.entry, *step, lockedEntry(asWritten(addons, one.entry))};
            if (step->action != AddonAction::Resolve) {
                // As the lock says: its resolved source, fetched again.
                const LockedAddon locked = addons.lock.addons.value(one.entry.name);
                job.locked.commit = locked.commit;
                job.locked.downloadUrl = locked.downloadUrl;
                job.locked.version = locked.version;
                job.locked.archiveSha256 = locked.archiveSha256;
                job.locked.files = locked.files;
            }
            jobs.append(job);
        }
        if (jobs.isEmpty()) break;
        carryOut(run, jobs);
        if (actionCancelled() || !mayBringAddons(addons, wanted, jobs)) break;
    }
    if (!actionCancelled() && !run.onlyMissing)
        for (const AddonStep& step : std::as_const(plan.steps))
            if (step.action == AddonAction::Remove) removeOne(run, step);

    // A lock that holds what it held is left as it is, however it was written.
    if (!run.options.frozen && (addons.lock != addons.lockRead || addons.lockText.isEmpty())) {
        const QByteArray lockText = addonLockText(addons.lock);
        if (addons.lock.addons.isEmpty() && addons.lockText.isEmpty()) {
            // No addons, no lock: a project without them gets no file.
        } else if (lockText != addons.lockText) {
            if (!writeWhole(addons.lockFile(), lockText)) run.status = 1;
            addons.lockText = lockText;
            addons.lockRead = addons.lock;
        }
    }
    // A project found ready, with nothing to do, is marked so for the next run to see at a
    // glance. Not one with a linked addon: what its folder holds is never looked at.
    const bool ready = std::all_of(plan.steps.begin(), plan.steps.end(), [](const AddonStep& step) {
        return step.action == AddonAction::Keep;
    });
    if (ready && done.isEmpty() && refused.isEmpty() && run.status == 0 && !linked &&
        !run.onlyMissing && !actionCancelled() && !addons.manifestFile.isEmpty()) {
        const QByteArray mark = readyMark(addons.manifestFile, addons.lockFile(),
                                          parentsOf(looked.folders), looked.taken);
        if (!mark.isEmpty() && mark != looked.ready) {
            looked.ready = mark;
            keepDigestStamps(addons.folder, looked);
        }
    }
    if (run.projectGodotRead) {
        const std::optional<QByteArray> before = readIfThere(projectGodotFile(addons));
        if (before && *before != run.projectGodot &&
            !writeWhole(projectGodotFile(addons), run.projectGodot))
            run.status = 1;
    }
    if (actionCancelled()) {
        printError(QStringLiteral("Cancelled."));
        return 1;
    }
    return run.status;
}

// A name for an addon from where it comes from: the last part of its address or folder, without
// ".git" or ".zip".
QString nameFromSource(const QString& source) {
    QString last = QUrl(source).isRelative() || QFileInfo::exists(source)
                       ? QFileInfo(source).fileName()
                       : QFileInfo(QUrl(source).path()).fileName();
    for (const QString& ending : {QStringLiteral(".git"), QStringLiteral(".zip")})
        if (last.endsWith(ending, Qt::CaseInsensitive)) last.chop(ending.size());
    return last;
}

// The one folder "addons/NAME" that paths of an archive or repository hold, below the top
// folder that all of them share if they do; empty when there is none, or more than one.
QString addonFolderIn(const QStringList& paths) {
    QList<QStringList> split;
    for (const QString& path : paths) {
        QStringList parts = QString(path).replace(u'\\', u'/').split(u'/', Qt::SkipEmptyParts);
        if (!parts.isEmpty()) split.append(parts);
    }
    bool oneTop = !split.isEmpty();
    for (const QStringList& parts : std::as_const(split))
        if (parts.first() != split.first().first()) oneTop = false;
    QSet<QString> names;
    for (const QStringList& parts : std::as_const(split)) {
        const QStringList rest = oneTop && parts.size() > 1 ? parts.mid(1) : parts;
        if (rest.size() >= 3 && rest[0] == u"addons") names.insert(rest[1]);
    }
    return names.size() == 1 ? QStringLiteral("addons/") + *names.begin() : QString();
}

std::optional<AddonSource> kindOf(const QString& source, const QString& project) {
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    if (number.match(source).hasMatch()) return AddonSource::AssetLib;
    const QString folder = QDir(project).absoluteFilePath(source);
    if (!source.contains(QStringLiteral("://")) && QFileInfo(folder).isDir())
        return QFileInfo::exists(folder + QStringLiteral("/.git")) ? AddonSource::Local
                                                                   : AddonSource::Symlink;
    if (QUrl(source).path().endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive))
        return AddonSource::Zip;
    if (source.contains(QStringLiteral("://")) || source.startsWith(QStringLiteral("git@")))
        return AddonSource::Remote;
    return std::nullopt;
}

// What `addons add` can learn of a source before it writes the entry: its addon folder, from
// the archive's or repository's paths, fetched into the cache so that the install that follows
// needs no second download.
std::optional<QStringList> pathsOf(const AddonEntry& entry) {
    Job job{entry, {entry.name, AddonAction::Resolve, {}, {}}, lockedEntry(entry)};
    if (!resolve(job)) return std::nullopt;
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/orlund-add-XXXXXX"));
    if (!scratch.isValid()) return std::nullopt;
    QStringList paths;
    if (isArchive(entry.source)) {
        job.archive = scratch.filePath(QStringLiteral("archive.zip"));
        fetchArchives({&job});
        if (job.failed) return std::nullopt;
        QFile file(job.archive);
        std::optional<QStringList> names;
        if (file.open(QIODevice::ReadOnly)) names = zipEntryNames(file);
        if (!names) {
            printError(said(entry.name) +
                       QStringLiteral("%1 is no zip archive.").arg(printable(entry.url)));
            return std::nullopt;
        }
        fetchedBefore.insert(job.locked.downloadUrl, job.locked);
        if (entry.source == AddonSource::Zip) fetchedBefore.insert(entry.url, job.locked);
        return names;
    }
    const QString cache = addonCacheFolder();
    if (!fetchGitCommit(entry.name, entry.url, job.locked.commit, cache) ||
        !exportGitCommit(entry.name, entry.url, job.locked.commit, scratch.path(), cache))
        return std::nullopt;
    for (const ArchiveEntry& found : treeEntries(scratch.path()))
        paths.append(found.path);
    return paths;
}

} // namespace

QString addonCacheFolder() {
    const QString shared = archiveCacheFolder();
    if (!shared.isEmpty()) return shared;
    return APPDATA + QStringLiteral("addon-cache");
}

QString addonManifestFile(const QString& folder) {
    for (const char* name : {addonManifestFileName, commentedAddonManifestFileName}) {
        const QString path = folder + u'/' + QString::fromLatin1(name);
        if (QFileInfo(path).isFile()) return path;
    }
    return {};
}

int installAddons(const QString& project, const AddonInstallOptions& options) {
    if (stillReady(project)) return 0;
    std::optional<Addons> addons = loadAddons(project);
    if (!addons) return 1;
    if (addons->manifestFile.isEmpty() && addons->lock.addons.isEmpty()) return 0;
    Run run{*addons, {options.frozen, options.force}};
    return runPlan(run);
}

int installMissingAddons(const QString& project) {
    std::optional<Addons> addons = loadAddons(project);
    if (!addons) return 1;
    if (addons->lock.addons.isEmpty()) return 0;
    QStringList missing;
    for (auto it = addons->lock.addons.begin(); it != addons->lock.addons.end(); ++it) {
        const QString folder = addons->root() + u'/' + it.key();
        if (!QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink()) missing.append(it.key());
    }
    if (missing.isEmpty()) return 0; // the usual case: no plan, no digests
    Run run{*addons};
    run.onlyMissing = true;
    return runPlan(run);
}

int updateAddons(const QString& project, const QStringList& names, bool force) {
    std::optional<Addons> addons = loadAddons(project);
    if (!addons) return 1;
    if (addons->manifestFile.isEmpty()) {
        printError(QStringLiteral("%1 has no %2.")
                       .arg(addons->folder, QString::fromLatin1(addonManifestFileName)));
        return 1;
    }
    Run run{*addons, {false, force}};
    run.all = names.isEmpty();
    for (const QString& name : names) {
        const bool known =
            std::any_of(addons->manifest.entries.begin(), addons->manifest.entries.end(),
                        [&](const AddonEntry& entry) { return entry.name == name; });
        if (!known) {
            printError(QStringLiteral("%1 is not in %2.")
                           .arg(printable(name), QFileInfo(addons->manifestFile).fileName()));
            return 1;
        }
        run.resolveAgain.insert(name);
    }
    const int status = runPlan(run);
    for (const QString& line : std::as_const(run.moved))
        printLine(line);
    return status;
}

int addAddon(const QString& project, const AddonRequest& request) {
    std::optional<Addons> addons = loadAddons(project);
    if (!addons) return 1;
    const std::optional<AddonSource> kind =
        request.kind ? request.kind : kindOf(request.source, addons->folder);
    if (!kind) {
        printError(QStringLiteral("Cannot tell what %1 is: give --source remote, local, symlink, "
                                  "zip or assetlib.")
                       .arg(printable(request.source)));
        return 1;
    }
    AddonEntry entry;
    entry.url = request.source;
    entry.source = *kind;
    entry.checkout = request.checkout;
    entry.name = request.name.isEmpty() ? nameFromSource(request.source) : request.name;
    if (!request.subfolder.isEmpty()) entry.subfolder = request.subfolder;
    if (request.subfolder.isEmpty() && entry.source != AddonSource::Symlink) {
        AddonEntry absolute = entry;
        absolute.url = sourceLocation(entry, addons->folder);
        if (absolute.name.isEmpty()) absolute.name = QStringLiteral("asset ") + entry.url;
        const std::optional<QStringList> paths = pathsOf(absolute);
        if (!paths) return 1;
        const QString found = addonFolderIn(*paths);
        if (!found.isEmpty()) {
            entry.subfolder = found;
            if (request.name.isEmpty()) entry.name = found.section(u'/', 1);
        }
    }
    const bool unnamedAsset =
        entry.source == AddonSource::AssetLib && request.name.isEmpty() && entry.subfolder == u"/";
    if (entry.name.isEmpty() || unnamedAsset) {
        printError(QStringLiteral("Cannot work out a name for %1: give it with --name.")
                       .arg(printable(request.source)));
        return 1;
    }
    for (const AddonEntry& known : std::as_const(addons->manifest.entries))
        if (known.name.compare(entry.name, Qt::CaseInsensitive) == 0) {
            printError(QStringLiteral("%1 is already in %2.")
                           .arg(printable(known.name), QFileInfo(addons->manifestFile).fileName()));
            return 1;
        }
    const QString file = addons->manifestFile.isEmpty()
                             ? addons->folder + u'/' + QString::fromLatin1(addonManifestFileName)
                             : addons->manifestFile;
    const auto text =
        manifestWithEntry(addons->manifestText, file, entry.name, addonEntryJson(entry));
    if (const auto* fault = std::get_if<QString>(&text)) {
        printError(*fault);
        return 1;
    }
    const QByteArray before = addons->manifestText;
    const bool was = !addons->manifestFile.isEmpty();
    if (!writeWhole(file, std::get<QByteArray>(text))) return 1;
    std::optional<Addons> added = loadAddons(project);
    int status = 1;
    if (added) {
        Run run{*added, {false, request.force}};
        status = runPlan(run);
    }
    fetchedBefore.clear();
    if (!added || !added->lock.addons.contains(entry.name)) {
        // The addon could not be had: the manifest goes back to what it was.
        if (was)
            writeWhole(file, before);
        else
            QFile::remove(file);
    }
    return status;
}

int removeAddons(const QString& project, const QStringList& names, bool force) {
    std::optional<Addons> addons = loadAddons(project);
    if (!addons) return 1;
    if (addons->manifestFile.isEmpty()) {
        printError(QStringLiteral("%1 has no %2.")
                       .arg(addons->folder, QString::fromLatin1(addonManifestFileName)));
        return 1;
    }
    QByteArray text = addons->manifestText;
    for (const QString& name : names) {
        const bool known =
            std::any_of(addons->manifest.entries.begin(), addons->manifest.entries.end(),
                        [&](const AddonEntry& entry) { return entry.name == name; });
        if (!known) {
            printError(QStringLiteral("%1 is not in %2.")
                           .arg(printable(name), QFileInfo(addons->manifestFile).fileName()));
            return 1;
        }
        const auto without = manifestWithoutEntry(text, addons->manifestFile, name);
        if (const auto* fault = std::get_if<QString>(&without)) {
            printError(*fault);
            return 1;
        }
        text = std::get<QByteArray>(without);
    }
    // Refused before anything changes: an addon holding the user's changes stays in the manifest.
    Addons after = *addons;
    after.manifest = std::get<AddonManifest>(readAddonManifest(text, addons->manifestFile));
    QStringList conflicts;
    const AddonPlan plan = planFor(after, wantedAddons(after, &conflicts), {false, force});
    bool refused = false;
    for (const AddonStep& step : plan.steps)
        if (names.contains(step.name) && step.action == AddonAction::Refuse) refused = true;
    if (refused) {
        for (const QString& refusal : plan.refusals)
            printError(refusal);
        return 1;
    }
    if (!writeWhole(addons->manifestFile, text)) return 1;
    after.manifestText = text;
    Run run{after, {false, force}};
    return runPlan(run);
}

std::optional<QList<AddonRow>> addonRows(const QString& project) {
    const std::optional<Addons> addons = loadAddons(project);
    if (!addons) return std::nullopt;
    QStringList conflicts;
    const QList<Wanted> wanted = wantedAddons(*addons, &conflicts);
    for (const QString& conflict : std::as_const(conflicts))
        printError(conflict);
    QStringList names;
    for (const Wanted& one : wanted)
        names.append(one.entry.name);
    const AddonFolders folders = foldersOf(*addons, names);
    QList<AddonRow> rows;
    for (const Wanted& one : wanted) {
        const AddonEntry entry = asWritten(*addons, one.entry);
        rows.append({entry.name, addonSourceWord(entry.source),
                     pinnedText(addons->lock.addons.value(entry.name)),
                     addonStateText(entry, addons->lock, folders)});
    }
    return rows;
}

QList<AddonRefusal> addonRefusals(const QString& project, const QStringList& removing) {
    std::optional<Addons> addons = loadAddons(project);
    if (!addons) return {};
    addons->manifest.entries.removeIf(
        [&](const AddonEntry& entry) { return removing.contains(entry.name); });
    QStringList conflicts; // the action itself says them
    const AddonPlan plan = planFor(*addons, wantedAddons(*addons, &conflicts), {});
    // Without --frozen, the plan says one line for each addon it refuses, in the steps' order.
    QList<AddonRefusal> refused;
    for (const AddonStep& step : plan.steps)
        if (step.action == AddonAction::Refuse)
            refused.append(
                {step.name, step.changed, step.untracked, plan.refusals.value(refused.size())});
    return refused;
}

} // namespace backend
