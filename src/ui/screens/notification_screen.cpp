/*
 * Shows the notifications held by a NotificationProvider as a list of cards, under an app bar with
 * "all" and "unread" tabs and a search field. rebuild() is the one place the view is recomputed.
 * It runs on every provider change, tab switch and search edit, updates the badge counts, then
 * shows the loading ring, the empty state or the filtered list, keeping the selected notification
 * by id. The first show triggers the fetch. Taps and Enter mark an unread notification read and
 * route by its type; the card's delete action and the Delete key ask for confirmation first.
 */
#include "ui/screens/notification_screen.h"

#include "providers/notification_provider.h"
#include "ui/app_routes.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/screens/notification_settings_screen.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/dialog_helper.h"
#include "ui/widgets/common/navigator.h"
#include "ui/widgets/common/notification_card.h"
#include "ui/widgets/common/progress_ring.h"
#include "ui/widgets/common/snack_bar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// Returns a label with no parent; the tab bar adopts it through setTabButton.
QLabel *badge(const QString &name, const QString &background, const QString &color)
{
    auto *label = new QLabel;
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumWidth(20);
    label->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 9px; padding: 1px 6px;"
                                        "font-size: 11px; font-weight: 700;")
                             .arg(background, color));
    return label;
}

} // namespace

NotificationScreen::NotificationScreen(NotificationProvider *provider, QWidget *parent)
    : QWidget(parent), m_provider(provider)
{
    setObjectName(QStringLiteral("notificationScreen"));
    // The background through the palette: a style sheet here would put every
    // child, the list's cards included, through the slower style sheet style.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppTheme::color(AppTheme::PageBackground));
    setPalette(palette);
    setAutoFillBackground(true);
    const QString brand = AppTheme::css(AppTheme::color(AppTheme::Primary));

    // app bar with the tabs under the title
    auto *bar = new QFrame;
    bar->setObjectName(QStringLiteral("notificationAppBar"));
    // Set on the bar, these rules reach only the bar and its children, so the search field and the
    // list below are unaffected. The menu-indicator rule hides the arrow QToolButton draws for a
    // menu.
    bar->setStyleSheet(
        QStringLiteral("#notificationAppBar { background: %1; }"
                       "#notificationAppBar QLabel#notificationTitle { color: white; font-size: 20px;"
                       " font-weight: 700; }"
                       "#notificationAppBar QToolButton { color: white; border: none; border-radius: 18px;"
                       " font-size: 20px; padding: 4px 10px; }"
                       "#notificationAppBar QToolButton:hover { background: rgba(255,255,255,30); }"
                       "#notificationAppBar QToolButton::menu-indicator { image: none; width: 0; }"
                       "#notificationAppBar QPushButton { color: white; background: transparent;"
                       " border: none; font-weight: 600; padding: 6px 12px; }"
                       "#notificationAppBar QPushButton:hover { background: rgba(255,255,255,30);"
                       " border-radius: 6px; }"
                       "QTabBar::tab { color: rgba(255,255,255,180); background: transparent;"
                       " padding: 10px 22px; font-weight: 600; border: none;"
                       " border-bottom: 3px solid transparent; }"
                       "QTabBar::tab:selected { color: white; border-bottom: 3px solid white; }")
            .arg(brand));
    auto *barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(16, 8, 16, 0);
    barColumn->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("notificationBack"));
    back->setText(QStringLiteral("←"));
    back->setToolTip(QStringLiteral("Kembali"));
    // Escape pops this screen off the enclosing Navigator. With no navigator, the button does
    // nothing.
    back->setShortcut(Qt::Key_Escape);
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    titleRow->addWidget(back);
    auto *title = new QLabel(QStringLiteral("Notifikasi"));
    title->setObjectName(QStringLiteral("notificationTitle"));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    m_markAll = new QPushButton(QStringLiteral("Tandai semua"));
    m_markAll->setObjectName(QStringLiteral("markAllRead"));
    m_markAll->setCursor(Qt::PointingHandCursor);
    // The snackbar appears even when there is no provider. The button itself is visible only while
    // something is unread (see rebuild()).
    connect(m_markAll, &QPushButton::clicked, this, [this] {
        if (m_provider)
            m_provider->markAllAsRead(); // not awaited
        SnackBar::show(this, QStringLiteral("Semua notifikasi ditandai sebagai dibaca"), SnackBar::Brand);
    });
    titleRow->addWidget(m_markAll);
    auto *menuButton = new QToolButton;
    menuButton->setObjectName(QStringLiteral("notificationMenu"));
    menuButton->setText(QStringLiteral("⋮"));
    // InstantPopup opens the menu on any click, because the button has no action of its own.
    menuButton->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(menuButton);
    QAction *settings =
        menu->addAction(DesktopIcons::icon(QStringLiteral("settings"), AppTheme::color(AppTheme::Primary)),
                        QStringLiteral("Pengaturan"));
    settings->setObjectName(QStringLiteral("openNotificationSettings"));
    connect(settings, &QAction::triggered, this, &NotificationScreen::openSettings);
    menuButton->setMenu(menu);
    titleRow->addWidget(menuButton);
    barColumn->addLayout(titleRow);

    // The Tab values AllTab and UnreadTab serve as indexes here, in setCurrentTab and in
    // rebuild(), so the tabs must be added in that order.
    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("notificationTabs"));
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->addTab(QStringLiteral("Semua"));
    m_tabs->addTab(QStringLiteral("Belum dibaca"));
    m_allBadge = badge(QStringLiteral("allBadge"), QStringLiteral("white"), brand);
    m_unreadBadge =
        badge(QStringLiteral("unreadBadge"), AppTheme::css(AppTheme::color(AppTheme::Error)), QStringLiteral("white"));
    m_tabs->setTabButton(AllTab, QTabBar::RightSide, m_allBadge);
    m_tabs->setTabButton(UnreadTab, QTabBar::RightSide, m_unreadBadge);
    // Switching tabs only refilters the rows the provider already holds; it makes no request.
    connect(m_tabs, &QTabBar::currentChanged, this, &NotificationScreen::rebuild);
    barColumn->addWidget(m_tabs, 0, Qt::AlignLeft);

    // search
    m_searchField = new QLineEdit;
    m_searchField->setObjectName(QStringLiteral("notificationSearch"));
    m_searchField->setPlaceholderText(QStringLiteral("Cari notifikasi..."));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->addAction(DesktopIcons::icon(QStringLiteral("search"), AppTheme::color(AppTheme::Hint)),
                             QLineEdit::LeadingPosition);
    m_searchField->setMinimumHeight(40);
    // Each keystroke stores the text and refilters at once through the provider's
    // searchNotifications.
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_search = text;
        rebuild();
    });
    auto *searchBox = new QWidget;
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(16, 12, 16, 4);
    searchRow->addWidget(m_searchField);

    // the list, its loading ring and its empty state
    m_stack = new QStackedWidget;
    auto *loadingBox = new QWidget;
    auto *loadingColumn = new QVBoxLayout(loadingBox);
    m_loading = new ProgressRing;
    m_loading->setObjectName(QStringLiteral("notificationLoading"));
    m_loading->setColor(AppTheme::color(AppTheme::Primary));
    loadingColumn->addWidget(m_loading, 0, Qt::AlignCenter);
    m_stack->addWidget(loadingBox);

    // The card is the item delegate: it paints each row and reports taps and delete requests by
    // model index.
    m_model = new NotificationListModel(this);
    m_card = new NotificationCard(this);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("notificationList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_card);
    m_list->setMouseTracking(true);
    // Uniform sizes let the view use one row's height for every row, which avoids a size query per
    // card on long lists.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; outline: none; }"));
    m_list->viewport()->setAutoFillBackground(false);
    // The filter turns Delete and Enter on the list into delete and open; see eventFilter().
    m_list->installEventFilter(this);
    // The index comes from the delegate, so the row is checked against the model's current size
    // before at() reads it.
    connect(m_card, &NotificationCard::tapped, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.row() < m_model->rowCount()) {
            const NotificationModel tapped = m_model->at(index.row());
            _handleNotificationTap(tapped);
        }
    });
    // Only the id is passed on, because the confirmation runs later, when the row may have moved
    // or gone.
    connect(m_card, &NotificationCard::deleteRequested, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.row() < m_model->rowCount())
            requestDelete(m_model->at(index.row()).id);
    });
    m_stack->addWidget(m_list);

    m_empty = new QWidget;
    m_empty->setObjectName(QStringLiteral("notificationEmpty"));
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->addStretch(1);
    auto *emptyIcon = new QLabel;
    emptyIcon->setPixmap(DesktopIcons::pixmap(QStringLiteral("bell"), QColor(0xFFBDBDBD), 80));
    emptyColumn->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    m_emptyText = new QLabel;
    m_emptyText->setObjectName(QStringLiteral("notificationEmptyText"));
    m_emptyText->setStyleSheet(QStringLiteral("color: #757575; font-size: 16px; font-weight: 600;"));
    emptyColumn->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    m_emptyHint = new QLabel(QStringLiteral("Coba kata kunci lain"));
    m_emptyHint->setObjectName(QStringLiteral("notificationEmptyHint"));
    m_emptyHint->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    // The bottom stretch, 2 against 1 above, places the empty state above the centre.
    emptyColumn->addWidget(m_emptyHint, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(2);
    m_stack->addWidget(m_empty);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(searchBox);
    layout->addWidget(m_stack, 1);

    // F5 reloads the list (where a touch screen pulls it down).
    auto *reload = new QShortcut(QKeySequence::Refresh, this);
    connect(reload, &QShortcut::activated, this, [this] {
        if (m_provider)
            m_provider->refresh();
    });

    // Every provider change, including the end of a fetch, redraws the badges and the list.
    if (m_provider)
        connect(m_provider, &NotificationProvider::changed, this, &NotificationScreen::rebuild);
    // The first pass shows the empty state, or the ring if the provider is already loading with
    // nothing stored.
    rebuild();
}

void NotificationScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show fetches. Showing the screen again relies on the provider's change
    // signals or on F5.
    if (m_loadedOnce)
        return;
    m_loadedOnce = true;
    // After the first frame: load the stored notifications.
    QTimer::singleShot(0, this, [this] {
        if (m_provider)
            m_provider->fetchNotifications();
    });
}

// Filtering has two steps: the provider's search on m_search, then, on the unread tab only,
// dropping every read notification. For example, 5 matches of which 2 are read give 5 rows on the
// all tab and 3 on the unread tab.
QList<NotificationModel> NotificationScreen::visibleNotifications() const
{
    if (!m_provider)
        return {};
    QList<NotificationModel> list = m_provider->searchNotifications(m_search);
    if (m_tabs->currentIndex() == UnreadTab)
        list.removeIf([](const NotificationModel &n) { return n.isRead; });
    return list;
}

// Changing the index emits currentChanged, which rebuilds the list. Selecting the tab already
// shown changes nothing.
void NotificationScreen::setCurrentTab(Tab tab)
{
    m_tabs->setCurrentIndex(int(tab));
}

// Goes through the field, so textChanged updates m_search and rebuilds, just as typing would.
void NotificationScreen::setSearchText(const QString &text)
{
    m_searchField->setText(text);
}

