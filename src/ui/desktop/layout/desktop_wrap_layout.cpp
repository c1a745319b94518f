/*
 * Replaces FlowLayout's placement with centred rows. layoutRows first splits the non-empty items
 * into rows by their size-hint widths, then gives each row the height of its tallest item and
 * centres it horizontally. doLayout and rowCountForWidth run the same pass; rowCountForWidth does
 * not move anything and only reads the row count.
 */
#include "ui/desktop/layout/desktop_wrap_layout.h"

#include <QWidget>

DesktopWrapLayout::DesktopWrapLayout(QWidget *parent, int hSpacing, int vSpacing)
    : FlowLayout(parent, hSpacing, vSpacing)
{
}

QSize DesktopWrapLayout::sizeHint() const
{
    return minimumSize();
}

int DesktopWrapLayout::rowCountForWidth(int width) const
{
    int rows = 0;
    // A zero height is enough, since only the width decides where rows break.
    layoutRows(QRect(0, 0, width, 0), false, &rows);
    return rows;
}

int DesktopWrapLayout::doLayout(const QRect &rect, bool apply) const
{
    return layoutRows(rect, apply, nullptr);
}

int DesktopWrapLayout::layoutRows(const QRect &rect, bool apply, int *rowCount) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    QList<QList<QLayoutItem *>> rows;
    QList<int> rowWidths;
    int lineWidth = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const int w = item->sizeHint().width();
        // An item that does not fit starts a new row, so an item wider than the area still gets a
        // row of its own.
        if (!rows.isEmpty() && !rows.last().isEmpty() && lineWidth + m_hSpacing + w <= area.width()) {
            rows.last().append(item);
            lineWidth += m_hSpacing + w;
            rowWidths.last() = lineWidth;
        } else {
            rows.append({item});
            lineWidth = w;
            rowWidths.append(w);
        }
    }
    int y = area.top();
    for (int r = 0; r < rows.size(); ++r) {
        int rowHeight = 0;
        for (QLayoutItem *item : rows[r])
            rowHeight = qMax(rowHeight, item->hasHeightForWidth() ? item->heightForWidth(item->sizeHint().width())
                                                                  : item->sizeHint().height());
        // Example: area 500 wide, row 300 wide: the row starts 100 in. For a row wider than the
        // area qMax puts it at the left edge.
        int x = area.left() + qMax(0, (area.width() - rowWidths[r]) / 2);
        for (QLayoutItem *item : rows[r]) {
            const QSize hint = item->sizeHint();
            if (apply)
                item->setGeometry(QRect(QPoint(x, y), QSize(hint.width(), rowHeight)));
            x += hint.width() + m_hSpacing;
        }
        y += rowHeight + (r + 1 < rows.size() ? m_vSpacing : 0);
    }
    if (rowCount)
        *rowCount = int(rows.size());
    const QMargins m = contentsMargins();
    // The rows' height plus the top and bottom margins.
    return y - area.top() + m.top() + m.bottom();
}
