// SPDX-License-Identifier: MIT
#include "tree.h"

#include "waiting.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace backend {

namespace {

constexpr int entriesBetweenRedraws = 256;

bool removeFile(const QString& path) {
    if (QFile::remove(path)) return true;
    // Windows will not delete a read-only file.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteUser);
    return QFile::remove(path);
}

bool removeTree(const QString& folder, int& removed) {
    bool complete = true;
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        const bool gone = entry.isDir() && !entry.isSymLink()
                              ? removeTree(entries.filePath(), removed)
                              : removeFile(entries.filePath());
        complete = gone && complete;
        if (++removed % entriesBetweenRedraws == 0) keepDrawing();
    }
    return QDir().rmdir(folder) && complete;
}

} // namespace

bool removeItem(const QString& path) {
    const QFileInfo item(path);
    if (!item.isDir() || item.isSymLink()) return removeFile(path);
    int removed = 0;
    return removeTree(path, removed);
}

} // namespace backend
