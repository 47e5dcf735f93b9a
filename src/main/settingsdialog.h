// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

class QWidget;

// The settings dialog: the install folder and the token. Any number may be open at once; they
// share one install-folder text, the token field is each dialog's own.
namespace ui {

extern QString app_path; // shown by every open dialog's path field

void openSettings();

// The folder a person picks in a chooser titled `title`, opened at `start`; empty on cancel.
QString chooseFolder(QWidget* owner, const QString& title, const QString& start);

namespace testing {
// Replaces the platform's folder chooser: answers the chosen folder, or an empty text on cancel.
// An empty function puts the platform's back.
void setFolderChooser(std::function<QString(QWidget* owner, const QString& start)> chooser);
} // namespace testing

} // namespace ui
