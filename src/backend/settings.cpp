// SPDX-License-Identifier: MIT
#include "settings.h"

#include "downloader.h"
#include "instance.h"
#include "text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSysInfo>

#include <stdexcept>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace backend {

QString OS;
QString APPDATA;
bool FIRSTOPEN = false;
QString APP_PATH;
QString TOKEN;

namespace {

const QString settingsFileName = QStringLiteral("settings.json");

[[noreturn]] void fail(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

void appendJsonText(QByteArray& out, const QString& text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"': out += "\\\""; break;
        case u'\\': out += "\\\\"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        default:
            if (u >= 0x20 && u < 0x7f) {
                out += char(u);
            } else {
                // Everything else, surrogate halves included, as \uXXXX: the file stays ASCII.
                out += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4)
                    out += hex[(u >> shift) & 0xf];
            }
        }
    }
    out += '"';
}

QJsonObject parseObject(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        fail(QStringLiteral("it is not valid JSON (%1 at byte %2)")
                 .arg(error.errorString())
                 .arg(error.offset));
    if (!document.isObject()) fail(QStringLiteral("it does not hold a JSON object"));
    return document.object();
}

QString textMember(const QJsonObject& object, const QString& name) {
    const QJsonValue value = object.value(name);
    if (value.isUndefined()) fail(QStringLiteral("it has no \"%1\" member").arg(name));
    if (!value.isString()) fail(QStringLiteral("its \"%1\" member is not a text").arg(name));
    return value.toString();
}

Settings settingsFrom(const QJsonObject& object) {
    return {textMember(object, QStringLiteral("appPath")),
            textMember(object, QStringLiteral("token"))};
}

// Runs `read` on the settings file's content, turning any complaint into one message that
// names the file.
template <typename Read> auto readSettingsFile(Read read) {
    const QString path = settingsFilePath();
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) fail(file.errorString());
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) fail(file.errorString());
        return read(parseObject(bytes));
    } catch (const std::runtime_error& error) {
        fail(QStringLiteral("Cannot use the settings file %1: %2")
                 .arg(path, QString::fromLocal8Bit(error.what())));
    }
}

} // namespace

QString platformName() {
    const QString kernel = QSysInfo::kernelType();
    if (kernel == u"linux") return QStringLiteral("Linux");
    if (kernel == u"winnt") return QStringLiteral("Windows");
    if (kernel == u"darwin") return QStringLiteral("Darwin");
    return kernel;
}

QString userDataFolder(const QProcessEnvironment& environment, const QString& home) {
    const QString xdg = environment.value(QStringLiteral("XDG_DATA_HOME"));
    return xdg.startsWith(u'/') || QDir::isAbsolutePath(xdg)
               ? xdg
               : home + QStringLiteral("/.local/share");
}

QString homeFolder() {
#ifdef Q_OS_UNIX
    if (qEnvironmentVariableIsSet("HOME")) return qEnvironmentVariable("HOME");
    if (const passwd* account = getpwuid(getuid())) return QString::fromLocal8Bit(account->pw_dir);
    return {};
#else
    // %USERPROFILE%, as the system sets it and as a user can change it for one start, like
    // HOME elsewhere; Qt's answer, the account's profile, where it is unset.
    if (qEnvironmentVariableIsSet("USERPROFILE")) return qEnvironmentVariable("USERPROFILE");
    return QDir::toNativeSeparators(QDir::homePath());
#endif
}

std::optional<QString> dataFolderFor(const QString& os, const QString& home) {
    if (os == u"Linux") return home + QStringLiteral("/.orlund_data/");
    if (os == u"Windows") return home + QStringLiteral("\\AppData\\Roaming\\Orlund\\");
    return std::nullopt;
}

QString settingsFilePath() {
    return APPDATA + settingsFileName;
}

void startCore() {
    startCore(platformName(), homeFolder());
}

void startCore(const QString& os, const QString& home) {
    OS = os;
    const std::optional<QString> dataFolder = dataFolderFor(os, home);
    if (!dataFolder)
        fail(QStringLiteral("Orlund runs on Linux and Windows only, not on %1.").arg(os));
    APPDATA = *dataFolder;

    const QString path = settingsFilePath();
    FIRSTOPEN = !QFileInfo::exists(path);
    if (FIRSTOPEN) {
        // Only the folder itself: a missing parent shows up as a failed write just below.
        QDir().mkdir(APPDATA);
        writeSettingsFile(path, encodeSettings({}));
    }
    const Settings stored = readSettingsFile(settingsFrom);
    updateSettings(stored.appPath, stored.token);
    removeWriterLeftovers(APPDATA);
    removeSocketLeftovers(APPDATA);
    // A download that the last run never finished left its download file, or its staging
    // folder with perhaps an older copy waiting there to be put back.
    removeAbandonedDownloads();
}

std::optional<Settings> readSettingsOnly(const QString& os, const QString& home) {
    OS = os;
    const std::optional<QString> dataFolder = dataFolderFor(os, home);
    if (!dataFolder)
        fail(QStringLiteral("Orlund runs on Linux and Windows only, not on %1.").arg(os));
    APPDATA = *dataFolder;
    if (!QFileInfo::exists(settingsFilePath())) return std::nullopt;
    return readSettingsFile(settingsFrom);
}

