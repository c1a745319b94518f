/*
 * Lays a second QTableView over a table's left edge that shows only column 0, so that column stays
 * put while the table scrolls sideways. The overlay shares the table's model, selection model and
 * delegate. Vertical scroll bars are tied both ways, and place() copies column 0's width, the
 * header height and the row height and sets the overlay's geometry whenever the table resizes, is
 * shown, lays out or resizes its first section. Clicks on the overlay's heading sort the table,
 * and the table's sort indicator is copied back.
 */
#include "ui/desktop/widgets/desktop_frozen_column.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

DesktopFrozenColumn::DesktopFrozenColumn(QTableView *view) : QObject(view), m_view(view), m_frozen(new QTableView(view))
{
    m_frozen->setObjectName(QStringLiteral("frozenColumnView"));
    m_frozen->setModel(view->model());
    // With a shared selection model, a row selected in either view shows as selected in both.
    m_frozen->setSelectionModel(view->selectionModel());
    // NoFocus keeps keyboard focus and key handling on the table.
    m_frozen->setFocusPolicy(Qt::NoFocus);
    m_frozen->setFrameShape(QFrame::NoFrame);
    m_frozen->setShowGrid(false);
    m_frozen->setWordWrap(false);
    m_frozen->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_frozen->setSelectionBehavior(view->selectionBehavior());
    m_frozen->setSelectionMode(view->selectionMode());
    m_frozen->setVerticalScrollMode(view->verticalScrollMode());
    m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_frozen->verticalHeader()->setVisible(false);
    m_frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_frozen->horizontalHeader()->setHighlightSections(false);
    m_frozen->horizontalHeader()->setDefaultAlignment(view->horizontalHeader()->defaultAlignment());
    m_frozen->horizontalHeader()->setSortIndicatorShown(true);
    m_frozen->horizontalHeader()->setSortIndicator(view->horizontalHeader()->sortIndicatorSection(),
                                                   view->horizontalHeader()->sortIndicatorOrder());
    m_frozen->setStyleSheet(view->styleSheet() + QStringLiteral("QTableView { border-right: 1px solid #E0E0E0; }"));
    m_frozen->setItemDelegate(view->itemDelegate());
    // Puts the table's viewport under the overlay, so the overlay draws over column 0.
    view->viewport()->stackUnder(m_frozen);

    // Up and down together; the table's own scroll bar leads.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, m_frozen->verticalScrollBar(), &QScrollBar::setValue);
    // setValue emits only when the value changes, so these two connections do not loop.
    connect(m_frozen->verticalScrollBar(), &QScrollBar::valueChanged, view->verticalScrollBar(), &QScrollBar::setValue);
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section) {
        if (section == 0)
            place();
    });
    connect(view->verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) { m_frozen->setRowHeight(section, size); });
    // The heading sorts the table, which shows its indicator on both.
    connect(m_frozen->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (!m_view || !m_view->isSortingEnabled())
            return;
        QHeaderView *header = m_view->horizontalHeader();
        // Clicking the sorted column while it is ascending sorts it descending; any other click
        // sorts ascending.
        const Qt::SortOrder order =
            header->sortIndicatorSection() == section && header->sortIndicatorOrder() == Qt::AscendingOrder
                ? Qt::DescendingOrder
                : Qt::AscendingOrder;
        m_view->sortByColumn(section, order);
    });
    connect(
        view->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
        [this](int section, Qt::SortOrder order) { m_frozen->horizontalHeader()->setSortIndicator(section, order); });
    // New columns would otherwise show in the overlay; syncColumns() hides them again.
    connect(view->model(), &QAbstractItemModel::columnsInserted, this, &DesktopFrozenColumn::syncColumns);
    connect(view->model(), &QAbstractItemModel::modelReset, this, &DesktopFrozenColumn::syncColumns);
    view->installEventFilter(this);
    syncColumns();
}

void DesktopFrozenColumn::syncColumns()
{
    if (!m_view || !m_view->model())
        return;
    // Only column 0 stays visible; every other column is hidden.
    for (int c = 1; c < m_view->model()->columnCount(); ++c)
        m_frozen->setColumnHidden(c, true);
    m_frozen->verticalHeader()->setDefaultSectionSize(m_view->verticalHeader()->defaultSectionSize());
    place();
}

bool DesktopFrozenColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show || event->type() == QEvent::LayoutRequest))
        place();
    // The base filter returns false, so the table still gets every event.
    return QObject::eventFilter(watched, event);
}

void DesktopFrozenColumn::place()
{
    if (!m_view)
        return;
    m_frozen->setColumnWidth(0, m_view->columnWidth(0));
    m_frozen->horizontalHeader()->setFixedHeight(m_view->horizontalHeader()->height());
    m_frozen->verticalHeader()->setDefaultSectionSize(m_view->verticalHeader()->defaultSectionSize());
    const int frame = m_view->frameWidth();
    // x skips the vertical header and the frame; the height includes the header, so the overlay's
    // own heading covers the table's heading of column 0.
    m_frozen->setGeometry(m_view->verticalHeader()->width() + frame, frame, m_view->columnWidth(0),
                          m_view->viewport()->height() + m_view->horizontalHeader()->height());
    // Lines up the rows at once, in case the table scrolled before the overlay was placed.
    m_frozen->verticalScrollBar()->setValue(m_view->verticalScrollBar()->value());
    // Raised and shown on every call so it stays above the table's viewport.
    m_frozen->raise();
    m_frozen->show();
}
