// SPDX-License-Identifier: MIT
#pragma once

#include "fakegithub.h"

#include <QThread>

#include <functional>
#include <memory>

// A FakeGitHub that serves from a thread of its own, as a real host does from another machine:
// what the client does meanwhile never holds the answers up, and serving costs the client
// nothing. `setUp` runs on that thread before anything is served.
class FakeGitHubThread {
  public:
    explicit FakeGitHubThread(const std::function<void(FakeGitHub&)>& setUp) {
        thread.start();
        inThread.moveToThread(&thread);
        onThread([&] {
            server = std::make_unique<FakeGitHub>();
            setUp(*server);
        });
    }
    ~FakeGitHubThread() {
        onThread([this] { server.reset(); });
        thread.quit();
        thread.wait();
    }
    FakeGitHubThread(const FakeGitHubThread&) = delete;
    FakeGitHubThread& operator=(const FakeGitHubThread&) = delete;

    const FakeGitHub& host() const { return *server; }

  private:
    QThread thread;
    QObject inThread;
    std::unique_ptr<FakeGitHub> server;

    void onThread(const std::function<void()>& work) {
        QMetaObject::invokeMethod(&inThread, work, Qt::BlockingQueuedConnection);
    }
};
