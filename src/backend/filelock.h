// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QLockFile;

// Lock files that let one Orlund at a time own something that several may reach: an install
// folder's download file, an unpacking folder, a file of a mirror folder.
namespace backend {

// A lock that its holder keeps as long as it lives, however long its work takes; one whose holder
// died on this machine is stale at once.
std::unique_ptr<QLockFile> lifelongLock(const QString& path);

// A lock on what Orlunds on other machines may share too, such as a mirror or install folder on a
// network disk. No other machine can tell whether its holder lives, so one left unrenewed for
// `defaults().sharedLockAge` counts as its dead holder's; the holder renews it while it holds it
// (`renewSharedLock`), as Qt's own rules for a lock's age ask, beside the system's lock on the
// file that keeps a living holder's lock where the disk offers one.
std::unique_ptr<QLockFile> sharedLock(const QString& path);
void renewSharedLock(const QLockFile& lock);

// A lock held a moment at a time, such as the projects list's while one change is written: one
// older than `age` is its dead holder's, on this machine or on another sharing the disk.
std::unique_ptr<QLockFile> briefLock(const QString& path, std::chrono::milliseconds age);

// Who holds `lock`, as its file names it, for one that waits to say: "process 4242 on build-7,
// since 2026-05-01 10:02" (since it was taken, where the disk keeps when a file was made);
// empty when the file names nobody.
QString lockHolder(const QLockFile& lock);

// Takes `lock` now if no living Orlund holds it, a lock file left nameless by one that died
// included.
bool take(QLockFile& lock);

// Takes `lock` with Qt's own timed take, trying until `patience` has passed, a slice at a time:
// a cancel (Ctrl+C) while another Orlund holds it ends the wait within a slice. It runs no event
// loop, so nothing else of the program's runs meanwhile: for a lock held a moment at a time.
bool takeWithin(QLockFile& lock, std::chrono::milliseconds patience);

enum class LockTurn { Taken, TakenAfterWaiting, Cancelled, Unmade, OutOfReach };

// Takes `lock`, waiting while another Orlund holds it; `waiting` is called once, as the wait
// begins. Cancel ends the wait; Unmade: no lock file can be made there; OutOfReach: a lock with
// an age has outlived it, but this user may not take it over.
LockTurn takeInTurn(QLockFile& lock, const std::function<void()>& waiting);

} // namespace backend
