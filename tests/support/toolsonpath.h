// SPDX-License-Identifier: MIT
#pragma once

#include "hostbuilds.h"
#include "testing.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A folder of stand-ins for the external programs, put where the program looks for them for as
// long as it lives: first on the search path, and on Windows, which takes them from its own
// System32 alone, in a System32 of the folder's own, beside copies of the system's curl.exe and
// tar.exe.
namespace fixture {

class ToolsOnPath {
  public:
    ToolsOnPath() : saved(qgetenv("PATH")) {
        qputenv("PATH", QDir::toNativeSeparators(tools.path()).toUtf8() +
                            QDir::listSeparator().toLatin1() + saved);
        if (!onWindows()) return;
        QDir(tools.path()).mkdir(QStringLiteral("System32"));
        const QString system = qEnvironmentVariable("SystemRoot") + QStringLiteral("/System32/");
        for (const QString& program : {QStringLiteral("curl.exe"), QStringLiteral("tar.exe")})
            QFile::copy(system + program, folder() + u'/' + program);
        backend::testing::setSystemRoot(QDir::toNativeSeparators(tools.path()));
    }
    ~ToolsOnPath() {
        qputenv("PATH", saved);
        backend::testing::setSystemRoot(QString());
    }
    ToolsOnPath(const ToolsOnPath&) = delete;
    ToolsOnPath& operator=(const ToolsOnPath&) = delete;

    bool add(const QString& name, const QByteArray& script) {
        QFile file(folder() + u'/' + name);
        return file.open(QIODevice::WriteOnly) && file.write(script) == script.size() &&
               file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ExeOwner);
    }

    // A program built for this platform, under the tool's name.
    bool addCopy(const QString& name, const QString& program) {
        QFile::remove(folder() + u'/' + name);
        return QFile::copy(program, folder() + u'/' + name);
    }

  private:
    QString folder() const {
        return onWindows() ? tools.path() + QStringLiteral("/System32") : tools.path();
    }

    QTemporaryDir tools;
    QByteArray saved;
};

} // namespace fixture