// The badges count the provider's whole list, not the filtered rows. With 12 notifications and
// none unread, the all badge reads 12, while the unread badge and the mark-all button are hidden.
void NotificationScreen::rebuild()
{
    const int total = m_provider ? int(m_provider->notifications().size()) : 0;
    const int unread = m_provider ? m_provider->unreadCount() : 0;
    m_allBadge->setText(QString::number(total));
    m_allBadge->setVisible(total > 0);
    m_unreadBadge->setText(QString::number(unread));
    m_unreadBadge->setVisible(unread > 0);
    m_markAll->setVisible(unread > 0);

    // The ring replaces the list only while loading with nothing stored yet. A reload with
    // notifications already present keeps the current rows on screen and leaves the model
    // unchanged.
    if (m_provider && m_provider->isLoading() && total == 0) {
        m_stack->setCurrentIndex(0);
        return;
    }
    // The selection is read as an id before the rows are replaced, because it is matched again by
    // id afterwards.
    const QString current = m_list->currentIndex().data(NotificationListModel::IdRole).toString();
    m_model->setNotifications(visibleNotifications());
    // The message names the current tab. The hint to try other keywords appears only while a
    // search is active.
    if (m_model->rowCount() == 0) {
        m_emptyText->setText(m_tabs->currentIndex() == UnreadTab ? QStringLiteral("Tidak ada notifikasi belum dibaca")
                                                                 : QStringLiteral("Tidak ada notifikasi"));
        m_emptyHint->setVisible(!m_search.isEmpty());
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    m_stack->setCurrentWidget(m_list);
    // If the selected notification is still among the rows, it is selected again. If it was
    // filtered out or deleted, this loop selects nothing.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->at(row).id == current) {
            m_list->setCurrentIndex(m_model->index(row));
            break;
        }
    }
}

