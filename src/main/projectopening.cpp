// SPDX-License-Identifier: MIT
#include "projectopening.h"

#include "busy.h"
#include "handlers.h"
#include "mainwindow.h"
#include "progress.h"

#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QMainWindow>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTimer>

namespace ui {

std::optional<WaitingProject> WAITING_PROJECT;

namespace {

constexpr int busyRetryMs = 100;

int missingAddons(const QString& folder, const QString&) {
    return backend::installMissingAddons(folder);
}

void startProject(const QString& folder, const QString& version, const QString& flavour,
                  backend::StartAs as) {
    // A fresh checkout opens with the addons its lock names, fetched with the download's
    // progress and Cancel; one that cannot be had is said, and the project starts all the same.
    backend::clearCancel();
    withProgress(missingAddons, folder, {});
    if (backend::actionCancelled()) return;
    if (const std::optional<QString> why = backend::startProjectFor(folder, version, flavour, as)) {
        backend::printError(*why);
        return;
    }
    // A run is a use of the project as much as an edit: it comes first in the list too.
    backend::rememberProject(folder); // a failure is said; the editor runs all the same
    backend::printLine((as == backend::StartAs::Editor ? QStringLiteral("Opened %1 in Godot %2%3.")
                                                       : QStringLiteral("Ran %1 in Godot %2%3."))
                           .arg(QDir::toNativeSeparators(folder), version,
                                backend::flavourSuffix(backend::isMono(flavour))));
}

// Sets a check box as the project needs it without the list update its toggle starts: the
// caller updates the list once, for both boxes.
void setQuietly(QCheckBox* box, bool ticked) {
    const QSignalBlocker quiet(box);
    box->setChecked(ticked);
}

void openWhenIdle(const QString& path) {
    if (!FRONTEND) return;
    if (busy()) {
        QTimer::singleShot(busyRetryMs, FRONTEND, [path] { openWhenIdle(path); });
        return;
    }
    atBoundary([&path] { openProject(path); });
}

// The window takes a project folder or project.godot dropped on it; nothing else.
std::optional<QString> droppedProject(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return std::nullopt;
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile()) return std::nullopt;
    return backend::projectFolderOf(url.toLocalFile());
}

// Qt offers drops to the widget only; a filter sees them without making the window a subclass.
class ProjectDrops : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (droppedProject(drag->mimeData()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::optional<QString> folder = droppedProject(drop->mimeData());
            if (!folder) return true;
            drop->acceptProposedAction();
            // The drag's source waits for the drop to end: the opening runs after it.
            QTimer::singleShot(0, FRONTEND, [path = *folder] { openWhenIdle(path); });
            return true;
        }
        default: return QObject::eventFilter(receiver, event);
        }
    }
};

} // namespace

void acceptProjectDrops() {
    FRONTEND->setAcceptDrops(true);
    FRONTEND->installEventFilter(new ProjectDrops(FRONTEND));
}

void openProject(const QString& path, backend::StartAs as) {
    const std::variant<backend::Project, QString> read = backend::projectAt(path);
    if (const auto* reason = std::get_if<QString>(&read)) {
        backend::printError(*reason);
        return;
    }
    const auto& [folder, wants] = std::get<backend::Project>(read);
    const QString flavour = backend::flavourText(wants.mono);
    if (const std::optional<QString> version = backend::installedVersionFor(wants)) {
        startProject(folder, *version, flavour, as);
        return;
    }
    WAITING_PROJECT = WaitingProject{folder, wants, true, QString(), as};
    backend::printLine(QStringLiteral("%1 asks for %2, which is not installed; once it is "
                                      "downloaded, the project %3 in it.")
                           .arg(QDir::toNativeSeparators(folder), backend::wishText(wants),
                                as == backend::StartAs::Editor ? QStringLiteral("opens")
                                                               : QStringLiteral("runs")));
    mono = flavour;
    setQuietly(MONO_CHECK, wants.mono);
    // An exact pre-release is in the online list only with the pre-releases.
    if (wants.request.kind == backend::VersionRequest::Kind::Exact &&
        backend::isPreRelease(wants.request.text)) {
        pre_releases = true;
        setQuietly(PRE_RELEASE_CHECK, true);
    }
    // Before the first list the start-up's own update selects it; later, as at start-up, the
    // online list is wanted, whatever the list shown now.
    if (CUR_VERSION) showList(backend::verOptions(mono, std::nullopt, pre_releases));
}

qsizetype entryToSelect(const QStringList& list) {
    if (!WAITING_PROJECT || !WAITING_PROJECT->selectOnNextList) return 0;
    WAITING_PROJECT->selectOnNextList = false;
    const std::optional<QString> version =
        backend::resolveProjectVersion(WAITING_PROJECT->wants, list);
    if (!version) {
        QString wish = backend::wishText(WAITING_PROJECT->wants);
        wish[0] = wish[0].toUpper();
        backend::printLine(
            QStringLiteral("%1 is not in the list; the project waits for no download.").arg(wish));
        WAITING_PROJECT.reset();
        return 0;
    }
    WAITING_PROJECT->version = *version;
    return list.indexOf(*version);
}

void openWaitingProject() {
    if (!WAITING_PROJECT || WAITING_PROJECT->version.isEmpty()) return;
    const QString flavour = backend::flavourText(WAITING_PROJECT->wants.mono);
    if (strvar != WAITING_PROJECT->version || mono != flavour) return;
    if (!backend::getFile(strvar, mono)) return;
    const WaitingProject project = *std::exchange(WAITING_PROJECT, std::nullopt);
    startProject(project.folder, project.version, flavour, project.as);
}

void takeRequest(const QByteArray& request) {
    raiseWindow();
    if (const std::optional<QString> folder = backend::projectOfRequest(request))
        openWhenIdle(*folder);
}

} // namespace ui
