/*
 * Shows the provider's user accounts in a paged table that switches between loading, error, empty
 * and list views, and opens slide panels for one account's details or for creating an account. The
 * constructor builds a QStackedWidget whose four pages are added in a fixed order that refresh()
 * picks by index, then asks for page one on the next turn of the event loop. Searching, retrying,
 * scrolling to the bottom and the Load More button all go through _loadUsers or _loadMoreUsers,
 * which only ask the provider to fetch; the table is redrawn when the provider's changed signal
 * calls refresh(). m_currentPage and m_activeSearch carry the paging position and the filter from
 * one of those calls to the next.
 */
#include "ui/desktop/pages/users_desktop_page.h"

#include "core/network/pb_filter.h"
#include "providers/user_provider.h"
#include "ui/app_scope.h"
#include "ui/desktop/layout/desktop_page_scaffold.h"
#include "ui/desktop/layout/desktop_slide_panel.h"
#include "ui/desktop/widgets/desktop_cell_delegate.h"
#include "ui/desktop/widgets/desktop_data_table.h"
#include "ui/desktop/widgets/desktop_detail_rows.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/desktop/widgets/desktop_record_table_model.h"
#include "ui/signed_in.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/modal_overlay.h"
#include "ui/widgets/common/new_user_form.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/progress_ring.h"
#include "ui/widgets/common/status_badge.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

// Shows the UPT name, or the raw idUpt when the name is absent or empty; value_or makes a missing
// name count as empty, so *uptName is read only when it holds text.
QString uptOf(const UserModel &user)
{
    return user.uptName.value_or(QString()).isEmpty() ? user.idUpt : *user.uptName;
}

// Same fallback as uptOf, from regionalName to idRegional.
QString regionalOf(const UserModel &user)
{
    return user.regionalName.value_or(QString()).isEmpty() ? user.idRegional : *user.regionalName;
}

// Builds a badge with no parent showing the yes or the no text: green with white text for true,
// light grey with the primary text colour for false. The caller gives it a parent.
StatusBadge *yesNo(bool value, const QString &yes, const QString &no)
{
    auto *chip = new StatusBadge(value ? yes : no, StatusBadge::Neutral);
    if (value)
        chip->setColors(AppTheme::color(AppTheme::Success), Qt::white);
    else
        chip->setColors(QColor(0xE0, 0xE0, 0xE0), AppTheme::color(AppTheme::TextPrimary));
    return chip;
}

// `_UserDetailPanel`: one account, read only.
QWidget *buildUserDetailPanel(const UserModel &user)
{
    // Everything is built fresh from the given user and returned without a parent, so each opening
    // of the detail panel shows the values as they are at that moment.
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("userDetailPanel"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(6);

    QFrame *header = DesktopDetailRows::headerBox(box);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 16, 16, 16);
    headerLayout->setSpacing(16);
    // The badge shows DesktopCell::initialOf(name); the 32px border radius is half the fixed 64px
    // size, which draws it as a circle.
    auto *badge = new PlainLabel(DesktopCell::initialOf(user.name), header);
    badge->setObjectName(QStringLiteral("detailInitial"));
    badge->setFixedSize(64, 64);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 32px; font-size: 26px; "
                                        "font-weight: 700;")
                             .arg(AppTheme::css(AppTheme::color(AppTheme::Primary))));
    headerLayout->addWidget(badge, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    auto *name = new PlainLabel(user.name, header);
    name->setObjectName(QStringLiteral("detailName"));
    name->setWordWrap(true);
    name->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    auto *email = new PlainLabel(user.email, header);
    email->setObjectName(QStringLiteral("detailEmail"));
    email->setProperty("role", QStringLiteral("subtitle"));
    auto *role = new StatusBadge(user.role, StatusBadge::Primary, header);
    role->setObjectName(QStringLiteral("detailRole"));
    names->addWidget(name);
    names->addWidget(email);
    names->addWidget(role, 0, Qt::AlignLeft);
    headerLayout->addLayout(names, 1);
    layout->addWidget(header);

    DesktopDetailRows::addSection(layout, QStringLiteral("User Information"), box);
    DesktopDetailRows::addRow(layout, QStringLiteral("Name"), user.name, box);
    DesktopDetailRows::addRow(layout, QStringLiteral("Email"), user.email, box);
    // A phone number of zero or less is passed as empty text rather than printed as 0.
    DesktopDetailRows::addRow(layout, QStringLiteral("Phone"), user.hp > 0 ? QString::number(user.hp) : QString(), box);
    DesktopDetailRows::addRow(layout, QStringLiteral("UPT"), uptOf(user), box);
    DesktopDetailRows::addRow(layout, QStringLiteral("Regional"), regionalOf(user), box);

    DesktopDetailRows::addSection(layout, QStringLiteral("Status"), box);
    const QList<std::pair<QString, bool>> flags{{QStringLiteral("Active"), user.isActive},
                                                {QStringLiteral("Verified"), user.verified},
                                                {QStringLiteral("Email Visibility"), user.emailVisibility},
                                                {QStringLiteral("Profile Locked"), user.profileLocked}};
    // Each flag gets its own holder row so the chip sits at the left with a stretch after it; the
    // chip's object name is detailFlag_ plus the label, e.g. detailFlag_Active.
    for (const auto &[label, value] : flags) {
        auto *holder = new QWidget;
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        StatusBadge *chip = yesNo(value, QStringLiteral("Yes"), QStringLiteral("No"));
        chip->setObjectName(QStringLiteral("detailFlag_") + label);
        chip->setParent(holder);
        row->addWidget(chip);
        row->addStretch(1);
        DesktopDetailRows::addWidgetRow(layout, label, holder, box);
    }

    DesktopDetailRows::addSection(layout, QStringLiteral("System Information"), box);
    DesktopDetailRows::addRow(layout, QStringLiteral("User ID"), user.id, box);
    DesktopDetailRows::addRow(layout, QStringLiteral("Created"), DesktopDetailRows::dateTime(user.created), box);
    DesktopDetailRows::addRow(layout, QStringLiteral("Updated"), DesktopDetailRows::dateTime(user.updated), box);
    layout->addStretch(1);
    return box;
}

