/*
 * Builds the desktop lab result list page and keeps it in step with the shared lab provider. The
 * constructor builds a four-page stack (loading, error, empty, table content), wires the chips,
 * table clicks, retry and load-more buttons, and schedules the first fetch one event-loop turn
 * later. Every provider change and every chip change goes through refresh(), which picks the stack
 * page and feeds the filtered rows to the table model. Clicking a row starts one of three
 * coroutines: the slide-in detail panel, the lab detail screen or the result entry screen. After
 * the detail or entry screen reports a change, the list is fetched again with the same call the
 * first load uses.
 */
#include "ui/desktop/pages/data_hasil_lab_desktop_page.h"

#include "core/di/injection.h"
#include "providers/uji_lab_provider.h"
#include "ui/app_scope.h"
#include "ui/desktop/layout/desktop_page_scaffold.h"
#include "ui/desktop/layout/desktop_slide_panel.h"
#include "ui/desktop/pages/lab_detail_panel.h"
#include "ui/desktop/widgets/desktop_data_table.h"
#include "ui/screens/lab/create_uji_lab_screen.h"
#include "ui/screens/lab/lab_detail_screen.h"
#include "ui/signed_in.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/chip_row.h"
#include "ui/widgets/common/navigator.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/progress_ring.h"
#include "ui/widgets/common/state_views.h"
#include "ui/widgets/lab/lab_list_table_model.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

// The first entry, "Semua", matches the initial value of m_selectedCategory, so chip index 0 and
// the stored category agree from the start.
const QStringList &DataHasilLabDesktopPage::categoryChips()
{
    static const QStringList list{QStringLiteral("Semua"), QStringLiteral("A1"),
                                  QStringLiteral("A2 dalam daerah sebar"), QStringLiteral("A2 luar daerah sebar"),
                                  QStringLiteral("OPT")};
    return list;
}

