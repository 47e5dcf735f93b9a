// SPDX-License-Identifier: MIT
#include "addonswindow.h"

#include "handlers.h"
#include "progress.h"

#include "addonlock.h"
#include "backend.h"
#include "http.h"
#include "text.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkRequest>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace ui {

namespace {

// Keystrokes closer together than this make one search, once they stop: a key held down asks
// once. A keystroke after a pause is searched for at once.
constexpr int searchPauseMs = 15;
// Reading kept icons from the disk gives way to typing this often.
constexpr int iconBudgetMs = 8;
// An icon larger than this is no icon.
constexpr qsizetype largestIcon = 2 * 1024 * 1024;
constexpr int iconSide = 24;
constexpr int keptIconSide = 64;
const QSize windowSize(680, 380);
const QSize dialogSize(760, 500);

// The lines the core prints while one of these lives, as the console shows them.
class CoreLines {
  public:
    CoreLines()
        : before(backend::setLineListener(
              [this](backend::Stream, const QString& line) { lines.append(line); })) {}
    ~CoreLines() { backend::setLineListener(std::move(before)); }
    CoreLines(const CoreLines&) = delete;
    CoreLines& operator=(const CoreLines&) = delete;

    QStringList lines;

  private:
    backend::LineListener before;
};

// What an action said, in the window that ran it: a failure in the colour of errors.
QLabel* makeMessages(QWidget* owner) {
    auto* label = new QLabel(owner);
    label->setAccessibleName(QStringLiteral("Messages"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->hide();
    return label;
}

void showMessages(QLabel* label, const QStringList& lines, bool failed) {
    label->setText(lines.join(u'\n'));
    label->setProperty("failed", failed);
    label->setStyleSheet(failed ? QStringLiteral("color: #b3261e;") : QString());
    label->setVisible(!lines.isEmpty());
}

// Runs one of the core's addon actions as the window's action: no other input meanwhile but
// the progress window's Cancel; what it said shown in `messages`. Answers its status.
int runAction(QWidget* owner, QLabel* messages, const std::function<int()>& action) {
    int status = 1;
    bool cancelled = false;
    CoreLines said;
    if (!atBoundary([&] {
            status = withProgress(owner, action);
            cancelled = backend::actionCancelled();
        }))
        status = 1;
    // An action cut short early, before anything was written, has nothing of its own to say.
    const QString cancelledLine = QStringLiteral("Cancelled.");
    if (cancelled && !said.lines.contains(cancelledLine)) said.lines.append(cancelledLine);
    showMessages(messages, said.lines, status != 0);
    // The keyboard goes back to the window the action ran from, once the progress window is gone.
    if (owner->isVisible()) owner->activateWindow();
    return status;
}

enum Answer { Cancelled = 0, Replace, Keep };

// Whether files changed by hand may go, asked in a small dialog of this window: each addon and
// its files, Yes to replace them (or delete them with an addon that is removed), No to keep
// them. Escape does nothing at all.
Answer askAboutChanges(QWidget* owner, const QList<backend::AddonRefusal>& refused,
                       const QStringList& removing) {
    QDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("changedFiles"));
    dialog.setWindowTitle(QStringLiteral("Files changed by hand"));
    auto* layout = new QVBoxLayout(&dialog);
    QStringList lines{QStringLiteral("These files were changed since Orlund installed them:")};
    bool deletes = false;
    bool replaces = false;
    for (const backend::AddonRefusal& addon : refused) {
        const bool removed = removing.contains(addon.name);
        (removed ? deletes : replaces) = true;
        const auto named = [](const QStringList& files) {
            QStringList shown;
            for (const QString& file : files)
                shown.append(backend::printable(file));
            return shown.join(QStringLiteral(", "));
        };
        QString what = addon.changed.isEmpty()
                           ? QStringLiteral("its folder is not what Orlund put there")
                           : named(addon.changed);
        if (removed && !addon.untracked.isEmpty())
            what += QStringLiteral("; and, not installed by Orlund, ") + named(addon.untracked);
        lines.append(QStringLiteral("    %1: %2").arg(backend::printable(addon.name), what));
    }
    const QString verb = deletes && replaces ? QStringLiteral("Delete or replace them")
                         : deletes           ? QStringLiteral("Delete them with the addon")
                                             : QStringLiteral("Replace them with the addon's own");
    lines.append(verb + QStringLiteral("? No keeps them, and leaves their addons as they are."));
    auto* text = new QLabel(lines.join(u'\n'), &dialog);
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, &dialog);
    QPushButton* yes = buttons->button(QDialogButtonBox::Yes);
    QPushButton* no = buttons->button(QDialogButtonBox::No);
    yes->setAccessibleName(verb);
    no->setAccessibleName(QStringLiteral("Keep them"));
    no->setDefault(true); // Enter keeps what the user made
    yes->setAutoDefault(false);
    layout->addWidget(buttons);
    dialog.setAccessibleName(dialog.windowTitle());
    QObject::connect(yes, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(Replace); });
    QObject::connect(no, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(Keep); });
    no->setFocus(Qt::OtherFocusReason);
    return Answer(dialog.exec());
}

