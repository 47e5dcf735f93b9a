// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

// A throw-away user data folder for a whole test program: XDG_DATA_HOME here and APPDATA on
// Windows name it, so that installs put their menu entries (a desktop entry, a Start-menu
// shortcut) there and not in the user's menu. What the variables held comes back after.
namespace fixture {

class DataHome {
  public:
    DataHome() {
        qputenv("XDG_DATA_HOME", folder.path().toLocal8Bit());
        qputenv("APPDATA", QDir::toNativeSeparators(folder.path()).toLocal8Bit());
    }
    ~DataHome() {
        restore("XDG_DATA_HOME", savedXdg);
        restore("APPDATA", savedAppData);
    }
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;

    QString path() const { return folder.path(); }

  private:
    static void restore(const char* name, const QByteArray& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    QByteArray savedXdg = qgetenv("XDG_DATA_HOME");
    QByteArray savedAppData = qgetenv("APPDATA");
    QTemporaryDir folder;
};

} // namespace fixture
