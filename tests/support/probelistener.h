// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

// A plain listening socket on 127.0.0.1 for the connectivity probe. The kernel completes each
// connection on its own, so the probe succeeds while the test's thread is blocked in it; with a
// backlog of 0 the first connection fills the queue and every later one hangs until it times out.
class ProbeListener {
#ifdef Q_OS_WIN
    using Socket = SOCKET;
    using Length = int;
    static void closeSocket(Socket socket) {
        ::closesocket(socket);
    }
    static void neverBlock(Socket socket) {
        u_long on = 1;
        ::ioctlsocket(socket, FIONBIO, &on);
    }
    static bool valid(Socket socket) {
        return socket != INVALID_SOCKET;
    }
#else
    using Socket = int;
    using Length = socklen_t;
    static void closeSocket(Socket socket) {
        ::close(socket);
    }
    static void neverBlock(Socket socket) {
        ::fcntl(socket, F_SETFL, O_NONBLOCK);
    }
    static bool valid(Socket socket) {
        return socket >= 0;
    }
#endif

  public:
    explicit ProbeListener(int backlog = 16) {
#ifdef Q_OS_WIN
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
#endif
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, backlog);
        neverBlock(fd);
        Length length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        boundPort = ntohs(address.sin_port);
    }
    ~ProbeListener() {
        closeSocket(fd);
    }
    ProbeListener(const ProbeListener&) = delete;
    ProbeListener& operator=(const ProbeListener&) = delete;

    quint16 port() const {
        return boundPort;
    }

    // Accepts and closes what is waiting: the number of probes that got through since last time.
    int takeConnections() {
        int count = 0;
        for (Socket client = ::accept(fd, nullptr, nullptr); valid(client);
             client = ::accept(fd, nullptr, nullptr)) {
            closeSocket(client);
            ++count;
        }
        return count;
    }

    // A port on which nothing listens: a connection there is refused at once, as when offline.
    static quint16 closedPort() {
        ProbeListener listener;
        return listener.port();
    }

  private:
    Socket fd;
    quint16 boundPort = 0;

    static sockaddr_in loopback(quint16 port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
};
