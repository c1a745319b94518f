#include "ui/desktop/shell/desktop_shell.h"

#include "core/network/sync_service.h"
#include "providers/auth_provider.h"
#include "providers/notification_provider.h"
#include "providers/uji_lab_provider.h"
#include "providers/user_provider.h"
#include "ui/app_scope.h"
#include "ui/desktop/pages/arahan_desktop_page.h"
#include "ui/desktop/pages/bagian_sampel_desktop_page.h"
#include "ui/desktop/pages/coming_soon_desktop_page.h"
#include "ui/desktop/pages/dashboard_desktop_page.h"
#include "ui/desktop/pages/data_hasil_lab_desktop_page.h"
#include "ui/desktop/pages/help_support_desktop_page.h"
#include "ui/desktop/pages/laporan_pemantauan_desktop_page.h"
#include "ui/desktop/pages/monitoring_pusat_desktop_page.h"
#include "ui/desktop/pages/my_sampling_desktop_page.h"
#include "ui/desktop/pages/opt_target_desktop_page.h"
#include "ui/desktop/pages/pedoman_desktop_page.h"
#include "ui/desktop/pages/peta_sebar_desktop_page.h"
#include "ui/desktop/pages/privacy_policy_desktop_page.h"
#include "ui/desktop/pages/profile_desktop_page.h"
#include "ui/desktop/pages/reports_desktop_page.h"
#include "ui/desktop/pages/rumusan_desktop_page.h"
#include "ui/desktop/pages/settings_desktop_page.h"
#include "ui/desktop/pages/tanaman_desktop_page.h"
#include "ui/desktop/pages/users_desktop_page.h"
#include "ui/desktop/shell/desktop_sidebar.h"
#include "ui/desktop/shell/desktop_top_bar.h"
#include "ui/screens/notification_screen.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/navigator.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

DesktopShell::DesktopShell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("desktopShell"));
    if (AppScope *app = AppScope::of(parent)) {
        m_auth = app->authProvider();
        m_users = app->userProvider();
        m_ujiLab = app->ujiLabProvider();
        m_notifications = app->notificationProvider();
        m_sync = app->syncService();
    }

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new DesktopSidebar(m_auth, m_currentRoute, this);
    connect(m_sidebar, &DesktopSidebar::routeSelected, this, &DesktopShell::_onRouteSelected);
    row->addWidget(m_sidebar);

    m_column = new QVBoxLayout;
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_topBar = new DesktopTopBar(m_notifications, m_sync, this);
    connect(m_topBar, &DesktopTopBar::notificationsRequested, this, &DesktopShell::openNotifications);
    m_column->addWidget(m_topBar);
    row->addLayout(m_column, 1);

    m_navigator = new Navigator(this);
    m_navigator->setObjectName(QStringLiteral("pageNavigator"));
    m_column->addWidget(m_navigator, 1);
    // The first page comes on the next turn of the event loop: the frame
    // shows at once, and neither piece holds the window long on its own.
    QTimer::singleShot(0, this, [this] {
        if (m_navigator->depth() == 0)
            m_navigator->push(_buildPageForRoute(m_currentRoute, m_navigator));
    });
}

void DesktopShell::_onRouteSelected(DesktopMenuRoute route)
{
    if (route == m_currentRoute)
        return;
    m_currentRoute = route;
    m_sidebar->setCurrentRoute(route);

    // A new page area for the new route; the old one goes with everything
    // pushed into it. The page is built inside the area already in place:
    // under the application style sheet every move of a styled widget into
    // another parent styles its whole tree again.
    auto *navigator = new Navigator(this);
    navigator->setObjectName(QStringLiteral("pageNavigator"));
    Navigator *old = m_navigator;
    m_column->replaceWidget(old, navigator);
    m_navigator = navigator;
    navigator->push(_buildPageForRoute(route, navigator));
    old->hide();
    old->setObjectName(QString());
    old->deleteLater();
}

QWidget *DesktopShell::_buildPageForRoute(DesktopMenuRoute route, QWidget *parent)
{
    using R = DesktopMenuRoute;
    switch (route) {
    case R::dashboard:
        return new DashboardDesktopPage([this](DesktopMenuRoute next) { _onRouteSelected(next); }, parent);
    case R::profile:
        return new ProfileDesktopPage(parent);
    case R::dataHasilLab:
        return new DataHasilLabDesktopPage(parent);
    case R::settings:
        return new SettingsDesktopPage(parent);
    case R::helpSupport:
        return new HelpSupportDesktopPage(parent);
    case R::privacyPolicy:
        return new PrivacyPolicyDesktopPage(parent);
    case R::petaSebar:
        return new PetaSebarDesktopPage(parent);
    case R::users:
        return new UsersDesktopPage(parent);
    case R::tanaman:
        return new TanamanDesktopPage(parent);
    case R::bagianSampel:
        return new BagianSampelDesktopPage(parent);
    case R::optTarget:
        return new OptTargetDesktopPage(parent);
    case R::arahan:
        return new ArahanDesktopPage(parent);
    case R::rumusan:
        return new RumusanDesktopPage(parent);
    case R::pedoman:
        return new PedomanDesktopPage(parent);
    case R::laporanPemantauan:
        return new LaporanPemantauanDesktopPage(parent);
    case R::reports:
        return new ReportsDesktopPage(parent);
    case R::monitoringPusat:
        return new MonitoringPusatDesktopPage(parent);
    case R::mySampling:
        return new MySamplingDesktopPage(parent);
    default:
        // Pages that later work adds (users, sampling, lab results, map,
        // reports, monitoring, documents, master data).
        return new ComingSoonDesktopPage(DesktopMenu::entry(route).label, false, parent);
    }
}

void DesktopShell::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    QTimer::singleShot(0, this, &DesktopShell::startInitialLoads);
}

void DesktopShell::startInitialLoads()
{
    // Not awaited: each state holder keeps its own failures.
    if (m_users)
        m_users->fetchUsersPaginated(1, 1);
    if (m_ujiLab)
        m_ujiLab->fetchCounts();
    if (m_notifications)
        m_notifications->fetchNotifications();
}

void DesktopShell::openNotifications()
{
    // Over the whole window, on the root navigator.
    Navigator *root = Navigator::rootOf(this);
    if (!root)
        return;
    // The lists its cards lead to open as screens above it.
    root->push(new NotificationScreen(m_notifications));
}
