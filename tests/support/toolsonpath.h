// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

// A folder of stand-ins for the external programs, put first on the search path for as long as
// it lives.
namespace fixture {

class ToolsOnPath {
  public:
    ToolsOnPath() : saved(qgetenv("PATH")) { qputenv("PATH", tools.path().toUtf8() + ':' + saved); }
    ~ToolsOnPath() { qputenv("PATH", saved); }
    ToolsOnPath(const ToolsOnPath&) = delete;
    ToolsOnPath& operator=(const ToolsOnPath&) = delete;

    bool add(const QString& name, const QByteArray& script) {
        QFile file(tools.path() + u'/' + name);
        return file.open(QIODevice::WriteOnly) && file.write(script) == script.size() &&
               file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                   QFileDevice::ExeOwner);
    }

  private:
    QTemporaryDir tools;
    QByteArray saved;
};

} // namespace fixture
