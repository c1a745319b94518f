#pragma once

#include "core/services/notification_model.h"
#include "providers/state_holder.h"

#include <QList>
#include <QString>

#include <QCoroTask>

class AuthProvider;
class DatabaseService;

// The signed-in account's notifications, newest first, for the top bar's
// badge and the notification screens. The store keeps every account's
// notifications of this computer apart; the holder lists only those of its
// user (setUser; while nobody is signed in, those recorded for nobody,
// NotificationModel::nobody()), and a notification recorded for another
// account is stored for it but not listed.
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

    // The account whose notifications are listed (NotificationModel::nobody()
    // while nobody is signed in).
    QString userId() const { return m_userId; }
    // Another account (empty: nobody): the list is emptied at once (changed()
    // fires) and holds that account's notifications after the next load.
    // Loads and writes still running for the previous account no longer
    // touch it.
    void setUser(const QString &userId);
    // Follows the signed-in user of `auth` from now on: setUser on every
    // change of account, then a load of the new account's notifications.
    void follow(AuthProvider &auth);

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
    QString m_userId;
    QList<NotificationModel> m_notifications;
};
