/*
 * Builds the desktop shell's sidebar: a header card, a scrolling column of checkable page buttons
 * made from DesktopMenu::entries(), a logout footer outside the scroll area, and a version label.
 * A page button only emits routeSelected. Its checked look changes when the owner calls
 * setCurrentRoute, which sets m_current and re-marks every button. applyRole hides the entries the
 * signed-in role may not see, once at construction and again on each AuthProvider::changed. Logout
 * is a coroutine: it counts the rows waiting for upload, asks with logoutQuestion, signs out and
 * opens the login screen, checking after each await that the sidebar still exists.
 */
#include "ui/desktop/shell/desktop_sidebar.h"

#include "core/network/sync_service.h"
#include "core/utils/app_log.h"
#include "providers/auth_provider.h"
#include "ui/app_routes.h"
#include "ui/app_scope.h"
#include "ui/desktop/layout/desktop_layout.h"
#include "ui/desktop/shell/app_drawer_header_widget.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/dialog_helper.h"
#include "ui/widgets/common/plain_label.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace
{

// Pixmaps at 20 and 40 pixels give the 20-pixel icon a sharper source on a display scaled by two.
// The Off pixmaps use `normal` and the On ones `selected`, so checking the button is enough to
// switch the glyph's colour.
QIcon entryIcon(const QString &glyph, const QColor &normal, const QColor &selected)
{
    // The selected entry draws its glyph in the primary colour (the
    // button's "on" state).
    QIcon icon;
    for (int size : {20, 40}) {
        icon.addPixmap(DesktopIcons::pixmap(glyph, normal, size), QIcon::Normal, QIcon::Off);
        icon.addPixmap(DesktopIcons::pixmap(glyph, selected, size), QIcon::Normal, QIcon::On);
    }
    return icon;
}

} // namespace

