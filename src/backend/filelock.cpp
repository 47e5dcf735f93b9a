// SPDX-License-Identifier: MIT
#include "filelock.h"

#include "defaults.h"
#include "text.h"
#include "waiting.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTimer>

using namespace std::chrono_literals;

namespace backend {

namespace {

// A lock file that names no holder is one whose holder died between making it and writing its
// name in it; Qt never counts such a file as stale when it has no age limit.
constexpr qint64 namelessLockAgeMs = 60000;

// How often a waiting Orlund looks whether the lock is free again.
constexpr auto lookAgainEvery = 250ms;
// How long a wait without an event loop goes before it looks whether it was cancelled.
constexpr auto waitSlice = 100ms;

// A lock that counts as its dead holder's once older than `age`; with no age, only once its
// holder is seen to have died.
std::unique_ptr<QLockFile> lockAged(const QString& path, std::chrono::milliseconds age) {
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(int(age.count()));
    return lock;
}

// A lock gone unrenewed past its age that this user may not remove, such as one that another
// user's run left when it died: Qt never takes it, and a wait for it would never end. (On Windows
// a living holder's lock stays writable: the holder's handle keeps it, not its attributes.)
bool outOfReach(const QLockFile& lock) {
    if (lock.staleLockTime() <= 0) return false;
    const QFileInfo file(lock.fileName());
    return file.exists() && !file.isWritable() &&
           file.lastModified().msecsTo(QDateTime::currentDateTime()) > lock.staleLockTime();
}

} // namespace

std::unique_ptr<QLockFile> lifelongLock(const QString& path) {
    return lockAged(path, 0ms);
}

std::unique_ptr<QLockFile> sharedLock(const QString& path) {
    return lockAged(path, defaults().sharedLockAge);
}

std::unique_ptr<QLockFile> briefLock(const QString& path, std::chrono::milliseconds age) {
    return lockAged(path, age);
}

void renewSharedLock(const QLockFile& lock) {
    // Where the holder's own handle shuts others out (Windows), the system keeps a living
    // holder's lock from being removed, and this renewal fails harmlessly.
    QFile file(lock.fileName());
    // Never made anew: one that another machine took as stale is no longer this holder's.
    if (file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
}

QString lockHolder(const QLockFile& lock) {
    qint64 pid = 0;
    QString host;
    QString application;
    if (!lock.getLockInfo(&pid, &host, &application)) return {};
    // Its last change is only its last renewal.
    const QDateTime made = QFileInfo(lock.fileName()).birthTime();
    return QStringLiteral("process %1 on %2").arg(pid).arg(printable(host)) +
           (made.isValid() ? QStringLiteral(", since %1")
                                 .arg(made.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                           : QString());
}

bool take(QLockFile& lock) {
    if (lock.tryLock(0)) return true;
    qint64 pid = 0;
    QString host;
    QString application;
    // With an age limit, Qt itself counts a nameless file as stale once it is old, guarded
    // against another waiter removing it at the same moment.
    if (lock.error() != QLockFile::LockFailedError || lock.staleLockTime() > 0 ||
        lock.getLockInfo(&pid, &host, &application))
        return false;
    const QDateTime made = QFileInfo(lock.fileName()).lastModified();
    if (!made.isValid() || made.msecsTo(QDateTime::currentDateTime()) < namelessLockAgeMs)
        return false;
    lock.removeStaleLockFile();
    return lock.tryLock(0);
}

bool takeWithin(QLockFile& lock, std::chrono::milliseconds patience) {
    const QDeadlineTimer deadline(patience);
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        if (lock.tryLock(int(std::min<std::chrono::milliseconds>(left, waitSlice).count())))
            return true;
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired() ||
            actionCancelled())
            return false;
    }
}

LockTurn takeInTurn(QLockFile& lock, const std::function<void()>& waiting) {
    const auto heldByAnother = [&] {
        return !take(lock) && lock.error() == QLockFile::LockFailedError && !outOfReach(lock);
    };
    bool waited = false;
    if (heldByAnother()) {
        waited = true;
        waiting();
        QEventLoop loop;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (!heldByAnother()) loop.quit();
        });
        look.start(lookAgainEvery);
        waitIn(loop);
    }
    if (actionCancelled()) {
        if (lock.isLocked()) lock.unlock();
        return LockTurn::Cancelled;
    }
    if (lock.isLocked()) return waited ? LockTurn::TakenAfterWaiting : LockTurn::Taken;
    return lock.error() == QLockFile::LockFailedError ? LockTurn::OutOfReach : LockTurn::Unmade;
}

} // namespace backend
