#pragma once

#include "core/services/notification_model.h"

#include <QString>

#include <QCoroTask>

#include <optional>

// What the notification service needs from the state holders above it: who
// is signed in, the store that keeps and lists notifications, and the lab
// result screen. The application registers one in the service registry; the
// service looks it up at each use. Without one, notifications are dropped,
// nobody is signed in and nothing opens.
class NotificationHost
{
public:
    struct SignedInUser {
        QString id;
        QString role;
    };

    virtual ~NotificationHost() = default;

    // The signed-in user; none when nobody is.
    virtual std::optional<SignedInUser> signedInUser() const = 0;
    // Hands a notification to the store; completes when it is stored. Fails
    // when the store fails.
    virtual QCoro::Task<void> addNotification(NotificationModel notification) = 0;
    virtual QCoro::Task<void> markAsRead(QString id) = 0;
    // Shows the lab result `idLab` (the lab list is loaded first when it is
    // empty); false when it cannot be found or there is no window to show it.
    virtual QCoro::Task<bool> openLabResult(QString idLab) = 0;
};
