// SPDX-License-Identifier: MIT
#include "staging.h"

#include "console.h"
#include "tree.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace backend {

namespace {

const QString replacedFolderName = QStringLiteral(".replaced");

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

std::optional<QString> makeStagingFolder(const QString& folder) {
    QTemporaryDir staging(folder + u'/' + stagingPrefix + QStringLiteral("XXXXXX"));
    if (!staging.isValid()) {
        printError(QStringLiteral("Cannot unpack into %1: %2").arg(folder, staging.errorString()));
        return std::nullopt;
    }
    staging.setAutoRemove(false);
    return staging.path();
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
        if (name == replacedFolderName) continue;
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

void removeAbandonedStaging(const QString& folder) {
    if (folder.isEmpty()) return;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        {stagingPrefix + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        if (!entry.isSymLink()) removeItem(entry.absoluteFilePath());
}

} // namespace backend
