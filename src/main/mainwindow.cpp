// SPDX-License-Identifier: MIT
#include "mainwindow.h"

#include "canvasstyle.h"
#include "handlers.h"
#include "progress.h"
#include "projectopening.h"
#include "projectswindow.h"
#include "settingsdialog.h"

#include "backend.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

// Resources of a static library must be registered by hand; Q_INIT_RESOURCE works at global scope.
static void initResources() {
    Q_INIT_RESOURCE(ui);
}

namespace ui {

std::optional<QStringList> CUR_VERSION;
QString strvar;
QString mono = backend::flavourText(false);
bool pre_releases = false;

QPointer<QMainWindow> FRONTEND;
QWidget* CANVAS = nullptr;
QLabel* HEADING = nullptr;
QComboBox* VERSION_MENU = nullptr;
QCheckBox* MONO_CHECK = nullptr;
QCheckBox* PRE_RELEASE_CHECK = nullptr;
QPushButton* LAUNCH_BUTTON = nullptr;
QPushButton* DOWNLOAD_BUTTON = nullptr;
QPushButton* REMOVE_BUTTON = nullptr;
QPushButton* TEMPLATES_BUTTON = nullptr;

namespace {

constexpr int windowWidth = 650;
constexpr int windowHeight = 480;

QPushButton* makeButton(const QString& text, const QRect& place, void (*handler)()) {
    auto* button = new QPushButton(text, CANVAS);
    button->setStyle(canvasStyle());
    button->setGeometry(place);
    QObject::connect(button, &QPushButton::clicked, button, handler);
    return button;
}

void placeHeading() {
    HEADING = new QLabel(QStringLiteral("Orlund"), CANVAS);
    QFont font;
    font.setFamilies({QStringLiteral("JetBrainsMono"), QStringLiteral("JetBrains Mono")});
    font.setPointSize(24);
    HEADING->setFont(font);
    // The label centres the text itself in a box centred on (325, 36): measuring the text here
    // would load the fonts before the window can show.
    HEADING->setAlignment(Qt::AlignCenter);
    HEADING->setGeometry(175, 6, 301, 61);
}

void placeSelector() {
    VERSION_MENU = new VersionMenu(CANVAS);
    VERSION_MENU->setStyle(canvasStyle());
    VERSION_MENU->setGeometry(202, 120, 256, 36);
    VERSION_MENU->setMaxVisibleItems(10);
    VERSION_MENU->setFocusPolicy(Qt::StrongFocus);
    QFont shown(QStringLiteral("Sans"));
    shown.setPointSize(12);
    VERSION_MENU->setFont(shown);

    // Any change of the selection, by wheel or keyboard too, keeps the slot fitting the version.
    QObject::connect(VERSION_MENU, &QComboBox::currentTextChanged, VERSION_MENU,
                     [](const QString& text) {
                         strvar = text;
                         isInstalled();
                     });
}

QCheckBox* makeCheckBox(const QString& text, const QRect& place) {
    auto* box = new QCheckBox(text, CANVAS);
    box->setStyle(canvasStyle());
    box->setGeometry(place);
    return box;
}

void placeMonoCheck() {
    MONO_CHECK = makeCheckBox(QStringLiteral("Mono Version"), {488, 126, 128, 24});
    QObject::connect(MONO_CHECK, &QCheckBox::toggled, MONO_CHECK, [](bool ticked) {
        mono = backend::flavourText(ticked);
        atBoundary(updateVersionList);
    });
}

void placePreReleaseCheck() {
    PRE_RELEASE_CHECK = makeCheckBox(QStringLiteral("Pre-releases"), {488, 160, 128, 24});
    QObject::connect(PRE_RELEASE_CHECK, &QCheckBox::toggled, PRE_RELEASE_CHECK, [](bool ticked) {
        pre_releases = ticked;
        // As at start-up: whoever asks for the other kind of list wants the online one at once,
        // not the installed list that the list shown would lead to.
        atBoundary([] { showList(backend::verOptions(mono, std::nullopt, pre_releases)); });
    });
}

void attachMenu() {
    QMenu* file = FRONTEND->menuBar()->addMenu(QStringLiteral("File"));
    file->setTearOffEnabled(false);
}

// What need not be there before the window is on its way to the screen: the menu's entries and
// the window's icon, whose decoding loads the image readers. Both are there before the window is
// first drawn.
void finishWindow() {
    QMenu* file = FRONTEND->menuBar()->actions().constFirst()->menu();
    file->addAction(QStringLiteral("Projects…"), QKeySequence(Qt::CTRL | Qt::Key_P), FRONTEND,
                    [] { atBoundary(openProjectsWindow); });
    file->addAction(QStringLiteral("Settings"), FRONTEND, openSettings);
    file->addSeparator();
    file->addAction(QStringLiteral("Exit"), FRONTEND, quit);
    // 64 pixels, as large as a window's own icon is shown: desktops take the large one from the
    // menu entry's icon, and a larger picture here stays in memory as long as the window.
    FRONTEND->setWindowIcon(QIcon(QStringLiteral(":/orlund/orlund.png")));
}

// The window, its selector still "Loading…".
void buildWindow() {
    initResources();
    CUR_VERSION.reset();
    mono = backend::flavourText(false);
    pre_releases = false;
    WAITING_PROJECT.reset();
    app_path = backend::APP_PATH;

    FRONTEND = new QMainWindow;
    FRONTEND->setAttribute(Qt::WA_DeleteOnClose);
    FRONTEND->setWindowTitle(QStringLiteral("Orlund"));
    CANVAS = new QWidget;
    CANVAS->setObjectName(QStringLiteral("canvas"));
    CANVAS->setFixedSize(windowWidth, windowHeight);
    QPalette canvasColour = CANVAS->palette();
    canvasColour.setColor(QPalette::Window, QColor(0x11, 0xa9, 0xa9));
    // Text on the canvas is black, whatever the desktop's colours.
    canvasColour.setColor(QPalette::WindowText, Qt::black);
    CANVAS->setPalette(canvasColour);
    CANVAS->setAutoFillBackground(true);
    FRONTEND->setCentralWidget(CANVAS);
    // Fixed in both directions: the client area below the menu bar is exactly 650 x 480.
    FRONTEND->layout()->setSizeConstraint(QLayout::SetFixedSize);

    placeHeading();
    LAUNCH_BUTTON = makeButton(QStringLiteral("Launch"), {358, 380, 72, 36}, tryLaunch);
    TEMPLATES_BUTTON = makeButton(addTemplatesText, {495, 380, 136, 36}, tryTemplates);
    placeSelector();
    DOWNLOAD_BUTTON = makeButton(QStringLiteral("Download"), {221, 380, 72, 36}, tryDownload);
    REMOVE_BUTTON = makeButton(QStringLiteral("Remove"), {221, 380, 72, 36}, tryRemove);
    VERSION_MENU->addItem(loading);
    isInstalled();
    placeMonoCheck();
    placePreReleaseCheck();
    attachMenu();
    acceptProjectDrops();
    // Tab goes as the eye reads the window, not in the order the widgets were made.
    const QList<QWidget*> chain{VERSION_MENU,  MONO_CHECK,    PRE_RELEASE_CHECK, DOWNLOAD_BUTTON,
                                REMOVE_BUTTON, LAUNCH_BUTTON, TEMPLATES_BUTTON};
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void loadFirstList() {
    // An action like any other: the window takes no input until the list is there.
    atBoundary(updateVersionList);
    // Versions installed or removed by hand, or by an older Orlund, get their menu entries right;
    // once the list is there, so that neither the window nor the list waits for it.
    atBoundary(backend::reconcileMenuEntries);
}

} // namespace

void VersionMenu::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    atBoundary(isInstalled);
}

void VersionMenu::showPopup() {
    // The open list keeps the default font. Set here, not when the selector is made: asking for
    // the list makes it, and that need not happen before the window shows.
    view()->setFont(QApplication::font());
    QComboBox::showPopup();
}

void startUp() {
    buildWindow();
    FRONTEND->show();
    // The window goes to the screen now, not once the first list and the rest are done: the
    // window system hears of it at once.
    QGuiApplication::sync();
    QTimer::singleShot(0, FRONTEND, finishWindow);
    QTimer::singleShot(0, FRONTEND, loadFirstList);
    QTimer::singleShot(0, FRONTEND, [] { atBoundary(openProjectsWindowIfWanted); });
}

void updateVersionList() {
    showList(backend::verOptions(mono, CUR_VERSION, pre_releases));
}

void showList(const QStringList& list) {
    CUR_VERSION = list;
    const qsizetype selected = entryToSelect(list);
    {
        // Installed whole, first entry selected, even when equal to the old list.
        const QSignalBlocker quiet(VERSION_MENU);
        VERSION_MENU->clear();
        VERSION_MENU->addItems(list);
        VERSION_MENU->setCurrentIndex(int(selected));
    }
    strvar = list.value(selected);
    isInstalled();
    // Once the list is online, the news it holds: each said once, ever.
    if (const std::optional<QStringList> online = backend::takeOnlineList())
        backend::sayUpdates(*online, pre_releases);
}

void isInstalled() {
    const bool installed = backend::getFile(strvar, mono).has_value();
    const bool offerDownload = !installed && !backend::TOKEN.isEmpty();
    DOWNLOAD_BUTTON->setVisible(offerDownload);
    REMOVE_BUTTON->setVisible(!offerDownload);
    // Templates in place can go, installed editor or not; an installed editor can get them.
    const bool templatesThere = backend::templatesInPlace(strvar, mono);
    TEMPLATES_BUTTON->setText(templatesThere ? removeTemplatesText : addTemplatesText);
    TEMPLATES_BUTTON->setVisible(templatesThere || installed);
}

void quit() {
    QApplication::quit();
}

void raiseWindow() {
    if (!FRONTEND) return;
    FRONTEND->setWindowState(FRONTEND->windowState() & ~Qt::WindowMinimized);
    FRONTEND->show();
    FRONTEND->raise();
    FRONTEND->activateWindow();
}

} // namespace ui
