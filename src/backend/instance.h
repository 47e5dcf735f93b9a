// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// One window for each data folder: a later start hands its request to the window that runs
// already, through a local socket that only the user can reach, and ends.
namespace backend {

// The socket's name for a data folder on `os`: a file inside the data folder on Linux, where
// only the user may enter (a hashed name in the temporary folder should the path be too long for
// a socket), and a named pipe named after it on Windows.
QString instanceSocketName(const QString& os, const QString& dataFolder);

// Hands `request` (one line, such as "raise") to the window already running for `dataFolder`;
// true when a window took it. A socket that a killed Orlund left behind answers false.
bool handOverToRunningWindow(const QString& os, const QString& dataFolder,
                             const QByteArray& request);

// Listens for later starts; `onRequest` hears each one's request. A socket a killed Orlund left
// behind is taken over. False when no socket could be made: this window then runs alone.
bool listenForLaterStarts(const QString& os, const QString& dataFolder,
                          const std::function<void(const QByteArray& request)>& onRequest);
// Closes the socket, so that a later start opens a window of its own.
void stopListening();

// The requests a later start hands over: "raise", or "open" with a project folder, encoded so
// that any path stays one line.
inline const QByteArray raiseRequest = "raise";
QByteArray openProjectRequest(const QString& folder);
// The project folder an "open" request names; nothing for any other request.
std::optional<QString> projectOfRequest(const QByteArray& request);

} // namespace backend
