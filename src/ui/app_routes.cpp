/*
 * Carries out the shared screen changes: the desktop shell and the login screen replace the whole
 * history of the root navigator, the two list screens are pushed on the nearest navigator, and the
 * lab detail goes on the root one. The shell comes from a factory held in a function-local static,
 * so setDesktopShellFactory must run before openDesktopShell can succeed. Each route falls back to
 * AppScope::navigatorKey() when no navigator is found from the widget, and gives up when that is
 * null too.
 */
#include "ui/app_routes.h"

#include "core/utils/app_log.h"
#include "providers/registry_notification_host.h"
#include "ui/app_scope.h"
#include "ui/screens/app_bar_screen.h"
#include "ui/screens/fit_data_lapangan_list_screen.h"
#include "ui/screens/lab/lab_detail_screen.h"
#include "ui/screens/lab/uji_lab_screen.h"
#include "ui/screens/login_screen.h"
#include "ui/widgets/common/navigator.h"

namespace
{

AppRoutes::ScreenFactory &shellFactory()
{
    // A function-local static exists from its first use, whatever order other statics are built
    // in; it stays empty until a factory is set.
    static AppRoutes::ScreenFactory factory;
    return factory;
}

Navigator *rootNavigator(QWidget *from)
{
    // The root navigator of the window holding `from` comes first; the scope's root navigator is
    // used only when there is none.
    if (Navigator *navigator = Navigator::rootOf(from))
        return navigator;
    return AppScope::navigatorKey();
}

} // namespace

void AppRoutes::setDesktopShellFactory(ScreenFactory factory)
{
    shellFactory() = std::move(factory);
}

bool AppRoutes::hasDesktopShellFactory()
{
    return bool(shellFactory());
}

QWidget *AppRoutes::createDesktopShell()
{
    // The factory is called only when one is set, so an empty std::function is never invoked.
    return shellFactory() ? shellFactory()() : nullptr;
}

bool AppRoutes::openDesktopShell(QWidget *from)
{
    Navigator *navigator = rootNavigator(from);
    if (!navigator) {
        TLOG << "AppRoutes: no navigator to open the desktop shell in";
        return false;
    }
    // The navigator is checked first, so no shell is built when there is nowhere to put it.
    QWidget *shell = createDesktopShell();
    if (!shell) {
        TLOG << "AppRoutes: no desktop shell is registered";
        return false;
    }
    // Only reached with a built shell; on failure the current screen stays.
    navigator->reset(shell);
    return true;
}

void AppRoutes::openLoginScreen(QWidget *from)
{
    Navigator *navigator = rootNavigator(from);
    if (!navigator) {
        TLOG << "AppRoutes: no navigator to open the login screen in";
        return;
    }
    navigator->reset(new LoginScreen);
}

QWidget *AppRoutes::openLabWorkList(QWidget *from)
{
    // Navigator::of rather than rootOf, so the screen lands on the nearest navigator around `from`
    // (possibly a nested one).
    Navigator *navigator = from ? Navigator::of(from) : nullptr;
    if (!navigator)
        navigator = AppScope::navigatorKey();
    if (!navigator)
        return nullptr;
    // The inner list screen is handed the same navigator the app bar screen is pushed on.
    auto *screen = new AppBarScreen(QStringLiteral("ujiLabListScreen"), QStringLiteral("Daftar Uji Lab"),
                                    new UjiLabScreen(navigator));
    navigator->push(screen);
    return screen;
}

QWidget *AppRoutes::openFieldRecordList(QWidget *from)
{
    Navigator *navigator = from ? Navigator::of(from) : nullptr;
    if (!navigator)
        navigator = AppScope::navigatorKey();
    if (!navigator)
        return nullptr;
    auto *screen = new AppBarScreen(QStringLiteral("dataLapanganScreen"), QStringLiteral("Data Lapangan"),
                                    new FitDataLapanganListScreen(navigator));
    navigator->push(screen);
    return screen;
}

bool AppRoutes::openLabDetail(const LabListItemModel &item)
{
    // Always the root navigator, since the caller (a notification) has no widget at hand.
    Navigator *navigator = AppScope::navigatorKey();
    if (!navigator) {
        TLOG << "AppRoutes: no navigator to open the lab detail in";
        return false;
    }
    navigator->push(new LabDetailScreen(item));
    return true;
}

void AppRoutes::installLabDetailOpener(RegistryNotificationHost &host)
{
    // The lambda passes openLabDetail's bool on to the host.
    host.setLabDetailOpener([](const LabListItemModel &item) { return openLabDetail(item); });
}
