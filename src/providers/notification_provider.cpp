#include "providers/notification_provider.h"

#include "core/utils/app_log.h"
#include "data/database_service.h"

#include <algorithm>
#include <exception>

NotificationProvider::NotificationProvider(DatabaseService &store, QObject *parent)
    : StateHolder(parent), m_store(store)
{
}

int NotificationProvider::unreadCount() const
{
    return int(std::count_if(m_notifications.cbegin(), m_notifications.cend(),
                             [](const NotificationModel &n) { return !n.isRead; }));
}

QList<NotificationModel> NotificationProvider::unreadNotifications() const
{
    QList<NotificationModel> unread;
    for (const NotificationModel &n : m_notifications)
        if (!n.isRead)
            unread.append(n);
    return unread;
}

QList<NotificationModel> NotificationProvider::searchNotifications(const QString &query) const
{
    if (query.isEmpty())
        return m_notifications;
    QList<NotificationModel> found;
    for (const NotificationModel &n : m_notifications)
        if (n.title.contains(query, Qt::CaseInsensitive) || n.body.contains(query, Qt::CaseInsensitive))
            found.append(n);
    return found;
}

QCoro::Task<void> NotificationProvider::fetchNotifications()
{
    setLoading(true);
    touch(); // listeners hear of every load, also one that overlaps another
    notify();
    try {
        QList<NotificationModel> stored = co_await m_store.getNotifications();
        m_notifications = std::move(stored);
        _sortNotifications();
        touch();
    } catch (const std::exception &e) {
        TLOG << "Error fetching notifications: " << failureText(e);
    }
    setLoading(false);
    touch();
    notify();
}

QCoro::Task<void> NotificationProvider::addNotification(NotificationModel notification)
{
    try {
        co_await m_store.insertNotification(notification);
    } catch (const std::exception &e) {
        TLOG << "Error adding notification: " << failureText(e);
        co_return;
    }
    m_notifications.prepend(std::move(notification));
    _sortNotifications();
    touch();
    notify();
}

QCoro::Task<void> NotificationProvider::markAsRead(QString id)
{
    const auto found = std::find_if(m_notifications.cbegin(), m_notifications.cend(),
                                    [&](const NotificationModel &n) { return n.id == id; });
    if (found == m_notifications.cend())
        co_return;

    NotificationModel read = *found;
    read.isRead = true;
    read.updatedAt = QDateTime::currentDateTime();
    try {
        co_await m_store.updateNotification(read);
    } catch (const std::exception &e) {
        TLOG << "Error marking notification as read: " << failureText(e);
        co_return;
    }
    // The list may have changed while the row was written: put the copy
    // where its notification is now.
    const auto index = std::find_if(m_notifications.begin(), m_notifications.end(),
                                    [&](const NotificationModel &n) { return n.id == id; });
    if (index != m_notifications.end())
        *index = std::move(read);
    touch();
    notify();
}

QCoro::Task<void> NotificationProvider::markAllAsRead()
{
    try {
        const QList<NotificationModel> unread = unreadNotifications();
        for (const NotificationModel &n : unread)
            co_await markAsRead(n.id);
    } catch (const std::exception &e) {
        TLOG << "Error marking all notifications as read: " << failureText(e);
    }
}

QCoro::Task<void> NotificationProvider::deleteNotification(QString id)
{
    try {
        co_await m_store.deleteNotification(id);
    } catch (const std::exception &e) {
        TLOG << "Error deleting notification: " << failureText(e);
        co_return;
    }
    m_notifications.removeIf([&](const NotificationModel &n) { return n.id == id; });
    touch();
    notify();
}

void NotificationProvider::_sortNotifications()
{
    // Stable, so a notification just put first stays ahead of others of the
    // same time.
    std::stable_sort(m_notifications.begin(), m_notifications.end(),
                     [](const NotificationModel &a, const NotificationModel &b) { return a.createdAt > b.createdAt; });
}
