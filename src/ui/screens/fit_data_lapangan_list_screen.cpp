/*
 * Shows the provider's field records as painted cards inside a stacked widget with three pages:
 * loading, error, and filters plus list. The provider's changed signal calls refresh, which picks
 * the page and resets FitDataLapanganListModel with the provider's records. The model's reset then
 * chooses between the list and the empty-filter page. The card delegate reads every text through
 * model roles. The model gets a refused upload's reason from a lookup bound to the provider
 * through a guarded pointer. The first show queues a sync followed by a filter reload, and filter
 * changes are sent back to the provider.
 */
#include "ui/screens/fit_data_lapangan_list_screen.h"

#include "providers/fit_data_lapangan_provider.h"
#include "ui/app_scope.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/screens/fit_data_lapangan_detail_screen.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/navigator.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/progress_ring.h"
#include "ui/widgets/lapangan/sampling_filter_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// Replaces every row inside one reset, so views drop their selection and cached sizes. The list
// screen listens for modelReset to decide whether to show its empty page.
void FitDataLapanganListModel::setRecords(const QList<FitDataLapanganModel> &records)
{
    beginResetModel();
    m_records = records;
    endResetModel();
}

int FitDataLapanganListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent index has no children, as Qt expects of a list model.
    return parent.isValid() ? 0 : int(m_records.size());
}

QString FitDataLapanganListModel::createdText(const QDateTime &time)
{
    // Formats the time in its own time spec, with no conversion to local time. Qt returns an empty
    // string for an invalid QDateTime.
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QVariant FitDataLapanganListModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end give an invalid QVariant, which covers an index held across a reset.
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    const FitDataLapanganModel &r = m_records.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return r.kodeSampelLapangan;
    case PlaceRole:
        // Kabupaten first, then province, joined by a comma and a space.
        return QStringLiteral("%1, %2").arg(r.namaKabupaten, r.namaProvinsi);
    case CreatedRole:
        return createdText(r.created);
    case SyncedRole:
        return r.isSynced;
    case Qt::ToolTipRole:
    // The tooltip and PendingRole share one text, so hovering a pending card shows the same words
    // the delegate splits. A synced record returns an invalid QVariant for both roles, so it gets
    // no tooltip.
    case PendingRole: {
        if (r.isSynced)
            return {};
        // With no lookup set, or an empty answer, only the bare mark is returned. With reason x
        // the text becomes "Belum tersinkron: ditolak server (x)".
        const QString reason = m_syncError ? m_syncError(r.id) : QString();
        return reason.isEmpty() ? QStringLiteral("Belum tersinkron")
                                : QStringLiteral("Belum tersinkron: ditolak server (%1)").arg(reason);
    }
    case RecordRole:
        return QVariant::fromValue(r);
    default:
        return {};
    }
}

QSize FitDataLapanganCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Every row is 84 px high and as wide as the view, which matches setUniformItemSizes on the
    // list.
    return {option.rect.width(), 84};
}

void FitDataLapanganCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The card is inset 12 px left and right and 6 px top and bottom, so each 84 px row holds a 72
    // px card.
    const QRectF card = QRectF(option.rect).adjusted(12, 6, -12, -6);
    // State_MouseOver reaches the delegate only because the list view has mouse tracking switched
    // on.
    const bool hover = option.state & QStyle::State_MouseOver;
    QPainterPath path;
    path.addRoundedRect(card, 12, 12);
    painter->fillPath(path, hover ? AppTheme::primaryTint(14) : QColor(Qt::white));
    painter->setPen(QPen(AppTheme::color(AppTheme::Divider), 1));
    painter->drawPath(path);

    const QColor teal = AppTheme::color(AppTheme::Primary);
    // The 40 px circle sits 16 px inside the card and is centred vertically. The 22 px icon is
    // centred in it by an 11 px offset from its centre.
    const QRectF circle(card.left() + 16, card.center().y() - 20, 40, 40);
    painter->setPen(Qt::NoPen);
    painter->setBrush(AppTheme::primaryTint(30));
    painter->drawEllipse(circle);
    painter->drawPixmap(circle.center() - QPointF(11, 11),
                        DesktopIcons::pixmap(QStringLiteral("assignment"), teal, 22));

    // Text on the right is laid out leftwards from right. The chevron takes the last 20 px, and
    // each unsynced mark moves textRight further left.
    const double textLeft = circle.right() + 14;
    const double right = card.right() - 16;
    painter->drawPixmap(QPointF(right - 20, card.center().y() - 10),
                        DesktopIcons::pixmap(QStringLiteral("chevron_right"), AppTheme::color(AppTheme::Hint), 20));
    double textRight = right - 28;
    if (!index.data(FitDataLapanganListModel::SyncedRole).toBool()) {
        painter->drawPixmap(QPointF(textRight - 22, card.center().y() - 11),
                            DesktopIcons::pixmap(QStringLiteral("cloud_off"), AppTheme::color(AppTheme::Warning), 22));
        // The 22 px cloud icon plus an 8 px gap.
        textRight -= 30;
        // The mark in words, the server's reason when it refused the record.
        const QString mark = QStringLiteral("Belum tersinkron");
        const QFontMetrics metrics(option.font);
        const double markWidth = metrics.horizontalAdvance(mark) + 4;
        painter->setFont(option.font);
        painter->setPen(AppTheme::color(AppTheme::Warning));
        painter->drawText(QRectF(textRight - markWidth, card.top() + 12, markWidth, 22),
                          Qt::AlignRight | Qt::AlignVCenter, mark);
        const QString pending = index.data(FitDataLapanganListModel::PendingRole).toString();
        // PendingRole equals the bare mark when there is no reason. Otherwise the reason is what
        // follows the mark and ": " (mark.size() + 2), so "...: ditolak server (x)" gives "ditolak
        // server (x)".
        if (pending != mark) {
            // The reason line is right-aligned at textRight on the card's third text line. It is
            // at most 360 px wide and stops 200 px short of the card's left edge.
            const double reasonWidth = std::min(360.0, textRight - card.left() - 200);
            painter->setPen(AppTheme::color(AppTheme::Error));
            painter->drawText(QRectF(textRight - reasonWidth, card.top() + 50, reasonWidth, 18),
                              Qt::AlignRight | Qt::AlignVCenter,
                              metrics.elidedText(pending.mid(mark.size() + 2), Qt::ElideRight, int(reasonWidth)));
        }
        // The title stops 8 px before the "Belum tersinkron" mark.
        textRight -= markWidth + 8;
    }
    QFont bold = option.font;
    bold.setBold(true);
    // The title is bold and one point larger than the item font, and is elided to the width
    // between textLeft and textRight.
    bold.setPointSizeF(option.font.pointSizeF() + 1);
    painter->setFont(bold);
    painter->setPen(AppTheme::color(AppTheme::TextPrimary));
    const double width = textRight - textLeft;
    painter->drawText(QRectF(textLeft, card.top() + 12, width, 22), Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(bold).elidedText(index.data().toString(), Qt::ElideRight, int(width)));
    painter->setFont(option.font);
    painter->setPen(AppTheme::color(AppTheme::Hint));
    // Place on the second line (card top + 34) and creation time on the third (card top + 52),
    // both in the hint colour and not elided.
    painter->drawText(QRectF(textLeft, card.top() + 34, width, 18), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(FitDataLapanganListModel::PlaceRole).toString());
    painter->drawText(QRectF(textLeft, card.top() + 52, width, 16), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(FitDataLapanganListModel::CreatedRole).toString());
    // Pairs with the save above, so the view's painter leaves this card unchanged.
    painter->restore();
}

namespace
{

// Builds a page with the given object name: a 56 px icon followed by each item, all centred
// horizontally. Stretch 1 above and 2 below sets the group above the page's middle.
QWidget *centred(const QString &name, const QString &icon, const QColor &color, const QList<QWidget *> &items)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    auto *mark = new PlainLabel(page);
    mark->setPixmap(DesktopIcons::pixmap(icon, color, 56));
    column->addWidget(mark, 0, Qt::AlignHCenter);
    for (QWidget *item : items) {
        // The items are created without a parent, so the page takes ownership of them here.
        item->setParent(page);
        column->addWidget(item, 0, Qt::AlignHCenter);
    }
    column->addStretch(2);
    return page;
}

} // namespace

