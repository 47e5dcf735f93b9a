// SPDX-License-Identifier: MIT
#include "progress.h"

#include "busy.h"
#include "mainwindow.h"

#include "backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QProgressDialog>

namespace ui {

namespace {

constexpr int barSteps = 1000;

// Over the window the download was asked from: `owner`, else a dialog of its own, else the main
// window.
QProgressDialog* makeDialog(QWidget* owner) {
    QWidget* const over = owner ? owner : QApplication::activeModalWidget();
    auto* dialog = new QProgressDialog(over ? over : FRONTEND.data());
    dialog->setWindowTitle(QStringLiteral("Download"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    dialog->setMinimumWidth(420);
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, backend::cancelRunningAction);
    dialog->show();
    return dialog;
}

} // namespace

int downloadWithProgress(const QString& version, const QString& flavour) {
    return withProgress(backend::downloadGodot, version, flavour);
}

int templatesWithProgress(const QString& version, const QString& flavour) {
    return withProgress(backend::addTemplates, version, flavour);
}

int withProgress(int (*operation)(const QString&, const QString&), const QString& version,
                 const QString& flavour) {
    return withProgress(nullptr, [&] { return operation(version, flavour); });
}

int withProgress(QWidget* owner, const std::function<int()>& operation) {
    QPointer<QProgressDialog> dialog;
    QElapsedTimer clock;
    qint64 downloadMs = 0;
    // A dialog that asked for the download takes input again once it is done.
    QWidget* allowedBefore = nullptr;
    backend::setDownloadListener([&](const backend::DownloadProgress& progress) {
        if (!dialog) {
            dialog = makeDialog(owner);
            allowedBefore = allowInputTo(dialog); // Cancel, and nothing else
        }
        if (progress.step == backend::DownloadStep::Download) {
            if (!clock.isValid()) clock.start();
            downloadMs = clock.elapsed();
        }
        // The asset's name on a line of its own: the step's line below it changes length often.
        dialog->setLabelText(progress.assetName + u'\n' +
                             backend::describeProgress(progress, downloadMs, false));
        if (progress.total > 0 && progress.step >= backend::DownloadStep::Download) {
            dialog->setRange(0, barSteps);
            dialog->setValue(
                int(qMin(progress.received, progress.total) * barSteps / progress.total));
        } else {
            dialog->setRange(0, 0); // nothing to count yet, or the size is unknown: a busy bar
        }
    });
    const int result = operation();
    backend::setDownloadListener({});
    if (dialog) allowInputTo(allowedBefore);
    delete dialog;
    return result;
}

} // namespace ui
