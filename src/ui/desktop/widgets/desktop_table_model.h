#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QVariant>

// A plain table of values: column headings and rows with one value per
// column. The value is shown as it is (DisplayRole) and is also what the
// filter of DesktopDataTable matches. A row with fewer values than columns
// shows empty cells.
class DesktopTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DesktopTableModel(QObject *parent = nullptr);
    DesktopTableModel(const QStringList &columns, QList<QVariantList> rows, QObject *parent = nullptr);

    void setColumns(const QStringList &columns);
    QStringList columns() const { return m_columns; }
    void setRows(QList<QVariantList> rows);
    const QList<QVariantList> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_columns;
    QList<QVariantList> m_rows;
};