// Asks first where the action would refuse files changed by hand; answers whether to force it,
// or nothing when the user turned back.
std::optional<bool> forceAfterAsking(QWidget* owner, const QString& folder,
                                     const QStringList& removing) {
    const QList<backend::AddonRefusal> refused = backend::addonRefusals(folder, removing);
    if (refused.isEmpty()) return false;
    switch (askAboutChanges(owner, refused, removing)) {
    case Replace: return true;
    case Keep: return false;
    case Cancelled: break;
    }
    return std::nullopt;
}

QPushButton* makeButton(QWidget* owner, const QString& text, const QString& name) {
    auto* button = new QPushButton(text, owner);
    button->setAccessibleName(name);
    button->setAutoDefault(false);
    return button;
}

QTableWidget* makeTable(QWidget* owner, const QString& name, const QStringList& headers) {
    auto* table = new QTableWidget(0, int(headers.size()), owner);
    table->setAccessibleName(name);
    table->setHorizontalHeaderLabels(headers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setTabKeyNavigation(false); // Tab leaves the table for the buttons
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

QIcon blankIcon() {
    QPixmap blank(iconSide, iconSide);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

// The picture of a reply from outside, made a small PNG; nothing when it is no picture.
std::optional<QByteArray> keptIcon(const QByteArray& body) {
    if (body.isEmpty() || body.size() > largestIcon) return std::nullopt;
    QImage image;
    if (!image.loadFromData(body) || image.isNull()) return std::nullopt;
    if (image.width() > keptIconSide || image.height() > keptIconSide)
        image =
            image.scaled(keptIconSide, keptIconSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::nullopt;
    return png;
}

class AddonsWindow;

// Add…: the Asset Library searched as the user types, for the project's engine version, and a
// field for any other source.
class AddDialog : public QDialog {
  public:
    AddDialog(AddonsWindow* window, const QString& projectFolder);
    void start();

  private:
    AddonsWindow* owner;
    QString folder;
    QString engine; // "4.3"; empty when the project names no version
    QLineEdit* search = nullptr;
    QTableWidget* results = nullptr;
    QPushButton* install = nullptr;
    QLineEdit* source = nullptr;
    QPushButton* add = nullptr;
    QLabel* messages = nullptr;
    QTimer pause;
    QElapsedTimer lastKeystroke;
    QList<backend::AssetSummary> shown; // the results' rows
    QString searched;                   // the words they are the Asset Library's answer to
    QHash<QString, QIcon> icons;        // read or fetched, by their file; null: none to be had
    bool searching = false;
    bool searchAgain = false;
    bool fetchingIcons = false;

    void typed();
    void searchNow();
    void showResults(const QString& typed, const std::optional<QList<backend::AssetSummary>>& found,
                     const QStringList& said);
    void fetchIcons();
    void setIcon(const QString& file, const QIcon& icon);
    void installChosen();
    void addSource();
    int addAndForce(backend::AddonRequest request);
};

class AddonsWindow : public QWidget {
  public:
    AddonsWindow(QWidget* parent, const QString& projectFolder, const QString& name);
    void refresh();
    void focusTable() { table->setFocus(Qt::OtherFocusReason); }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QString folder;
    QTableWidget* table = nullptr;
    QLabel* summary = nullptr;
    QPushButton* add = nullptr;
    QPushButton* update = nullptr;
    QPushButton* remove = nullptr;
    QLabel* messages = nullptr;
    QPointer<AddDialog> adding;

    QStringList selectedNames() const;
    void offerButtons();
    void openAdd();
    void updateSelected();
    void removeSelected();
};

QHash<QString, QPointer<AddonsWindow>>& openWindows() {
    static QHash<QString, QPointer<AddonsWindow>> windows;
    return windows;
}

AddonsWindow::AddonsWindow(QWidget* parent, const QString& projectFolder, const QString& name)
    : QWidget(parent, Qt::Window), folder(projectFolder) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("addons"));
    setWindowTitle(QStringLiteral("Orlund — Addons of %1").arg(name));
    resize(windowSize);
    auto* layout = new QVBoxLayout(this);
    // Made in the order they are laid out: that is the Tab order too.
    table = makeTable(this, QStringLiteral("Addons"),
                      {QStringLiteral("Name"), QStringLiteral("Source"), QStringLiteral("Pinned"),
                       QStringLiteral("State")});
    table->setColumnWidth(0, 200);
    table->setColumnWidth(1, 90);
    table->setColumnWidth(2, 160);
    layout->addWidget(table, 1);
    summary = new QLabel(this);
    layout->addWidget(summary);
    auto* row = new QHBoxLayout;
    add = makeButton(this, QStringLiteral("&Add…"), QStringLiteral("Add an addon"));
    row->addWidget(add);
    row->addStretch();
    update = makeButton(this, QStringLiteral("&Update"), QStringLiteral("Update"));
    remove = makeButton(this, QStringLiteral("&Remove"), QStringLiteral("Remove"));
    row->addWidget(update);
    row->addWidget(remove);
    layout->addLayout(row);
    messages = makeMessages(this);
    layout->addWidget(messages);

    connect(add, &QPushButton::clicked, this, &AddonsWindow::openAdd);
    connect(update, &QPushButton::clicked, this, &AddonsWindow::updateSelected);
    connect(remove, &QPushButton::clicked, this, &AddonsWindow::removeSelected);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AddonsWindow::offerButtons);
    auto* removeKey = new QShortcut(QKeySequence::Delete, table);
    removeKey->setContext(Qt::WidgetShortcut);
    connect(removeKey, &QShortcut::activated, this, &AddonsWindow::removeSelected);
    refresh();
}

void AddonsWindow::closeEvent(QCloseEvent* event) {
    // Closed, it is on its way out: opening the project's addons again makes a new window.
    if (openWindows().value(folder) == this) openWindows().remove(folder);
    QWidget::closeEvent(event);
}

QStringList AddonsWindow::selectedNames() const {
    QStringList names;
    for (const QModelIndex& row : table->selectionModel()->selectedRows())
        names.append(table->item(row.row(), 0)->text());
    return names;
}

void AddonsWindow::offerButtons() {
    const bool chosen = table->selectionModel()->hasSelection();
    update->setEnabled(chosen);
    remove->setEnabled(chosen);
}

void AddonsWindow::refresh() {
    const QStringList selected = selectedNames();
    const QString current =
        table->currentItem() ? table->item(table->currentRow(), 0)->text() : QString();
    CoreLines said;
    const std::optional<QList<backend::AddonRow>> rows = backend::addonRows(folder);
    table->setRowCount(0);
    if (!rows) {
        showMessages(messages, said.lines, true);
        summary->setText(QStringLiteral("The addons cannot be read."));
        offerButtons();
        return;
    }
    table->setRowCount(int(rows->size()));
    for (int i = 0; i < rows->size(); ++i) {
        const backend::AddonRow& addon = rows->at(i);
        table->setItem(i, 0, cell(addon.name));
        table->setItem(i, 1, cell(addon.source));
        table->setItem(i, 2, cell(addon.pinned.isEmpty() ? QStringLiteral("-") : addon.pinned));
        table->setItem(i, 3, cell(addon.state));
    }
    const QString manifest = backend::addonManifestFile(folder);
    summary->setText(manifest.isEmpty()
                         ? QStringLiteral("No %1 yet: Add… makes one.")
                               .arg(QString::fromLatin1(backend::addonManifestFileName))
                         : QStringLiteral("As %1 asks and %2 pins.")
                               .arg(QFileInfo(manifest).fileName(),
                                    QString::fromLatin1(backend::addonLockFileName)));
    // The rows chosen before stay chosen, else the first, so that the keys act at once.
    QItemSelection keep;
    int currentRow = -1;
    for (int i = 0; i < table->rowCount(); ++i) {
        const QString name = table->item(i, 0)->text();
        if (selected.contains(name))
            keep.select(table->model()->index(i, 0), table->model()->index(i, 0));
        if (name == current) currentRow = i;
    }
    if (keep.isEmpty() && table->rowCount() > 0)
        keep.select(table->model()->index(0, 0), table->model()->index(0, 0));
    if (currentRow < 0 && !keep.isEmpty()) currentRow = keep.constFirst().top();
    if (currentRow >= 0)
        table->selectionModel()->setCurrentIndex(table->model()->index(currentRow, 0),
                                                 QItemSelectionModel::NoUpdate);
    table->selectionModel()->select(keep, QItemSelectionModel::ClearAndSelect |
                                              QItemSelectionModel::Rows);
    offerButtons();
}

void AddonsWindow::openAdd() {
    if (!adding) adding = new AddDialog(this, folder);
    adding->start();
}

void AddonsWindow::updateSelected() {
    const QStringList names = selectedNames();
    if (names.isEmpty()) return;
    const std::optional<bool> force = forceAfterAsking(this, folder, {});
    if (!force) return;
    runAction(this, messages, [&] { return backend::updateAddons(folder, names, *force); });
    refresh();
}

void AddonsWindow::removeSelected() {
    const QStringList names = selectedNames();
    if (names.isEmpty()) return;
    const std::optional<bool> force = forceAfterAsking(this, folder, names);
    if (!force) return;
    runAction(this, messages, [&] { return backend::removeAddons(folder, names, *force); });
    refresh();
}

AddDialog::AddDialog(AddonsWindow* window, const QString& projectFolder)
    : QDialog(window), owner(window), folder(projectFolder) {
    setObjectName(QStringLiteral("addAddon"));
    setWindowTitle(QStringLiteral("Add an addon"));
    setWindowModality(Qt::WindowModal);
    resize(dialogSize);
    if (const auto wants = backend::projectWants(backend::readProject(folder));
        const auto* wanted = std::get_if<backend::ProjectWants>(&wants))
        engine = backend::assetGodotVersion(wanted->request.text);

    auto* layout = new QVBoxLayout(this);
    // Made in the order they are laid out: that is the Tab order too.
    search = new QLineEdit(this);
    search->setAccessibleName(QStringLiteral("Search the Asset Library"));
    search->setPlaceholderText(QStringLiteral("Words of an addon's title"));
    search->setClearButtonEnabled(true);
    auto* searchLabel = new QLabel(
        engine.isEmpty() ? QStringLiteral("&Search the Asset Library:")
                         : QStringLiteral("&Search the Asset Library for Godot %1:").arg(engine),
        this);
    searchLabel->setBuddy(search);
    layout->addWidget(searchLabel);
    layout->addWidget(search);
    results =
        makeTable(this, QStringLiteral("Results"),
                  {QStringLiteral("Title"), QStringLiteral("Author"), QStringLiteral("Version"),
                   QStringLiteral("Support"), QStringLiteral("Licence")});
    results->setSelectionMode(QAbstractItemView::SingleSelection);
    results->setIconSize(QSize(iconSide, iconSide));
    results->verticalHeader()->setDefaultSectionSize(iconSide + 6);
    results->setColumnWidth(0, 280);
    results->setColumnWidth(1, 150);
    results->setColumnWidth(2, 80);
    results->setColumnWidth(3, 100);
    layout->addWidget(results, 1);
    auto* chosen = new QHBoxLayout;
    chosen->addStretch();
    install = makeButton(this, QStringLiteral("&Install"), QStringLiteral("Install"));
    install->setEnabled(false);
    chosen->addWidget(install);
    layout->addLayout(chosen);

    auto* other = new QHBoxLayout;
    source = new QLineEdit(this);
    source->setAccessibleName(QStringLiteral("Git URL, zip URL or folder"));
    source->setPlaceholderText(QStringLiteral("Git URL, zip URL or folder"));
    auto* sourceLabel = new QLabel(QStringLiteral("&Or from elsewhere:"), this);
    sourceLabel->setBuddy(source);
    layout->addWidget(sourceLabel);
    other->addWidget(source, 1);
    add = makeButton(this, QStringLiteral("A&dd"), QStringLiteral("Add"));
    other->addWidget(add);
    layout->addLayout(other);
    messages = makeMessages(this);
    layout->addWidget(messages);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Close)->setAccessibleName(QStringLiteral("Close"));
    layout->addWidget(buttons);

    pause.setSingleShot(true);
    connect(&pause, &QTimer::timeout, this, &AddDialog::searchNow);
    connect(search, &QLineEdit::textEdited, this, &AddDialog::typed);
    connect(search, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The clear button changes the text without an edit.
        if (text.isEmpty()) typed();
    });
    auto* down = new QShortcut(QKeySequence(Qt::Key_Down), search);
    down->setContext(Qt::WidgetShortcut);
    connect(down, &QShortcut::activated, results,
            [this] { results->setFocus(Qt::ShortcutFocusReason); });
    connect(search, &QLineEdit::returnPressed, results,
            [this] { results->setFocus(Qt::ShortcutFocusReason); });
    connect(results->selectionModel(), &QItemSelectionModel::selectionChanged, install,
            [this] { install->setEnabled(results->selectionModel()->hasSelection()); });
    connect(results, &QAbstractItemView::activated, this, &AddDialog::installChosen);
    connect(install, &QPushButton::clicked, this, &AddDialog::installChosen);
    connect(source, &QLineEdit::returnPressed, this, &AddDialog::addSource);
    connect(add, &QPushButton::clicked, this, &AddDialog::addSource);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void AddDialog::start() {
    showMessages(messages, {}, false);
    search->selectAll();
    search->setFocus(Qt::OtherFocusReason);
    open();
}

