// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

// The files of a project's addons, as the addons' tests make and read them.
namespace fixture {

// An addon's plugin.cfg, which makes it an editor plugin.
inline const QByteArray pluginCfg = "[plugin]\nname=\"Tool\"\nscript=\"tool.gd\"\n";

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes `bytes` to `path`, making its folders.
inline bool write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every file and folder below `folder`, relative to it and sorted: a folder with a "/" after it,
// a link as "NAME -> TARGET", never followed.
inline QStringList treeOf(const QString& folder) {
    QStringList found;
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString path = walk.next();
        const QFileInfo info = walk.fileInfo();
        const QString relative = QDir(folder).relativeFilePath(path);
        if (info.isSymLink())
            found.append(relative + QStringLiteral(" -> ") + info.symLinkTarget());
        else if (info.isDir())
            found.append(relative + u'/');
        else
            found.append(relative);
    }
    found.sort();
    return found;
}

} // namespace fixture
