// SPDX-License-Identifier: MIT
#pragma once

#include "backend.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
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

// The table's rows. Until a row's project files are read it shows its folder's name and no
// version: reading the files of a long list would hold the window back, so they are read in
// slices once it shows.
class ProjectsModel : public QAbstractTableModel {
  public:
    enum Column { Name, Version, LastOpened, Folder, ColumnCount };
    static constexpr int sortRole = Qt::UserRole;
    static constexpr int filterRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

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
    QList<backend::ProjectRow> rows;
    qsizetype described = 0; // rows before this one are read
    QDateTime now;
};

} // namespace ui