QByteArray encodeSettings(const Settings& settings) {
    QByteArray out = "{\"appPath\": ";
    appendJsonText(out, settings.appPath);
    out += ", \"token\": ";
    appendJsonText(out, settings.token);
    out += '}';
    return out;
}

Settings decodeSettings(const QByteArray& bytes) {
    return settingsFrom(parseObject(bytes));
}

std::optional<QString> writePrivateFile(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes beside the file and replaces it whole on commit, after a flush to disk,
    // so that a crash leaves the old file or the new one; on Windows it replaces an existing file
    // as the system allows, where a plain rename over it fails.
    QSaveFile file(path);
    // Unbuffered: Qt 6.4 commits a file whose buffered write failed on the flush in close().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
    // Readable by the owner alone before a byte is in it, whatever the umask or the old file.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return file.errorString();
    if (file.write(bytes) != bytes.size() || !file.commit()) return file.errorString();
    return std::nullopt;
}

#ifdef Q_OS_WIN
// Qt's Append seeks to the end once, as the file is opened, and then writes there: a program
// that added to the file meanwhile has its bytes written over. A handle that may only append
// writes each time at the end as it is then, as O_APPEND does elsewhere. (The C library's
// _O_APPEND seeks before each write, which is no better.)
struct AppendingFile::Open {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::optional<QString> error;
    ~Open() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

AppendingFile::AppendingFile(const QString& path) : open(std::make_unique<Open>()) {
    // Made by Qt, which gives a new file its owner alone; one that is there already stays as
    // it is.
    if (QFile made(path); made.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                                    QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        made.close();
    open->handle = CreateFileW(
        reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), FILE_APPEND_DATA,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (open->handle == INVALID_HANDLE_VALUE) open->error = qt_error_string(int(GetLastError()));
}

std::optional<QString> AppendingFile::append(const QByteArray& bytes) {
    if (open->error) return open->error;
    DWORD written = 0;
    // One write: what goes in together lands together.
    if (!WriteFile(open->handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr))
        return qt_error_string(int(GetLastError()));
    if (qsizetype(written) != bytes.size())
        return QStringLiteral("%1 of %2 bytes written").arg(written).arg(bytes.size());
    return std::nullopt;
}
#else
struct AppendingFile::Open {
    QFile file;
    std::optional<QString> error;
};

AppendingFile::AppendingFile(const QString& path) : open(std::make_unique<Open>()) {
    open->file.setFileName(path);
    // O_APPEND: each write lands at the end as it is then.
    if (!open->file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        open->error = open->file.errorString();
}

std::optional<QString> AppendingFile::append(const QByteArray& bytes) {
    if (open->error) return open->error;
    if (open->file.write(bytes) != bytes.size()) return open->file.errorString();
    return std::nullopt;
}
#endif

AppendingFile::~AppendingFile() = default;

std::optional<QString> AppendingFile::openError() const {
    return open->error;
}

bool isWriterLeftover(const QString& fileName) {
    // NAME.XXXXXX, as QSaveFile names its temporary file. Read by hand: a pattern would load the
    // expression engine at every start for this one look.
    const QStringView name(fileName);
    if (name.size() < 8 || name[name.size() - 7] != u'.') return false;
    for (const QChar c : name.last(6))
        if (!(isDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) return false;
    const QStringView file = name.chopped(7);
    const QLatin1StringView cache(".releases.cache");
    return file == u"settings.json" || file == u"projects.json" || file == u"updates.json" ||
           file == u"usage.log" || file == cache.sliced(1) ||
           (file.size() > cache.size() && file.endsWith(cache));
}

void removeWriterLeftovers(const QString& folder) {
    if (folder.isEmpty()) return;
    // A writer holds its temporary file for a moment only; one that old was left by a crash, and
    // a younger one may be another running Orlund's, in the middle of its write.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-60);
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
        if (isWriterLeftover(entry.fileName()) && entry.lastModified().toUTC() < before)
            QFile::remove(entry.absoluteFilePath());
}

void writeSettingsFile(const QString& path, const QByteArray& bytes) {
    if (const std::optional<QString> why = writePrivateFile(path, bytes))
        fail(QStringLiteral("Cannot write the settings file %1: %2").arg(path, *why));
}

void suddenSet(const QString& appPath, const QString& token) {
    writeSettingsFile(settingsFilePath(), encodeSettings({appPath, token}));
    updateSettings(appPath, token);
}

void updateSettings(const QString& appPath, const QString& token) {
    APP_PATH = appPath;
    TOKEN = token;
}

bool checkSettings() {
    return readSettingsFile([](const QJsonObject& object) {
        // The token is not looked at when the path is empty: either way the answer is no.
        if (textMember(object, QStringLiteral("appPath")).isEmpty()) return false;
        return !textMember(object, QStringLiteral("token")).isEmpty();
    });
}

} // namespace backend