// The search starts once the key's own handling is done: a search waits for its answer in an
// event loop, which must not run inside the field's handling of a key.
void AddDialog::typed() {
    const bool inARun = lastKeystroke.isValid() && lastKeystroke.elapsed() < searchPauseMs;
    lastKeystroke.start();
    pause.start(inARun ? searchPauseMs : 0);
}

// One search at a time: what is typed while it waits is searched for once it is back.
void AddDialog::searchNow() {
    if (searching) {
        searchAgain = true;
        return;
    }
    const QPointer<AddDialog> alive(this);
    searching = true;
    do {
        searchAgain = false;
        const QString typed = search->text();
        const QString text = typed.trimmed();
        if (text.isEmpty() || text == searched) {
            // Blanks around the words change no results.
            showResults(typed, text.isEmpty() ? QList<backend::AssetSummary>() : shown, {});
            continue;
        }
        CoreLines said;
        const std::optional<QList<backend::AssetSummary>> found =
            backend::searchAssets(text, engine);
        if (!alive) return;
        // Typed meanwhile: this answer is of an older text.
        if (!searchAgain && !pause.isActive()) showResults(typed, found, said.lines);
    } while (searchAgain);
    searching = false;
    QTimer::singleShot(0, this, &AddDialog::fetchIcons);
}

