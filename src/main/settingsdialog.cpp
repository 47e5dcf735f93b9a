// SPDX-License-Identifier: MIT
#include "settingsdialog.h"

#include "busy.h"
#include "handlers.h"
#include "look.h"
#include "mainwindow.h"

#include "backend.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>

namespace ui {

QString app_path;

namespace {

QList<QPointer<QLineEdit>> pathFields;

// The platform's folder chooser, or Qt's own where the platform has none. It runs while the
// windows take no input, so it is named as the one window that does: it must be able to take
// its keys and clicks, and to close itself.
QString choosePlatformFolder(QWidget* owner, const QString& title, const QString& start) {
    QFileDialog chooser(owner, title, start);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    QWidget* const allowedBefore = allowInputTo(&chooser);
    const int answer = chooser.exec();
    allowInputTo(allowedBefore);
    return answer == QDialog::Accepted ? chooser.selectedFiles().value(0) : QString();
}

std::function<QString(QWidget*, const QString&)> chooserForTests;

const QString dialogBackground = QStringLiteral("#5095A7");
const QString fieldStyle =
    QStringLiteral("QLineEdit { background: #aaa; border: 1px solid #555; }");

void paint(QWidget* canvas, const QColor& colour) {
    QPalette palette = canvas->palette();
    palette.setColor(QPalette::Window, colour);
    canvas->setPalette(palette);
    canvas->setAutoFillBackground(true);
}

// Every open dialog shows the same install-folder text, whichever of them changed it.
void shareAppPath(const QString& text) {
    app_path = text;
    pathFields.removeAll(nullptr);
    for (QLineEdit* field : std::as_const(pathFields))
        if (field->text() != text) field->setText(text);
}

void getAppDir() {
    shareAppPath(chooseFolder(FRONTEND, QStringLiteral("Install folder"), QDir::homePath()));
}

void saveSettings(QWidget* settingsWindow, const QLineEdit* dirSetting,
                  const QLineEdit* tokenSetting) {
    // A failed write or list update keeps the dialog open; the reason is on standard error.
    const bool saved =
        atBoundary([&] { backend::suddenSet(dirSetting->text(), tokenSetting->text()); });
    if (saved && atBoundary(updateVersionList)) settingsWindow->close();
}

QLabel* makeLabel(const QString& text, const QRect& place, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setStyleSheet(QStringLiteral("background: %1;").arg(dialogBackground));
    return label;
}

QLineEdit* makeField(const QRect& place, QWidget* parent, const QString& extraStyle = {}) {
    auto* field = new QLineEdit(parent);
    field->setGeometry(place);
    // Set once: Qt keeps the style hints of a widget's first sheet.
    field->setStyleSheet(fieldStyle + extraStyle);
    return field;
}

QPushButton* makeButton(const QString& text, const QRect& place, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setGeometry(place);
    button->setStyleSheet(buttonStyle);
    return button;
}

} // namespace

QString chooseFolder(QWidget* owner, const QString& title, const QString& start) {
    return chooserForTests ? chooserForTests(owner, start)
                           : choosePlatformFolder(owner, title, start);
}

namespace testing {
void setFolderChooser(std::function<QString(QWidget*, const QString&)> chooser) {
    chooserForTests = std::move(chooser);
}
} // namespace testing

void openSettings() {
    // A dialog to the window system and to screen readers, yet not modal: the main window and
    // other settings dialogs stay usable.
    auto* settingsWindow = new QDialog(FRONTEND);
    settingsWindow->setModal(false);
    settingsWindow->setAttribute(Qt::WA_DeleteOnClose);
    settingsWindow->setWindowTitle(QStringLiteral("Settings"));
    settingsWindow->setFixedSize(480, 320);
    settingsWindow->setObjectName(QStringLiteral("settingsCanvas"));
    // A palette, not a style sheet: a sheet on the window would hide the token field's "*".
    paint(settingsWindow, QColor(dialogBackground));

    QLabel* pathLabel = makeLabel(QStringLiteral("PATH:"), {100, 36, 40, 24}, settingsWindow);
    QLineEdit* dirSetting = makeField({96, 60, 240, 24}, settingsWindow);
    dirSetting->setText(app_path);
    pathLabel->setBuddy(dirSetting);
    QPushButton* chooser = makeButton(QStringLiteral("..."), {336, 60, 24, 24}, settingsWindow);
    chooser->setAccessibleDescription(QStringLiteral("Choose the install folder"));

    QLabel* tokenLabel =
        makeLabel(QStringLiteral("GitHub-Token:"), {100, 100, 90, 24}, settingsWindow);
    // "*" for each character, not the platform's dot.
    QLineEdit* tokenSetting =
        makeField({96, 124, 264, 24}, settingsWindow,
                  QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    tokenSetting->setEchoMode(QLineEdit::Password);
    tokenLabel->setBuddy(tokenSetting);
    QPushButton* save = makeButton(QStringLiteral("Save"), {195, 180, 90, 36}, settingsWindow);

    pathFields.append(dirSetting);
    QObject::connect(dirSetting, &QLineEdit::textEdited, dirSetting, shareAppPath);
    QObject::connect(chooser, &QPushButton::clicked, chooser, [] { atBoundary(getAppDir); });
    QObject::connect(save, &QPushButton::clicked, save,
                     [=] { saveSettings(settingsWindow, dirSetting, tokenSetting); });
    settingsWindow->show();
}

} // namespace ui
