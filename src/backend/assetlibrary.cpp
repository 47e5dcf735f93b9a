// SPDX-License-Identifier: MIT
#include "assetlibrary.h"

#include "console.h"
#include "defaults.h"
#include "http.h"
#include "text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkRequest>

namespace backend {

namespace {

constexpr const char* baseVariable = "ORLUND_ASSET_LIBRARY";

// Enough for a search box: a longer list is better narrowed by more words than paged through.
constexpr int searchPageLength = 50;

// Untrusted text quoted in a fault, on one line and not so long that it hides the line's point;
// its blanks as they are, since a blank too many may be the fault.
QString shown(QString text) {
    for (QChar& c : text)
        if (c.isSpace()) c = u' ';
    const QString line = withoutControls(text);
    constexpr qsizetype most = 80;
    return u'"' + (line.size() > most ? line.left(most) + u'…' : line) + u'"';
}

// A member the API sends as text or as a number ("12" and 12 alike); empty for anything else.
QString textOf(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) return value.toVariant().toString();
    return {};
}

// `text` as an http(s) address that can go into a request as it is; nothing for any other text.
std::optional<QString> webAddress(const QString& text) {
    // Tolerant parsing would quietly encode blanks and control characters: they are refused.
    for (const QChar c : text)
        if (c.isSpace() || c.category() == QChar::Other_Control ||
            c.category() == QChar::Other_Format)
            return std::nullopt;
    const QUrl url(text);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != u"http" && url.scheme() != u"https"))
        return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}

bool isHex(const QString& text) {
    for (const QChar c : text)
        if (!isDigit(c) && !(c >= u'a' && c <= u'f') && !(c >= u'A' && c <= u'F')) return false;
    return true;
}

// The number without its leading zeros, as the library writes it: "012" names asset 12.
QString withoutLeadingZeros(const QString& id) {
    qsizetype at = 0;
    while (at + 1 < id.size() && id[at] == u'0')
        ++at;
    return id.mid(at);
}

// The summary of an asset record; nothing when its number is not one.
std::optional<AssetSummary> summaryOf(const QJsonObject& asset) {
    const QString id = textOf(asset.value(QStringLiteral("asset_id")));
    if (!isAssetId(id)) return std::nullopt;
    const auto text = [&asset](const char* member) {
        return printable(textOf(asset.value(QLatin1StringView(member))));
    };
    return AssetSummary{
        id,
        text("title"),
        text("author"),
        text("version_string"),
        text("support_level"),
        text("cost"),
        webAddress(textOf(asset.value(QStringLiteral("icon_url")))).value_or(QString()),
        text("godot_version")};
}

std::variant<QJsonObject, QString> replyObject(const QByteArray& body) {
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError)
        return QStringLiteral("the reply is not JSON (%1)").arg(parse.errorString());
    if (!document.isObject()) return QStringLiteral("the reply is not a JSON object");
    return document.object();
}

// Why an answer cannot be read, if it cannot: the transport's failure or the HTTP status.
std::optional<QString> replyFault(const HttpReply& reply) {
    const auto status = [&reply] {
        return QStringLiteral("it answered with HTTP status %1").arg(reply.status);
    };
    if (reply.status >= 400) return status();
    if (reply.error != QNetworkReply::NoError) return failureText(reply);
    if (reply.status < 200 || reply.status >= 300) return status();
    return std::nullopt;
}

// The root to ask; nothing, said, when ORLUND_ASSET_LIBRARY names no web address.
std::optional<QUrl> usableBase() {
    const QUrl base = assetLibraryBase();
    if (webAddress(base.toString(QUrl::FullyEncoded))) return base;
    printError(
        QStringLiteral("%1 is %2, which is no http or https address")
            .arg(QLatin1StringView(baseVariable), shown(qEnvironmentVariable(baseVariable))));
    return std::nullopt;
}

QString where(const QUrl& base) {
    return printable(base.toDisplayString());
}

QNetworkRequest jsonRequest(const QUrl& url) {
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    return request;
}

