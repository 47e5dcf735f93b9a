#pragma once

class QEventLoop;

// Where the core waits (a network reply, a connection, an external program) it runs a nested
// event loop: the window keeps drawing itself, but takes no input, so no click can start a
// second action meanwhile. A caller that shows a modal window of its own, which keeps the main
// window from input, may let input through so that its window can be used (a Cancel button).
namespace backend {

void waitIn(QEventLoop& loop);
// For long work without a loop of its own: handles what is pending, such as a redraw.
void keepDrawing();
void setInputAllowedWhileWaiting(bool allowed);

} // namespace backend
