#pragma once

#include "core/services/notification_model.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <QCoroTask>

class DbHelper;

// The local store of notifications, and plain reads of other local tables
// for the pages' filters. It is the only writer of the `notifications`
// table. It owns no connection: every call asks the DbHelper for the open
// offline database (which opens it on first use).
//
// Errors of SQLite and rows that cannot be read reach the caller as
// AppException.
class DatabaseService
{
public:
    // The application's store, on DbHelper::instance().
    static DatabaseService &instance();

    // A store on the given helper (not owned).
    explicit DatabaseService(DbHelper &helper);

    DatabaseService(const DatabaseService &) = delete;
    DatabaseService &operator=(const DatabaseService &) = delete;

    DbHelper &helper() const { return m_helper; }

    // The open offline database.
    QCoro::Task<QSqlDatabase> database();

    // All rows of `table` (column -> value), optionally only those matching
    // `where` with its `?` placeholders filled from `whereArgs`.
    QCoro::Task<QList<QVariantMap>> getData(QString table, QString where = {}, QVariantList whereArgs = {});

    // Writes the notification's row, replacing a row with the same id;
    // returns the row number.
    QCoro::Task<qint64> insertNotification(NotificationModel notification);
    // The notifications stored for that user, newest first ("created_at
    // DESC"); every account that signs in on this computer sees only its
    // own. A single unreadable row fails the whole read.
    QCoro::Task<QList<NotificationModel>> getNotifications(QString userId);
    // Rewrites every column of the row with the notification's id and user;
    // returns how many rows changed.
    QCoro::Task<int> updateNotification(NotificationModel notification);
    // Deletes that user's row with that id; returns how many rows were
    // deleted.
    QCoro::Task<int> deleteNotification(QString id, QString userId);

    static constexpr const char *Table = "notifications";

private:
    DbHelper &m_helper;
};
