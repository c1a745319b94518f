/*
 * Paints the DesktopCell value that a record table model gives under CellRole, and turns clicks
 * and keys into row signals. Text cells go to the base class; Chip, Initial and Actions cells are
 * painted by hand over the style's row background. paint, sizeHint and editorEvent all lay out
 * action buttons through actionRects, so the drawn buttons, the column's width and the clickable
 * areas match. A click outside the actions column, or Return/Enter, emits rowActivated. A left
 * release on an action button, or Delete/F2 when an action has key "delete"/"edit", emits
 * actionTriggered. Both signals report source-model rows, mapped back through the table's proxy.
 */
#include "ui/desktop/widgets/desktop_cell_delegate.h"

#include "ui/desktop/widgets/desktop_data_table.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/desktop/widgets/desktop_record_table_model.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSortFilterProxyModel>
#include <QTableView>

namespace
{

constexpr int Padding = 12;
constexpr int ButtonHeight = 30;
constexpr int ButtonPadding = 8;
constexpr int IconSize = 16;
constexpr int ButtonGap = 4;
constexpr int BadgeSize = 28;
constexpr int ChipHeight = 24;

// A missing or non-DesktopCell value gives a default-constructed cell, whose Text kind sends
// painting and sizing to the base class.
DesktopCell cellOf(const QModelIndex &index)
{
    return index.data(DesktopRecordTableModel::CellRole).value<DesktopCell>();
}

QFont fontOf(const DesktopCell &cell, QFont base)
{
    base.setBold(cell.bold);
    base.setItalic(cell.italic);
    return base;
}

QFont chipFont(QFont base)
{
    base.setPointSizeF(base.pointSizeF() * 0.9);
    base.setWeight(QFont::DemiBold);
    return base;
}

} // namespace

// The delegate is a child of the table and is returned so the caller can connect its signals.
DesktopCellDelegate *DesktopCellDelegate::install(DesktopDataTable *table, DesktopRecordTableModel *model)
{
    auto *delegate = new DesktopCellDelegate(table, model);
    table->setSourceModel(model);
    table->view()->setItemDelegate(delegate);
    return delegate;
}

DesktopCellDelegate::DesktopCellDelegate(DesktopDataTable *table, DesktopRecordTableModel *model)
    : QStyledItemDelegate(table), m_table(table), m_model(model)
{
    QTableView *view = table->view();
    // Clicks in the actions column are left to editorEvent, so pressing a row button does not also
    // activate the row.
    connect(view, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.column() != m_model->actionsColumn())
            Q_EMIT rowActivated(sourceRow(index));
    });
    view->installEventFilter(this);
}

// The view shows proxy rows, sorted or filtered, and mapping gives the row in
// DesktopRecordTableModel; after a sort, view row 0 can be source row 5.
int DesktopCellDelegate::sourceRow(const QModelIndex &viewIndex) const
{
    return m_table->proxyModel()->mapToSource(viewIndex).row();
}

// Buttons are laid out left to right from Padding, each centred vertically. An icon-only button is
// 2·8 + 16 = 32 wide, and one whose text measures 40 is 32 + 6 + 40 = 78. The next button starts
// ButtonGap (4) further on. In a 48-high cell, y is top + 9.
QList<QRect> DesktopCellDelegate::actionRects(const QRect &cell, const QFont &font) const
{
    QList<QRect> rects;
    const QFontMetrics metrics(font);
    int x = cell.left() + Padding;
    const int y = cell.top() + (cell.height() - ButtonHeight) / 2;
    for (const DesktopRowAction &action : m_model->actions()) {
        int width = 2 * ButtonPadding + IconSize;
        if (!action.iconOnly)
            width += 6 + metrics.horizontalAdvance(action.text);
        rects << QRect(x, y, width, ButtonHeight);
        x += width + ButtonGap;
    }
    return rects;
}

void DesktopCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const DesktopCell cell = cellOf(index);
    if (cell.kind == DesktopCell::Text) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    // The row's background (selection, hover) without the text.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // initStyleOption has filled in the display text; clearing it lets the style draw only the
    // selection and hover background.
    opt.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    switch (cell.kind) {
    case DesktopCell::Chip: {
        const QFont font = chipFont(option.font);
        const QFontMetrics metrics(font);
        // The chip adds 10 pixels on each side of the text, so it is as wide as its text, not as
        // the cell.
        const int width = metrics.horizontalAdvance(cell.text) + 20;
        const QRect chip(r.left() + Padding, r.top() + (r.height() - ChipHeight) / 2, width, ChipHeight);
        painter->setPen(Qt::NoPen);
        painter->setBrush(cell.background);
        painter->drawRoundedRect(chip, ChipHeight / 2.0, ChipHeight / 2.0);
        painter->setPen(cell.foreground);
        painter->setFont(font);
        painter->drawText(chip, Qt::AlignCenter, cell.text);
        break;
    }
    case DesktopCell::Initial: {
        const QRect badge(r.left() + Padding, r.top() + (r.height() - BadgeSize) / 2, BadgeSize, BadgeSize);
        painter->setPen(Qt::NoPen);
        painter->setBrush(cell.background);
        painter->drawEllipse(badge);
        QFont letterFont = option.font;
        letterFont.setBold(true);
        painter->setFont(letterFont);
        painter->setPen(Qt::white);
        painter->drawText(badge, Qt::AlignCenter, DesktopCell::initialOf(cell.text));
        const QFont font = fontOf(cell, option.font);
        painter->setFont(font);
        painter->setPen(AppTheme::color(AppTheme::TextPrimary));
        // The name starts 10 pixels right of the badge and stops Padding short of the cell's right
        // edge, elided to fit.
        const QRect textRect(badge.right() + 10, r.top(), r.right() - badge.right() - 10 - Padding, r.height());
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(font).elidedText(cell.text, Qt::ElideRight, textRect.width()));
        break;
    }
    case DesktopCell::Actions: {
        // These are the same rectangles editorEvent tests, built from the same font.
        const QList<QRect> rects = actionRects(r, option.font);
        const QList<DesktopRowAction> &actions = m_model->actions();
        painter->setFont(option.font);
        for (int i = 0; i < rects.size(); ++i) {
            const DesktopRowAction &action = actions[i];
            const QRect &b = rects[i];
            QColor tint = action.color;
            tint.setAlpha(22);
            painter->setPen(Qt::NoPen);
            painter->setBrush(tint);
            painter->drawRoundedRect(b, 6, 6);
            const QPixmap icon = DesktopIcons::pixmap(action.icon, action.color, IconSize);
            const int iconX = b.left() + ButtonPadding;
            painter->drawPixmap(iconX, b.top() + (b.height() - IconSize) / 2, IconSize, IconSize, icon);
            if (!action.iconOnly) {
                painter->setPen(action.color);
                // The label's box runs from 6 pixels after the icon to the button's right edge.
                painter->drawText(QRect(iconX + IconSize + 6, b.top(), b.right() - iconX - IconSize - 6, b.height()),
                                  Qt::AlignVCenter | Qt::AlignLeft, action.text);
            }
        }
        break;
    }
    case DesktopCell::Text:
        break;
    }
    painter->restore();
}

// Widths follow the same sums as paint, so the column can be sized to its content; the hand-drawn
// kinds always report MinRowHeight as their height.
QSize DesktopCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const DesktopCell cell = cellOf(index);
    const int height = DesktopDataTable::MinRowHeight;
    switch (cell.kind) {
    case DesktopCell::Chip:
        return {QFontMetrics(chipFont(option.font)).horizontalAdvance(cell.text) + 20 + 2 * Padding, height};
    case DesktopCell::Initial:
        return {Padding + BadgeSize + 10 + QFontMetrics(fontOf(cell, option.font)).horizontalAdvance(cell.text) +
                    Padding,
                height};
    case DesktopCell::Actions: {
        // A 1000-wide dummy cell is enough because only offsets matter: the buttons start at
        // Padding, so the last one's right edge plus Padding is the width. With no actions the
        // width is 2·Padding.
        const QList<QRect> rects = actionRects(QRect(0, 0, 1000, height), option.font);
        return {rects.isEmpty() ? 2 * Padding : rects.last().right() + Padding, height};
    }
    case DesktopCell::Text:
        break;
    }
    return QStyledItemDelegate::sizeHint(option, index);
}

bool DesktopCellDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                      const QModelIndex &index)
{
    // The press selects the row as usual; the release on a button is the
    // button's click (the view reports it after its own clicked()).
    if (index.column() == m_model->actionsColumn() && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QList<QRect> rects = actionRects(option.rect, option.font);
            for (int i = 0; i < rects.size(); ++i) {
                // Event positions and option.rect are both in the view's viewport coordinates, so
                // no mapping is needed.
                if (rects[i].contains(mouse->position().toPoint())) {
                    Q_EMIT actionTriggered(sourceRow(index), m_model->actions()[i].key);
                    return true;
                }
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// Only key presses on the view are handled, and only while it has a current index. Delete asks for
// the action keyed "delete" and F2 for "edit"; when the model has no such action, the key goes on
// to the view.
bool DesktopCellDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table->view() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = m_table->view()->currentIndex();
        if (current.isValid()) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                Q_EMIT rowActivated(sourceRow(current));
                // Consumed, so the view does not also act on the key.
                return true;
            }
            const QString wanted = key->key() == Qt::Key_Delete ? QStringLiteral("delete")
                                   : key->key() == Qt::Key_F2   ? QStringLiteral("edit")
                                                                : QString();
            if (!wanted.isEmpty()) {
                for (const DesktopRowAction &action : m_model->actions()) {
                    if (action.key == wanted) {
                        Q_EMIT actionTriggered(sourceRow(current), action.key);
                        return true;
                    }
                }
            }
        }
    }
    // Not the base class's filter: that one treats its target as an open
    // editor (Tab and Escape would close "the editor").
    return QObject::eventFilter(watched, event);
}
