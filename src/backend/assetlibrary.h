// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

// Godot's Asset Library, as a catalogue of addons: a search by words, and one asset's details
// with the zip to install. Its replies come from outside: every member is checked before it is
// used, and its text made printable, so what is kept here can go into a path, a URL or a line.
namespace backend {

struct AssetSummary {
    QString id;    // the asset's number: ASCII digits only
    QString title; // text members: printable, one line without tabs
    QString author;
    QString version;      // its version_string, such as "1.2.0"
    QString supportLevel; // "official", "community" or "testing"
    QString license;      // "MIT", ...
    QString iconUrl;      // http(s), or empty
    QString godotVersion; // the engine's "major.minor" it was made for
    friend bool operator==(const AssetSummary&, const AssetSummary&) = default;
};

struct AssetDetails {
    AssetSummary summary;
    QString downloadUrl;  // http(s), never empty
    QString downloadHash; // the zip's SHA-256 in lower-case hex, or empty when none is published
    QString browseUrl;    // http(s), or empty
    friend bool operator==(const AssetDetails&, const AssetDetails&) = default;
};

// The API's root: ORLUND_ASSET_LIBRARY when it is set, else the public Asset Library's.
QUrl assetLibraryBase();

// Whether `id` can be an asset's number: ASCII digits, at least one. It goes into a URL's path.
bool isAssetId(const QString& id);

// The engine's "major.minor" that the Asset Library files assets under, from a version text
// ("4.3-stable", "4.3.1-rc2", "4.3" all give "4.3"); empty when the text starts with no
// "major.minor" number.
QString assetGodotVersion(const QString& versionText);

// The search for addons whose words hold `text`, made for `godotVersion` ("4.3"); either may be
// empty, and is then left out of the query. The text is percent-encoded whole, "+" and "&" too,
// so that the server reads the words as they were typed.
QUrl assetSearchUrl(const QUrl& base, const QString& text, const QString& godotVersion);
// One asset's details; an empty URL when `id` is no asset number.
QUrl assetDetailsUrl(const QUrl& base, const QString& id);

// The assets of a search reply, in its order (the first page), or the fault in the reply. A
// result without a usable number (not digits, such as "1/2") names nothing that could be asked
// for or installed: it is left out.
std::variant<QList<AssetSummary>, QString> parseAssetSearch(const QByteArray& body);
// The asset of a details reply, or its fault: a number that is not digits, a download address
// that is not http(s), a download_hash that is neither empty nor 64 hexadecimal digits.
std::variant<AssetDetails, QString> parseAssetDetails(const QByteArray& body);

// The first page of a search; nothing when it failed, which is said in one line on standard
// error.
std::optional<QList<AssetSummary>> searchAssets(const QString& text, const QString& godotVersion);
// The asset numbered `id`; nothing when there is none ("No asset 12 in the Asset Library at
// ROOT") or the query failed, said in one line on standard error.
std::optional<AssetDetails> assetDetails(const QString& id);

// What `orlund addons search` prints for one result: its number, title, version, author, support
// level and licence, separated by tabs.
QString assetLine(const AssetSummary& asset);

} // namespace backend
