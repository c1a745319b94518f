#pragma once

#include "core/services/notification_model.h"
#include "providers/state_holder.h"

#include <QList>
#include <QString>

#include <QCoroTask>

class DatabaseService;

// The notifications of this computer, newest first, for the top bar's badge
// and the notification screens. Holds every stored notification, whichever
// user it was recorded for.
//
// changed() fires after every change of the list and when a load starts
// and ends. No operation fails towards its caller: failures are only logged
// (error() stays empty) and the list keeps its last good state.
class NotificationProvider : public StateHolder
{
    Q_OBJECT
public:
    explicit NotificationProvider(DatabaseService &store, QObject *parent = nullptr);

    const QList<NotificationModel> &notifications() const { return m_notifications; }

    // Number of notifications not yet read.
    int unreadCount() const;
    // The unread notifications, in list order.
    QList<NotificationModel> unreadNotifications() const;
    // Notifications whose title or body contains `query`, ignoring case;
    // an empty query gives the whole list.
    QList<NotificationModel> searchNotifications(const QString &query) const;

    // Replaces the list with the stored notifications. On failure the
    // previous list stays.
    QCoro::Task<void> fetchNotifications();
    QCoro::Task<void> refresh() { return fetchNotifications(); }

    // Stores the notification (replacing a stored one with the same id) and
    // lists it. When the write fails it is neither stored nor listed.
    QCoro::Task<void> addNotification(NotificationModel notification);
    // Marks the first listed notification with that id as read (stamping
    // updatedAt); an unknown id changes and writes nothing.
    QCoro::Task<void> markAsRead(QString id);
    // Marks each notification unread at the start, one after another.
    QCoro::Task<void> markAllAsRead();
    // Deletes the stored row and every listed notification with that id.
    QCoro::Task<void> deleteNotification(QString id);

private:
    void _sortNotifications();

    DatabaseService &m_store;
    QList<NotificationModel> m_notifications;
};
