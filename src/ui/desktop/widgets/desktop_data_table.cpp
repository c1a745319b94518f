/*
 * Wraps a QTableView over a filtering proxy, switches to an empty-state label when the proxy has
 * no rows, and sizes the columns to fill the view. DesktopFilterProxyModel combines per-column
 * filters, all of which a row must pass, with one text filter over a single column or all columns,
 * and each change of filter resets the proxy. The table ties the proxy's reset, layout and row
 * signals to updateEmptyState(), and its reset and column signals to fitColumns(). fitColumns()
 * defers the measuring to the next turn of the event loop and merges repeated calls into one.
 * setColumns() and setRows() switch the proxy back to the built-in model when a page model was
 * shown.
 */
#include "ui/desktop/widgets/desktop_data_table.h"

#include "ui/desktop/widgets/desktop_table_model.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QStackedLayout>
#include <QTableView>
#include <QTimer>

#include <numeric>

void DesktopFilterProxyModel::setFilter(const QString &text, int column)
{
    // Setting the same filter again returns without a reset, so the view keeps its selection and
    // scroll position.
    if (text == m_text && column == m_column)
        return;
    beginResetModel();
    m_text = text;
    m_column = column;
    endResetModel();
}

void DesktopFilterProxyModel::setColumnFilter(int column, const QString &text)
{
    // value() gives an empty string for a column without a filter, so clearing a filter that is
    // not set does nothing.
    if (m_columnFilters.value(column) == text)
        return;
    beginResetModel();
    if (text.isEmpty())
        m_columnFilters.remove(column);
    else
        m_columnFilters.insert(column, text);
    endResetModel();
}

bool DesktopFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QAbstractItemModel *source = sourceModel();
    auto contains = [&](int column, const QString &text) {
        return source->index(sourceRow, column, sourceParent)
            .data(Qt::DisplayRole)
            .toString()
            .contains(text, Qt::CaseInsensitive);
    };
    for (auto it = m_columnFilters.cbegin(); it != m_columnFilters.cend(); ++it) {
        // Every column filter must match; a filter naming a column the source lacks rejects every
        // row.
        if (it.key() >= source->columnCount(sourceParent) || !contains(it.key(), it.value()))
            return false;
    }
    // With no text, each row that passed the column filters is kept.
    if (m_text.isEmpty())
        return true;
    auto matches = [&](int column) { return contains(column, m_text); };
    // A negative column searches all columns; a column past the source's count rejects every row.
    if (m_column >= 0)
        return m_column < source->columnCount(sourceParent) && matches(m_column);
    for (int column = 0; column < source->columnCount(sourceParent); ++column) {
        if (matches(column))
            return true;
    }
    return false;
}

DesktopDataTable::DesktopDataTable(QWidget *parent) : QWidget(parent), m_proxy(new DesktopFilterProxyModel(this))
{
    setObjectName(QStringLiteral("dataTable"));

    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    m_empty = new PlainLabel(QStringLiteral("Tidak ada data"), this);
    m_empty->setObjectName(QStringLiteral("dataTableEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setProperty("role", QStringLiteral("emptyText"));

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("dataTableView"));
    m_view->setModel(m_proxy);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAlternatingRowColors(false);
    m_view->setShowGrid(false);
    m_view->setWordWrap(false);
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->verticalHeader()->setVisible(false);
    // One fixed height for every row: the view then never measures rows.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setMinimumSectionSize(MinRowHeight);
    m_view->verticalHeader()->setDefaultSectionSize(MinRowHeight);
    QHeaderView *header = m_view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setMinimumHeight(44);
    header->setStretchLastSection(false);
    // Heading tint and lines come from the application theme; only the row
    // separators are ours.
    m_view->setStyleSheet(QStringLiteral("QTableView { border-radius: 8px; }"
                                         "QTableView::item { padding: 0 12px; border-bottom: 1px solid %1; }")
                              .arg(AppTheme::css(AppTheme::color(AppTheme::Divider))));

    // The label is added first, so the stack shows it until updateEmptyState() finds rows.
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_view);

    connect(m_view, &QTableView::clicked, this, [this](const QModelIndex &index) {
        // The clicked index is a proxy row; mapping it gives the source row the signal promises,
        // which differs from it once rows are filtered.
        const QModelIndex source = m_proxy->mapToSource(index);
        if (source.isValid())
            Q_EMIT rowClicked(source.row());
    });
    // Any change in the number of rows can flip between the label and the view.
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &DesktopDataTable::updateEmptyState);
    connect(m_proxy, &QAbstractItemModel::layoutChanged, this, &DesktopDataTable::updateEmptyState);
    connect(m_proxy, &QAbstractItemModel::rowsInserted, this, &DesktopDataTable::updateEmptyState);
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, &DesktopDataTable::updateEmptyState);
    connect(m_proxy, &QAbstractItemModel::modelReset, this, &DesktopDataTable::fitColumns);
    connect(m_proxy, &QAbstractItemModel::columnsInserted, this, &DesktopDataTable::fitColumns);
    connect(m_proxy, &QAbstractItemModel::columnsRemoved, this, &DesktopDataTable::fitColumns);

    m_builtIn = new DesktopTableModel(this);
    // Going through setSourceModel() runs the empty-state check and the column fit for the
    // built-in model as well.
    setSourceModel(m_builtIn);
}

