/*
 * Remembers the most recently constructed AppScope in a file-level pointer and finds a widget's
 * scope by walking up its parents, falling back to that pointer. lookUpStateHolders fills every
 * holder pointer from the service locator sl, each staying null when the locator has none.
 */
#include "ui/app_scope.h"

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

#include <QWidget>

namespace
{

// Set by every constructor; cleared only by the destructor of the scope it points at.
AppScope *g_current = nullptr;

} // namespace

AppScope::AppScope()
{
    g_current = this;
}

AppScope::~AppScope()
{
    // Cleared only when this scope is still current, so destroying an older scope leaves a newer
    // one in place.
    if (g_current == this)
        g_current = nullptr;
}

AppScope *AppScope::instance()
{
    return g_current;
}

AppScope *AppScope::of(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        // AppScope is not a QObject, so dynamic_cast is needed; the first ancestor that is a scope
        // wins.
        if (auto *scope = dynamic_cast<AppScope *>(w))
            return scope;
    }
    return instance();
}

Navigator *AppScope::navigatorKey()
{
    AppScope *scope = instance();
    return scope ? scope->m_navigator : nullptr;
}

void AppScope::lookUpStateHolders()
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
