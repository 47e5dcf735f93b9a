// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QStringList>

// What a table's columns spell in one string each, made real: "NAME=VALUE" variables and
// "NAME=TEXT" files.
namespace fixture {

inline QProcessEnvironment environmentOf(const QStringList& variables) {
    QProcessEnvironment environment;
    for (const QString& variable : variables)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    return environment;
}

// Writes each "NAME=TEXT" file into `folder`; false when one cannot be written.
inline bool writeFiles(const QString& folder, const QStringList& files) {
    for (const QString& file : files) {
        QFile written(QDir(folder).filePath(file.section(u'=', 0, 0)));
        const QByteArray text = file.section(u'=', 1).toUtf8();
        if (!written.open(QIODevice::WriteOnly) || written.write(text) != text.size()) return false;
    }
    return true;
}

} // namespace fixture
