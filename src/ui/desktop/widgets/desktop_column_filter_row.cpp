/*
 * Lays line edits over a table view's columns and keeps each one lined up with its column's header
 * section. rebuild() makes one field per model column, leaving null slots so that a field's index
 * is its column. place() works out every field's geometry again whenever the header resizes or
 * moves sections, the table scrolls sideways, this row resizes or the frozen count changes. The
 * first frozen columns stay pinned at the left, and fields of scrolled columns are cut where the
 * pinned ones end.
 */
#include "ui/desktop/widgets/desktop_column_filter_row.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>

DesktopColumnFilterRow::DesktopColumnFilterRow(QTableView *view, QWidget *parent) : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("columnFilterRow"));
    // The height comes from sizeHint(), 40 pixels, and stays fixed from then on.
    setFixedHeight(sizeHint().height());
    QHeaderView *header = view->horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this, &DesktopColumnFilterRow::place);
    connect(header, &QHeaderView::sectionMoved, this, &DesktopColumnFilterRow::place);
    connect(header, &QHeaderView::geometriesChanged, this, &DesktopColumnFilterRow::place);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &DesktopColumnFilterRow::place);
}

QSize DesktopColumnFilterRow::sizeHint() const
{
    return {200, 40};
}

void DesktopColumnFilterRow::rebuild(const QList<int> &without)
{
    // Old fields are deleted before new ones are made; qDeleteAll skips the null slots.
    qDeleteAll(m_fields);
    m_fields.clear();
    const int columns = m_view && m_view->model() ? m_view->model()->columnCount() : 0;
    for (int c = 0; c < columns; ++c) {
        if (without.contains(c)) {
            // A null keeps the list indexed by column, so field(c) and place() still find column
            // c.
            m_fields.append(nullptr);
            continue;
        }
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("columnFilter_%1").arg(c));
        edit->setPlaceholderText(QStringLiteral("Filter"));
        edit->setClearButtonEnabled(true);
        // A min-height of 0 and the small padding let the field fit in the row less its 8 pixels
        // of margin.
        edit->setStyleSheet(QStringLiteral("QLineEdit { min-height: 0; padding: 2px 6px; font-size: 12px; }"));
        const QString title = m_view->model()->headerData(c, Qt::Horizontal).toString();
        edit->setAccessibleName(QStringLiteral("Filter %1").arg(title));
        connect(edit, &QLineEdit::textChanged, this, [this, c](const QString &text) { Q_EMIT filterChanged(c, text); });
        // A child created after its parent is already shown stays hidden without this call.
        edit->show();
        m_fields.append(edit);
    }
    place();
}

QLineEdit *DesktopColumnFilterRow::field(int column) const
{
    // value() gives null for a column out of range, the same as for a column without a field.
    return m_fields.value(column);
}

void DesktopColumnFilterRow::setFrozenColumns(int count)
{
    m_frozen = count;
    place();
}

QString DesktopColumnFilterRow::text(int column) const
{
    QLineEdit *edit = field(column);
    return edit ? edit->text() : QString();
}

void DesktopColumnFilterRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void DesktopColumnFilterRow::place()
{
    if (!m_view)
        return;
    QHeaderView *header = m_view->horizontalHeader();
    // The view's viewport starts after its frame; the row lines up with it.
    const int origin = m_view->mapTo(parentWidget(), m_view->viewport()->pos()).x() - x();
    int fixedRight = origin;
    // Frozen columns are laid side by side from the viewport's left edge; fixedRight is where they
    // end.
    for (int c = 0; c < m_frozen; ++c)
        fixedRight += header->sectionSize(c);
    for (int c = 0; c < m_fields.size(); ++c) {
        QLineEdit *edit = m_fields[c];
        if (!edit)
            continue;
        const int width = header->sectionSize(c);
        // Example with one frozen column 120 wide and origin 2: fixedRight is 122 and column 0
        // spans 2 to 122. A column at viewport position 50 and 100 wide spans 52 to 152 and is cut
        // to 122 to 152.
        int left = c < m_frozen ? fixedRight - width : origin + header->sectionViewportPosition(c);
        int right = left + width;
        if (c >= m_frozen)
            left = qMax(left, fixedRight);
        // Leaves two pixels on each side and four above and below.
        edit->setGeometry(left + 2, 4, qMax(0, right - left - 4), height() - 8);
        // A field narrower than 24 pixels after cutting, or starting past the row's right edge, is
        // hidden.
        edit->setVisible(!header->isSectionHidden(c) && right - left > 24 && left < this->width());
    }
}
