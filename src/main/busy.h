// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QWidget;

// While an action runs, the windows keep drawing themselves but take no input: clicks, keys and
// the wheel are dropped, not queued for later, so no second action can start meanwhile and none
// runs after. Only a window named by allowInputTo (the download's progress window, the folder
// chooser) is spared, with whatever it opens in turn.
// A window closed meanwhile cancels the action and closes once it has unwound: deleting a
// window under a running handler would pull the ground from under it.
namespace ui {

// Marks the life of one action; actions may nest.
struct BusyScope {
    BusyScope();
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

// Answers the window that was allowed before, to be allowed again once this one is done.
QWidget* allowInputTo(QWidget* window);
bool busy();

// Qt offers every event to an application-wide filter first.
class InputBlocker : public QObject {
  protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;
};

} // namespace ui
