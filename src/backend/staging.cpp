// SPDX-License-Identifier: MIT
#include "staging.h"

#include "console.h"
#include "filelock.h"
#include "tree.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

namespace backend {

namespace {

const QString replacedFolderName = QStringLiteral(".replaced");
// Inside the staging folder: nothing an archive unpacks to is named so.
const QString lockFileName = QStringLiteral(".orlund-lock");

bool exists(const QString& path) {
    const QFileInfo entry(path);
    return entry.exists() || entry.isSymLink(); // a dangling link is an entry too
}

bool rename(const QString& from, const QString& to) {
    return QDir().rename(from, to);
}

QStringList entryNames(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

std::shared_ptr<QLockFile> lockFor(const QString& staging) {
    // Held however long an unpack takes.
    return lifelongLock(staging + u'/' + lockFileName);
}

struct Move {
    QString name;
    bool replaced; // an older entry of this name now waits in the staging folder
};

void undo(const QList<Move>& moves, const QString& staging, const QString& folder) {
    for (auto move = moves.crbegin(); move != moves.crend(); ++move) {
        rename(folder + u'/' + move->name, staging + u'/' + move->name);
        if (move->replaced)
            rename(staging + u'/' + replacedFolderName + u'/' + move->name,
                   folder + u'/' + move->name);
    }
}

} // namespace

std::optional<Staging> makeStagingFolder(const QString& folder) {
    QTemporaryDir staging(folder + u'/' + stagingPrefix + QStringLiteral("XXXXXX"));
    if (!staging.isValid()) {
        printError(QStringLiteral("Cannot unpack into %1: %2").arg(folder, staging.errorString()));
        return std::nullopt;
    }
    const std::shared_ptr<QLockFile> lock = lockFor(staging.path());
    if (!lock->tryLock(0)) {
        printError(QStringLiteral("Cannot unpack into %1: the unpacking folder cannot be locked.")
                       .arg(folder));
        return std::nullopt; // the temporary folder goes with `staging`
    }
    staging.setAutoRemove(false);
    return Staging{staging.path(), lock};
}

bool moveIntoPlace(const QString& staging, const QString& folder) {
    const QString replaced = staging + u'/' + replacedFolderName;
    QList<Move> moves;
    const auto fail = [&](const QString& name) {
        undo(moves, staging, folder);
        printError(QStringLiteral("Cannot move %1 into %2.").arg(name, folder));
        return false;
    };
    for (const QString& name : entryNames(staging)) {
        if (name == replacedFolderName || name == lockFileName) continue;
        const QString target = folder + u'/' + name;
        const QString aside = replaced + u'/' + name;
        const Move move{name, exists(target)};
        if (move.replaced && !(QDir().mkpath(replaced) && rename(target, aside))) return fail(name);
        if (!rename(staging + u'/' + name, target)) {
            if (move.replaced) rename(aside, target);
            return fail(name);
        }
        moves.append(move);
    }
    return true;
}

bool discardStaging(const QString& staging, const QString& folder) {
    const QString replaced = staging + u'/' + replacedFolderName;
    bool restored = true;
    for (const QString& name : entryNames(replaced)) {
        const QString place = folder + u'/' + name;
        if (exists(place)) continue; // the new version stands there whole: the old one may go
        if (!rename(replaced + u'/' + name, place)) restored = false;
    }
    if (!restored) {
        printError(QStringLiteral("Cannot put back what %1 holds into %2; it was left there, so "
                                  "that nothing is lost.")
                       .arg(staging, folder));
        return false;
    }
    return removeItem(staging);
}

void removeAbandonedStaging(const QString& folder) {
    if (folder.isEmpty()) return;
    // No name filter, which Qt would match with a pattern, loading the expression engine at
    // every start for this one look.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (!entry.fileName().startsWith(stagingPrefix) || entry.isSymLink()) continue;
        const std::shared_ptr<QLockFile> lock = lockFor(entry.absoluteFilePath());
        if (!lock->tryLock(0)) continue; // another Orlund is unpacking there right now
        lock->unlock();
        discardStaging(entry.absoluteFilePath(), folder);
    }
}

} // namespace backend
