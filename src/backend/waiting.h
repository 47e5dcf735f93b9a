// SPDX-License-Identifier: MIT
#pragma once

class QEventLoop;

// Where the core waits (a network reply, a connection, an external program, a pause) it runs a
// nested event loop, so the window keeps drawing itself. Which input reaches which window
// meanwhile is the window's business, not the core's.
namespace backend {

// Runs `loop` until it quits, or until the running action is cancelled.
void waitIn(QEventLoop& loop);
// For long work without a loop of its own: handles what is pending, such as a redraw.
void keepDrawing();

// Cancel: ends every wait now running, and makes every wait the action would still start end at
// once, so that the action unwinds without delay. Holds until the next action clears it.
void cancelRunningAction();
bool actionCancelled();
void clearCancel();

// SIGINT or SIGTERM, noted by the command line's handler: from then on every action counts as
// cancelled, in work that runs no event loop too, and no later clearCancel takes that back. A
// second one, where `endOnSecond`, ends the process at once with status 130, its folders left as
// a crash leaves them for the next start to clean: the way out of a read or write that blocks.
// Safe to call in a signal handler.
void noteStopSignal(bool endOnSecond);

} // namespace backend
