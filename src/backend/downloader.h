#pragma once

#include "digest.h"
#include "process.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

#include <optional>

// Installing one engine version: the fitting archive of its release is fetched into the install
// folder with curl, checked against the release's published checksum, and unpacked there.
namespace backend {

inline const QString downloadFileName = QStringLiteral("Godot.zip");

// 0 when the version is installed, 1 otherwise.
int downloadGodot(const QString& cur_version, const QString& mono);

// The assets of the first release whose tag is `tag`; empty when there is none.
QJsonArray getAssets(const QJsonValue& response, const QString& tag);

// Fetches, verifies when a checksum is given, unpacks into the install folder and deletes the
// download file: 0 on success, 1 otherwise.
int downloadCmd(const QString& asset_url, const std::optional<Checksum>& expected = std::nullopt);

// The command lines, for a platform: fetching `url` to `archive`, and unpacking it into `folder`.
Command fetchCommand(const QString& url, const QString& archive);
Command unpackCommand(const QString& os, const QString& archive, const QString& folder);

} // namespace backend