DataHasilLabDesktopPage::DataHasilLabDesktopPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dataHasilLabPage"));
    // The provider comes from the AppScope above the parent when there is one, and otherwise from
    // the service locator. It can still be null, so every handler below checks m_ujiLab before
    // using it.
    if (AppScope *app = AppScope::of(parent))
        m_ujiLab = app->ujiLabProvider();
    if (!m_ujiLab)
        m_ujiLab = sl.tryGet<UjiLabProvider>();

    m_chips = new ChipRow;
    m_chips->setObjectName(QStringLiteral("labChips"));
    m_chips->setOptions(categoryChips());
    m_chips->setSelectedIndex(0);
    m_chips->setMinimumWidth(560);
    // The handler is connected after the initial setSelectedIndex(0), so building the row never
    // triggers a refresh. setSelectedCategory ignores empty text and a repeat of the current
    // category.
    connect(m_chips, &ChipRow::selectionChanged, this, [this] { setSelectedCategory(m_chips->selectedText()); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scaffold = new DesktopPageScaffold(
        QStringLiteral("Data Hasil Lab"), QStringLiteral("Hasil analisis laboratorium FIT"), {m_chips}, nullptr, this);
    layout->addWidget(scaffold);

    m_stack = new QStackedWidget(scaffold->bodyParent());
    scaffold->setBody(m_stack);

    // The order of addWidget calls fixes the stack indices that refresh() uses: 0 loading, 1
    // error, 2 empty, 3 content.
    m_stack->addWidget(StateViews::loading(QStringLiteral("lab"), m_stack));
    const StateViews::ErrorView error = StateViews::error(QStringLiteral("lab"), m_stack);
    m_errorText = error.text;
    connect(error.retry, &QPushButton::clicked, this, [this] {
        if (m_ujiLab)
            m_ujiLab->fetchLabList(std::nullopt, true);
    });
    m_stack->addWidget(error.widget);

    auto *empty = new PlainLabel(QStringLiteral("Tidak ada data hasil lab"), m_stack);
    empty->setObjectName(QStringLiteral("labEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setProperty("role", QStringLiteral("emptyText"));
    m_stack->addWidget(empty);

    auto *content = new QWidget(m_stack);
    content->setObjectName(QStringLiteral("labContent"));
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(24, 16, 24, 16);
    contentLayout->setSpacing(10);
    auto *strip = new QHBoxLayout;
    m_statusLine = new PlainLabel(content);
    m_statusLine->setObjectName(QStringLiteral("labStatusLine"));
    m_pageLine = new PlainLabel(content);
    m_pageLine->setObjectName(QStringLiteral("labPageLine"));
    m_pageLine->setProperty("role", QStringLiteral("caption"));
    strip->addWidget(m_statusLine, 1);
    strip->addWidget(m_pageLine);
    contentLayout->addLayout(strip);

    m_table = new DesktopDataTable(content);
    m_table->setObjectName(QStringLiteral("labTable"));
    // The model is parented to the table, so the table owns it and deletes it.
    m_model = new LabListTableModel(m_table);
    // "Input Hasil" only for the accounts the server lets enter results.
    m_model->setCanEnterResults(SignedIn::permissions(this).canEnterLabResult());
    m_table->setSourceModel(m_model);
    m_table->view()->setItemDelegateForColumn(LabListTableModel::Aksi, new LabActionDelegate(true, m_table));
    m_table->view()->setMouseTracking(true);
    // The view shows proxy rows, which may be sorted or filtered. Indices are mapped to the source
    // model before onCellClicked reads a row by number.
    connect(m_table->view(), &QTableView::clicked, this, [this](const QModelIndex &index) {
        const QModelIndex source = m_table->proxyModel()->mapToSource(index);
        if (source.isValid())
            onCellClicked(source.row(), source.column());
    });
    connect(m_table->view(), &QTableView::activated, this, [this](const QModelIndex &index) {
        const QModelIndex source = m_table->proxyModel()->mapToSource(index);
        if (source.isValid())
            onCellClicked(source.row(), LabListTableModel::Aksi);
    });
    contentLayout->addWidget(m_table, 1);

    m_moreBox = new QWidget(content);
    auto *moreLayout = new QHBoxLayout(m_moreBox);
    moreLayout->setContentsMargins(0, 0, 0, 0);
    m_more = new QPushButton(QStringLiteral("Muat Lebih Banyak"), m_moreBox);
    m_more->setObjectName(QStringLiteral("loadMoreButton"));
    m_more->setProperty("variant", QStringLiteral("outlined"));
    connect(m_more, &QPushButton::clicked, this, [this] {
        if (m_ujiLab)
            m_ujiLab->loadMoreLabList();
    });
    m_moreRing = new ProgressRing(28, AppTheme::color(AppTheme::Primary), m_moreBox);
    m_moreRing->setObjectName(QStringLiteral("loadMoreProgress"));
    moreLayout->addStretch();
    moreLayout->addWidget(m_more);
    moreLayout->addWidget(m_moreRing);
    moreLayout->addStretch();
    contentLayout->addWidget(m_moreBox);
    m_stack->addWidget(content);

    if (m_ujiLab)
        connect(m_ujiLab, &UjiLabProvider::changed, this, &DataHasilLabDesktopPage::refresh);
    // The first refresh runs before any fetch. It shows the loading view only if the provider
    // already reports loading with no items; otherwise it falls to the error, empty or content
    // view.
    refresh();
    // One turn after the page appears: the first page, not awaited.
    QTimer::singleShot(0, this, [this] {
        if (m_ujiLab)
            m_ujiLab->fetchLabList(std::nullopt, true);
    });
}

QList<LabListItemModel> DataHasilLabDesktopPage::_getFilteredLabListData(const QList<LabListItemModel> &items) const
{
    // Filtering happens locally on the rows already loaded; no server request is made per
    // category.
    return LabListTableModel::filtered(items, m_selectedCategory);
}

void DataHasilLabDesktopPage::setSelectedCategory(const QString &category)
{
    if (category.isEmpty() || category == m_selectedCategory)
        return;
    m_selectedCategory = category;
    // The chip index is synced only when it differs, so a change that came from the chip row
    // itself does not set the index again.
    const int index = int(categoryChips().indexOf(category));
    if (m_chips->selectedIndex() != index)
        m_chips->setSelectedIndex(index);
    refresh();
}

// The checks run in a fixed order. A missing provider shows the empty view. Loading with no rows
// yet shows the spinner. An error message wins over any rows. No rows left after filtering shows
// the empty view. Only then is the table shown. Because the spinner case needs an empty list, a
// load-more in progress keeps the table visible and swaps the button for the ring.
void DataHasilLabDesktopPage::refresh()
{
    if (!m_ujiLab) {
        m_stack->setCurrentIndex(2);
        return;
    }
    const QList<LabListItemModel> &items = m_ujiLab->labItems();
    if (m_ujiLab->isLoadingList() && items.isEmpty()) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (!m_ujiLab->listError().isEmpty()) {
        m_errorText->setText(QStringLiteral("Error: %1").arg(m_ujiLab->listError()));
        m_stack->setCurrentIndex(1);
        return;
    }
    QList<LabListItemModel> filtered = _getFilteredLabListData(items);
    if (filtered.isEmpty()) {
        // The model is cleared so stale rows from another category are not kept behind the empty
        // view.
        m_model->setItems({});
        m_stack->setCurrentIndex(2);
        return;
    }
    m_statusLine->setText(QStringLiteral("Menampilkan %1 dari %2 data").arg(items.size()).arg(m_ujiLab->totalItems()));
    m_pageLine->setText(QStringLiteral("Halaman %1 dari %2").arg(m_ujiLab->currentPage()).arg(m_ujiLab->totalPages()));
    // The page caption and the load-more box appear only while the provider reports more pages.
    // Within the box, the button and the ring swap on the loading flag.
    m_pageLine->setVisible(m_ujiLab->hasMore());
    m_moreBox->setVisible(m_ujiLab->hasMore());
    m_more->setVisible(!m_ujiLab->isLoadingList());
    m_moreRing->setVisible(m_ujiLab->isLoadingList());

    // Rows already shown stay in place when a page is appended.
    m_model->setItems(std::move(filtered));
    m_stack->setCurrentIndex(3);
}

void DataHasilLabDesktopPage::onCellClicked(int sourceRow, int column)
{
    // Guards against a row number that is out of range for the model.
    if (sourceRow < 0 || sourceRow >= m_model->rowCount())
        return;
    const LabListItemModel item = m_model->item(sourceRow);
    // A row with a result opens the panel from any column. A row without one reacts only to the
    // Aksi column, and only when the model offers an action there. Each coroutine is started and
    // not awaited.
    if (item.hasResult())
        _openDetailPanel(item);
    else if (column == LabListTableModel::Aksi && m_model->offersAction(sourceRow))
        _showAddLabResultDialog(item.idLapangan, item.idOptTarget);
}

QCoro::Task<void> DataHasilLabDesktopPage::_openDetailPanel(LabListItemModel item)
{
    // The QPointer detects that the page was destroyed while the panel was open; nothing after the
    // await touches members without checking it.
    QPointer<DataHasilLabDesktopPage> self(this);
    const QString title = QStringLiteral("Detail Hasil Lab");
    const QVariant chosen = co_await DesktopSlidePanel::show(this, title, new LabDetailPanel(item, this), 560);
    // The panel's button closes its overlay with openDetailValue(), so only that button leads on
    // to the detail screen. Any other way of closing the panel ends here.
    if (self && chosen.toString() == LabDetailPanel::openDetailValue())
        co_await _openLabDetail(item);
}

QCoro::Task<void> DataHasilLabDesktopPage::_openLabDetail(LabListItemModel item)
{
    QPointer<DataHasilLabDesktopPage> self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    // The result is verified or sent back there; it closes with whether it
    // changed anything.
    const QVariant changed = co_await navigator->pushForResult(new LabDetailScreen(item));
    // The screen returns a value that is true when something changed. Only then is the list
    // reloaded.
    if (self && changed.toBool() && m_ujiLab)
        m_ujiLab->fetchLabList(std::nullopt, true);
}

QCoro::Task<void> DataHasilLabDesktopPage::_showAddLabResultDialog(QString idLapangan, QString idOptTarget)
{
    QPointer<DataHasilLabDesktopPage> self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    const QVariant result = co_await navigator->pushForResult(new CreateUjiLabScreen(idLapangan, idOptTarget));
    // A true result from the entry screen means a result was saved, so the list is reloaded.
    if (self && result.toBool() && m_ujiLab)
        m_ujiLab->fetchLabList(std::nullopt, true);
}