FitDataLapanganListScreen::FitDataLapanganListScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("fitDataLapanganListScreen"));
    // The provider is found through AppScope from the parent. A screen built without a parent has
    // none, and refresh then shows an empty main page.
    if (AppScope *app = AppScope::of(parent))
        m_provider = app->fitDataLapanganProvider();
    const QColor teal = AppTheme::color(AppTheme::Primary);

    // refresh selects pages by index (0 loading, 1 error, 2 main), so the addWidget order below
    // must stay as it is.
    m_stack = new QStackedWidget(this);
    // 0: loading
    auto *loading = new QWidget;
    loading->setObjectName(QStringLiteral("listLoading"));
    (new QVBoxLayout(loading))->addWidget(new ProgressRing(40, teal, loading), 0, Qt::AlignCenter);
    m_stack->addWidget(loading);
    // 1: error
    m_errorText = new PlainLabel;
    m_errorText->setObjectName(QStringLiteral("listErrorText"));
    m_errorText->setWordWrap(true);
    m_errorText->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Error))));
    auto *retry = new QPushButton(QStringLiteral("Retry Sync"));
    retry->setObjectName(QStringLiteral("retrySync"));
    connect(retry, &QPushButton::clicked, this, [this] {
        // The outcome of the sync reaches this screen through the provider's changed signal, not
        // through this handler.
        if (m_provider)
            m_provider->syncRecords();
    });
    m_stack->addWidget(centred(QStringLiteral("listError"), QStringLiteral("error_outline"),
                               AppTheme::color(AppTheme::Error), {m_errorText, retry}));

    // 2: filters and the list (or its empty state)
    auto *main = new QWidget;
    auto *column = new QVBoxLayout(main);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 0, 12, 0);
    m_filters = new SamplingFilterBar(QStringLiteral("FitDataListScreen"), main);
    // The filter bar starts from the provider's current year, regional and UPT, so the shown
    // filters match the records the provider holds.
    if (m_provider)
        m_filters->setSelection(m_provider->selectedYear(), m_provider->regionalFilter(), m_provider->uptFilter());
    connect(m_filters, &SamplingFilterBar::filtersChanged, this, &FitDataLapanganListScreen::_applyFilters);
    auto *filterScroll = new QScrollArea(main);
    filterScroll->setWidget(m_filters);
    filterScroll->setWidgetResizable(true);
    filterScroll->setFrameShape(QFrame::NoFrame);
    filterScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // One row high (the bar's own height plus 6 px) with vertical scrolling off, so a narrow
    // window scrolls the filters sideways.
    filterScroll->setFixedHeight(m_filters->sizeHint().height() + 6);
    bar->addWidget(filterScroll, 1);
    auto *refreshButton = new QPushButton(main);
    refreshButton->setObjectName(QStringLiteral("refreshList"));
    refreshButton->setToolTip(QStringLiteral("Refresh (F5)"));
    refreshButton->setIcon(DesktopIcons::icon(QStringLiteral("refresh"), teal));
    refreshButton->setProperty("variant", QStringLiteral("outlined"));
    connect(refreshButton, &QPushButton::clicked, this, [this] { _syncAndReload(); });
    // WidgetWithChildrenShortcut makes F5 fire only while the focus is inside this screen.
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this] { _syncAndReload(); });
    bar->addWidget(refreshButton);
    column->addLayout(bar);

    auto *listStack = new QStackedWidget(main);
    m_model = new FitDataLapanganListModel(this);
    // The lookup holds a guarded pointer to the provider. Once the provider is destroyed, rows
    // report no reason instead of calling through a dangling pointer.
    m_model->setSyncErrorLookup([provider = QPointer<FitDataLapanganProvider>(m_provider)](const QString &id) {
        return provider ? provider->syncErrorFor(id) : QString();
    });
    m_list = new QListView(listStack);
    m_list->setObjectName(QStringLiteral("recordList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new FitDataLapanganCardDelegate(m_list));
    // Uniform sizes fit the delegate's fixed 84 px rows.
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A click and activation (such as Enter on the current row) both push the record's detail
    // screen.
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        openRecord(index.data(FitDataLapanganListModel::RecordRole).value<FitDataLapanganModel>());
    });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) {
        openRecord(index.data(FitDataLapanganListModel::RecordRole).value<FitDataLapanganModel>());
    });
    listStack->addWidget(m_list);
    auto *emptyText = new PlainLabel(QStringLiteral("No data found for this filter"));
    emptyText->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Hint))));
    auto *resetButton = new QPushButton(QStringLiteral("Reset Filter"));
    resetButton->setObjectName(QStringLiteral("resetFilter"));
    connect(resetButton, &QPushButton::clicked, this, [this] { m_filters->reset(false); });
    listStack->addWidget(centred(QStringLiteral("listEmpty"), QStringLiteral("inventory"),
                                 AppTheme::color(AppTheme::Hint), {emptyText, resetButton}));
    column->addWidget(listStack, 1);
    m_stack->addWidget(main);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    if (m_provider)
        connect(m_provider, &FitDataLapanganProvider::changed, this, &FitDataLapanganListScreen::refresh);
    // Each reset chooses the inner page: zero rows shows page 1 ("listEmpty"), otherwise page 0,
    // the list.
    connect(m_model, &QAbstractItemModel::modelReset, listStack,
            [this, listStack] { listStack->setCurrentIndex(m_model->rowCount() == 0 ? 1 : 0); });
    // The first refresh picks the page from whatever the provider already holds. The filter bar
    // starts loading its choices at the same time.
    refresh();
    m_filters->_loadFilterData();
}

void FitDataLapanganListScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show starts a sync. Showing the screen again, for example after a pushed
    // detail is popped, does not sync again.
    if (m_started)
        return;
    m_started = true;
    // A zero-delay timer lets the first frame paint before the sync starts.
    QTimer::singleShot(0, this, [this] { _syncAndReload(); });
}

void FitDataLapanganListScreen::refresh()
{
    if (!m_provider) {
        // With no provider, the main page shows with whatever rows the model already has.
        m_stack->setCurrentIndex(2);
        return;
    }
    const bool empty = m_provider->records().isEmpty();
    // The spinner shows only when nothing is held yet. During a reload that already has records,
    // the list stays visible.
    if (m_provider->isLoading() && empty) {
        m_stack->setCurrentIndex(0);
        return;
    }
    // Without the server the records waiting for upload still show.
    if (m_provider->hasError() && empty) {
        // The error page replaces the list only when there are no records, for example "Error:
        // <provider error>".
        m_errorText->setText(QStringLiteral("Error: %1").arg(m_provider->error()));
        m_stack->setCurrentIndex(1);
        return;
    }
    m_model->setRecords(m_provider->records());
    m_stack->setCurrentIndex(2);
}

QCoro::Task<void> FitDataLapanganListScreen::_syncAndReload()
{
    // The screen may be destroyed while the sync is awaited, so it is tracked before the first
    // co_await.
    QPointer<FitDataLapanganListScreen> self(this);
    if (m_provider)
        co_await m_provider->syncRecords();
    // Filter choices reload only after the sync has finished, and only if the screen still exists.
    if (self)
        co_await m_filters->_loadFilterData();
}

void FitDataLapanganListScreen::_applyFilters()
{
    // The filters live in the provider. The screen forwards the bar's selection in regional, UPT,
    // year order.
    if (m_provider)
        m_provider->setFilters(m_filters->selectedRegional(), m_filters->selectedUpt(), m_filters->selectedYear());
}

void FitDataLapanganListScreen::openRecord(const FitDataLapanganModel &record)
{
    // Pushes a detail screen parented to the nearest navigator. Outside a navigator, nothing
    // happens.
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(new FitDataLapanganDetailScreen(record, navigator));
}
