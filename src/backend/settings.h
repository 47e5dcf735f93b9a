// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <memory>
#include <optional>

// The two user settings, the file that keeps them, and the values fixed at start-up.
namespace backend {

extern QString OS;      // platform name: "Linux" or "Windows"
extern QString APPDATA; // data folder, ending in a separator
extern bool FIRSTOPEN;  // the settings file did not exist at start-up
extern QString APP_PATH;
extern QString TOKEN;

struct Settings {
    QString appPath;
    QString token;
};

// The platform name as the operating system gives it ("Linux", "Windows", "Darwin", ...).
QString platformName();
// The current user's home folder: HOME (or the account's home when HOME is unset), or on
// Windows the user profile folder.
QString homeFolder();
// The user's data folder on Linux: XDG_DATA_HOME where it is absolute (a relative one is not to
// be used), else ~/.local/share below `home`.
QString userDataFolder(const QProcessEnvironment& environment, const QString& home);
// Where the settings live on `os` for the given home folder; nothing for unknown platforms.
std::optional<QString> dataFolderFor(const QString& os, const QString& home);

// Start-up: fixes OS and APPDATA, writes the first-run file when there is none, loads the
// settings, and clears what an interrupted write or unpack left behind. Throws
// std::runtime_error with a message for the user when the core cannot start.
void startCore();
void startCore(const QString& os, const QString& home);

// For the command line, which never writes the settings: fixes OS and APPDATA as startCore
// does and reads the settings file if there is one, writing and deleting nothing. Nothing when
// there is no file; throws with a message for the user when there is one that cannot be used.
std::optional<Settings> readSettingsOnly(const QString& os, const QString& home);

QString settingsFilePath();

// The file's exact bytes: one line of pure ASCII, {"appPath": "...", "token": "..."}.
QByteArray encodeSettings(const Settings& settings);
// Reads both members; throws when the bytes are not a JSON object holding both as texts.
Settings decodeSettings(const QByteArray& bytes);

// Replaces `path` whole, through a private temporary file renamed over it, so that a failed
// write leaves the old file intact and nobody else can ever read it. The reason on failure.
std::optional<QString> writePrivateFile(const QString& path, const QByteArray& bytes);

// A file opened to add to: each append lands whole at the file's end as it is at that moment,
// after whatever other programs added since it was opened, so that several programs adding to
// one file at once lose nothing of each other's. A file made here is its owner's alone.
class AppendingFile {
  public:
    explicit AppendingFile(const QString& path);
    ~AppendingFile();
    AppendingFile(const AppendingFile&) = delete;
    AppendingFile& operator=(const AppendingFile&) = delete;
    // Why it could not be opened; nothing when it is open.
    std::optional<QString> openError() const;
    // The reason when not all of `bytes` went in.
    std::optional<QString> append(const QByteArray& bytes);

  private:
    struct Open;
    std::unique_ptr<Open> open;
};

// Whether a file in the data folder is a temporary file of writePrivateFile's.
bool isWriterLeftover(const QString& fileName);
// Deletes the temporary files that writes cut short by a crash left in `folder`.
void removeWriterLeftovers(const QString& folder);
// The same for the settings file, which holds the token; throws on failure.
void writeSettingsFile(const QString& path, const QByteArray& bytes);

// Writes the file, then takes the values into memory; throws, changing nothing, when the write
// fails.
void suddenSet(const QString& appPath, const QString& token);
void updateSettings(const QString& appPath, const QString& token);
// Reads the file anew: false when the path or the token is empty. Throws when it cannot tell.
bool checkSettings();

} // namespace backend
