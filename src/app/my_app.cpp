#include "app/my_app.h"

#include "app/app_routes.h"
#include "core/di/injection.h"
#include "core/network/sync_service.h"
#include "providers/admin_region_provider.h"
#include "providers/auth_provider.h"
#include "providers/bagian_sampel_provider.h"
#include "providers/ekosistem_provider.h"
#include "providers/fit_data_lapangan_provider.h"
#include "providers/notification_provider.h"
#include "providers/opt_target_provider.h"
#include "providers/tanaman_provider.h"
#include "providers/uji_lab_provider.h"
#include "providers/user_provider.h"
#include "ui/screens/splash_screen.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/navigator.h"

#include <QApplication>
#include <QPointer>

#if __has_include("ui/desktop/shell/desktop_shell.h")
#include "ui/desktop/shell/desktop_shell.h"
#define TORVELA_HAS_DESKTOP_SHELL 1
#endif

namespace
{

QPointer<MyApp> &currentRoot()
{
    static QPointer<MyApp> root;
    return root;
}

} // namespace

MyApp::MyApp(QWidget *home, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("myApp"));
    setWindowTitle(QString::fromLatin1(Title));
    QGuiApplication::setApplicationDisplayName(QString::fromLatin1(Title));
    setMinimumSize(1024, 640);
    resize(1366, 768);

    // The light theme, whatever the desktop's colour preference.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        AppTheme::apply(*app, AppTheme::lightTheme());

    lookUpStateHolders();
    currentRoot() = this;

#ifdef TORVELA_HAS_DESKTOP_SHELL
    if (!AppRoutes::hasDesktopShellFactory())
        AppRoutes::setDesktopShellFactory([] { return new DesktopShell; });
#endif

    m_navigator = new Navigator(this);
    m_navigator->setObjectName(QStringLiteral("rootNavigator"));
    setCentralWidget(m_navigator);
    m_navigator->push(home ? home : new SplashScreen);
}

MyApp::~MyApp()
{
    if (currentRoot() == this)
        currentRoot() = nullptr;
}

MyApp *MyApp::instance()
{
    return currentRoot();
}

MyApp *MyApp::of(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *root = qobject_cast<MyApp *>(w))
            return root;
    }
    return instance();
}

Navigator *MyApp::navigatorKey()
{
    MyApp *root = instance();
    return root ? root->m_navigator : nullptr;
}

void MyApp::lookUpStateHolders()
{
    // In the order the application offers them.
    m_authProvider = sl.tryGet<AuthProvider>();
    m_userProvider = sl.tryGet<UserProvider>();
    m_ekosistemProvider = sl.tryGet<EkosistemProvider>();
    m_bagianSampelProvider = sl.tryGet<BagianSampelProvider>();
    m_tanamanProvider = sl.tryGet<TanamanProvider>();
    m_adminRegionProvider = sl.tryGet<AdminRegionProvider>();
    m_optTargetProvider = sl.tryGet<OPTTargetProvider>();
    m_ujiLabProvider = sl.tryGet<UjiLabProvider>();
    m_fitDataLapanganProvider = sl.tryGet<FitDataLapanganProvider>();
    m_notificationProvider = sl.tryGet<NotificationProvider>();
    m_syncService = sl.tryGet<SyncService>();
}
