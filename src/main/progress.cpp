// SPDX-License-Identifier: MIT
#include "progress.h"

#include "busy.h"
#include "mainwindow.h"

#include "backend.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QProgressDialog>

namespace ui {

namespace {

constexpr int barSteps = 1000;

QProgressDialog* makeDialog(QWidget* owner) {
    auto* dialog = new QProgressDialog(owner ? owner : FRONTEND.data());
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
    backend::setDownloadListener([&](const backend::DownloadProgress& progress) {
        if (!dialog) {
            dialog = makeDialog(owner);
            allowInputTo(dialog); // Cancel, and nothing else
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
    allowInputTo(nullptr);
    delete dialog;
    return result;
}

} // namespace ui
