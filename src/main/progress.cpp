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

// The second line of the window: the step, and what it has done so far where that is known.
QString progressLine(const backend::DownloadProgress& progress, qint64 downloadMs) {
    QString step = backend::stepName(progress.step);
    if (progress.step < backend::DownloadStep::Download) return step; // nothing counted yet
    if (progress.attempt > 1)
        step += QStringLiteral(" (attempt %1 of %2)")
                    .arg(progress.attempt)
                    .arg(backend::transferAttempts);
    return backend::describeProgress(step, progress.received, progress.total, downloadMs);
}

QProgressDialog* makeDialog() {
    auto* dialog = new QProgressDialog(FRONTEND);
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
    QPointer<QProgressDialog> dialog;
    QElapsedTimer clock;
    qint64 downloadMs = 0;
    backend::setDownloadListener([&](const backend::DownloadProgress& progress) {
        if (!dialog) {
            dialog = makeDialog();
            allowInputTo(dialog); // Cancel, and nothing else
        }
        if (progress.step == backend::DownloadStep::Download) {
            if (!clock.isValid()) clock.start();
            downloadMs = clock.elapsed();
        }
        dialog->setLabelText(progress.assetName + u'\n' + progressLine(progress, downloadMs));
        if (progress.total > 0 && progress.step >= backend::DownloadStep::Download) {
            dialog->setRange(0, barSteps);
            dialog->setValue(
                int(qMin(progress.received, progress.total) * barSteps / progress.total));
        } else {
            dialog->setRange(0, 0); // nothing to count yet, or the size is unknown: a busy bar
        }
    });
    const int result = operation(version, flavour);
    backend::setDownloadListener({});
    allowInputTo(nullptr);
    delete dialog;
    return result;
}

} // namespace ui
