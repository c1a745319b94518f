/*
 * Holds a list of column headings and a list of value rows and serves them to views as display and
 * tooltip values. setColumns and setRows each reset the model; setColumns does so only when the
 * headings actually differ, sparing the view a reset.
 */
#include "ui/desktop/widgets/desktop_table_model.h"

DesktopTableModel::DesktopTableModel(QObject *parent) : QAbstractTableModel(parent) {}

DesktopTableModel::DesktopTableModel(const QStringList &columns, QList<QVariantList> rows, QObject *parent)
    : QAbstractTableModel(parent), m_columns(columns), m_rows(std::move(rows))
{
}

void DesktopTableModel::setColumns(const QStringList &columns)
{
    if (columns == m_columns)
        return;
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void DesktopTableModel::setRows(QList<QVariantList> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int DesktopTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DesktopTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DesktopTableModel::data(const QModelIndex &index, int role) const
{
    // checkIndex rejects invalid indexes and those with a parent, so the row lookup below stays
    // within m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const QVariantList &row = m_rows.at(index.row());
    // A short row gives an invalid QVariant: a row of two values in a three-column table leaves
    // column 2 empty.
    return index.column() < row.size() ? row.at(index.column()) : QVariant();
}

QVariant DesktopTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns.at(section);
    // Vertical headings and other roles fall back to the base class.
    return QAbstractTableModel::headerData(section, orientation, role);
}
