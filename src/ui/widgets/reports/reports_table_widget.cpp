/*
 * Shows report records on one of four stacked pages, which setData picks from its loading flag,
 * error text and record list. ReportsTableModel holds the records and serves four columns.
 * ReportsRowDelegate paints the status column as a badge and draws a divider under the rows.
 * fitColumns splits the card's width among the columns in kWidths proportions. The constructor
 * adds the pages in a fixed order (loading, error, empty, table), and both setData's indexes and
 * shownPart's names depend on that order.
 */
#include "ui/widgets/reports/reports_table_widget.h"

#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/progress_ring.h"
#include "ui/widgets/reports/reports_empty_state.h"

#include <QAbstractTableModel>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace
{

// The delegate reads the completion flag through this custom role rather than through the display
// text, so the badge colour never depends on the label wording.
constexpr int CompletedRole = Qt::UserRole + 1;
// These weights sum to 9, the divisor in fitColumns. The last weight is never read there, because
// column 3 takes whatever width is left.
const int kWidths[] = {1, 3, 3, 2};

} // namespace

class ReportsTableModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The reset brackets make attached views drop every row and re-read the counts; the list is
    // taken by value and moved in.
    void setReports(QList<FitViewReportModel> reports)
    {
        beginResetModel();
        m_reports = std::move(reports);
        endResetModel();
    }

    // A valid parent gets no rows, so the model stays a flat table with rows only under the root.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_reports.size()); }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 4; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const FitViewReportModel &r = m_reports.at(index.row());
        // The completion flag is answered for any column, although only column 3's delegate asks
        // for it.
        if (role == CompletedRole)
            return r.isLabTestingCompleted();
        // Only the sample-code column gets medium weight; the other columns keep the view's font.
        if (role == Qt::FontRole && index.column() == 1) {
            QFont font;
            font.setWeight(QFont::Medium);
            return font;
        }
        if (role != Qt::DisplayRole)
            return {};
        // An absent or empty value shows as "-".
        auto orDash = [](const std::optional<QString> &v) { return v && !v->isEmpty() ? *v : QStringLiteral("-"); };
        switch (index.column()) {
        case 0:
            // Rows are numbered by position from 1, so row 0 shows 1 whatever the record is.
            return index.row() + 1;
        case 1:
            return orDash(r.kodeSampelLapangan);
        case 2:
            return orDash(r.namaProvinsi);
        // The default case covers column 3, the lab status.
        default:
            return r.isLabTestingCompleted() ? QStringLiteral("Selesai Uji") : QStringLiteral("Belum Uji");
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QString titles[] = {QStringLiteral("No."), QStringLiteral("Kode Sampel"),
                                         QStringLiteral("Provinsi"), QStringLiteral("Status Lab")};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
            return titles[section];
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    QList<FitViewReportModel> m_reports;
};

namespace
{

// A thin line under every row but the last, and the lab status as a badge.
class ReportsRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Column 3 becomes a pill-shaped badge. For text 70px wide, the badge is 90×24, starts 12px in
    // from the cell's left edge and is centred vertically. Its radius of 12 is half its height,
    // which rounds both ends fully.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.column() == 3) {
            const bool done = index.data(CompletedRole).toBool();
            const QColor fg = QColor::fromRgba(done ? 0xFF388E3C : 0xFFF57C00);
            QColor bg = fg;
            // The badge fill is the text colour at 10% opacity.
            bg.setAlphaF(0.10);
            const QString text = index.data().toString();
            QFont font = option.font;
            font.setPixelSize(12);
            font.setWeight(QFont::DemiBold);
            const QFontMetrics metrics(font);
            const QRect badge(option.rect.left() + 12, option.rect.center().y() - 12,
                              metrics.horizontalAdvance(text) + 20, 24);
            // save and restore keep the pen, brush and font changes from leaking into other cells
            // painted with the same painter.
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(bg);
            painter->drawRoundedRect(badge, 12, 12);
            painter->setPen(fg);
            painter->setFont(font);
            painter->drawText(badge, Qt::AlignCenter, text);
            painter->restore();
        } else {
            QStyledItemDelegate::paint(painter, option, index);
        }
        // Comparing against the model's row count leaves the last row without a divider.
        if (index.row() < index.model()->rowCount() - 1) {
            painter->save();
            painter->setPen(AppTheme::color(AppTheme::Divider));
            painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
            painter->restore();
        }
    }
};

} // namespace