DesktopSidebar::DesktopSidebar(AuthProvider *auth, DesktopMenuRoute currentRoute, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_current(currentRoute)
{
    setObjectName(QStringLiteral("desktopSidebar"));
    setFixedWidth(Width);
    setAttribute(Qt::WA_StyledBackground);
    const QString primary = AppTheme::css(AppTheme::color(AppTheme::Primary));
    const QString text = AppTheme::css(AppTheme::color(AppTheme::TextSecondary));
    const QString red = AppTheme::css(AppTheme::color(AppTheme::Error));
    // Page buttons and logout both carry the sidebarEntry property, so logout shares their look
    // and the #sidebar_logout rule only changes its text colour. The :checked rule reaches page
    // buttons alone, since logout is not checkable. The arguments fill %1 to %6 in order: divider,
    // secondary text, hover grey, primary tint, primary, error.
    setStyleSheet(
        QStringLiteral("#desktopSidebar { background: white; border-right: 1px solid %1; }"
                       "QPushButton[sidebarEntry=\"true\"] { background: transparent; color: %2; text-align: left;"
                       "  padding: 9px 14px; border-radius: 8px; font-weight: 500; }"
                       "QPushButton[sidebarEntry=\"true\"]:hover { background: %3; }"
                       "QPushButton[sidebarEntry=\"true\"]:checked { background: %4; color: %5; font-weight: 700; }"
                       "QPushButton#sidebar_logout { color: %6; }")
            .arg(AppTheme::css(AppTheme::color(AppTheme::Divider)), text, AppTheme::css(QColor(0xF5, 0xF5, 0xF5)),
                 AppTheme::css(AppTheme::primaryTint(26)), primary, red));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new AppDrawerHeaderWidget(auth, this));
    layout->addWidget(DesktopLayout::divider(this));

    // Resizable, so the list widget takes the viewport's width; with the horizontal bar off, the
    // fixed sidebar width never scrolls sideways.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("sidebarScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);

    const QColor normal = AppTheme::color(AppTheme::TextSecondary);
    const QColor selected = AppTheme::color(AppTheme::Primary);
    for (const DesktopMenuEntry &entry : DesktopMenu::entries()) {
        // "&" would mark a keyboard mnemonic ("Help & Support").
        auto *button = new QPushButton(QString(entry.label).replace(QLatin1Char('&'), QStringLiteral("&&")), list);
        button->setObjectName(QStringLiteral("sidebar_") + entry.value);
        button->setProperty("sidebarEntry", true);
        button->setCheckable(true);
        button->setIcon(entryIcon(entry.icon, normal, selected));
        button->setIconSize({20, 20});
        button->setCursor(Qt::PointingHandCursor);
        const DesktopMenuRoute route = entry.route;
        connect(button, &QPushButton::clicked, this, [this, route] {
            // The checked state always mirrors the current page; a click
            // only asks for a change.
            Q_EMIT routeSelected(route);
            // An emit runs same-thread slots directly. A slot that calls setCurrentRoute(route)
            // has therefore already changed m_current, and this line keeps its choice. When no
            // slot does, it undoes the toggle the click gave this checkable button.
            setCurrentRoute(m_current);
        });
        m_entries.insert(route, button);
        column->addWidget(button);
        // Only the divider after the tanaman entry is remembered, so applyRole can hide it
        // together with that entry.
        if (DesktopMenu::hasDividerAfter(entry.route)) {
            QWidget *line = DesktopLayout::divider(list);
            column->addSpacing(4);
            column->addWidget(line);
            column->addSpacing(4);
            if (entry.route == DesktopMenuRoute::tanaman)
                m_masterDivider = line;
        }
    }

    column->addStretch(1);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    // The logout entry comes last, under the list and outside its scrolling
    // area, so that it is on screen whatever the window's height.
    auto *footer = new QWidget(this);
    auto *footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(12, 4, 12, 4);
    auto *logout = new QPushButton(QStringLiteral("Logout"), footer);
    logout->setObjectName(QStringLiteral("sidebar_logout"));
    logout->setProperty("sidebarEntry", true);
    logout->setIcon(DesktopIcons::icon(QStringLiteral("logout"), AppTheme::color(AppTheme::Error)));
    logout->setIconSize({20, 20});
    logout->setCursor(Qt::PointingHandCursor);
    connect(logout, &QPushButton::clicked, this, [this] { _confirmLogout(); });
    footerColumn->addWidget(logout);
    layout->addWidget(DesktopLayout::divider(this));
    layout->addWidget(footer);

    auto *version = new PlainLabel(versionLine(), this);
    version->setObjectName(QStringLiteral("sidebarVersion"));
    version->setAlignment(Qt::AlignCenter);
    version->setStyleSheet(QStringLiteral("font-size: 11px; color: %1; padding: 10px;")
                               .arg(AppTheme::css(AppTheme::color(AppTheme::Hint))));
    layout->addWidget(DesktopLayout::divider(this));
    layout->addWidget(version);

    // Without a provider the role is an empty string and stays so; the entries shown are then
    // whatever DesktopMenu::isVisibleToRole allows for it.
    if (m_auth)
        connect(m_auth, &AuthProvider::changed, this, &DesktopSidebar::applyRole);
    applyRole();
    setCurrentRoute(m_current);
}

// The dynamic property `selected` is set beside the checked state on every entry. A route with no
// button leaves every entry unchecked.
void DesktopSidebar::setCurrentRoute(DesktopMenuRoute route)
{
    m_current = route;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        it.value()->setChecked(it.key() == route);
        it.value()->setProperty("selected", it.key() == route);
    }
}

// Walks DesktopMenu::entries() rather than the hash, whose order is arbitrary, so the list follows
// the menu's order; every entry route got a button in the constructor.
QList<DesktopMenuRoute> DesktopSidebar::visibleRoutes() const
{
    QList<DesktopMenuRoute> routes;
    for (const DesktopMenuEntry &entry : DesktopMenu::entries()) {
        // isHidden reflects only applyRole's choice, while isVisible would also be false whenever
        // the sidebar itself is not shown.
        if (!m_entries.value(entry.route)->isHidden())
            routes << entry.route;
    }
    return routes;
}

