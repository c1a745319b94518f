#pragma once

#include "core/di/injection.h"
#include "providers/registry_notification_host.h"

#include <memory>

// Registers the application's notification host (the state holders of the
// registry, looked up at each use) as the application does.
inline RegistryNotificationHost &registerNotificationHost()
{
    auto host = std::make_unique<RegistryNotificationHost>();
    RegistryNotificationHost &registered = *host;
    sl.registerSingleton<NotificationHost>(std::move(host));
    return registered;
}

// The host registered by registerNotificationHost().
inline RegistryNotificationHost &notificationHost()
{
    return dynamic_cast<RegistryNotificationHost &>(sl.get<NotificationHost>());
}
