/*
 * Keeps one account's notifications in memory, newest first, and mirrors rows read from and
 * written to DatabaseService. Each asynchronous operation takes or checks m_userId around its
 * await and drops its result when the account changed meanwhile, so setUser (usually driven by
 * follow) decides which rows may enter the list. Every change of the list is followed by touch()
 * and notify(). The queries (unreadCount, unreadNotifications, searchNotifications) read only the
 * in-memory list and never reach the store.
 */
#include "providers/notification_provider.h"

#include "core/utils/app_log.h"
#include "data/database_service.h"
#include "providers/auth_provider.h"

#include <algorithm>
#include <exception>

// Starts as nobody's, the same user an empty id maps to, so setUser(QString()) right after
// construction returns early.
NotificationProvider::NotificationProvider(DatabaseService &store, QObject *parent)
    : StateHolder(parent), m_store(store), m_userId(NotificationModel::nobody())
{
}

void NotificationProvider::setUser(const QString &userId)
{
    // Setting the current user again returns at once, without clearing or notifying.
    const QString user = userId.isEmpty() ? NotificationModel::nobody() : userId;
    if (user == m_userId)
        return;
    m_userId = user;
    // touch() runs only when rows were actually dropped; notify() runs on every real change of
    // user, even when the list was already empty.
    if (!m_notifications.isEmpty()) {
        m_notifications.clear();
        touch();
    }
    notify();
}

void NotificationProvider::follow(AuthProvider &auth)
{
    // Comparing the user before and after lets a changed() that keeps the same account pass
    // without a reload.
    const auto sync = [this, &auth] {
        const QString before = m_userId;
        setUser(auth.currentUser() ? auth.currentUser()->id : QString());
        if (m_userId != before)
            fetchNotifications(); // not awaited: failures are logged inside
    };
    connect(&auth, &AuthProvider::changed, this, sync);
    // Runs once at once, so the holder matches an account that was already signed in before follow
    // was called.
    sync();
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
    // The user is read before the await and compared after it, so rows fetched for an account that
    // has since signed out are discarded.
    const QString user = m_userId;
    try {
        QList<NotificationModel> stored = co_await m_store.getNotifications(user);
        // Another account signed in while the rows were read: they are not
        // its own.
        if (user == m_userId) {
            m_notifications = std::move(stored);
            _sortNotifications();
            touch();
        }
    } catch (const std::exception &e) {
        TLOG << "Error fetching notifications: " << failureText(e);
    }
    // Loading is cleared whether the rows were kept, discarded, or the read threw a
    // std::exception.
    setLoading(false);
    touch();
    notify();
}

QCoro::Task<void> NotificationProvider::addNotification(NotificationModel notification)
{
    try {
        // The store is written first; the list changes only after the write succeeded.
        co_await m_store.insertNotification(notification);
    } catch (const std::exception &e) {
        TLOG << "Error adding notification: " << failureText(e);
        co_return;
    }
    if (notification.userId != m_userId)
        co_return; // kept for its own account
    // Put first and then stably sorted, it ends up ahead of any listed notification with the same
    // createdAt.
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

    // A copy is written, so the listed entry stays unread until the store accepted the change.
    NotificationModel read = *found;
    read.isRead = true;
    read.updatedAt = QDateTime::currentDateTime();
    try {
        co_await m_store.updateNotification(read);
    } catch (const std::exception &e) {
        TLOG << "Error marking notification as read: " << failureText(e);
        co_return;
    }
    if (read.userId != m_userId)
        co_return;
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
        // The unread list is copied first because each markAsRead changes m_notifications during
        // the loop; awaiting each call in turn writes the rows one at a time, and a failed write
        // is logged inside markAsRead without stopping the loop.
        const QList<NotificationModel> unread = unreadNotifications();
        for (const NotificationModel &n : unread)
            co_await markAsRead(n.id);
    } catch (const std::exception &e) {
        TLOG << "Error marking all notifications as read: " << failureText(e);
    }
}

QCoro::Task<void> NotificationProvider::deleteNotification(QString id)
{
    // The user is kept from before the delete, so a reply that arrives after a change of account
    // leaves the new account's list alone.
    const QString user = m_userId;
    try {
        co_await m_store.deleteNotification(id, user);
    } catch (const std::exception &e) {
        TLOG << "Error deleting notification: " << failureText(e);
        co_return;
    }
    if (user != m_userId)
        co_return;
    // Removes every listed entry with that id, not just the first.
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
