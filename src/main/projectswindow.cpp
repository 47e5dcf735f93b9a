// SPDX-License-Identifier: MIT
#include "projectswindow.h"

#include "addonswindow.h"
#include "busy.h"
#include "handlers.h"
#include "mainwindow.h"
#include "progress.h"
#include "projectopening.h"
#include "settingsdialog.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

namespace ui {

QPointer<QWidget> PROJECTS_WINDOW;
QLineEdit* PROJECTS_FILTER = nullptr;
QTableView* PROJECTS_TABLE = nullptr;
ProjectsModel* PROJECTS_MODEL = nullptr;
QSortFilterProxyModel* PROJECTS_SHOWN = nullptr;

namespace {

const QSize defaultSize(880, 440);
// Long enough to read a good many projects, short enough that typing meanwhile feels instant.
constexpr int describeBudgetMs = 8;
// How often a scan lets the window draw itself and look at Cancel.
constexpr qint64 scanDrawEveryMs = 50;
// The largest picture decoded for an icon, each way: a larger one costs the window more than a
// moment to decode and is no icon.
constexpr int iconPixelsBound = 2048;
// Room between an icon and its row's edges, above and below.
constexpr int iconMargin = 3;

// Versions sort by their numbers: each number padded, so that 4.10 comes after 4.9.
QString versionSortKey(const QString& version) {
    static const QRegularExpression number(QStringLiteral("\\d+"));
    QString key;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& match : number.globalMatch(version)) {
        key += version.mid(from, match.capturedStart() - from);
        key += match.captured().rightJustified(9, u'0');
        from = match.capturedEnd();
    }
    return key + version.mid(from);
}

QColor mutedColour() {
    return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
}

// The folders of the rows the table has selected, else of its current row.
QStringList selectedFolders() {
    QStringList folders;
    if (!PROJECTS_TABLE) return folders;
    QModelIndexList rows = PROJECTS_TABLE->selectionModel()->selectedRows();
    if (rows.isEmpty() && PROJECTS_TABLE->currentIndex().isValid())
        rows.append(PROJECTS_TABLE->currentIndex());
    for (const QModelIndex& row : std::as_const(rows))
        folders.append(PROJECTS_MODEL->folderAt(PROJECTS_SHOWN->mapToSource(row).row()));
    return folders;
}

// The rows a filter leaves: the first is current, so that Enter opens it at once.
void keepARowCurrent() {
    if (PROJECTS_SHOWN->rowCount() == 0 || PROJECTS_TABLE->currentIndex().isValid()) return;
    PROJECTS_TABLE->selectionModel()->setCurrentIndex(PROJECTS_SHOWN->index(0, 0),
                                                      QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
}

bool loadOnceDrawn = false;

// Reads the rows' files a slice at a time, letting the window take typing in between.
void describeInSlices() {
    if (!PROJECTS_MODEL) return;
    if (PROJECTS_MODEL->describeSome(describeBudgetMs))
        QTimer::singleShot(0, PROJECTS_MODEL, describeInSlices);
}

// The list anew, and the versions from each project's files: a pull may have changed them.
void refresh() {
    if (!PROJECTS_MODEL) return;
    // A window on its way to the screen gets there first, a long list or not: the list comes
    // in once it is drawn, a moment later.
    if (!PROJECTS_WINDOW->windowHandle() || !PROJECTS_WINDOW->windowHandle()->isExposed()) {
        loadOnceDrawn = true;
        return;
    }
    PROJECTS_MODEL->reload();
    keepARowCurrent();
    QTimer::singleShot(0, PROJECTS_MODEL, describeInSlices);
}

void startSelected(backend::StartAs as) {
    const QString folder = selectedFolders().value(0);
    if (folder.isEmpty()) return;
    atBoundary([&] { openProject(folder, as); });
    // A version still to download waits in the main window, where its Download is.
    if (WAITING_PROJECT) raiseWindow();
    refresh();
}

void openSelected() {
    startSelected(backend::StartAs::Editor);
}

void runSelected() {
    startSelected(backend::StartAs::Game);
}

// The selected project's addons, in a window of their own over this one.
void addonsOfSelected() {
    const QString folder = selectedFolders().value(0);
    if (folder.isEmpty()) return;
    const QModelIndex current = PROJECTS_TABLE->currentIndex();
    const QString name =
        current.isValid() ? current.siblingAtColumn(0).data().toString().trimmed() : QString();
    openAddonsWindow(PROJECTS_WINDOW, folder, name.isEmpty() ? QDir(folder).dirName() : name);
}

void forgetSelected() {
    const QStringList folders = selectedFolders();
    if (folders.isEmpty()) return;
    atBoundary([&] { backend::forgetProjects(folders); });
    refresh();
}

void showFolder() {
    const QString folder = selectedFolders().value(0);
    if (folder.isEmpty()) return;
    if (!QFileInfo(folder).isDir()) {
        backend::printError(
            QStringLiteral("The folder %1 is gone.").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        backend::printError(
            QStringLiteral("No file manager could show %1.").arg(QDir::toNativeSeparators(folder)));
}

void addProject() {
    atBoundary([] {
        const QString path =
            chooseFolder(PROJECTS_WINDOW, QStringLiteral("Add a project"), QDir::homePath());
        if (path.isEmpty()) return;
        const std::optional<QString> folder = backend::projectFolderOf(path);
        if (!folder) {
            backend::printError(
                QStringLiteral("%1 holds no project.godot.").arg(QDir::toNativeSeparators(path)));
            return;
        }
        if (backend::rememberProjects({*folder}) == 0)
            backend::printLine(QStringLiteral("Added %1.").arg(QDir::toNativeSeparators(*folder)));
    });
    refresh();
}

QProgressDialog* makeScanDialog(bool* cancelled) {
    auto* dialog = new QProgressDialog(PROJECTS_WINDOW);
    dialog->setWindowTitle(QStringLiteral("Scan"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    dialog->setMinimumWidth(420);
    dialog->setRange(0, 0);
    QObject::connect(dialog, &QProgressDialog::canceled, dialog, [cancelled] {
        *cancelled = true;
        backend::cancelRunningAction();
    });
    dialog->show();
    return dialog;
}

void scanFolder() {
    atBoundary([] {
        const QString dir =
            chooseFolder(PROJECTS_WINDOW, QStringLiteral("Scan for projects"), QDir::homePath());
        if (dir.isEmpty()) return;
        bool cancelled = false;
        const std::unique_ptr<QProgressDialog> dialog(makeScanDialog(&cancelled));
        QWidget* const allowedBefore = allowInputTo(dialog.get()); // Cancel, and nothing else
        QStringList found;
        QElapsedTimer drawn;
        drawn.start();
        const auto look = [&](const backend::ScanProgress& progress) {
            if (drawn.elapsed() >= scanDrawEveryMs) {
                dialog->setLabelText(QStringLiteral("%1 found in %2 folders\n%3")
                                         .arg(found.size())
                                         .arg(progress.foldersSeen)
                                         .arg(QDir::toNativeSeparators(progress.current)));
                backend::keepDrawing();
                drawn.restart();
            }
            return !cancelled;
        };
        backend::scanForProjects(
            dir,
            [&](const QString& folder) {
                found.append(folder);
                return !cancelled;
            },
            look);
        allowInputTo(allowedBefore);
        // What was found before a Cancel is kept, as the command line's Ctrl+C keeps it.
        if (backend::rememberProjects(found) == 0)
            backend::printLine(
                QStringLiteral("Found %1 projects below %2%3.")
                    .arg(found.size())
                    .arg(QDir::toNativeSeparators(dir),
                         cancelled ? QStringLiteral(" before the scan was cancelled") : QString()));
    });
    refresh();
}

// The New project dialog's choices.
struct NewProjectForm {
    QLineEdit* name;
    QLineEdit* parent;
    QComboBox* version;
    QWidget* noVersion; // its word that none is installed, and the download it offers instead
    QLabel* noVersionText;
    QCheckBox* mono;
    QComboBox* renderer;
    QPushButton* create;
};

// Only the renderers the chosen version has, the one chosen kept where that version has it too,
// else the version's default.
void offerRenderers(const NewProjectForm& form) {
    const QString version = form.version->currentText();
    if (version.isEmpty()) return; // the list is being filled anew
    const QVariant chosen = form.renderer->currentData();
    form.renderer->clear();
    for (const backend::Renderer renderer : backend::renderersFor(version))
        form.renderer->addItem(backend::rendererLabel(renderer, version),
                               backend::rendererName(renderer));
    form.renderer->setCurrentIndex(qMax(0, form.renderer->findData(chosen)));
}

// The versions installed in the flavour ticked; with none, the dialog says so and offers the
// newest release's download in place of Create.
void offerInstalledVersions(const NewProjectForm& form) {
    form.version->clear();
    form.version->addItems(
        backend::newestFirst(backend::getAllFiles(backend::flavourText(form.mono->isChecked())),
                             backend::NumberOrder::Numeric));
    const bool none = form.version->count() == 0;
    form.noVersionText->setText(form.mono->isChecked()
                                    ? QStringLiteral("No mono version is installed.")
                                    : QStringLiteral("No version is installed."));
    form.noVersion->setVisible(none);
    form.create->setEnabled(!none);
    form.create->setDefault(!none);
}

// The newest release in the flavour ticked, downloaded as the main window's Download does, then
// offered in the list.
void downloadNewest(const NewProjectForm& form) {
    if (!backend::checkSettings()) {
        backend::printError(QStringLiteral("Choose the folder Godot is installed in first, in "
                                           "the settings."));
        return;
    }
    const std::optional<QStringList> online = backend::onlineList(false);
    if (!online) return; // the reason is on standard error
    const auto newest = std::find_if(online->cbegin(), online->cend(), [](const QString& version) {
        return !backend::isPreRelease(version);
    });
    if (newest == online->cend()) {
        backend::printError(QStringLiteral("GitHub lists no release of Godot to download."));
        return;
    }
    const QString flavour = backend::flavourText(form.mono->isChecked());
    backend::printLine(downloadWithProgress(*newest, flavour) == 0
                           ? QStringLiteral("Download was successful")
                           : QStringLiteral("Something went wrong"));
    isInstalled(); // the main window's Download or Remove, for the version it shows
    offerInstalledVersions(form);
    // The keyboard comes back to the dialog from the progress window, on the list now filled.
    form.version->window()->activateWindow();
    form.version->setFocus(Qt::OtherFocusReason);
}

void createFromForm(QDialog* dialog, const NewProjectForm& form) {
    const std::optional<backend::Renderer> renderer =
        backend::rendererNamed(form.renderer->currentData().toString());
    if (form.version->currentText().isEmpty()) {
        backend::printError(QStringLiteral("No version of that flavour is installed: download one "
                                           "first."));
        return;
    }
    const backend::CreatedProject made =
        backend::createProject(QDir::fromNativeSeparators(form.parent->text()), form.name->text(),
                               form.version->currentText(), form.mono->isChecked(),
                               renderer.value_or(backend::Renderer::ForwardPlus));
    if (made.folder.isEmpty()) {
        backend::printError(made.error); // the dialog stays, to mend the choice
        return;
    }
    backend::printLine(QDir::toNativeSeparators(made.folder));
    dialog->setProperty("made", made.folder);
    dialog->accept();
}

QDialog* makeNewProjectDialog(NewProjectForm* form) {
    auto* dialog = new QDialog(PROJECTS_WINDOW);
    dialog->setWindowTitle(QStringLiteral("New project"));
    auto* layout = new QFormLayout(dialog);
    form->name = new QLineEdit(dialog);
    form->name->setAccessibleName(QStringLiteral("Name"));
    layout->addRow(QStringLiteral("&Name:"), form->name);

    auto* place = new QHBoxLayout;
    form->parent = new QLineEdit(QDir::toNativeSeparators(QDir::homePath()), dialog);
    form->parent->setAccessibleName(QStringLiteral("Parent folder"));
    auto* browse = new QPushButton(QStringLiteral("…"), dialog);
    browse->setAccessibleName(QStringLiteral("Choose the parent folder"));
    browse->setAutoDefault(false); // Enter creates the project, wherever the focus is
    place->addWidget(form->parent);
    place->addWidget(browse);
    // A row of two has no field for its label to name: the label is told, so that Alt+I works.
    auto* placeLabel = new QLabel(QStringLiteral("&In folder:"), dialog);
    placeLabel->setBuddy(form->parent);
    layout->addRow(placeLabel, place);
    QObject::connect(browse, &QPushButton::clicked, dialog, [dialog, field = form->parent] {
        const QString chosen = chooseFolder(dialog, QStringLiteral("Parent folder"), field->text());
        if (!chosen.isEmpty()) field->setText(QDir::toNativeSeparators(chosen));
    });

    form->version = new QComboBox(dialog);
    form->version->setAccessibleName(QStringLiteral("Version"));
    layout->addRow(QStringLiteral("&Version:"), form->version);
    form->noVersion = new QWidget(dialog);
    auto* noVersionRow = new QHBoxLayout(form->noVersion);
    noVersionRow->setContentsMargins({});
    form->noVersionText = new QLabel(form->noVersion);
    auto* download =
        new QPushButton(QStringLiteral("&Download the newest release"), form->noVersion);
    download->setAccessibleName(QStringLiteral("Download the newest release"));
    download->setAutoDefault(false);
    noVersionRow->addWidget(form->noVersionText);
    noVersionRow->addWidget(download);
    noVersionRow->addStretch();
    layout->addRow(QString(), form->noVersion);
    form->mono = new QCheckBox(QStringLiteral("&Mono (C#)"), dialog);
    form->mono->setAccessibleName(QStringLiteral("Mono"));
    layout->addRow(QString(), form->mono);
    QObject::connect(form->mono, &QCheckBox::toggled, dialog,
                     [form] { offerInstalledVersions(*form); });

    form->renderer = new QComboBox(dialog);
    form->renderer->setAccessibleName(QStringLiteral("Renderer"));
    layout->addRow(QStringLiteral("&Renderer:"), form->renderer);
    QObject::connect(form->version, &QComboBox::currentTextChanged, dialog,
                     [form = *form] { offerRenderers(form); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
    form->create = buttons->addButton(QStringLiteral("Create"), QDialogButtonBox::AcceptRole);
    form->create->setDefault(true);
    layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    QObject::connect(form->create, &QPushButton::clicked, dialog,
                     [dialog, form = *form] { createFromForm(dialog, form); });
    QObject::connect(download, &QPushButton::clicked, dialog,
                     [form = *form] { atBoundary([&form] { downloadNewest(form); }); });
    offerInstalledVersions(*form);
    return dialog;
}

void newProject() {
    QString made;
    atBoundary([&made] {
        NewProjectForm form{};
        const std::unique_ptr<QDialog> dialog(makeNewProjectDialog(&form));
        QWidget* const allowedBefore = allowInputTo(dialog.get());
        const int answer = dialog->exec();
        allowInputTo(allowedBefore);
        if (answer == QDialog::Accepted) made = dialog->property("made").toString();
    });
    if (made.isEmpty()) return;
    atBoundary([&made] { openProject(made); });
    refresh();
}

QPushButton* addButton(QHBoxLayout* row, const QString& text, const QString& name,
                       void (*handler)()) {
    auto* button = new QPushButton(text, PROJECTS_WINDOW);
    button->setAccessibleName(name);
    button->setAutoDefault(false);
    row->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, button, handler);
    return button;
}

// Shown, the window reads its list anew; closed, it keeps its size for the next time. Qt offers
// both moments to a subclass or to a filter.
class WindowEvents : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (receiver == PROJECTS_WINDOW) {
            if (event->type() == QEvent::Show) refresh();
            if (event->type() == QEvent::Paint && std::exchange(loadOnceDrawn, false))
                QTimer::singleShot(0, PROJECTS_MODEL, refresh);
            if (event->type() == QEvent::Close)
                backend::setProjectsWindowSize(PROJECTS_WINDOW->size());
        }
        return QObject::eventFilter(receiver, event);
    }
};

void placeTable(QVBoxLayout* layout) {
    PROJECTS_MODEL = new ProjectsModel(PROJECTS_WINDOW);
    PROJECTS_SHOWN = new QSortFilterProxyModel(PROJECTS_WINDOW);
    PROJECTS_SHOWN->setSourceModel(PROJECTS_MODEL);
    PROJECTS_SHOWN->setSortRole(ProjectsModel::sortRole);
    PROJECTS_SHOWN->setFilterRole(ProjectsModel::filterRole);
    PROJECTS_SHOWN->setFilterCaseSensitivity(Qt::CaseInsensitive);
    PROJECTS_SHOWN->setSortCaseSensitivity(Qt::CaseInsensitive);

    PROJECTS_TABLE = new QTableView(PROJECTS_WINDOW);
    PROJECTS_TABLE->setAccessibleName(QStringLiteral("Projects"));
    PROJECTS_TABLE->setModel(PROJECTS_SHOWN);
    PROJECTS_TABLE->setSelectionBehavior(QAbstractItemView::SelectRows);
    PROJECTS_TABLE->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PROJECTS_TABLE->setTabKeyNavigation(false); // Tab leaves the table for the buttons
    PROJECTS_TABLE->setShowGrid(false);
    PROJECTS_TABLE->setWordWrap(false);
    PROJECTS_TABLE->setSortingEnabled(true);
    PROJECTS_TABLE->sortByColumn(ProjectsModel::LastOpened, Qt::DescendingOrder);
    // Rows of one height: measuring each of a long list's rows would hold the window back.
    PROJECTS_TABLE->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    PROJECTS_TABLE->verticalHeader()->hide();
    PROJECTS_TABLE->horizontalHeader()->setStretchLastSection(true);
    PROJECTS_TABLE->setColumnWidth(ProjectsModel::Name, 220);
    PROJECTS_TABLE->setColumnWidth(ProjectsModel::Tags, 110);
    PROJECTS_TABLE->setColumnWidth(ProjectsModel::Version, 190);
    PROJECTS_TABLE->setColumnWidth(ProjectsModel::LastOpened, 110);
    // Each project's icon fills its row's height, less a margin.
    const int side =
        qMax(16, PROJECTS_TABLE->verticalHeader()->defaultSectionSize() - 2 * iconMargin);
    PROJECTS_TABLE->setIconSize(QSize(side, side));
    PROJECTS_MODEL->setIconSize(side, PROJECTS_WINDOW->devicePixelRatioF());
    layout->addWidget(PROJECTS_TABLE, 1);

    QObject::connect(PROJECTS_TABLE, &QAbstractItemView::activated, PROJECTS_TABLE, openSelected);
    auto* forget = new QShortcut(QKeySequence::Delete, PROJECTS_TABLE);
    forget->setContext(Qt::WidgetShortcut);
    QObject::connect(forget, &QShortcut::activated, PROJECTS_TABLE, forgetSelected);
}

void placeFilter(QVBoxLayout* layout) {
    PROJECTS_FILTER = new QLineEdit(PROJECTS_WINDOW);
    PROJECTS_FILTER->setAccessibleName(QStringLiteral("Filter"));
    PROJECTS_FILTER->setPlaceholderText(QStringLiteral("Filter by name, tag or folder"));
    PROJECTS_FILTER->setClearButtonEnabled(true);
    layout->addWidget(PROJECTS_FILTER);
}

// The filter narrows the table as it is typed; Enter there opens the first row left, and Down
// goes on to the table.
void connectFilter() {
    QObject::connect(PROJECTS_FILTER, &QLineEdit::textChanged, PROJECTS_SHOWN,
                     [](const QString& text) {
                         PROJECTS_SHOWN->setFilterFixedString(text);
                         keepARowCurrent();
                     });
    QObject::connect(PROJECTS_FILTER, &QLineEdit::returnPressed, PROJECTS_TABLE, openSelected);
    auto* down = new QShortcut(QKeySequence(Qt::Key_Down), PROJECTS_FILTER);
    down->setContext(Qt::WidgetShortcut);
    QObject::connect(down, &QShortcut::activated, PROJECTS_TABLE,
                     [] { PROJECTS_TABLE->setFocus(Qt::ShortcutFocusReason); });
}

void placeButtons(QVBoxLayout* layout) {
    auto* row = new QHBoxLayout;
    addButton(row, QStringLiteral("New…"), QStringLiteral("New project"), newProject);
    addButton(row, QStringLiteral("Add…"), QStringLiteral("Add a project"), addProject);
    addButton(row, QStringLiteral("Scan…"), QStringLiteral("Scan a folder for projects"),
              scanFolder);
    row->addStretch();
    addButton(row, QStringLiteral("Open"), QStringLiteral("Open"), openSelected);
    QPushButton* run = addButton(row, QStringLiteral("Run"), QStringLiteral("Run"), runSelected);
    run->setToolTip(QStringLiteral("Runs the project as a player sees it (Ctrl+R)"));
    auto* runKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), PROJECTS_WINDOW);
    QObject::connect(runKey, &QShortcut::activated, PROJECTS_WINDOW, runSelected);
    QPushButton* addons =
        addButton(row, QStringLiteral("Addons…"), QStringLiteral("Addons"), addonsOfSelected);
    addons->setToolTip(QStringLiteral("The project's addons (Ctrl+D)"));
    auto* addonsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), PROJECTS_WINDOW);
    QObject::connect(addonsKey, &QShortcut::activated, PROJECTS_WINDOW, addonsOfSelected);
    addButton(row, QStringLiteral("Remove from list"), QStringLiteral("Remove from list"),
              forgetSelected);
    addButton(row, QStringLiteral("Show folder"), QStringLiteral("Show folder"), showFolder);
    layout->addLayout(row);
}

void placeStartCheck(QVBoxLayout* layout) {
    auto* atStart = new QCheckBox(QStringLiteral("Show projects at start"), PROJECTS_WINDOW);
    atStart->setAccessibleName(atStart->text());
    atStart->setChecked(backend::showProjectsAtStart());
    QObject::connect(atStart, &QCheckBox::toggled, atStart, [atStart](bool ticked) {
        // A failed write leaves the box as the file says, with the reason on standard error.
        if (backend::setShowProjectsAtStart(ticked) != 0) {
            const QSignalBlocker quiet(atStart);
            atStart->setChecked(!ticked);
        }
    });
    auto* row = new QHBoxLayout;
    row->addWidget(atStart);
    row->addStretch();
    layout->addLayout(row);
}

// Beside the main window where the screen has room, else where the window system puts it.
void placeBesideMainWindow() {
    if (!FRONTEND) return;
    const QRect main = FRONTEND->frameGeometry();
    const QRect wanted(main.topRight() + QPoint(12, 0), PROJECTS_WINDOW->size());
    const QScreen* screen = FRONTEND->screen();
    if (screen && screen->availableGeometry().contains(wanted))
        PROJECTS_WINDOW->move(wanted.topLeft());
}

void buildProjectsWindow() {
    PROJECTS_WINDOW = new QWidget(FRONTEND, Qt::Window);
    PROJECTS_WINDOW->setAttribute(Qt::WA_DeleteOnClose);
    PROJECTS_WINDOW->setWindowTitle(QStringLiteral("Orlund — Projects"));
    PROJECTS_WINDOW->setObjectName(QStringLiteral("projects"));
    const QSize remembered = backend::projectsWindowSize();
    PROJECTS_WINDOW->resize(remembered.isValid() ? remembered : defaultSize);

    auto* layout = new QVBoxLayout(PROJECTS_WINDOW);
    // Made in the order they are laid out: that is the Tab order too.
    placeFilter(layout);
    placeTable(layout);
    placeButtons(layout);
    placeStartCheck(layout);
    connectFilter();
    PROJECTS_WINDOW->installEventFilter(new WindowEvents(PROJECTS_WINDOW));
    QObject::connect(PROJECTS_WINDOW, &QObject::destroyed, [] {
        PROJECTS_FILTER = nullptr;
        PROJECTS_TABLE = nullptr;
        PROJECTS_MODEL = nullptr;
        PROJECTS_SHOWN = nullptr;
    });
    placeBesideMainWindow();
}

} // namespace

