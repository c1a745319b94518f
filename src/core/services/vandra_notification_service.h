#pragma once

#include "core/services/notification_model.h"
#include "core/services/push_messaging.h"
#include "core/services/sync_notifier.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <optional>

class DesktopNotifier;
class NotificationHost;

// The one place where notifications enter the system: push messages and the
// system's own events (synchronisation outcome, lab results, critical
// findings). Every notification is handed to the NotificationHost of the
// service registry, which stores and lists it; without one registered,
// notifications are dropped. Push messages received in the foreground are
// also shown as desktop notifications. The signed-in user is the host's
// (nobody when none is registered).
//
// Nothing here fails towards its caller except subscribeToTopic() and
// unsubscribeFromTopic(), whose push-service failures pass through.
class VandraNotificationService : public QObject, public SyncNotifier
{
    Q_OBJECT
public:
    explicit VandraNotificationService(QObject *parent = nullptr);

    // Prepares the desktop notifications and, when push messages are
    // available, listens to them. Called once at start-up; a second call
    // only logs "CRITICAL: Error during notification init: …".
    QCoro::Task<void> initNotifications();

    // Records a notification of the system's own (no pop-up). An empty
    // `userId` means the signed-in user, or "current_user" when nobody is.
    // Completes when the notification has been handed to the store.
    QCoro::Task<void> createLocalNotification(QString title, QString body, NotificationType type, QVariantMap data = {},
                                              QString userId = {}) override;
    // A `labCritical` notification for central staff: recorded only while a
    // "Pusat" user is signed in on this computer.
    QCoro::Task<void> sendNotificationToRole(QString title, QString body, QVariantMap data);
    // The critical-finding notification: `code` identifies the result (the
    // lab code, or "N/A"), `category` is the pest category text.
    QCoro::Task<void> notifyPusatForLabResult(QString code, QString category);

    // The push token, or none when push messages are unavailable or the
    // push service fails.
    QCoro::Task<std::optional<QString>> getToken();
    // Topic membership ("role_{role}"); nothing happens without push messages.
    QCoro::Task<void> subscribeToTopic(QString topic);
    QCoro::Task<void> unsubscribeFromTopic(QString topic);

    // The steps behind the push listeners, public for the push service's
    // adapters. Navigation applies to "lab_result" messages with an "id_lab":
    // the host shows that lab result.
    std::optional<NotificationModel> _parseRemoteMessage(const RemoteMessage &message) const;
    void _handleForegroundMessage(const RemoteMessage &message);
    void _handleMessageOpenedApp(const RemoteMessage &message);
    void _showLocalNotification(const NotificationModel &notification);
    QCoro::Task<void> _handleNotificationNavigation(NotificationModel notification);

private:
    // Looked up at each use, never kept.
    PushMessaging *_fcm() const;
    NotificationHost *_host() const;
    std::optional<QString> _currentUserId() const;

    void initPlugin();

    QPointer<DesktopNotifier> _plugin;
};
