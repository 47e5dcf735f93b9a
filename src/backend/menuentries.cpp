// SPDX-License-Identifier: MIT
#include "menuentries.h"

#include "console.h"
#include "flavour.h"
#include "installed.h"
#include "scanner.h"
#include "settings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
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

QString absoluteInstallFolder() {
    return QFileInfo(APP_PATH).absoluteFilePath();
}

// Whether the entry's file is there. exists() follows a shortcut to its target, and Qt takes
// any name ending in .lnk for a link: a shortcut is there when it names a target.
bool isThere(const QString& path) {
    const QFileInfo file(path);
    return file.exists() || !file.symLinkTarget().isEmpty();
}

// The platforms whose menus Orlund knows how to add to.
bool hasMenu() {
    return OS == u"Linux" || OS == u"Windows";
}

QString menuName() {
    return OS == u"Windows" ? QStringLiteral("the Start menu")
                            : QStringLiteral("the application menu");
}

// The version and flavour of an entry in the menu folder that is this install folder's; nothing
// for another's, or for a file Orlund did not write. On Linux the entry says so itself; a
// shortcut is this folder's when it starts a file inside it.
std::optional<std::pair<QString, bool>> ownEntry(const QFileInfo& file) {
    if (OS == u"Windows") {
        if (!isInsideFolder(OS, file.symLinkTarget(), absoluteInstallFolder())) return std::nullopt;
        static const QRegularExpression named(QStringLiteral("^Godot (.+?)( \\(mono\\))?\\.lnk$"));
        const QRegularExpressionMatch match = named.match(file.fileName());
        if (!match.hasMatch()) return std::nullopt;
        return std::pair{match.captured(1), !match.captured(2).isEmpty()};
    }
    QFile entry(file.filePath());
    if (file.size() > 64 * 1024 || !entry.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString text = QString::fromUtf8(entry.readAll());
    const std::optional<QString> version = valueOf(text, QStringLiteral("X-Orlund-Version"));
    if (!version || valueOf(text, QStringLiteral("X-Orlund-Folder")) != absoluteInstallFolder())
        return std::nullopt;
    return std::pair{*version, file.fileName().endsWith(u"-mono.desktop")};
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
    const QString name = QStringLiteral("Godot %1%2").arg(version, flavourSuffix(mono));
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

QString menuFolder(const QString& os, const QProcessEnvironment& environment, const QString& home) {
    if (os == u"Windows") {
        QString roaming = environment.value(QStringLiteral("APPDATA"));
        if (roaming.isEmpty()) roaming = home + QStringLiteral("/AppData/Roaming");
        return roaming.replace(u'\\', u'/') +
               QStringLiteral("/Microsoft/Windows/Start Menu/Programs/Orlund");
    }
    return userDataFolder(environment, home) + QStringLiteral("/applications");
}

QString menuEntryName(const QString& os, const QString& version, bool mono) {
    if (os == u"Windows") return QStringLiteral("Godot %1%2.lnk").arg(version, flavourSuffix(mono));
    return QStringLiteral("orlund-godot-%1%2.desktop")
        .arg(version, mono ? QStringLiteral("-mono") : QString());
}

bool isInsideFolder(const QString& os, const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty()) return false;
    const Qt::CaseSensitivity sensitivity =
        os == u"Windows" ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // Windows' separators, read on any platform, so that its rules can be tried anywhere.
    const auto clean = [&os](QString text) {
        if (os == u"Windows") text.replace(u'\\', u'/');
        return QDir::cleanPath(text);
    };
    QString inside = clean(folder);
    if (!inside.endsWith(u'/')) inside += u'/';
    return clean(path).startsWith(inside, sensitivity);
}

QString menuEntryPath(const QString& version, bool mono) {
    return menuFolder(OS, QProcessEnvironment::systemEnvironment(), homeFolder()) + u'/' +
           menuEntryName(OS, version, mono);
}

void addMenuEntry(const QString& version, const QString& mono) {
    if (!hasMenu()) return;
    const std::optional<QString> editor = editorOf(version, mono, OS, false);
    if (!editor) return;
    const QString path = menuEntryPath(version, isMono(mono));
    QDir().mkpath(QFileInfo(path).path());
    const QString target = QFileInfo(*editor).absoluteFilePath();
    QString why;
    if (OS == u"Windows") {
        // A shortcut to the editor itself, which lends it its icon; one from an earlier install
        // may point elsewhere.
        QFile::remove(path);
        QFile shortcut(target);
        if (!shortcut.link(path)) why = shortcut.errorString();
    } else {
        QSaveFile file(path);
        const QByteArray text =
            menuEntryText(version, isMono(mono), target, absoluteInstallFolder()).toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            why = file.errorString();
    }
    if (!why.isEmpty())
        printError(
            QStringLiteral("Could not add Godot %1 to %2: %3").arg(version, menuName(), why));
}

void removeMenuEntry(const QString& version, const QString& mono) {
    if (!hasMenu()) return;
    const QString path = menuEntryPath(version, isMono(mono));
    if (isThere(path) && !QFile::remove(path))
        printError(QStringLiteral("Could not take Godot %1 off %2.").arg(version, menuName()));
}

void reconcileMenuEntries() {
    if (!hasMenu() || APP_PATH.isEmpty()) return;
    const QString folder = menuFolder(OS, QProcessEnvironment::systemEnvironment(), homeFolder());
    const bool windows = OS == u"Windows";
    const QString prefix = windows ? QStringLiteral("Godot ") : QStringLiteral("orlund-godot-");
    const QString suffix = windows ? QStringLiteral(".lnk") : QStringLiteral(".desktop");
    // Matched by hand, as Qt's name filter would (case aside): a filter would load the
    // expression engine at every start for this one look.
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::System)) {
        if (!file.fileName().startsWith(prefix, Qt::CaseInsensitive) ||
            !file.fileName().endsWith(suffix, Qt::CaseInsensitive))
            continue;
        const std::optional<std::pair<QString, bool>> entry = ownEntry(file);
        if (!entry) continue;
        const auto& [version, mono] = *entry;
        if (file.fileName() != menuEntryName(OS, version, mono)) continue; // not one we wrote
        if (!getFile(version, flavourText(mono))) QFile::remove(file.filePath());
    }
    for (const QString& mono : {flavourText(false), flavourText(true)})
        for (const QString& version : getAllFiles(mono)) {
            // A shortcut whose editor is gone is written anew, to the one installed now.
            if (!QFileInfo::exists(menuEntryPath(version, isMono(mono))))
                addMenuEntry(version, mono);
        }
}

} // namespace backend
