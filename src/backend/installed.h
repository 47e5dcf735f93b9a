// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

// Starting and deleting an installed version, found through getFile. Both answer 0 when the
// operation took place, 1 when it did not.
namespace backend {

int launch(const QString& cur_version, const QString& mono);
int removeGodot(const QString& cur_version, const QString& mono);

// The editor of an installed version, as a command line starts it: of the files Launch would
// start, the one whose name lacks "_console"; on Windows, with `console`, the "_console" one
// where there is one, since only it passes the editor's output and exit status to a console.
// Nothing when the version is not installed or holds no such file.
std::optional<QString> editorOf(const QString& cur_version, const QString& mono, const QString& os,
                                bool console);

} // namespace backend
