/*
 * Each method awaits the shared DbHelper for the offline database. It then either hands the helper
 * a table, a row map and a filter, or runs its own prepared statement. Notification rows pass
 * through NotificationModel's toJson on the way in and fromJson on the way out. No state is kept
 * between calls beyond the helper reference.
 */
#include "data/database_service.h"

#include "core/network/db_helper.h"
#include "core/utils/app_exception.h"

#include <QSqlError>
#include <QSqlQuery>

DatabaseService &DatabaseService::instance()
{
    // Created on the first call, with the language's thread-safe initialisation of a
    // function-local static, and never deleted, so the returned reference stays valid for the rest
    // of the process.
    static DatabaseService *service = new DatabaseService(DbHelper::instance());
    return *service;
}

DatabaseService::DatabaseService(DbHelper &helper) : m_helper(helper) {}

QCoro::Task<QSqlDatabase> DatabaseService::database()
{
    co_return co_await m_helper.database();
}

QCoro::Task<QList<QVariantMap>> DatabaseService::getData(QString table, QString where, QVariantList whereArgs)
{
    DbQueryOptions options;
    options.where = where;
    options.whereArgs = whereArgs;
    co_return co_await m_helper.query(table, std::move(options));
}

QCoro::Task<qint64> DatabaseService::insertNotification(NotificationModel notification)
{
    const QString table = QLatin1String(Table);
    const QVariantMap row = notification.toJson();
    co_return co_await m_helper.insert(table, row);
}

QCoro::Task<QList<NotificationModel>> DatabaseService::getNotifications(QString userId)
{
    DbQueryOptions options;
    options.where = QStringLiteral("user_id = ?");
    options.whereArgs = QVariantList{userId};
    options.orderBy = QStringLiteral("created_at DESC");
    // Rows arrive in the ORDER BY order, and the loop below keeps that order.
    const QList<QVariantMap> rows = co_await m_helper.query(QLatin1String(Table), std::move(options));
    QList<NotificationModel> notifications;
    notifications.reserve(rows.size());
    for (const QVariantMap &row : rows)
        notifications.append(NotificationModel::fromJson(row));
    co_return notifications;
}

QCoro::Task<int> DatabaseService::updateNotification(NotificationModel notification)
{
    const QString table = QLatin1String(Table);
    const QVariantMap row = notification.toJson();
    const QString where = QStringLiteral("id = ? AND user_id = ?");
    // Because user_id is filtered too, a row with this id that belongs to another account is left
    // alone and the call returns 0.
    const QVariantList whereArgs{notification.id, notification.userId};
    co_return co_await m_helper.update(table, row, where, whereArgs);
}

QCoro::Task<int> DatabaseService::deleteNotification(QString id, QString userId)
{
    QSqlDatabase db = co_await m_helper.database();
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("DELETE FROM notifications WHERE id = ? AND user_id = ?")))
        throw AppException(q.lastError().text());
    // Values are bound by position, so this order must match the two placeholders: id first, then
    // user_id.
    q.addBindValue(id);
    q.addBindValue(userId);
    if (!q.exec())
        throw AppException(q.lastError().text());
    co_return q.numRowsAffected();
}
