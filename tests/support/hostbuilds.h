// SPDX-License-Identifier: MIT
#pragma once

#include "settings.h"

#include <QDir>
#include <QFile>
#include <QString>

// The engine's builds for the platform the tests run on, whose programs unpack and start them:
// unzip and Linux executables here, tar.exe and .exe files on Windows.
namespace fixture {

inline bool onWindows() {
    return backend::platformName() == u"Windows";
}

// The standard build's editor, as its archive holds it: "Godot_v4.5.1-stable_linux.x86_64".
inline QString hostEditor(const QString& tag) {
    return (onWindows() ? QStringLiteral("Godot_v%1_win64.exe")
                        : QStringLiteral("Godot_v%1_linux.x86_64"))
        .arg(tag);
}

// Its console twin, as a Windows archive holds it beside the editor; the same shape here.
inline QString hostConsoleTwin(const QString& tag) {
    return (onWindows() ? QStringLiteral("Godot_v%1_win64_console.exe")
                        : QStringLiteral("Godot_v%1_linux_console.x86_64"))
        .arg(tag);
}

// The mono build's folder, and the editor in it.
inline QString hostMonoFolder(const QString& tag) {
    return (onWindows() ? QStringLiteral("Godot_v%1_mono_win64")
                        : QStringLiteral("Godot_v%1_mono_linux_x86_64"))
        .arg(tag);
}
inline QString hostMonoEditor(const QString& tag) {
    return (onWindows() ? QStringLiteral("Godot_v%1_mono_win64.exe")
                        : QStringLiteral("Godot_v%1_mono_linux.x86_64"))
        .arg(tag);
}

#ifdef FAKE_ENGINE
// The stand-in editor built for this platform (support/fake_engine.cpp), as an archive holds it.
inline QByteArray fakeEngine() {
    QFile engine(QStringLiteral(FAKE_ENGINE));
    return engine.open(QIODevice::ReadOnly) ? engine.readAll() : QByteArray();
}
#endif

// Where the editor looks for export templates, below `data`, the folder that XDG_DATA_HOME names
// here and APPDATA on Windows.
inline QString hostTemplatesRoot(const QString& data) {
    return onWindows()
               ? QDir::toNativeSeparators(data) + QStringLiteral("\\Godot\\export_templates")
               : data + QStringLiteral("/godot/export_templates");
}

// The program that unpacks a download here, by the file name the search path finds.
inline QString hostUnpacker() {
    return onWindows() ? QStringLiteral("tar.exe") : QStringLiteral("unzip");
}

} // namespace fixture
