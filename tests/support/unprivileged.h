// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// Permissions stop nobody who runs as root, and tests often do (CI does). What must meet a
// refusal runs here as the unprivileged account "nobody": in a child process of its own when
// this one is root, in place otherwise.
namespace fixture {

#ifdef Q_OS_UNIX
inline constexpr uid_t nobody = 65534;

// Hands `path` and everything in it to the unprivileged account, so that the child may work in
// it; does nothing unless root.
inline void giveToUnprivileged(const QString& path) {
    if (::geteuid() != 0) return;
    const auto give = [](const QString& entry) {
        return ::lchown(entry.toLocal8Bit().constData(), nobody, nobody) == 0;
    };
    give(path);
    QDirIterator entries(path,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext())
        give(entries.next());
}

inline bool dropPrivileges() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0 &&
           ::setresuid(nobody, nobody, nobody) == 0;
}

// Runs `body` without privileges; true when it answered true.
inline bool asUnprivileged(const std::function<bool()>& body) {
    if (::geteuid() != 0) return body();
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) ::_exit(dropPrivileges() && body() ? 0 : 1);
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Makes `process` run without privileges, for what must meet a refusal in a program of its own,
// such as one that serves or asks a test's server while this one waits; it ends at once, with
// 127, when they cannot be dropped.
inline void startsUnprivileged(QProcess& process) {
    if (::geteuid() != 0) return;
    process.setChildProcessModifier([] {
        if (!dropPrivileges()) ::_exit(127);
    });
}

// What the unprivileged account runs of `program`, which loads the core library `library`: a copy
// of both in `folder` when this one is root, for the build folder may lie where that account may
// not enter (below root's own home, for one); `environment` then sends the copy to its library.
// Empty when they cannot be copied.
inline QString unprivilegedCopy(const QString& program, const QString& library,
                                const QString& folder, QProcessEnvironment& environment) {
    if (::geteuid() != 0) return program;
    const QString copy = folder + u'/' + QFileInfo(program).fileName();
    if (!QDir().mkpath(folder) || !QFile::copy(program, copy) ||
        !QFile::copy(library, folder + u'/' + QFileInfo(library).fileName()))
        return QString();
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), folder);
    giveToUnprivileged(folder);
    return copy;
}

#else
// Windows has no root that permissions fail to stop.
inline void giveToUnprivileged(const QString&) {}
inline void startsUnprivileged(QProcess&) {}
inline QString unprivilegedCopy(const QString& program, const QString&, const QString&,
                                QProcessEnvironment&) {
    return program;
}
inline bool asUnprivileged(const std::function<bool()>& body) {
    return body();
}
#endif

} // namespace fixture
