// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The editor plugins a project has switched on: project.godot's [editor_plugins] section, its
// line enabled=PackedStringArray("res://addons/NAME/plugin.cfg", ...) (PoolStringArray( ... ) in
// Godot 3). The file is the project's: one entry of that line changes, every other byte stays.
namespace backend {

// The plugin.cfg path Godot lists for the addon in folder `addonFolder` below the project
// ("addons/NAME"): "res://addons/NAME/plugin.cfg".
QString editorPluginPath(const QString& addonFolder);

// The plugins `projectGodot` lists as enabled, in its order.
QStringList enabledEditorPlugins(const QByteArray& projectGodot);

// `projectGodot` with `plugin` enabled: added at the end of the list, or as a new line, or a new
// section at the end of the file, written as Godot writes them (with the file's own line
// breaks). A plugin already listed leaves the text as it is.
QByteArray withEditorPluginEnabled(const QByteArray& projectGodot, const QString& plugin);

// `projectGodot` with `plugin` no longer enabled: taken out of the list; the line goes when the
// list is left empty, and the section when nothing else is left in it, as Godot leaves neither.
QByteArray withEditorPluginDisabled(const QByteArray& projectGodot, const QString& plugin);

} // namespace backend
