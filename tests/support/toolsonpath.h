// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A folder of stand-ins for the external programs, put first on the search path for as long as
// it lives.
namespace fixture {

class ToolsOnPath {
  public:
    ToolsOnPath() : saved(qgetenv("PATH")) {
        qputenv("PATH", QDir::toNativeSeparators(tools.path()).toUtf8() +
                            QDir::listSeparator().toLatin1() + saved);
    }
    ~ToolsOnPath() { qputenv("PATH", saved); }
    ToolsOnPath(const ToolsOnPath&) = delete;
    ToolsOnPath& operator=(const ToolsOnPath&) = delete;

    bool add(const QString& name, const QByteArray& script) {
        QFile file(tools.path() + u'/' + name);
        return file.open(QIODevice::WriteOnly) && file.write(script) == script.size() &&
               file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ExeOwner);
    }

    // A program built for this platform, under the tool's name.
    bool addCopy(const QString& name, const QString& program) {
        return QFile::copy(program, tools.path() + u'/' + name);
    }

  private:
    QTemporaryDir tools;
    QByteArray saved;
};

} // namespace fixture