DesktopDataTable::DesktopDataTable(const QStringList &columns, const QList<QVariantList> &rows, QWidget *parent)
    : DesktopDataTable(parent)
{
    setColumns(columns);
    setRows(rows);
}

void DesktopDataTable::setColumns(const QStringList &columns)
{
    // A page model shown earlier is replaced by the built-in one before the columns are set.
    if (sourceModel() != m_builtIn)
        setSourceModel(m_builtIn);
    m_builtIn->setColumns(columns);
}

void DesktopDataTable::setRows(const QList<QVariantList> &rows)
{
    if (sourceModel() != m_builtIn)
        setSourceModel(m_builtIn);
    m_builtIn->setRows(rows);
}

void DesktopDataTable::setSourceModel(QAbstractItemModel *model)
{
    // A model with no parent is taken over, so it is deleted with the table; a model that already
    // has a parent keeps it.
    if (model && !model->parent())
        model->setParent(this);
    m_proxy->setSourceModel(model);
    updateEmptyState();
    fitColumns();
}

QSortFilterProxyModel *DesktopDataTable::proxyModel() const
{
    return m_proxy;
}

QAbstractItemModel *DesktopDataTable::sourceModel() const
{
    return m_proxy->sourceModel();
}

void DesktopDataTable::setFilterText(const QString &text, int column)
{
    m_proxy->setFilter(text, column);
    updateEmptyState();
}

void DesktopDataTable::setColumnWidths(const QList<int> &widths)
{
    m_columnWidths = widths;
    fitColumns();
}

void DesktopDataTable::setRowHeight(int height)
{
    // Example: 40 becomes 52 and 90 becomes 72; with the Fixed resize mode every row takes this
    // height.
    m_view->verticalHeader()->setDefaultSectionSize(qBound(MinRowHeight, height, MaxRowHeight));
}

int DesktopDataTable::rowHeight() const
{
    return m_view->verticalHeader()->defaultSectionSize();
}

int DesktopDataTable::visibleRowCount() const
{
    return m_proxy->rowCount();
}

bool DesktopDataTable::isShowingEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

void DesktopDataTable::updateEmptyState()
{
    QWidget *wanted = m_proxy->rowCount() == 0 ? static_cast<QWidget *>(m_empty) : m_view;
    if (m_stack->currentWidget() == wanted)
        return;
    m_stack->setCurrentWidget(wanted);
    // Widths are worked out again once the view is shown, so they use its current viewport and
    // rows.
    if (wanted == m_view)
        fitColumns();
}

void DesktopDataTable::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Widths depend on the viewport width, so a resize shares out the space again.
    fitColumns();
}

void DesktopDataTable::fitColumns()
{
    // Measured once the view has its size and its rows; several triggers in
    // one turn of the event loop give one measurement.
    if (m_fitPending)
        return;
    m_fitPending = true;
    // A zero-delay timer with this as its context runs after pending layout work, and does not run
    // once the table is gone.
    QTimer::singleShot(0, this, [this] {
        m_fitPending = false;
        const int columns = m_proxy->columnCount();
        if (columns == 0)
            return;
        QHeaderView *header = m_view->horizontalHeader();
        QList<int> natural(columns);
        for (int c = 0; c < columns; ++c) {
            if (c < m_columnWidths.size()) {
                // A given width is used as it is, without the 80 to 480 clamp.
                natural[c] = m_columnWidths[c];
                continue;
            }
            // sizeHintForColumn() looks at the rows in view only (public in
            // the base class).
            const int content = static_cast<QAbstractItemView *>(m_view)->sizeHintForColumn(c);
            // The 24 matches the 12-pixel item padding on each side. Example: a hint of 30 gives
            // 54, raised to 80 below; a hint of 600 gives 624, cut to 480.
            natural[c] = qMax(header->sectionSizeHint(c), content) + 24;
            natural[c] = qBound(80, natural[c], 480);
        }
        const int total = std::accumulate(natural.cbegin(), natural.cend(), 0);
        const int available = m_view->viewport()->width();
        // When the columns need at least the viewport's width, each keeps its natural width and
        // the view scrolls sideways.
        if (total < available) {
            // Never narrower than the space given: share out what is left.
            int given = 0;
            for (int c = 0; c < columns; ++c) {
                const int width =
                    c == columns - 1 ? available - given : natural[c] + (available - total) * natural[c] / total;
                header->resizeSection(c, width);
                given += width;
            }
        } else {
            for (int c = 0; c < columns; ++c)
                header->resizeSection(c, natural[c]);
        }
    });
}
