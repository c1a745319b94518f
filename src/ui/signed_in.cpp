/*
 * Resolves the signed-in account for a widget. auth looks for an AuthProvider through the AppScope
 * and then the registry. permissions uses that provider, or else builds a user from the backend
 * auth store's record.
 */
#include "ui/signed_in.h"

#include "core/di/injection.h"
#include "core/network/auth_store.h"
#include "core/network/pocketbase_service.h"
#include "core/utils/app_log.h"
#include "providers/auth_provider.h"
#include "ui/app_scope.h"

#include <exception>

AuthProvider *SignedIn::auth(QWidget *widget)
{
    AuthProvider *auth = nullptr;
    if (AppScope *app = AppScope::of(widget))
        auth = app->authProvider();
    if (!auth)
        auth = sl.tryGet<AuthProvider>();
    return auth;
}

Permissions SignedIn::permissions(QWidget *widget)
{
    if (AuthProvider *provider = auth(widget))
        return Permissions::of(provider);
    auto *service = sl.tryGet<PocketBaseService>();
    if (!service || !service->authStore() || service->authStore()->record().isEmpty())
        return Permissions();
    // A record that fails to parse is logged and yields the empty Permissions.
    try {
        return Permissions(UserModel::fromRecord(service->authStore()->record()));
    } catch (const std::exception &e) {
        TLOG << "SignedIn: the stored account is not readable: " << e.what();
    }
    return Permissions();
}
