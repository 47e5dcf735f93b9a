// SPDX-License-Identifier: MIT
#pragma once

#include "fakegithub.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

// Godot's Asset Library on 127.0.0.1, served by the fake GitHub's server: the search and each
// asset's details below the API's root, which lies below the host's top as the public library's
// does, and each asset's zip on the same server, so that its download_url leads back to loopback.
// Its members are text, numbers too, as the public library sends them.
class FakeAssetLibrary {
  public:
    struct Asset {
        QString id; // its number
        QString title;
        QString author = QStringLiteral("Someone");
        QString version = QStringLiteral("1.0"); // version_string
        QString godotVersion = QStringLiteral("4.3");
        QString supportLevel = QStringLiteral("community");
        QString license = QStringLiteral("MIT"); // cost
        QByteArray zip;
        bool publishHash = true; // download_hash: the zip's SHA-256, else empty as on many assets
    };

    explicit FakeAssetLibrary(FakeGitHub::Tls tls = FakeGitHub::Tls::None) : http(tls) {
        http.routeBy(searchPath(),
                     [this](const FakeGitHub::Request& request) { return search(request); });
    }

    // The API's root, for backend::testing::setAssetLibraryBase or ORLUND_ASSET_LIBRARY.
    QUrl base() const { return http.url(QString::fromLatin1(root)); }

    // Adds the asset, or puts this one in the place of the one of its number: a new version.
    void add(const Asset& asset) {
        const auto same = [&asset](const Asset& other) { return other.id == asset.id; };
        if (const auto at = std::find_if(assets.begin(), assets.end(), same); at != assets.end())
            *at = asset;
        else
            assets.append(asset);
        ++edits[asset.id];
        http.route(downloadPath(asset.id), {200, asset.zip, {{"Content-Type", "application/zip"}}});
        routeDetails(asset);
    }
    // These members of the asset's details reply in place of what add made of them, for a reply
    // gone wrong: a download_url that is no web address, a download_hash that is none.
    void setDetails(const QString& id, const QJsonObject& members) {
        changed[id] = members;
        for (const Asset& asset : std::as_const(assets))
            if (asset.id == id) routeDetails(asset);
    }

    QString searchPath() const { return QString::fromLatin1(root) + QStringLiteral("/asset"); }
    QString detailsPath(const QString& id) const { return searchPath() + u'/' + id; }
    QString downloadPath(const QString& id) const {
        return QStringLiteral("/files/asset-%1.zip").arg(id);
    }
    QUrl downloadUrl(const QString& id) const { return http.url(downloadPath(id)); }

    // Every request the server saw, in order; each search alone; the value of one of a request's
    // query items as the library's server reads it, a "+" as a blank.
    const QList<FakeGitHub::Request>& requests() const { return http.requests; }
    QList<FakeGitHub::Request> searches() const { return http.requestsFor(searchPath()); }
    static std::optional<QString> formValue(const QUrl& url, const QString& name) {
        for (const QByteArray& item : url.query(QUrl::FullyEncoded).toLatin1().split('&')) {
            const qsizetype equals = item.indexOf('=');
            const auto decoded = [](QByteArray text) {
                return QString::fromUtf8(QByteArray::fromPercentEncoding(text.replace('+', ' ')));
            };
            if (decoded(item.left(equals < 0 ? item.size() : equals)) == name)
                return decoded(equals < 0 ? QByteArray() : item.mid(equals + 1));
        }
        return std::nullopt;
    }

    // The server itself, to answer a path otherwise (a stall, a fault): a route set there wins.
    FakeGitHub& server() { return http; }

  private:
    static constexpr const char* root = "/asset-library/api";
    FakeGitHub http;
    QList<Asset> assets; // in the order added
    QHash<QString, int> edits;
    QHash<QString, QJsonObject> changed;

    QJsonObject summary(const Asset& asset) const {
        return {{"asset_id", asset.id},
                {"title", asset.title},
                {"author", asset.author},
                {"author_id", "1"},
                {"category", "Tools"},
                {"category_id", "5"},
                {"godot_version", asset.godotVersion},
                {"rating", "0"},
                {"cost", asset.license},
                {"support_level", asset.supportLevel},
                {"icon_url", http.url(QStringLiteral("/icons/%1.png").arg(asset.id)).toString()},
                {"version", QString::number(edits.value(asset.id))},
                {"version_string", asset.version},
                {"modify_date", "2024-05-01 12:00:00"}};
    }

    void routeDetails(const Asset& asset) {
        QJsonObject details = summary(asset);
        const QString hash =
            asset.publishHash
                ? QString::fromLatin1(
                      QCryptographicHash::hash(asset.zip, QCryptographicHash::Sha256).toHex())
                : QString();
        details.insert("download_provider", "Custom");
        details.insert("download_commit", downloadUrl(asset.id).toString());
        details.insert("download_url", downloadUrl(asset.id).toString());
        details.insert("download_hash", hash);
        details.insert("browse_url", http.url(QStringLiteral("/browse/") + asset.id).toString());
        details.insert("description", asset.title);
        details.insert("previews", QJsonArray());
        const QJsonObject members = changed.value(asset.id);
        for (auto member = members.begin(); member != members.end(); ++member)
            details.insert(member.key(), member.value());
        http.routeJson(detailsPath(asset.id), details);
    }

    // Titles holding the filter, whatever its case; with a godot_version, the assets of that major
    // version made for its minor one or an earlier one; max_results a page, as the library pages.
    FakeGitHub::Response search(const FakeGitHub::Request& request) const {
        const QString filter = formValue(request.url, QStringLiteral("filter")).value_or("");
        const QString engine = formValue(request.url, QStringLiteral("godot_version")).value_or("");
        const QString type = formValue(request.url, QStringLiteral("type")).value_or("any");
        const int length = qBound(
            1, formValue(request.url, QStringLiteral("max_results")).value_or("10").toInt(), 500);
        const int page =
            qMax(0, formValue(request.url, QStringLiteral("page")).value_or("").toInt());
        const auto fits = [&](const Asset& asset) {
            if (!asset.title.contains(filter, Qt::CaseInsensitive)) return false;
            if (type != u"addon" && type != u"any") return false;
            if (engine.isEmpty()) return true;
            const QStringList wanted = engine.split(u'.');
            const QStringList made = asset.godotVersion.split(u'.');
            return made.value(0) == wanted.value(0) &&
                   made.value(1).toInt() <= wanted.value(1).toInt();
        };
        QJsonArray found;
        for (const Asset& asset : assets)
            if (fits(asset)) found.append(summary(asset));
        QJsonArray shown;
        for (qsizetype i = qsizetype(page) * length; i < found.size() && i < (page + 1) * length;
             ++i)
            shown.append(found[i]);
        const QJsonObject reply{{"result", shown},
                                {"page", page},
                                {"pages", int((found.size() + length - 1) / length)},
                                {"page_length", length},
                                {"total_items", int(found.size())}};
        return {200, QJsonDocument(reply).toJson(), {{"Content-Type", "application/json"}}};
    }
};
