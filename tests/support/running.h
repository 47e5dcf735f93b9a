// SPDX-License-Identifier: MIT
#pragma once

#include <QDir>
#include <QString>

#include <iterator>

#ifdef Q_OS_LINUX
#include <QFile>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
// which needs windows.h first
#include <tlhelp32.h>
#endif

namespace fixture {

// How many processes run a program from `folder` now, as their command lines (on Windows, their
// images) show. A program started detached runs before its start returns, so once none runs,
// every one a call started there has done all it would do: a test waits for that, not for a
// while, before it tells that nothing was started.
inline int runningFrom(const QString& folder) {
    int count = 0;
#ifdef Q_OS_LINUX
    const QByteArray prefix = QDir::cleanPath(folder).toLocal8Bit() + '/';
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toInt() <= 0) continue;
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!commandLine.open(QIODevice::ReadOnly)) continue; // it has ended meanwhile
        for (const QByteArray& argument : commandLine.readAll().split('\0'))
            if (argument.startsWith(prefix)) {
                ++count;
                break;
            }
    }
#elif defined(Q_OS_WIN)
    const QString prefix = QDir::toNativeSeparators(QDir::cleanPath(folder)) + u'\\';
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        const HANDLE process =
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process) continue;
        wchar_t image[MAX_PATH * 4];
        DWORD size = DWORD(std::size(image));
        if (QueryFullProcessImageNameW(process, 0, image, &size) &&
            QString::fromWCharArray(image, int(size)).startsWith(prefix, Qt::CaseInsensitive))
            ++count;
        CloseHandle(process);
    }
    CloseHandle(snapshot);
#else
    Q_UNUSED(folder);
#endif
    return count;
}

} // namespace fixture
