/*
 * Shows the lab work list held by UjiLabProvider as a table that can be filtered by category. A
 * stacked widget holds three pages, loading, error and content, and refresh() picks one each time
 * the provider signals a change. The first showing of the screen asks the provider for the list,
 * and so do the retry and refresh buttons. Row actions push a create or detail screen through the
 * Navigator, and when that screen returns true the list is fetched again.
 */
#include "ui/screens/lab/uji_lab_screen.h"

#include "core/di/injection.h"
#include "providers/uji_lab_provider.h"
#include "ui/app_scope.h"
#include "ui/desktop/widgets/desktop_data_table.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/screens/lab/create_uji_lab_screen.h"
#include "ui/screens/lab/uji_lab_detail_screen.h"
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
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// The order matters: index 0 ("Semua") is selected at start, and setSelectedGolongan turns chip
// text back into an index with indexOf, so "OPT" maps to 4.
const QStringList &UjiLabScreen::categoryChips()
{
    static const QStringList list{QStringLiteral("Semua"), QStringLiteral("A1"),
                                  QStringLiteral("A2 dalam daerah sebar"), QStringLiteral("A2 luar daerah sebar"),
                                  QStringLiteral("OPT")};
    return list;
}

UjiLabScreen::UjiLabScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ujiLabScreen"));
    // The provider of the enclosing AppScope comes first, and the service locator is the fallback.
    // With neither, refresh() returns early and the loading page, the first one added, stays
    // shown.
    if (AppScope *app = AppScope::of(parent))
        m_ujiLab = app->ujiLabProvider();
    if (!m_ujiLab)
        m_ujiLab = sl.tryGet<UjiLabProvider>();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    // Pages are added in the order refresh() indexes them: 0 loading, 1 error, 2 content.
    m_stack->addWidget(StateViews::loading(QStringLiteral("ujiLab"), m_stack));
    const StateViews::ErrorView error = StateViews::error(QStringLiteral("ujiLab"), m_stack);
    m_errorText = error.text;
    connect(error.retry, &QPushButton::clicked, this, [this] {
        if (m_ujiLab)
            m_ujiLab->fetchLabList(std::nullopt, true);
    });
    m_stack->addWidget(error.widget);

    auto *content = new QWidget(m_stack);
    content->setObjectName(QStringLiteral("ujiLabContent"));
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(16, 12, 16, 12);
    contentLayout->setSpacing(10);

    // The chips in one row that scrolls sideways.
    auto *chipScroll = new QScrollArea(content);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->setWidgetResizable(true);
    m_chips = new ChipRow(chipScroll);
    m_chips->setObjectName(QStringLiteral("ujiLabChips"));
    m_chips->setOptions(categoryChips());
    m_chips->setSelectedIndex(0);
    // The minimum width lets the chips overflow a narrow window into the sideways scroll instead
    // of being squeezed.
    m_chips->setMinimumWidth(640);
    chipScroll->setWidget(m_chips);
    chipScroll->setFixedHeight(m_chips->sizeHint().height() + 16);
    // An empty or unchanged text is ignored by setSelectedGolongan.
    connect(m_chips, &ChipRow::selectionChanged, this, [this] { setSelectedGolongan(m_chips->selectedText()); });
    contentLayout->addWidget(chipScroll);

    auto *summaryRow = new QHBoxLayout;
    m_summary = new PlainLabel(content);
    m_summary->setObjectName(QStringLiteral("ujiLabSummary"));
    m_pageLine = new PlainLabel(content);
    m_pageLine->setObjectName(QStringLiteral("ujiLabPageLine"));
    m_pageLine->setProperty("role", QStringLiteral("caption"));
    auto *refreshButton = new QToolButton(content);
    refreshButton->setObjectName(QStringLiteral("ujiLabRefresh"));
    refreshButton->setProperty("variant", QStringLiteral("icon"));
    refreshButton->setIcon(DesktopIcons::icon(QStringLiteral("lab_refresh"), AppTheme::color(AppTheme::Primary)));
    refreshButton->setToolTip(QStringLiteral("Muat ulang (F5)"));
    refreshButton->setShortcut(QKeySequence(Qt::Key_F5));
    connect(refreshButton, &QToolButton::clicked, this, [this] {
        if (m_ujiLab)
            m_ujiLab->fetchLabList(std::nullopt, true);
    });
    summaryRow->addWidget(m_summary, 1);
    summaryRow->addWidget(m_pageLine);
    summaryRow->addWidget(refreshButton);
    contentLayout->addLayout(summaryRow);

    m_table = new DesktopDataTable(content);
    m_table->setObjectName(QStringLiteral("ujiLabTable"));
    m_model = new LabListTableModel(m_table);
    // Read once, when the screen is built, from the signed-in account's permissions.
    m_model->setCanEnterResults(SignedIn::permissions(this).canEnterLabResult());
    m_table->setSourceModel(m_model);
    m_table->view()->setItemDelegateForColumn(LabListTableModel::Aksi, new LabActionDelegate(false, m_table));
    // The view may show rows in a different order from the model, so the index is mapped back to
    // the source row. A click opens an item only on the action column, and only when the model
    // offers an action for that row.
    connect(m_table->view(), &QTableView::clicked, this, [this](const QModelIndex &index) {
        const QModelIndex source = m_table->proxyModel()->mapToSource(index);
        if (source.isValid() && source.column() == LabListTableModel::Aksi && m_model->offersAction(source.row()))
            _openItem(m_model->item(source.row()));
    });
    // Activation opens an offered item from any column, not just the action column.
    connect(m_table->view(), &QTableView::activated, this, [this](const QModelIndex &index) {
        const QModelIndex source = m_table->proxyModel()->mapToSource(index);
        if (source.isValid() && m_model->offersAction(source.row()))
            _openItem(m_model->item(source.row()));
    });
    contentLayout->addWidget(m_table, 1);

    m_more = new QPushButton(QStringLiteral("Muat Lebih Banyak"), content);
    m_more->setObjectName(QStringLiteral("ujiLabLoadMore"));
    m_more->setProperty("variant", QStringLiteral("outlined"));
    connect(m_more, &QPushButton::clicked, this, [this] {
        if (m_ujiLab)
            m_ujiLab->loadMoreLabList();
    });
    contentLayout->addWidget(m_more, 0, Qt::AlignHCenter);
    m_stack->addWidget(content);

    // The refresh right after the connect shows whatever the provider already holds before any
    // fetch answers.
    if (m_ujiLab)
        connect(m_ujiLab, &UjiLabProvider::changed, this, &UjiLabScreen::refresh);
    refresh();
}

void UjiLabScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show fetches. The zero-delay timer runs the fetch after the show event has
    // finished, and its results come back through the changed signal.
    if (m_started)
        return;
    m_started = true;
    QTimer::singleShot(0, this, [this] {
        if (m_ujiLab)
            m_ujiLab->fetchLabList(std::nullopt, true);
    });
}

void UjiLabScreen::setSelectedGolongan(const QString &golongan)
{
    // Skipping unchanged text stops the loop that setSelectedIndex could start by signalling the
    // same selection back.
    if (golongan.isEmpty() || golongan == m_selectedGolongan)
        return;
    m_selectedGolongan = golongan;
    const int index = int(categoryChips().indexOf(golongan));
    if (m_chips->selectedIndex() != index)
        m_chips->setSelectedIndex(index);
    refresh();
}

void UjiLabScreen::refresh()
{
    if (!m_ujiLab)
        return;
    // The loading page shows only while nothing is loaded yet. While a further page loads, the
    // table stays and only the load-more button is disabled.
    if (m_ujiLab->isLoadingList() && m_ujiLab->labItems().isEmpty()) {
        m_stack->setCurrentIndex(0);
        return;
    }
    if (!m_ujiLab->listError().isEmpty()) {
        m_errorText->setText(QStringLiteral("Error: %1").arg(m_ujiLab->listError()));
        m_stack->setCurrentIndex(1);
        return;
    }
    const QList<LabListItemModel> &items = m_ujiLab->labItems();
    // The counts cover every loaded item, not the filtered ones: 20 loaded of 57 reads
    // "Menampilkan 20 dari 57 data".
    m_summary->setText(QStringLiteral("Menampilkan %1 dari %2 data").arg(items.size()).arg(m_ujiLab->totalItems()));
    m_pageLine->setText(QStringLiteral("Halaman %1 dari %2").arg(m_ujiLab->currentPage()).arg(m_ujiLab->totalPages()));
    m_pageLine->setVisible(m_ujiLab->hasMore());
    m_more->setVisible(m_ujiLab->hasMore());
    m_more->setEnabled(!m_ujiLab->isLoadingList());

    // Category filtering runs locally on the loaded items, so changing the chip never fetches.
    QList<LabListItemModel> filtered = LabListTableModel::filtered(items, m_selectedGolongan);
    m_model->setItems(std::move(filtered));
    m_stack->setCurrentIndex(2);
}

QCoro::Task<void> UjiLabScreen::_openItem(LabListItemModel item)
{
    // The pushed screen can outlive this one, so the pointer is checked after the await.
    QPointer<UjiLabScreen> self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    // A row still lacking a result opens the entry screen for its field and target ids; any other
    // row opens the detail screen, which closes with whether it changed anything.
    QWidget *screen = item.needsResult()
                          ? static_cast<QWidget *>(new CreateUjiLabScreen(item.idLapangan, item.idOptTarget))
                          : static_cast<QWidget *>(new UjiLabDetailScreen(item));
    const QVariant result = co_await navigator->pushForResult(screen);
    // Only a true result, returned while this screen still exists and is visible, triggers a
    // refetch.
    if (self && isVisible() && result.toBool() && m_ujiLab)
        m_ujiLab->fetchLabList(std::nullopt, true);
}
