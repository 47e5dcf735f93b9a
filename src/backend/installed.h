// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

// Starting and deleting an installed version, as installedVersion makes it up. Both answer 0 when
// the operation took place, 1 when it did not.
namespace backend {

// Starts the version's engines: its editor, never a console build.
int launch(const QString& cur_version, const QString& mono);
// Deletes every item of the version, the console twin with its editor; 0 only when nothing of the
// version is left, else 1 with a line for each item that stays.
int removeGodot(const QString& cur_version, const QString& mono);

// The editor of an installed version, as editorToStart picks it; nothing when the version is not
// installed or holds no editor.
std::optional<QString> editorOf(const QString& cur_version, const QString& mono, const QString& os,
                                bool console);

} // namespace backend
