// SPDX-License-Identifier: MIT
#include "installed.h"

#include "console.h"
#include "menuentries.h"
#include "scanner.h"
#include "settings.h"
#include "tree.h"
#include "upkeep.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace backend {

namespace {

// Runs the file by its path, no arguments, no shell; the engine outlives us and we keep no handle.
bool startEngine(const QString& path) {
    return QProcess::startDetached(QFileInfo(path).absoluteFilePath(), {});
}

std::optional<InstalledVersion> installed(const QString& cur_version, const QString& mono) {
    if (installFolderMissing(APP_PATH)) return std::nullopt;
    return installedVersion(APP_PATH, cur_version, mono);
}

} // namespace

std::optional<QString> editorOf(const QString& cur_version, const QString& mono, const QString& os,
                                bool console) {
    const std::optional<InstalledVersion> version = installed(cur_version, mono);
    if (!version) return std::nullopt;
    return editorToStart(version->programs, os, console);
}

int launch(const QString& cur_version, const QString& mono) {
    const std::optional<InstalledVersion> version = installed(cur_version, mono);
    if (!version) return 1;
    int started = 0;
    for (const QString& engine : version->programs.engines)
        started += startEngine(engine);
    if (started == 0) return 1;
    recordUse(cur_version, mono);
    return 0;
}

int removeGodot(const QString& cur_version, const QString& mono) {
    const std::optional<InstalledVersion> version = installed(cur_version, mono);
    if (!version) return 1;
    for (const QString& item : version->items)
        if (QFileInfo(item).isSymLink()) {
            // A link leads outside what Orlund unpacked; deleting through it could take anything.
            printError(QStringLiteral("Not removing %1: it is a link.")
                           .arg(QDir::toNativeSeparators(item)));
            return 1;
        }
    for (const QString& item : version->items)
        removeItem(item);
    // What the lookup still finds is what the lists still show: the version is not removed.
    const QStringList left = getFiles(APP_PATH, cur_version, mono);
    for (const QString& item : left)
        printError(
            QStringLiteral("Could not remove all of %1.").arg(QDir::toNativeSeparators(item)));
    // A menu entry goes with the editor it starts, even where a part of the version stays.
    if (left.isEmpty() || !editorOf(cur_version, mono, OS, false))
        removeMenuEntry(cur_version, mono);
    return left.isEmpty() ? 0 : 1;
}

} // namespace backend