QString lastOpenedText(const QDateTime& then, const QDateTime& now) {
    if (!then.isValid()) return QStringLiteral("never");
    const qint64 days = then.toLocalTime().date().daysTo(now.toLocalTime().date());
    const auto ago = [](qint64 count, const QString& unit) {
        return count == 1 ? QStringLiteral("1 %1 ago").arg(unit)
                          : QStringLiteral("%1 %2s ago").arg(count).arg(unit);
    };
    if (days <= 0) return QStringLiteral("today");
    if (days == 1) return QStringLiteral("yesterday");
    if (days < 7) return ago(days, QStringLiteral("day"));
    if (days < 30) return ago(days / 7, QStringLiteral("week"));
    if (days < 365) return ago(days / 30, QStringLiteral("month"));
    return ago(days / 365, QStringLiteral("year"));
}

namespace {

// What the filter looks in, made once a row is read: each keystroke asks every row for it.
QString filterTextOf(const backend::ProjectRow& row) {
    return row.name + u'\n' + row.tags.join(u'\n') + u'\n' + QDir::toNativeSeparators(row.folder);
}

} // namespace

QPixmap projectIconPixmap(const QByteArray& bytes, int side, qreal ratio) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // By what the bytes are, whatever the file's name says.
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || size.width() > iconPixelsBound ||
        size.height() > iconPixelsBound)
        return {};
    const int pixels = qMax(1, qRound(side * ratio));
    // A vector picture is drawn at this size; a bitmap is decoded and scaled smoothly.
    reader.setScaledSize(size.scaled(pixels, pixels, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull()) return {};
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

void ProjectsModel::setIconSize(int side, qreal ratio) {
    iconSide = side;
    iconRatio = ratio;
    iconCache.clear();
    // A project without a picture of its own: a rounded square in the muted text's colour, faint.
    placeholder = QPixmap(QSize(side, side) * ratio);
    placeholder.setDevicePixelRatio(ratio);
    placeholder.fill(Qt::transparent);
    QPainter painter(&placeholder);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = mutedColour();
    colour.setAlphaF(0.35f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const qreal inset = side / 8.0;
    painter.drawRoundedRect(QRectF(inset, inset, side - 2 * inset, side - 2 * inset), side / 6.0,
                            side / 6.0);
}

QPixmap ProjectsModel::iconOf(const backend::ProjectRow& row) {
    if (row.icon.isEmpty() || row.missing) return {};
    const QString path = QDir(row.folder).filePath(row.icon);
    const QFileInfo file(path);
    const QDateTime modified = file.lastModified();
    auto cached = iconCache.constFind(path);
    if (cached != iconCache.cend() && cached->modified == modified && cached->size == file.size())
        return cached->pixmap;
    const std::optional<QByteArray> bytes = backend::readProjectIcon(row.folder, row.icon);
    const QPixmap pixmap = bytes ? projectIconPixmap(*bytes, iconSide, iconRatio) : QPixmap();
    iconCache.insert(path, {modified, file.size(), pixmap});
    return pixmap;
}

void ProjectsModel::reload() {
    beginResetModel();
    rows.clear();
    filterTexts.clear();
    for (const backend::RememberedProject& project : backend::rememberedProjects()) {
        backend::ProjectRow row;
        row.folder = project.folder;
        row.name = QFileInfo(project.folder).fileName();
        row.lastOpened = project.lastOpened;
        row.opened = project.opened;
        rows.append(row);
        filterTexts.append(filterTextOf(row));
    }
    icons = QList<QPixmap>(rows.size());
    described = 0;
    now = QDateTime::currentDateTime();
    endResetModel();
}

bool ProjectsModel::describeSome(int budgetMs) {
    QElapsedTimer clock;
    clock.start();
    const qsizetype first = described;
    while (described < rows.size() && clock.elapsed() < budgetMs) {
        backend::ProjectRow& row = rows[described];
        row = backend::describeProject({row.folder, row.lastOpened, row.opened});
        icons[described] = iconOf(row);
        filterTexts[described] = filterTextOf(row);
        ++described;
    }
    if (described > first)
        Q_EMIT dataChanged(index(int(first), 0), index(int(described - 1), ColumnCount - 1));
    return described < rows.size();
}

QString ProjectsModel::folderAt(int row) const {
    return rows.value(row).folder;
}

int ProjectsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows.size());
}

int ProjectsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProjectsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows.size()) return {};
    const backend::ProjectRow& row = rows[index.row()];
    const bool read = index.row() < described;
    const QString version = !read         ? QString()
                            : row.missing ? QStringLiteral("(folder missing)")
                                          : row.version;
    const QString tags = row.tags.join(QStringLiteral(", "));
    // Never opened, a project sorts below those opened: by when it was listed, among its kind.
    constexpr qint64 neverOpenedShift = qint64(1) << 50;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Name: return row.name;
        case Tags: return tags;
        case Version: return version;
        case LastOpened: return lastOpenedText(row.opened ? row.lastOpened : QDateTime(), now);
        case Folder: return QDir::toNativeSeparators(row.folder);
        default: return {};
        }
    case Qt::DecorationRole:
        if (index.column() != Name) return {};
        return read && !icons[index.row()].isNull() ? icons[index.row()] : placeholder;
    case sortRole:
        switch (index.column()) {
        case Name: return row.name;
        case Tags: return tags;
        case Version: return versionSortKey(version);
        case LastOpened:
            return row.lastOpened.toMSecsSinceEpoch() - (row.opened ? 0 : neverOpenedShift);
        case Folder: return row.folder;
        default: return {};
        }
    case filterRole: return filterTexts[index.row()];
    case Qt::ForegroundRole:
        if (read && (row.missing || (index.column() == Version && !row.installed)))
            return mutedColour();
        if (index.column() == Tags) return mutedColour();
        return {};
    case Qt::ToolTipRole:
        if (read && row.missing) return QStringLiteral("The project's folder is gone.");
        if (read && !row.reason.isEmpty()) return row.reason;
        return {};
    default: return {};
    }
}

QVariant ProjectsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case Name: return QStringLiteral("Name");
    case Tags: return QStringLiteral("Tags");
    case Version: return QStringLiteral("Version");
    case LastOpened: return QStringLiteral("Last opened");
    case Folder: return QStringLiteral("Folder");
    default: return {};
    }
}

void openProjectsWindow() {
    if (!PROJECTS_WINDOW)
        buildProjectsWindow();
    else if (PROJECTS_WINDOW->isVisible())
        refresh(); // shown again, though already on screen
    PROJECTS_WINDOW->setWindowState(PROJECTS_WINDOW->windowState() & ~Qt::WindowMinimized);
    PROJECTS_WINDOW->show();
    PROJECTS_WINDOW->raise();
    PROJECTS_WINDOW->activateWindow();
    PROJECTS_FILTER->setFocus(Qt::OtherFocusReason);
}

void openProjectsWindowIfWanted() {
    if (backend::showProjectsAtStart()) openProjectsWindow();
}

} // namespace ui