// For example, an application version "1.4.0+12" gives "TORVELA v1.4.0+12", and no version gives
// "TORVELA ...".
QString DesktopSidebar::versionLine()
{
    const QString version = QCoreApplication::applicationVersion();
    return QStringLiteral("TORVELA ") + (version.isEmpty() ? QStringLiteral("...") : QStringLiteral("v") + version);
}

void DesktopSidebar::applyRole()
{
    const QString role = m_auth ? m_auth->currentRole() : QString();
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        it.value()->setHidden(!DesktopMenu::isVisibleToRole(it.key(), role));
    if (m_masterDivider)
        m_masterDivider->setHidden(!DesktopMenu::isVisibleToRole(DesktopMenuRoute::tanaman, role));
}

// Photos and links are named as one figure. With 2 records and photos plus links of 3, the subject
// is "2 sampling records and 3 photos or target pests"; with no records it is only the second
// part. The singular sentence is chosen when total() is 1, the plain question when it is 0.
QString DesktopSidebar::logoutQuestion(const WaitingRows::Count &waiting)
{
    if (waiting.total() == 0)
        return QStringLiteral("Are you sure you want to logout?");
    QString what;
    if (waiting.records > 0)
        what = waiting.records == 1 ? QStringLiteral("1 sampling record")
                                    : QStringLiteral("%1 sampling records").arg(waiting.records);
    const int parts = waiting.photos + waiting.links;
    if (parts > 0) {
        const QString more = parts == 1 ? QStringLiteral("1 photo or target pest")
                                        : QStringLiteral("%1 photos or target pests").arg(parts);
        what = what.isEmpty() ? more : what + QStringLiteral(" and ") + more;
    }
    if (waiting.total() == 1)
        return QStringLiteral("%1 of this account is still waiting for upload. It stays on this computer and is "
                              "uploaded after this account signs in again; nobody else sees or uploads it.\n\n"
                              "Logout anyway?")
            .arg(what);
    return QStringLiteral("%1 of this account are still waiting for upload. They stay on this computer and are "
                          "uploaded after this account signs in again; nobody else sees or uploads them.\n\n"
                          "Logout anyway?")
        .arg(what);
}

// The QPointer `self` turns null if the sidebar is deleted during an await, so every step after
// one checks it before touching members.
QCoro::Task<void> DesktopSidebar::_confirmLogout()
{
    QPointer<DesktopSidebar> self(this);
    // Records captured by this account and not uploaded yet are named
    // before the session ends.
    WaitingRows::Count waiting;
    AppScope *scope = AppScope::of(this);
    if (QPointer<SyncService> sync = scope ? scope->syncService() : nullptr) {
        // A failing count is only logged; `waiting` then stays default-constructed and the
        // question is built from it.
        try {
            waiting = co_await sync->countWaiting();
        } catch (const std::exception &e) {
            TLOG << "DesktopSidebar: Cannot count the rows waiting for upload: " << e.what();
        }
    }
    // The sidebar may have been deleted while counting; the dialog must not get it as a parent
    // then.
    if (!self)
        co_return;
    const bool confirmed =
        co_await DialogHelper::showConfirmation(this, QStringLiteral("Logout"), logoutQuestion(waiting),
                                                QStringLiteral("Logout"), true, QStringLiteral("Cancel"));
    if (!confirmed || !self)
        co_return;
    // Copied into a local so the provider is reached through the coroutine's own frame while
    // logout runs; afterwards only `self` is checked before navigating.
    if (QPointer<AuthProvider> auth = m_auth)
        co_await auth->logout();
    // A failed sign-out is kept by the state holder; the shell still goes
    // back to the login screen.
    if (self)
        AppRoutes::openLoginScreen(self);
}
