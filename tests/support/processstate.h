// SPDX-License-Identifier: MIT
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#endif

// What Linux tells of another process of the test's own, read from /proc, so that a test waits
// for the state it needs (a handler in place, a signal taken, a write that blocks) rather than
// for a while. False where that cannot be read.
namespace fixture {

#ifdef Q_OS_LINUX
// The mask that /proc/PID/status gives in the line that starts with `field`.
inline quint64 signalMask(qint64 pid, const QByteArray& field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().toULongLong(nullptr, 16);
    return 0;
}

inline quint64 bitOf(int signal) {
    return quint64(1) << (signal - 1);
}

// The process has a handler of its own for `signal`.
inline bool catches(qint64 pid, int signal) {
    return (signalMask(pid, "SigCgt") & bitOf(signal)) != 0;
}

// `signal` was sent to the process and its handler has not taken it yet.
inline bool pending(qint64 pid, int signal) {
    return ((signalMask(pid, "SigPnd") | signalMask(pid, "ShdPnd")) & bitOf(signal)) != 0;
}

// The process waits in a write to its descriptor `descriptor`, such as a pipe that is full.
inline bool blockedWriting(qint64 pid, int descriptor) {
    QFile call(QStringLiteral("/proc/%1/syscall").arg(pid));
    if (!call.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> words = call.readAll().split(' ');
    return words.size() > 1 && words[0] == QByteArray::number(SYS_write) &&
           words[1].toLongLong(nullptr, 16) == descriptor;
}

// The process may map no more than `bytes`: a program that reads without end fails soon, where
// it would otherwise take the machine's memory from everything else running.
inline void limitMemory(QProcess& process, qint64 bytes) {
    process.setChildProcessModifier([bytes] {
        const struct rlimit limit = {rlim_t(bytes), rlim_t(bytes)};
        ::setrlimit(RLIMIT_AS, &limit);
    });
}
#endif

} // namespace fixture
