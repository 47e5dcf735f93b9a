// SPDX-License-Identifier: MIT
#include "instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>
#endif

namespace backend {

namespace {

// What fits a Unix socket's address, with room to spare.
constexpr qsizetype longestSocketPath = 100;
const QByteArray taken = "ok\n";

QPointer<QLocalServer> server;

QString hashOf(const QString& dataFolder) {
    const QByteArray hash =
        QCryptographicHash::hash(dataFolder.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(hash.left(24));
}

bool fitsASocket(const QString& path) {
    return path.toLocal8Bit().size() <= longestSocketPath;
}

#ifdef Q_OS_WIN
// The account a process runs as, as its SID's text ("S-1-5-21-..."); empty when Windows does not
// say.
QString userOfProcess(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
    QString user;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(qsizetype(size), '\0');
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        const auto* owner = reinterpret_cast<const TOKEN_USER*>(buffer.constData());
        wchar_t* text = nullptr;
        if (ConvertSidToStringSidW(owner->User.Sid, &text)) {
            user = QString::fromWCharArray(text);
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return user;
}
#endif

QString thisUser() {
#ifdef Q_OS_WIN
    return userOfProcess(GetCurrentProcess());
#elif defined(Q_OS_UNIX)
    return QString::number(::geteuid());
#else
    return {};
#endif
}

// Whether the window at the other end of `socket` runs as this process's user: anyone may make
// a pipe of any name on Windows, and a socket file may be another user's.
bool servedByThisUser(const QLocalSocket& socket) {
#ifdef Q_OS_WIN
    ULONG serverId = 0;
    if (!GetNamedPipeServerProcessId(HANDLE(socket.socketDescriptor()), &serverId)) return false;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, serverId);
    if (!process) return false;
    const QString user = userOfProcess(process);
    CloseHandle(process);
    return !user.isEmpty() && user == thisUser();
#elif defined(Q_OS_LINUX)
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) ==
               0 &&
           peer.uid == ::geteuid();
#else
    Q_UNUSED(socket);
    return true;
#endif
}

// Listens on `name`, which only this user may reach. On Unix the socket is made in place with
// the user's permissions alone (the file mask says so for that moment), not in a temporary
// folder beside it and then moved into place, as Qt's own option makes it: a crash in between
// leaves that folder behind.
bool listenAs(QLocalServer& listener, const QString& name) {
#ifdef Q_OS_UNIX
    const mode_t formerMask = ::umask(S_IRWXG | S_IRWXO);
    const bool listening = listener.listen(name);
    ::umask(formerMask);
    return listening;
#else
    listener.setSocketOptions(QLocalServer::UserAccessOption);
    return listener.listen(name);
#endif
}

int remainingMs(const QDeadlineTimer& deadline) {
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

} // namespace

QString instanceSocketName(const QString& os, const QString& dataFolder, const QString& user,
                           const QString& runtimeFolder) {
    if (os == u"Windows") return QStringLiteral("orlund-%1-%2").arg(user, hashOf(dataFolder));
    const QString inDataFolder = dataFolder + QStringLiteral("window.socket");
    if (fitsASocket(inDataFolder)) return inDataFolder;
    if (!runtimeFolder.startsWith(u'/')) return {};
    const QString inRuntimeFolder =
        QDir(runtimeFolder).filePath(QStringLiteral("orlund-") + hashOf(dataFolder));
    return fitsASocket(inRuntimeFolder) ? inRuntimeFolder : QString();
}

QString instanceSocketName(const QString& os, const QString& dataFolder) {
    const QString user = thisUser();
    const QString name = instanceSocketName(os, dataFolder, user, QString());
    if (!name.isEmpty() || os == u"Windows") return name;
    // Asked for only when needed: Qt makes a private one where XDG_RUNTIME_DIR is not set, and
    // says so.
    return instanceSocketName(os, dataFolder, user,
                              QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
}

bool handOverToRunningWindow(const QString& os, const QString& dataFolder,
                             const QByteArray& request) {
    const QString name = instanceSocketName(os, dataFolder);
    if (name.isEmpty()) return false;
    const QDeadlineTimer deadline(answerWithinMs);
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(remainingMs(deadline)) || !servedByThisUser(socket)) return false;
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(remainingMs(deadline))) return false;
    // The window answers once it has taken the request; one that does not answer in time has
    // not taken it, as far as this start can tell.
    while (socket.bytesAvailable() < taken.size() &&
           socket.waitForReadyRead(remainingMs(deadline))) {
    }
    return socket.read(taken.size()) == taken;
}

bool listenForLaterStarts(const QString& os, const QString& dataFolder,
                          const std::function<void(const QByteArray&)>& onRequest) {
    const QString name = instanceSocketName(os, dataFolder);
    if (name.isEmpty()) return false;
    auto* listener = new QLocalServer;
    bool listening = listenAs(*listener, name);
    if (!listening && listener->serverError() == QAbstractSocket::AddressInUseError) {
        // Nobody answered this start's hand-over: what is there is a dead Orlund's socket, unless
        // another window started at the very same moment.
        QLocalSocket alive;
        alive.connectToServer(name);
        if (!alive.waitForConnected(answerWithinMs)) {
            QLocalServer::removeServer(name);
            listening = listenAs(*listener, name);
        }
    }
    if (!listening) {
        delete listener;
        return false;
    }
    QObject::connect(listener, &QLocalServer::newConnection, listener, [listener, onRequest] {
        while (QLocalSocket* client = listener->nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(
                client, &QLocalSocket::readyRead, client, [client, listener, onRequest] {
                    if (!client->canReadLine()) return;
                    const QByteArray request = client->readLine().trimmed();
                    client->write(taken);
                    client->flush();
                    // Not inside the socket's signal: the request may wait for the network in a
                    // nested loop, where the socket, its start gone, would be deleted under it.
                    QTimer::singleShot(0, listener, [onRequest, request] { onRequest(request); });
                });
        }
    });
    delete server;
    server = listener;
    return true;
}

void stopListening() {
    delete server;
}

void removeSocketLeftovers(const QString& dataFolder) {
    if (dataFolder.isEmpty()) return;
    static const QRegularExpression temporaryName(QStringLiteral("^\\.[A-Za-z0-9]{6}$"));
    const QDir::Filters everything =
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& folder :
         QDir(dataFolder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (folder.isSymLink() || !temporaryName.match(folder.fileName()).hasMatch()) continue;
        const QFileInfoList entries = QDir(folder.absoluteFilePath()).entryInfoList(everything);
        // A socket is neither a file, nor a folder, nor a link.
        const auto isSocket = [](const QFileInfo& entry) {
            return entry.fileName() == u"s" && !entry.isFile() && !entry.isDir() &&
                   !entry.isSymLink();
        };
        if (entries.size() > 1 || (entries.size() == 1 && !isSocket(entries.first()))) continue;
        if (!entries.isEmpty()) QFile::remove(entries.first().absoluteFilePath());
        QDir(dataFolder).rmdir(folder.fileName());
    }
}

QByteArray openProjectRequest(const QString& folder) {
    return "open " + folder.toUtf8().toPercentEncoding();
}

std::optional<QString> projectOfRequest(const QByteArray& request) {
    const QByteArray verb = "open ";
    if (!request.startsWith(verb) || request.size() == verb.size()) return std::nullopt;
    return QString::fromUtf8(QByteArray::fromPercentEncoding(request.mid(verb.size())));
}

} // namespace backend
