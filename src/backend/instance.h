// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// One window for each data folder: a later start hands its request to the window that runs
// already, through a local socket that only the user can reach, and ends.
namespace backend {

// The socket's name for a data folder on `os`, for `user` (the account's SID on Windows): on
// Linux a file inside the data folder, or, should that path be too long for a socket, a hashed
// name in the user's own runtime folder (`runtimeFolder`, XDG_RUNTIME_DIR), never in the
// temporary folder that every user shares; empty when neither fits. On Windows, where every
// user's pipes share one namespace, a named pipe named after the user and the data folder.
QString instanceSocketName(const QString& os, const QString& dataFolder, const QString& user,
                           const QString& runtimeFolder);
// The same for this process's user and runtime folder.
QString instanceSocketName(const QString& os, const QString& dataFolder);

// Hands `request` (one line, such as "raise") to the window already running for `dataFolder`;
// true when a window of this same user took it and said so within answerWithinMs. A socket that
// a killed Orlund left behind, another user's, or a window that hangs answers false: this start
// then opens a window of its own.
inline constexpr int answerWithinMs = 2000;
bool handOverToRunningWindow(const QString& os, const QString& dataFolder,
                             const QByteArray& request);

// Listens for later starts; `onRequest` hears each one's request. A socket a killed Orlund left
// behind is taken over. False when no socket could be made: this window then runs alone.
bool listenForLaterStarts(const QString& os, const QString& dataFolder,
                          const std::function<void(const QByteArray& request)>& onRequest);
// Closes the socket, so that a later start opens a window of its own.
void stopListening();

// Deletes from `dataFolder` the temporary folders in which Qt made Orlund's socket before moving
// it into place, left there by a crash: hidden folders named like ".AbCdEf" holding nothing, or
// nothing but a socket named "s". Orlund makes its socket in place now, so no running Orlund
// uses one; a folder holding anything else is not such a leftover and stays.
void removeSocketLeftovers(const QString& dataFolder);

// The requests a later start hands over: "raise", or "open" with a project folder, encoded so
// that any path stays one line.
inline const QByteArray raiseRequest = "raise";
QByteArray openProjectRequest(const QString& folder);
// The project folder an "open" request names; nothing for any other request.
std::optional<QString> projectOfRequest(const QByteArray& request);

} // namespace backend