// `path` below the root's own path: the public root is not at the server's top.
QUrl below(const QUrl& base, const QString& path) {
    QUrl url = base;
    QString root = base.path(QUrl::FullyEncoded);
    while (root.endsWith(u'/'))
        root.chop(1);
    url.setPath(root + path, QUrl::TolerantMode);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace

QUrl assetLibraryBase() {
    const QString named = qEnvironmentVariable(baseVariable);
    return named.isEmpty() ? defaults().assetLibraryBase : QUrl(named);
}

bool isAssetId(const QString& id) {
    return !id.isEmpty() && digitsEnd(id, 0) == id.size();
}

QString assetGodotVersion(const QString& versionText) {
    const QString number = versionNumber(versionText);
    const qsizetype majorEnd = digitsEnd(number, 0);
    if (majorEnd == 0 || majorEnd == number.size() || number[majorEnd] != u'.') return {};
    const qsizetype minorEnd = digitsEnd(number, majorEnd + 1);
    if (minorEnd == majorEnd + 1) return {};
    // Only more numbers may follow: "4.3.1", never "4.3x" nor "4.3.".
    for (qsizetype at = minorEnd; at < number.size();) {
        const qsizetype end = digitsEnd(number, at + 1);
        if (number[at] != u'.' || end == at + 1) return {};
        at = end;
    }
    return number.left(minorEnd);
}

QUrl assetSearchUrl(const QUrl& base, const QString& text, const QString& godotVersion) {
    QByteArray query;
    const auto add = [&query](const char* name, const QString& value) {
        if (!query.isEmpty()) query += '&';
        // Everything but letters, digits and "-._~" encoded: a "+" left as it is reads as a blank.
        query += name + QByteArray("=") + QUrl::toPercentEncoding(value);
    };
    if (!text.isEmpty()) add("filter", text);
    if (!godotVersion.isEmpty()) add("godot_version", godotVersion);
    add("type", QStringLiteral("addon"));
    add("max_results", QString::number(searchPageLength));
    QUrl url = below(base, QStringLiteral("/asset"));
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QUrl assetDetailsUrl(const QUrl& base, const QString& id) {
    if (!isAssetId(id)) return {};
    return below(base, QStringLiteral("/asset/") + id);
}

std::variant<QList<AssetSummary>, QString> parseAssetSearch(const QByteArray& body) {
    const std::variant<QJsonObject, QString> reply = replyObject(body);
    if (const QString* fault = std::get_if<QString>(&reply)) return *fault;
    const QJsonValue results = std::get<QJsonObject>(reply).value(QStringLiteral("result"));
    if (!results.isArray()) return QStringLiteral("the reply holds no list of results");
    QList<AssetSummary> assets;
    for (qsizetype i = 0; i < results.toArray().size(); ++i) {
        const QJsonValue result = results.toArray().at(i);
        if (!result.isObject()) return QStringLiteral("its result %1 is no asset").arg(i + 1);
        if (std::optional<AssetSummary> asset = summaryOf(result.toObject()))
            assets.append(*std::move(asset));
    }
    return assets;
}

std::variant<AssetDetails, QString> parseAssetDetails(const QByteArray& body) {
    const std::variant<QJsonObject, QString> reply = replyObject(body);
    if (const QString* fault = std::get_if<QString>(&reply)) return *fault;
    const QJsonObject asset = std::get<QJsonObject>(reply);
    const std::optional<AssetSummary> summary = summaryOf(asset);
    if (!summary)
        return QStringLiteral("the asset's number %1 is not digits")
            .arg(shown(textOf(asset.value(QStringLiteral("asset_id")))));
    const QString download = textOf(asset.value(QStringLiteral("download_url")));
    const std::optional<QString> downloadUrl = webAddress(download);
    if (!downloadUrl)
        return QStringLiteral("the asset's download address %1 is no http or https address")
            .arg(shown(download));
    const QString hash = textOf(asset.value(QStringLiteral("download_hash")));
    if (!hash.isEmpty() && (hash.size() != 64 || !isHex(hash)))
        return QStringLiteral("the asset's download_hash %1 is no SHA-256 (64 hexadecimal digits)")
            .arg(shown(hash));
    return AssetDetails{
        *summary, *downloadUrl, hash.toLower(),
        webAddress(textOf(asset.value(QStringLiteral("browse_url")))).value_or(QString())};
}

std::optional<QList<AssetSummary>> searchAssets(const QString& text, const QString& godotVersion) {
    const std::optional<QUrl> base = usableBase();
    if (!base) return std::nullopt;
    const HttpReply reply = httpGet(jsonRequest(assetSearchUrl(*base, text, godotVersion)));
    std::variant<QList<AssetSummary>, QString> found =
        replyFault(reply) ? *replyFault(reply) : parseAssetSearch(reply.body);
    if (QList<AssetSummary>* assets = std::get_if<QList<AssetSummary>>(&found))
        return std::move(*assets);
    printError(QStringLiteral("Could not search the Asset Library at %1: %2")
                   .arg(where(*base), std::get<QString>(found)));
    return std::nullopt;
}

std::optional<AssetDetails> assetDetails(const QString& id) {
    if (!isAssetId(id)) {
        printError(QStringLiteral("%1 is no asset number of the Asset Library: it is digits only")
                       .arg(shown(id)));
        return std::nullopt;
    }
    const std::optional<QUrl> base = usableBase();
    if (!base) return std::nullopt;
    const QString number = withoutLeadingZeros(id);
    const HttpReply reply = httpGet(jsonRequest(assetDetailsUrl(*base, number)));
    if (reply.status == 404) {
        printError(QStringLiteral("No asset %1 in the Asset Library at %2").arg(id, where(*base)));
        return std::nullopt;
    }
    std::variant<AssetDetails, QString> found =
        replyFault(reply) ? *replyFault(reply) : parseAssetDetails(reply.body);
    if (const AssetDetails* details = std::get_if<AssetDetails>(&found);
        details && withoutLeadingZeros(details->summary.id) != number)
        found = QStringLiteral("it answered with asset %1").arg(details->summary.id);
    if (AssetDetails* details = std::get_if<AssetDetails>(&found)) return std::move(*details);
    printError(QStringLiteral("Could not get asset %1 from the Asset Library at %2: %3")
                   .arg(id, where(*base), std::get<QString>(found)));
    return std::nullopt;
}

QString assetLine(const AssetSummary& asset) {
    return QStringList{asset.id,     asset.title,        asset.version,
                       asset.author, asset.supportLevel, asset.license}
        .join(u'\t');
}

} // namespace backend
