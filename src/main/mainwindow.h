// SPDX-License-Identifier: MIT
#pragma once

#include <QComboBox>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

// The main window: the version selector, the flavour and pre-release check boxes, Launch and the
// action slot (Download or Remove), and the File menu. One window per process, kept in module
// state.
namespace ui {

extern std::optional<QStringList> CUR_VERSION; // the list shown; nothing before the first
extern QString strvar;                         // the selected version text
extern QString mono;                           // "no_mono", or "mono" while the box is ticked
extern bool pre_releases;                      // the online list offers pre-releases too

extern QPointer<QMainWindow> FRONTEND;
extern QWidget* CANVAS;
extern QLabel* HEADING;
extern QComboBox* VERSION_MENU;
extern QCheckBox* MONO_CHECK;
extern QCheckBox* PRE_RELEASE_CHECK;
extern QPushButton* LAUNCH_BUTTON;
extern QPushButton* DOWNLOAD_BUTTON; // the action slot shows exactly one of these two
extern QPushButton* REMOVE_BUTTON;
extern QPushButton* TEMPLATES_BUTTON; // "Add templates", "Remove templates", or hidden

inline const QString loading = QStringLiteral("Loading…");
inline const QString addTemplatesText = QStringLiteral("Add templates");
inline const QString removeTemplatesText = QStringLiteral("Remove templates");

// Builds the window, shows it, and runs the first list update once the event loop runs: the
// window is there at once, however long the network takes. Meanwhile the selector offers
// "Loading…" and the action slot and Launch take no input.
void startUp();
void updateVersionList();
// Shows `list` in the selector, its first entry selected (or the version a waiting project asks
// for), and refreshes the action slot.
void showList(const QStringList& list);
// Refreshes the action slot and the templates button for the selected version and flavour.
void isInstalled();
void quit();
// Brings the window to the front, as a second start of the program asks.
void raiseWindow();

// The selector refreshes the action slot whenever it gains focus; Qt offers that moment only to
// a subclass.
class VersionMenu : public QComboBox {
  public:
    using QComboBox::QComboBox;

    void showPopup() override;

  protected:
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace ui
