#pragma once

#include "ui/desktop/widgets/desktop_cell.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

#include <functional>

// A table over a page's own list of records: the page says how many rows
// there are and how each column shows a row; nothing is copied. An optional
// last column "Actions" holds the same buttons on every row.
//
// After its list changed the page calls setRowCount() (which resets the
// model); a column's cell function is asked again whenever a cell is drawn.
class DesktopRecordTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int CellRole = Qt::UserRole + 1; // the DesktopCell

    struct Column {
        QString header;
        std::function<DesktopCell(int row)> cell;
    };

    explicit DesktopRecordTableModel(QObject *parent = nullptr);

    void setColumns(QList<Column> columns);
    // Empty: no "Actions" column.
    void setActions(QList<DesktopRowAction> actions);
    const QList<DesktopRowAction> &actions() const { return m_actions; }
    int actionsColumn() const; // -1 when there is none

    void setRowCount(int rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    DesktopCell cell(int row, int column) const;

private:
    QList<Column> m_columns;
    QList<DesktopRowAction> m_actions;
    int m_rows = 0;
};
