// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class QWidget;

// The Addons window of one project: its addons as `orlund addons` lists them, and Add…, Update
// and Remove, which do what `orlund addons add`, `update` and `remove` do, to the same files.
// Add… searches the Asset Library for the project's engine version as the user types, or takes a
// git URL, a zip URL or a folder. Files the user changed are named, and replaced only when the
// user says so.
namespace ui {

// Opens the window of the project in `projectFolder`, titled with `projectName`, or brings it to
// the front when it is open already.
void openAddonsWindow(QWidget* parent, const QString& projectFolder, const QString& projectName);

// Where the icon at `url` of the asset numbered `id` is kept once fetched: in the data folder,
// named by the asset and its address, so that an asset given a new icon fetches it anew.
QString assetIconFile(const QString& id, const QString& url);

} // namespace ui
