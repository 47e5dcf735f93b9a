// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDir>
#include <QStorageInfo>
#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#endif

// A small file system of its own (tmpfs), to fill up on purpose. Mounting needs a private mount
// namespace, which only root may make, and which must be entered before Qt starts any thread:
// call enterPrivateMounts() first thing in main(). Under Wine, which mounts nothing, the test
// fixture mounts one beforehand (SMALL_DISK, of SMALL_DISK_BYTES), which a test finds empty and
// leaves empty.
namespace fixture {

inline bool& privateMounts() {
    static bool entered = false;
    return entered;
}

inline void enterPrivateMounts() {
#ifdef Q_OS_LINUX
    privateMounts() = ::unshare(CLONE_NEWNS) == 0 &&
                      ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
#endif
}

class SmallDisk {
  public:
    explicit SmallDisk([[maybe_unused]] qint64 bytes) {
#ifdef SMALL_DISK
        const QString shared = QStringLiteral(SMALL_DISK);
        mounted = bytes == SMALL_DISK_BYTES && QStorageInfo(shared).bytesTotal() == bytes &&
                  QDir(shared).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        if (mounted) where = shared;
#elif defined(Q_OS_LINUX)
        const QByteArray options = "size=" + QByteArray::number(bytes);
        mounted = privateMounts() && folder.isValid() &&
                  ::mount("tmpfs", folder.path().toLocal8Bit().constData(), "tmpfs", 0,
                          options.constData()) == 0;
#endif
    }
    ~SmallDisk() {
#ifdef SMALL_DISK
        if (mounted)
            for (const QFileInfo& entry : QDir(where).entryInfoList(
                     QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
                entry.isDir() ? QDir(entry.filePath()).removeRecursively()
                              : QFile::remove(entry.filePath());
#elif defined(Q_OS_LINUX)
        if (mounted) ::umount2(folder.path().toLocal8Bit().constData(), MNT_DETACH);
#endif
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const {
        return mounted;
    }
    QString path() const {
        return where.isEmpty() ? folder.path() : where;
    }

  private:
    QTemporaryDir folder;
    QString where; // the fixture's disk, where it is used instead
    bool mounted = false;
};

} // namespace fixture