// Used for both taps and Enter. Only an unread notification is marked read, and navigation follows
// in either case.
void NotificationScreen::_handleNotificationTap(NotificationModel notification)
{
    // A copy: marking it read rebuilds the list the caller's reference
    // pointed into.
    if (!notification.isRead && m_provider)
        m_provider->markAsRead(notification.id); // not awaited
    _navigateToNotificationScreen(notification);
}

// Lab results and critical lab alerts open the lab work list, and conflicts and assignments open
// the field record list. Every other type only shows a snackbar: maintenance with a fixed text,
// the rest with the notification's body.
void NotificationScreen::_navigateToNotificationScreen(const NotificationModel &notification)
{
    switch (notification.type) {
    case NotificationType::labResult:
    case NotificationType::labCritical:
        AppRoutes::openLabWorkList(this);
        return;
    case NotificationType::syncSuccess:
        SnackBar::show(this, notification.body, SnackBar::Success);
        return;
    case NotificationType::syncError:
        SnackBar::show(this, notification.body, SnackBar::Warning);
        return;
    case NotificationType::dataConflict:
    case NotificationType::userAssigned:
        AppRoutes::openFieldRecordList(this);
        return;
    case NotificationType::systemMaintenance:
        SnackBar::show(this, QStringLiteral("Pemeliharaan sistem - beberapa fitur mungkin terbatas"), SnackBar::Info);
        return;
    default:
        SnackBar::show(this, notification.body, SnackBar::Brand);
        return;
    }
}

// The confirmation must be awaited, so the work runs in a coroutine started here, which the caller
// does not await.
void NotificationScreen::requestDelete(const QString &id)
{
    QPointer<NotificationScreen> self(this);
    // The screen and id are lambda parameters, not captures, so they are copied into the coroutine
    // frame and stay valid across the co_await after the temporary lambda is gone.
    [](QPointer<NotificationScreen> self, QString id) -> QCoro::Task<void> {
        const QString title = QStringLiteral("Hapus Notifikasi");
        const QString message = QStringLiteral("Apakah Anda yakin ingin menghapus notifikasi ini?");
        const QString confirm = QStringLiteral("Hapus");
        const QString cancel = QStringLiteral("Batal");
        // The QPointer turns null if the screen is destroyed while the dialog is open; nothing is
        // deleted then, and nothing is deleted when the dialog is declined.
        const bool yes = co_await DialogHelper::showConfirmation(self, title, message, confirm, true, cancel);
        if (!self || !yes)
            co_return;
        if (self->m_provider)
            self->m_provider->deleteNotification(id); // not awaited
        SnackBar::show(self, QStringLiteral("Notifikasi dihapus"), SnackBar::Brand);
    }(self, id);
}

// Handles keys only for the list and only when it has a valid current row. With no selection,
// Delete and Enter reach the list as usual.
bool NotificationScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = m_list->currentIndex();
        if (current.isValid() && current.row() < m_model->rowCount()) {
            if (key->key() == Qt::Key_Delete) {
                requestDelete(m_model->at(current.row()).id);
                // Returning true consumes the key, so the list does not also handle it.
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                const NotificationModel tapped = m_model->at(current.row());
                _handleNotificationTap(tapped);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Pushes the settings screen onto the same navigator and gives it this provider. Without a
// navigator, nothing happens.
void NotificationScreen::openSettings()
{
    if (Navigator *navigator = Navigator::of(this))
        navigator->push(new NotificationSettingsScreen(m_provider));
}