void AddDialog::showResults(const QString& typed,
                            const std::optional<QList<backend::AssetSummary>>& found,
                            const QStringList& said) {
    const QString text = typed.trimmed();
    // A search that failed is made again at the next keystroke.
    searched = found ? text : QString();
    const QString chosen =
        results->currentRow() >= 0 ? shown.value(results->currentRow()).id : QString();
    shown = found.value_or(QList<backend::AssetSummary>());
    results->setUpdatesEnabled(false);
    results->setRowCount(0);
    results->setRowCount(int(shown.size()));
    const QIcon blank = blankIcon();
    for (int i = 0; i < shown.size(); ++i) {
        const backend::AssetSummary& asset = shown[i];
        QTableWidgetItem* title = cell(asset.title);
        const QIcon known = icons.value(
            asset.iconUrl.isEmpty() ? QString() : assetIconFile(asset.id, asset.iconUrl));
        title->setIcon(known.isNull() ? blank : known);
        title->setToolTip(QStringLiteral("Asset %1").arg(asset.id));
        results->setItem(i, 0, title);
        results->setItem(i, 1, cell(asset.author));
        results->setItem(i, 2, cell(asset.version));
        results->setItem(i, 3, cell(asset.supportLevel));
        results->setItem(i, 4, cell(asset.license));
        if (asset.id == chosen || (chosen.isEmpty() && i == 0)) results->selectRow(i);
    }
    results->setUpdatesEnabled(true);
    setProperty("shownSearch", typed);
    if (!found)
        showMessages(messages, said, true);
    else if (shown.isEmpty() && !text.isEmpty())
        showMessages(
            messages,
            {QStringLiteral("The Asset Library has no addon matching \"%1\"%2.")
                 .arg(text, engine.isEmpty() ? QString() : QStringLiteral(" for Godot ") + engine)},
            false);
    else
        showMessages(messages, {}, false);
}

