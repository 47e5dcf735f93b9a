// SPDX-License-Identifier: MIT
#pragma once

#include "backend.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>

class QLineEdit;
class QSortFilterProxyModel;
class QTableView;
class QWidget;

// The Projects window: the remembered projects in a table a filter narrows, each opening in the
// version it asks for. One at a time, beside the main window, which it leaves as it is.
namespace ui {

class ProjectsModel;

extern QPointer<QWidget> PROJECTS_WINDOW;
extern QLineEdit* PROJECTS_FILTER;
extern QTableView* PROJECTS_TABLE;
extern ProjectsModel* PROJECTS_MODEL;
extern QSortFilterProxyModel* PROJECTS_SHOWN; // the table's rows: filtered and sorted

// Opens the Projects window, or brings it to the front when it is open.
void openProjectsWindow();
// Opens the window at start-up when the user asked for that.
void openProjectsWindowIfWanted();

// How long ago `then` was, at `now`, in the words of the Last opened column: "today",
// "yesterday", "3 days ago", "2 weeks ago", "5 months ago", "2 years ago", by calendar days of
// the local time; "never" when there is no time.
QString lastOpenedText(const QDateTime& then, const QDateTime& now);

// The picture of a project's icon file, `side` logical pixels at most each way at `ratio` device
// pixels to one, its shape kept; a null pixmap for what is no picture Qt can read (PNG, SVG, WebP,
// JPEG, ...) or one too large to be an icon.
QPixmap projectIconPixmap(const QByteArray& bytes, int side, qreal ratio);

// The table's rows. Until a row's project files are read it shows its folder's name, a
// placeholder for its icon and no version: reading the files of a long list would hold the
// window back, so they are read in slices once it shows, the icons with them.
class ProjectsModel : public QAbstractTableModel {
  public:
    enum Column { Name, Tags, Version, LastOpened, Folder, ColumnCount };
    static constexpr int sortRole = Qt::UserRole;
    static constexpr int filterRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    // The icons' size, as the table's rows have room for them.
    void setIconSize(int side, qreal ratio);
    // Takes the remembered list anew, no row read yet.
    void reload();
    // Reads the files of rows not read yet for about `budgetMs`; false once every row is read.
    bool describeSome(int budgetMs);
    QString folderAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    // A project's icon as last read, kept while its file stays as it was: a list read anew after
    // each Open decodes no picture again.
    struct Icon {
        QDateTime modified;
        qint64 size = -1;
        QPixmap pixmap; // null where the file is no picture
    };

    QPixmap iconOf(const backend::ProjectRow& row);

    QList<backend::ProjectRow> rows;
    QList<QPixmap> icons; // each row's, scaled; null for the placeholder
    QStringList filterTexts;
    QHash<QString, Icon> iconCache; // by the icon file's path
    QPixmap placeholder;
    int iconSide = 16;
    qreal iconRatio = 1;
    qsizetype described = 0; // rows before this one are read
    QDateTime now;
};

} // namespace ui
