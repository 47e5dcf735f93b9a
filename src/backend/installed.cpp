// SPDX-License-Identifier: MIT
#include "installed.h"

#include "console.h"
#include "menuentries.h"
#include "scanner.h"
#include "settings.h"
#include "tree.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

namespace backend {

namespace {

bool looksExecutable(const QString& name) {
    return name.contains(u"exe") || name.contains(u"x86_64") || name.contains(u"64");
}

// Runs the file by its path, no arguments, no shell; the engine outlives us and we keep no handle.
bool startEngine(const QString& path) {
    return QProcess::startDetached(QFileInfo(path).absoluteFilePath(), {});
}

// The files of an installed mono folder that Launch starts, in listing order.
QStringList enginesIn(const QString& folder) {
    QStringList engines;
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        entries.next();
        if (looksExecutable(entries.fileName()) && entries.fileInfo().isFile())
            engines.append(entries.filePath());
    }
    return engines;
}

int startEveryEngineIn(const QString& folder) {
    int started = 0;
    for (const QString& engine : enginesIn(folder))
        started += startEngine(engine);
    return started;
}

std::optional<QString> installedItem(const QString& cur_version, const QString& mono) {
    if (installFolderMissing(APP_PATH)) return std::nullopt;
    return getFile(cur_version, mono);
}

} // namespace

std::optional<QString> editorOf(const QString& cur_version, const QString& mono, const QString& os,
                                bool console) {
    if (installFolderMissing(APP_PATH)) return std::nullopt;
    QStringList candidates;
    for (const QString& item : getFiles(APP_PATH, cur_version, mono)) {
        candidates += QFileInfo(item).isFile() ? QStringList{item} : enginesIn(item);
    }
    const auto isConsole = [](const QString& path) {
        return QFileInfo(path).fileName().contains(u"_console");
    };
    if (console && os == u"Windows")
        for (const QString& candidate : std::as_const(candidates))
            if (isConsole(candidate)) return candidate;
    for (const QString& candidate : std::as_const(candidates))
        if (!isConsole(candidate)) return candidate;
    return std::nullopt;
}

int launch(const QString& cur_version, const QString& mono) {
    const std::optional<QString> item = installedItem(cur_version, mono);
    if (!item) return 1;
    const QFileInfo info(*item);
    if (info.isFile()) return startEngine(*item) ? 0 : 1;
    return startEveryEngineIn(*item) > 0 ? 0 : 1;
}

int removeGodot(const QString& cur_version, const QString& mono) {
    const std::optional<QString> item = installedItem(cur_version, mono);
    if (!item) return 1;
    const QFileInfo info(*item);
    if (info.isSymLink()) {
        // A link leads outside what Orlund unpacked; deleting through it could take anything.
        printError(QStringLiteral("Not removing %1: it is a link.").arg(*item));
        return 1;
    }
    const bool removed = removeItem(*item);
    if (!removed) printError(QStringLiteral("Could not remove all of %1.").arg(*item));
    if (removed) removeMenuEntry(cur_version, mono);
    return removed ? 0 : 1;
}

} // namespace backend
