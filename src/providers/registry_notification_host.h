#pragma once

#include "core/services/notification_host.h"
#include "data/models/lab_list_item_model.h"

#include <functional>

class AuthProvider;
class NotificationProvider;

// The notification service's view of the state holders: the AuthProvider,
// NotificationProvider and UjiLabProvider of the service registry, looked up
// at each use (each may be missing), and the lab detail opener the
// application root sets.
class RegistryNotificationHost : public NotificationHost
{
public:
    // Opens the lab detail screen for `item` on top of the current screen;
    // false when there is no window to open it in.
    using LabDetailOpener = std::function<bool(const LabListItemModel &item)>;

    void setLabDetailOpener(LabDetailOpener opener) { m_labDetailOpener = std::move(opener); }

    std::optional<SignedInUser> signedInUser() const override;
    QCoro::Task<void> addNotification(NotificationModel notification) override;
    QCoro::Task<void> markAsRead(QString id) override;
    QCoro::Task<bool> openLabResult(QString idLab) override;

private:
    LabDetailOpener m_labDetailOpener;
};
