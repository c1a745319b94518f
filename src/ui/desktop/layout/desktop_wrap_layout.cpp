#include "ui/desktop/layout/desktop_wrap_layout.h"

#include <QWidget>

DesktopWrapLayout::DesktopWrapLayout(QWidget *parent, int hSpacing, int vSpacing)
    : QLayout(parent), m_hSpacing(hSpacing), m_vSpacing(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

DesktopWrapLayout::~DesktopWrapLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void DesktopWrapLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int DesktopWrapLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *DesktopWrapLayout::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem *DesktopWrapLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations DesktopWrapLayout::expandingDirections() const
{
    return {};
}

bool DesktopWrapLayout::hasHeightForWidth() const
{
    return true;
}

int DesktopWrapLayout::heightForWidth(int width) const
{
    return doLayout(QRect(0, 0, width, 0), false);
}

QSize DesktopWrapLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize DesktopWrapLayout::sizeHint() const
{
    return minimumSize();
}

void DesktopWrapLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

int DesktopWrapLayout::rowCountForWidth(int width) const
{
    int rows = 0;
    doLayout(QRect(0, 0, width, 0), false, &rows);
    return rows;
}

int DesktopWrapLayout::doLayout(const QRect &rect, bool apply, int *rowCount) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    QList<QList<QLayoutItem *>> rows;
    QList<int> rowWidths;
    int lineWidth = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const int w = item->sizeHint().width();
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
    return y - area.top() + m.top() + m.bottom();
}