void AddDialog::setIcon(const QString& file, const QIcon& icon) {
    icons.insert(file, icon);
    if (icon.isNull()) return;
    for (int i = 0; i < shown.size() && i < results->rowCount(); ++i)
        if (!shown[i].iconUrl.isEmpty() && assetIconFile(shown[i].id, shown[i].iconUrl) == file &&
            results->item(i, 0))
            results->item(i, 0)->setIcon(icon);
}

// The results' icons once they show: those kept on disk read a slice at a time, the others
// fetched one after another and kept. A search typed meanwhile goes first.
void AddDialog::fetchIcons() {
    if (fetchingIcons || searching || !isVisible()) return;
    const QPointer<AddDialog> alive(this);
    fetchingIcons = true;
    QElapsedTimer slice;
    slice.start();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const backend::AssetSummary asset = shown[i];
        if (asset.iconUrl.isEmpty()) continue;
        const QString file = assetIconFile(asset.id, asset.iconUrl);
        if (icons.contains(file)) continue;
        if (QFileInfo::exists(file)) {
            setIcon(file, QIcon(QPixmap(file)));
            if (slice.elapsed() < iconBudgetMs) continue;
            QTimer::singleShot(0, this, &AddDialog::fetchIcons);
            break;
        }
        const backend::HttpReply reply = backend::httpGet(QNetworkRequest(QUrl(asset.iconUrl)));
        if (!alive) return;
        const std::optional<QByteArray> png =
            reply.error == QNetworkReply::NoError ? keptIcon(reply.body) : std::nullopt;
        QSaveFile kept(file);
        if (png && QDir().mkpath(QFileInfo(file).absolutePath()) &&
            kept.open(QIODevice::WriteOnly) && kept.write(*png) == png->size())
            kept.commit();
        QPixmap picture;
        if (png) picture.loadFromData(*png, "PNG");
        setIcon(file, picture.isNull() ? QIcon() : QIcon(picture));
        // The rows may have changed meanwhile: start again from the first.
        QTimer::singleShot(0, this, &AddDialog::fetchIcons);
        break;
    }
    fetchingIcons = false;
}

