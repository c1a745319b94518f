#pragma once

#include "ui/desktop/widgets/desktop_cell.h"

#include <QList>
#include <QRect>
#include <QStyledItemDelegate>

class DesktopDataTable;
class DesktopRecordTableModel;

// Draws the cells of a DesktopRecordTableModel inside a DesktopDataTable:
// chips, initial badges and the row's action buttons (text cells are drawn
// as usual). It turns clicks into two signals, each with the row of the
// page's model:
//
//  - actionTriggered(row, key): a click on an action button, or on the
//    current row the Delete key (action "delete") or F2 (action "edit") when
//    the row has that action;
//  - rowActivated(row): a click anywhere else in the row, or Enter.
class DesktopCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // Shows `model` in `table` with a delegate of its own; the table takes
    // the model.
    static DesktopCellDelegate *install(DesktopDataTable *table, DesktopRecordTableModel *model);

    // Where the buttons of an "Actions" cell lie within `cell`, in order.
    QList<QRect> actionRects(const QRect &cell, const QFont &font) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

Q_SIGNALS:
    void actionTriggered(int row, const QString &key);
    void rowActivated(int row);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DesktopCellDelegate(DesktopDataTable *table, DesktopRecordTableModel *model);
    int sourceRow(const QModelIndex &viewIndex) const;

    DesktopDataTable *m_table;
    DesktopRecordTableModel *m_model;
};
