// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// A throw-away install folder, filled from short descriptions: "f:NAME" is a file, "d:NAME" a
// folder, "d:NAME/f:CHILD" a file inside a folder.
namespace fixture {

inline bool makeEntry(const QString& root, const QString& description) {
    const QStringList parts = description.split(u'/');
    QString path = root;
    for (const QString& part : parts) {
        const QString name = part.mid(2);
        path += u'/' + name;
        if (part.startsWith(u"d:")) {
            if (!QDir().mkpath(path)) return false;
        } else {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly)) return false;
        }
    }
    return true;
}

inline bool fill(const QString& root, const QStringList& descriptions) {
    for (const QString& description : descriptions)
        if (!makeEntry(root, description)) return false;
    return true;
}

// The names in the order the file system lists them, which is the order the scanner sees.
inline QStringList listingOrder(const QString& folder) {
    QStringList names;
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        names.append(entries.fileName());
    }
    return names;
}

} // namespace fixture