// `_UserFormPanel`: the account form in the creation panel.
QWidget *buildUserFormPanel(std::function<void(QWidget *panelContent)> onSuccess)
{
    // The box, not the form, is handed to onSuccess so the caller can find the overlay that
    // contains it.
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("userFormPanel"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(20, 16, 20, 20);
    auto *form = new NewUserForm(NewUserForm::ButtonStyle::Filled, box);
    layout->addWidget(form);
    layout->addStretch(1);
    // onSuccess is moved into the lambda; with box as the context object, the connection ends when
    // the box is destroyed.
    QObject::connect(form, &NewUserForm::created, box, [box, onSuccess = std::move(onSuccess)] { onSuccess(box); });
    return box;
}

} // namespace

UsersDesktopPage::UsersDesktopPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("usersPage"));
    // Without an AppScope above the parent, m_users stays null; every later use checks it, and
    // refresh() then shows the error view.
    if (AppScope *app = AppScope::of(parent))
        m_users = app->userProvider();

    m_searchController = new QLineEdit;
    m_searchController->setObjectName(QStringLiteral("userSearch"));
    m_searchController->setPlaceholderText(QStringLiteral("Cari user..."));
    m_searchController->setFixedWidth(240);
    m_searchController->setClearButtonEnabled(true);
    m_searchController->addAction(AppIcons::icon(AppIcons::Search, AppTheme::color(AppTheme::Hint)),
                                  QLineEdit::LeadingPosition);
    // The search runs only on Return: the text is copied into m_activeSearch, which later Load
    // More pages reuse, so editing the field without pressing Return does not change the filter of
    // the following pages.
    connect(m_searchController, &QLineEdit::returnPressed, this, [this] {
        m_activeSearch = m_searchController->text();
        _loadUsers();
    });
    auto *add = new QPushButton(QStringLiteral("Tambah User"));
    add->setObjectName(QStringLiteral("addUserButton"));
    add->setIcon(DesktopIcons::icon(QStringLiteral("person_add"), Qt::white));
    // Only for the accounts the server lets create accounts.
    add->setVisible(SignedIn::permissions(parent).canCreateUsers());
    connect(add, &QPushButton::clicked, this, &UsersDesktopPage::_openCreatePanel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scaffold =
        new DesktopPageScaffold(QStringLiteral("Users"), QStringLiteral("Kelola pengguna aplikasi TORVELA"),
                                {m_searchController, add}, nullptr, this);
    layout->addWidget(scaffold);

    m_body = new QStackedWidget(scaffold->bodyParent());
    scaffold->setBody(m_body);

    // The four body pages are added in this order, loading 0, error 1, empty 2, list 3, and
    // refresh() picks the first three by index, so reordering them changes which view each state
    // shows.
    auto *loading = new QWidget(m_body);
    loading->setObjectName(QStringLiteral("usersLoading"));
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new ProgressRing(40, AppTheme::color(AppTheme::Primary), loading), 0, Qt::AlignCenter);
    m_body->addWidget(loading);

    auto *error = new QWidget(m_body);
    error->setObjectName(QStringLiteral("usersError"));
    auto *errorLayout = new QVBoxLayout(error);
    errorLayout->addStretch(1);
    m_errorText = new PlainLabel(error);
    m_errorText->setObjectName(QStringLiteral("usersErrorText"));
    m_errorText->setProperty("role", QStringLiteral("errorText"));
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignCenter);
    errorLayout->addWidget(m_errorText);
    auto *retry = new QPushButton(QStringLiteral("Retry"), error);
    retry->setObjectName(QStringLiteral("usersRetry"));
    connect(retry, &QPushButton::clicked, this, [this] { _loadUsers(); });
    errorLayout->addWidget(retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch(2);
    m_body->addWidget(error);

    auto *empty = new PlainLabel(QStringLiteral("No users found"), m_body);
    empty->setObjectName(QStringLiteral("usersEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setProperty("role", QStringLiteral("emptyText"));
    m_body->addWidget(empty);

    m_listBox = new QWidget(m_body);
    auto *listLayout = new QVBoxLayout(m_listBox);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(12);
    m_table = new DesktopDataTable(m_listBox);
    m_model = new DesktopRecordTableModel(m_table);
    // Each column reads m_rows at paint time through at(); refresh() sets the model's row count
    // from the same list, which keeps every row index within it.
    auto at = [this](int row) -> const UserModel & { return m_rows.at(row); };
    m_model->setColumns({
        {QStringLiteral("Name"), [at](int row) { return DesktopCell::initial(at(row).name); }},
        {QStringLiteral("Email"), [at](int row) { return DesktopCell::plain(at(row).email); }},
        {QStringLiteral("Role"), [at](int row) { return DesktopCell::plain(at(row).role); }},
        {QStringLiteral("UPT"), [at](int row) { return DesktopCell::plain(uptOf(at(row))); }},
        {QStringLiteral("Status"),
         [at](int row) {
             return at(row).isActive
                        ? DesktopCell::chip(QStringLiteral("Active"), AppTheme::color(AppTheme::Success), Qt::white)
                        : DesktopCell::chip(QStringLiteral("Inactive"), QColor(0xE0, 0xE0, 0xE0),
                                            AppTheme::color(AppTheme::TextPrimary));
         }},
    });
    // The one row action is the icon-only detail button, so the actionTriggered handler below
    // ignores the action key.
    DesktopRowAction detail = DesktopDetailRows::detailAction();
    detail.iconOnly = true;
    m_model->setActions({detail});
    DesktopCellDelegate *delegate = DesktopCellDelegate::install(m_table, m_model);
    // The bounds check guards against a row index from the delegate that no longer exists in
    // m_rows.
    auto open = [this](int row) {
        if (row >= 0 && row < m_rows.size())
            _openDetailPanel(m_rows.at(row));
    };
    connect(delegate, &DesktopCellDelegate::rowActivated, this, open);
    connect(delegate, &DesktopCellDelegate::actionTriggered, this, [open](int row, const QString &) { open(row); });
    // Reaching the bottom of the table's scroll range loads the next page through _scrollListener.
    connect(m_table->view()->verticalScrollBar(), &QScrollBar::valueChanged, this, &UsersDesktopPage::_scrollListener);
    listLayout->addWidget(m_table, 1);

    m_loadMore = new QPushButton(QStringLiteral("Load More"), m_listBox);
    m_loadMore->setObjectName(QStringLiteral("loadMoreButton"));
    m_loadMore->setProperty("variant", QStringLiteral("outlined"));
    connect(m_loadMore, &QPushButton::clicked, this, [this] { _loadMoreUsers(); });
    // The button and this ring share one spot; refresh() shows at most one of them.
    m_loadMoreRing = new ProgressRing(28, AppTheme::color(AppTheme::Primary), m_listBox);
    m_loadMoreRing->setObjectName(QStringLiteral("loadMoreProgress"));
    listLayout->addWidget(m_loadMore, 0, Qt::AlignHCenter);
    listLayout->addWidget(m_loadMoreRing, 0, Qt::AlignHCenter);
    m_body->addWidget(m_listBox);

    // Each provider change redraws the table; the direct refresh() call fills it from what the
    // provider already holds, before the fetch queued below.
    if (m_users)
        connect(m_users, &UserProvider::changed, this, &UsersDesktopPage::refresh);
    refresh();
    // The holder's list may hold one user a page from elsewhere: always
    // load afresh when the page opens.
    QTimer::singleShot(0, this, [this] { _loadUsers(); });
}

QString UsersDesktopPage::searchFilter(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Both sides of the OR bind the same q value.
    return pbFilter(QStringLiteral("(name ~ {:q} || email ~ {:q})"), {{QStringLiteral("q"), text}});
}

void UsersDesktopPage::refresh()
{
    // The whole list is copied from the provider and the row count reset with it, so the table
    // mirrors the provider's current list.
    m_rows = m_users ? m_users->users() : QList<UserModel>();
    m_model->setRowCount(int(m_rows.size()));
    const bool loading = m_users && m_users->isLoading();
    // The spinner and error views take over only when there are no rows: while a later page loads
    // or fails, the rows already shown stay visible. Example: 15 rows shown and page 2 failing
    // gives the list view, not the error view.
    if (loading && m_rows.isEmpty()) {
        m_body->setCurrentIndex(0);
    } else if ((!m_users || m_users->hasError()) && m_rows.isEmpty()) {
        // With no provider the text is just the prefix with nothing after it.
        m_errorText->setText(QStringLiteral("Error: ") + (m_users ? m_users->error() : QString()));
        m_body->setCurrentIndex(1);
    } else if (m_rows.isEmpty()) {
        m_body->setCurrentIndex(2);
    } else {
        m_body->setCurrentWidget(m_listBox);
    }
    // When hasMore is false both are hidden; otherwise m_isLoadingMore picks the ring over the
    // button.
    const bool more = m_users && m_users->hasMore();
    m_loadMore->setVisible(more && !m_isLoadingMore);
    m_loadMoreRing->setVisible(more && m_isLoadingMore);
}

QCoro::Task<void> UsersDesktopPage::_loadUsers()
{
    // The provider is held in a QPointer copy across the await, and the call returns at once when
    // there is none.
    QPointer<UserProvider> users = m_users;
    if (!users)
        co_return;
    // A new search or a retry starts again from page 1 with the current m_activeSearch.
    m_currentPage = 1;
    const QString filter = searchFilter(m_activeSearch);
    co_await users->fetchUsersPaginated(1, PageSize, filter);
}

QCoro::Task<void> UsersDesktopPage::_loadMoreUsers()
{
    QPointer<UserProvider> users = m_users;
    // Returns while a page is already loading, so repeated scroll signals at the bottom ask for
    // one page at a time, and also when the provider reports no more pages.
    if (m_isLoadingMore || !users || !users->hasMore())
        co_return;
    // The page may be destroyed while the fetch is awaited; self turns null then and the code
    // after the await stops.
    QPointer<UsersDesktopPage> self(this);
    m_isLoadingMore = true;
    // The page number goes up before the fetch, and refresh() runs at once to swap the button for
    // the ring. Example: with page 1 shown, this asks for page 2.
    ++m_currentPage;
    refresh();
    const int page = m_currentPage;
    const QString filter = searchFilter(m_activeSearch);
    co_await users->fetchUsersPaginated(page, PageSize, filter);
    if (!self)
        co_return;
    m_isLoadingMore = false;
    // The holder keeps its failures in error(): a failed page is asked
    // again next time.
    if (users && users->hasError())
        --m_currentPage;
    // The final refresh() hides the ring again and shows the button if the provider still has
    // more.
    refresh();
}

void UsersDesktopPage::_scrollListener()
{
    QScrollBar *bar = m_table->view()->verticalScrollBar();
    // maximum() > 0 skips a table whose rows all fit without scrolling; otherwise only the exact
    // bottom triggers a load.
    if (bar->maximum() > 0 && bar->value() == bar->maximum())
        _loadMoreUsers();
}

void UsersDesktopPage::_openDetailPanel(const UserModel &user)
{
    // Each opening builds a new detail widget from the user passed in; the panel is given 560
    // where the creation panel below gets 520.
    DesktopSlidePanel::open(this, QStringLiteral("Detail User"), buildUserDetailPanel(user), 560);
}

void UsersDesktopPage::_openCreatePanel()
{
    // The success callback may run after this page is gone, so it holds a QPointer and reloads
    // only if the page still exists.
    QPointer<UsersDesktopPage> self(this);
    QWidget *content = buildUserFormPanel([self](QWidget *panelContent) {
        // Closes the overlay containing the form's panel with done(true), then reloads page 1 with
        // the current search.
        if (ModalOverlay *panel = ModalOverlay::containing(panelContent))
            panel->done(true);
        if (self)
            self->_loadUsers();
    });
    DesktopSlidePanel::open(this, QStringLiteral("Tambah User Baru"), content, 520);
}