// Page indexes follow the order of the addWidget calls: 0 loading, 1 error, 2 empty, 3 the table
// card.
ReportsTableWidget::ReportsTableWidget(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    auto *loading = new QWidget(m_stack);
    loading->setObjectName(QStringLiteral("reportsLoading"));
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new ProgressRing(40, AppTheme::color(AppTheme::Primary), loading), 0, Qt::AlignCenter);
    m_stack->addWidget(loading);

    m_error = new PlainLabel(m_stack);
    m_error->setObjectName(QStringLiteral("reportsError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #D32F2F;"));
    m_stack->addWidget(m_error);

    m_stack->addWidget(new ReportsEmptyState(m_stack));

    auto *card = new QFrame(m_stack);
    card->setObjectName(QStringLiteral("reportsTable"));
    card->setProperty("card", true);
    card->setAttribute(Qt::WA_StyledBackground);
    m_card = card;
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(8, 8, 8, 8);
    // The model is parented to this widget, not to the view, so this widget owns it.
    m_model = new ReportsTableModel(this);
    m_view = new QTableView(card);
    m_view->setObjectName(QStringLiteral("reportsTableView"));
    m_view->setModel(m_model);
    m_view->setItemDelegate(new ReportsRowDelegate(m_view));
    m_view->setShowGrid(false);
    m_view->setFrameShape(QFrame::NoFrame);
    // No selection, no editing and no focus: the table is display-only.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setWordWrap(false);
    // No horizontal scrollbar is needed because fitColumns makes the columns exactly fill the
    // width.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->verticalHeader()->setVisible(false);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(48);
    m_view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Fixed mode means column widths change only through fitColumns' resizeSection calls.
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->horizontalHeader()->setMinimumHeight(44);
    m_view->setStyleSheet(QStringLiteral("QTableView { background: white; } QTableView::item { padding: 0 12px; }"));
    cardLayout->addWidget(m_view);
    m_stack->addWidget(card);
}

// Precedence is loading, then error, then empty, then table. The loading and error branches leave
// the model untouched, so earlier rows stay in it.
void ReportsTableWidget::setData(const QList<FitViewReportModel> &reports, bool isLoading, const QString &error)
{
    if (isLoading) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (!error.isEmpty()) {
        m_error->setText(error);
        m_stack->setCurrentIndex(1);
        return;
    }
    if (reports.isEmpty()) {
        // Clearing the model keeps stale rows from lingering behind the empty page.
        m_model->setReports({});
        m_stack->setCurrentIndex(2);
        return;
    }
    m_model->setReports(reports);
    m_stack->setCurrentIndex(3);
    // Columns are fitted after the card becomes the current page.
    fitColumns();
}

QString ReportsTableWidget::shownPart() const
{
    static const char *names[] = {"loading", "error", "empty", "table"};
    // The index is always 0–3, because the constructor adds four pages and the stack shows the
    // first by default.
    return QString::fromLatin1(names[m_stack->currentIndex()]);
}

void ReportsTableWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The columns are refitted on every resize so they keep filling the card.
    fitColumns();
}

void ReportsTableWidget::fitColumns()
{
    // The card is laid out by the stack; its width is known from here on.
    const int width =
        m_card->width() - 16 - (m_view->verticalScrollBar()->isVisible() ? m_view->verticalScrollBar()->width() : 0);
    // A non-positive width, as before the first layout, would give zero or negative sections, so
    // the method stops there.
    if (width <= 0)
        return;
    int given = 0;
    for (int c = 0; c < 4; ++c) {
        // With a width of 900, the columns get 100, 300 and 300, and the last gets 900 − 700 =
        // 200. Any remainder from the integer division goes to the last column, so the sections
        // always add up to the full width.
        const int w = c == 3 ? width - given : width * kWidths[c] / 9;
        m_view->horizontalHeader()->resizeSection(c, w);
        given += w;
    }
}
