/*
 * Gives the notification service access to the state holders, looked up with tryGet at each call:
 * a missing AuthProvider means nobody is signed in, and a missing NotificationProvider turns
 * adding and marking into no-ops. Opening a lab result instead requires UjiLabProvider through get
 * and relies on the opener set with setLabDetailOpener.
 */
#include "providers/registry_notification_host.h"

#include "core/di/injection.h"
#include "providers/auth_provider.h"
#include "providers/notification_provider.h"
#include "providers/uji_lab_provider.h"

std::optional<NotificationHost::SignedInUser> RegistryNotificationHost::signedInUser() const
{
    const AuthProvider *auth = sl.tryGet<AuthProvider>();
    // An empty id counts as nobody signed in, the same as in Permissions.
    if (!auth || !auth->currentUser() || auth->currentUser()->id.isEmpty())
        return std::nullopt;
    return SignedInUser{auth->currentUser()->id, auth->currentUser()->role};
}

QCoro::Task<void> RegistryNotificationHost::addNotification(NotificationModel notification)
{
    if (NotificationProvider *provider = sl.tryGet<NotificationProvider>())
        co_await provider->addNotification(std::move(notification));
}

QCoro::Task<void> RegistryNotificationHost::markAsRead(QString id)
{
    if (NotificationProvider *provider = sl.tryGet<NotificationProvider>())
        co_await provider->markAsRead(std::move(id));
}

QCoro::Task<bool> RegistryNotificationHost::openLabResult(QString idLab)
{
    // get rather than tryGet: this path needs the lab holder to be present.
    UjiLabProvider *lab = &sl.get<UjiLabProvider>();
    // Forces a load when nothing is listed yet, so the search has loaded pages to look through.
    if (lab->labItems().isEmpty())
        co_await lab->fetchLabList(std::nullopt, true);
    // The loaded pages first; a result further down the list is read on its
    // own.
    const std::optional<LabListItemModel> found = co_await lab->findLabListItem(idLab);
    // False when the result is not found or no opener is set; the opener is only called with a
    // found item.
    co_return found &&m_labDetailOpener &&m_labDetailOpener(*found);
}
