// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A plain listening socket on 127.0.0.1 for the connectivity probe. The kernel completes each
// connection on its own, so the probe succeeds while the test's thread is blocked in it; with a
// backlog of 0 the first connection fills the queue and every later one hangs until it times out.
class ProbeListener {
  public:
    explicit ProbeListener(int backlog = 16) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, backlog);
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        boundPort = ntohs(address.sin_port);
    }
    ~ProbeListener() { ::close(fd); }
    ProbeListener(const ProbeListener&) = delete;
    ProbeListener& operator=(const ProbeListener&) = delete;

    quint16 port() const { return boundPort; }

    // Accepts and closes what is waiting: the number of probes that got through since last time.
    int takeConnections() {
        int count = 0;
        for (int client = ::accept(fd, nullptr, nullptr); client >= 0;
             client = ::accept(fd, nullptr, nullptr)) {
            ::close(client);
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
    int fd = -1;
    quint16 boundPort = 0;

    static sockaddr_in loopback(quint16 port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
};
