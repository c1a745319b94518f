#pragma once

#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class DesktopFilterProxyModel;
class DesktopTableModel;
class QAbstractItemModel;
class QLabel;
class QSortFilterProxyModel;
class QStackedLayout;
class QTableView;

// The filter of DesktopDataTable: rows whose text in one column (or any
// column) contains a text, ignoring case. A new filter resets the proxy
// instead of removing rows one range at a time, which keeps a change of
// filter over 100,000 rows quick for the view.
class DesktopFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    void setFilter(const QString &text, int column);
    QString filterText() const { return m_text; }
    int filterColumn() const { return m_column; }

    // Filters of single columns, all of which a row must pass besides the
    // filter above (a filter row over the columns); an empty text removes
    // the column's filter.
    void setColumnFilter(int column, const QString &text);
    QString columnFilter(int column) const { return m_columnFilters.value(column); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_text;
    int m_column = -1;
    QHash<int, QString> m_columnFilters;
};

// The styled table of the desktop pages.
//
// Rows come either as plain values (setColumns/setRows, kept in a
// DesktopTableModel) or from a page's own model (setSourceModel). The view
// always shows a DesktopFilterProxyModel over the source, so filtering never
// touches the page's data. Rows have one fixed height (52 to 72) and columns
// are laid out from the header and the visible rows only, which keeps the
// table smooth with hundreds of thousands of rows.
//
// With no rows (after filtering) only the centred text "Tidak ada data" is
// shown, without headings. Otherwise the table is at least as wide as its
// space and scrolls horizontally when its columns need more.
//
// Object names: "dataTable" (this), "dataTableView", "dataTableEmpty".
class DesktopDataTable : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MinRowHeight = 52;
    static constexpr int MaxRowHeight = 72;

    explicit DesktopDataTable(QWidget *parent = nullptr);
    DesktopDataTable(const QStringList &columns, const QList<QVariantList> &rows, QWidget *parent = nullptr);

    void setColumns(const QStringList &columns);
    void setRows(const QList<QVariantList> &rows);

    // Shows `model` instead of the built-in one. A model without a parent is
    // adopted by the table.
    void setSourceModel(QAbstractItemModel *model);
    QAbstractItemModel *sourceModel() const;
    QSortFilterProxyModel *proxyModel() const;
    QTableView *view() const { return m_view; }

    // Keeps the rows whose text in `column` (any column for -1) contains
    // `text`, ignoring case; an empty text keeps every row.
    void setFilterText(const QString &text, int column = -1);

    // Fixed column widths (logical pixels, one per column) instead of
    // widths measured from the content; the last column still takes what
    // is left of a wider table. An empty list measures again.
    void setColumnWidths(const QList<int> &widths);

    void setRowHeight(int height); // clamped to 52..72
    int rowHeight() const;

    // Rows shown after filtering.
    int visibleRowCount() const;
    bool isShowingEmptyState() const;

Q_SIGNALS:
    // A click on a row, with the row of the source model.
    void rowClicked(int sourceRow);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void connectSource();
    void updateEmptyState();
    void fitColumns();

    DesktopTableModel *m_builtIn = nullptr;
    DesktopFilterProxyModel *m_proxy;
    QTableView *m_view;
    QLabel *m_empty;
    QStackedLayout *m_stack;
    bool m_fitPending = false;
    QList<int> m_columnWidths;
};
