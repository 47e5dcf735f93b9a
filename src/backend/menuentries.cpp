// SPDX-License-Identifier: MIT
#include "menuentries.h"

#include "console.h"
#include "installed.h"
#include "scanner.h"
#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSaveFile>

#include <algorithm>

namespace backend {

namespace {

// A string value as a desktop entry holds it: one line, backslashes escaped.
QString stringValue(QString text) {
    return text.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\r', QStringLiteral("\\r"))
        .replace(u'\t', QStringLiteral("\\t"));
}

// A string value read back: the escapes stringValue writes, undone.
QString unescaped(const QString& value) {
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const QChar next = value[++i];
        text += next == u'n' ? u'\n' : next == u'r' ? u'\r' : next == u't' ? u'\t' : next;
    }
    return text;
}

// The value of `key` in an entry's text; nothing without one.
std::optional<QString> valueOf(const QString& entry, const QString& key) {
    for (const QString& line : entry.split(u'\n'))
        if (line.startsWith(key + u'=')) return unescaped(line.mid(key.size() + 1));
    return std::nullopt;
}

QString applicationsFolder() {
    return userDataFolder(QProcessEnvironment::systemEnvironment(), homeFolder()) +
           QStringLiteral("/applications");
}

QString absoluteInstallFolder() {
    return QFileInfo(APP_PATH).absoluteFilePath();
}

} // namespace

QString desktopExecArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString quoted = argument;
    quoted.replace(u'%', QStringLiteral("%%"));
    const bool needsQuotes =
        quoted.isEmpty() ||
        std::any_of(quoted.cbegin(), quoted.cend(), [](QChar c) { return reserved.contains(c); });
    if (needsQuotes) {
        QString inner;
        for (const QChar c : std::as_const(quoted)) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') inner += u'\\';
            inner += c;
        }
        quoted = u'"' + inner + u'"';
    }
    // The quoting's backslashes are a string value's too, escaped once more.
    return stringValue(quoted);
}

QString menuEntryText(const QString& version, bool mono, const QString& editor,
                      const QString& installFolder) {
    const QString name =
        QStringLiteral("Godot %1%2").arg(version, mono ? QStringLiteral(" (mono)") : QString());
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Comment=The Godot editor, installed by Orlund\n"
                          "Exec=%2\n"
                          "Icon=orlund\n"
                          "Terminal=false\n"
                          "Categories=Development;\n"
                          "X-Orlund-Version=%3\n"
                          "X-Orlund-Folder=%4\n")
        .arg(stringValue(name), desktopExecArgument(editor), stringValue(version),
             stringValue(installFolder));
}

QString menuEntryPath(const QString& version, bool mono) {
    return applicationsFolder() + QStringLiteral("/orlund-godot-%1%2.desktop")
                                      .arg(version, mono ? QStringLiteral("-mono") : QString());
}

void addMenuEntry(const QString& version, const QString& mono) {
    if (OS != u"Linux") return;
    const std::optional<QString> editor = editorOf(version, mono, OS, false);
    if (!editor) return;
    const QString path = menuEntryPath(version, mono == u"mono");
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    const QByteArray text =
        menuEntryText(version, mono == u"mono", QFileInfo(*editor).absoluteFilePath(),
                      QFileInfo(APP_PATH).absoluteFilePath())
            .toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        printError(QStringLiteral("Could not add Godot %1 to the application menu: %2")
                       .arg(version, file.errorString()));
}

void removeMenuEntry(const QString& version, const QString& mono) {
    if (OS != u"Linux") return;
    const QString path = menuEntryPath(version, mono == u"mono");
    if (QFileInfo::exists(path) && !QFile::remove(path))
        printError(
            QStringLiteral("Could not take Godot %1 off the application menu.").arg(version));
}

void reconcileMenuEntries() {
    if (OS != u"Linux" || APP_PATH.isEmpty()) return;
    const QString ours = absoluteInstallFolder();
    const QDir applications(applicationsFolder());
    for (const QFileInfo& file :
         applications.entryInfoList({QStringLiteral("orlund-godot-*.desktop")}, QDir::Files)) {
        QFile entry(file.filePath());
        if (file.size() > 64 * 1024 || !entry.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(entry.readAll());
        const std::optional<QString> version = valueOf(text, QStringLiteral("X-Orlund-Version"));
        if (!version || valueOf(text, QStringLiteral("X-Orlund-Folder")) != ours) continue;
        const bool mono = file.fileName().endsWith(u"-mono.desktop");
        if (file.filePath() != menuEntryPath(*version, mono)) continue; // not one we wrote
        if (!getFile(*version, mono ? QStringLiteral("mono") : QStringLiteral("no_mono")))
            QFile::remove(file.filePath());
    }
    for (const QString& mono : {QStringLiteral("no_mono"), QStringLiteral("mono")})
        for (const QString& version : getAllFiles(mono))
            if (!QFileInfo::exists(menuEntryPath(version, mono == u"mono")))
                addMenuEntry(version, mono);
}

} // namespace backend