void AddDialog::installChosen() {
    const int row = results->currentRow();
    if (row < 0 || row >= shown.size()) return;
    backend::AddonRequest request;
    request.source = shown[row].id;
    if (addAndForce(request) == 0) results->setFocus(Qt::OtherFocusReason);
}

void AddDialog::addSource() {
    const QString text = source->text().trimmed();
    if (text.isEmpty()) return;
    backend::AddonRequest request;
    // A folder as the platform writes it, taken as Orlund writes it.
    request.source = text.contains(QStringLiteral("://")) ? text : QDir::fromNativeSeparators(text);
    if (addAndForce(request) == 0) source->clear();
}

// Adds as `orlund addons add` does, asking first where files were changed by hand.
int AddDialog::addAndForce(backend::AddonRequest request) {
    const std::optional<bool> force = forceAfterAsking(this, folder, {});
    if (!force) return 1;
    request.force = *force;
    const int status =
        runAction(this, messages, [&] { return backend::addAddon(folder, request); });
    owner->refresh();
    return status;
}

} // namespace

QString assetIconFile(const QString& id, const QString& url) {
    const QByteArray digest =
        QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return backend::APPDATA +
           QStringLiteral("asset-icons/%1-%2.png").arg(id, QString::fromLatin1(digest.left(16)));
}

void openAddonsWindow(QWidget* parent, const QString& projectFolder, const QString& projectName) {
    const QString folder = QFileInfo(projectFolder).absoluteFilePath();
    QPointer<AddonsWindow>& window = openWindows()[folder];
    if (!window)
        window = new AddonsWindow(parent, folder, projectName);
    else
        window->refresh();
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    window->focusTable();
}

} // namespace ui
