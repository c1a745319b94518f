#include "core/network/waiting_rows.h"

#include "core/network/db_helper.h"
#include "core/utils/app_exception.h"

#include <QSqlError>
#include <QSqlQuery>

namespace WaitingRows
{

QString recordOwned(const QString &table)
{
    return QStringLiteral("(%1.id_user = ? OR COALESCE(%1.id_user, '') = '')").arg(table);
}

namespace
{

// A row pointing at a field record through `column` belongs to that
// record's owner; one pointing at no record here (kept from an older file)
// to nobody, like a record without an owner.
QString ownedThroughRecord(const QString &table, const QString &column)
{
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM fit_data_lapangan owner WHERE (owner.id_lap = %1.%2 OR "
                          "owner.server_id = %1.%2) AND COALESCE(owner.id_user, '') <> '' AND owner.id_user <> ?)")
        .arg(table, column);
}

// Only rows on a record of the account: what it will see go up.
QString onOwnRecord(const QString &table, const QString &column)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM fit_data_lapangan owner WHERE (owner.id_lap = %1.%2 OR "
                          "owner.server_id = %1.%2) AND owner.id_user = ?)")
        .arg(table, column);
}

int countOf(QSqlDatabase &db, const QString &sql, const QString &account)
{
    QSqlQuery q(db);
    q.prepare(sql);
    q.addBindValue(account);
    if (!q.exec() || !q.next())
        throw AppException(q.lastError().text());
    return q.value(0).toInt();
}

} // namespace

QString photoOwned(const QString &table)
{
    return ownedThroughRecord(table, QStringLiteral("id_lap"));
}

QString linkOwned(const QString &table)
{
    return ownedThroughRecord(table, QStringLiteral("id_data_lapangan"));
}

QCoro::Task<Count> count(DbHelper &db, QString account)
{
    Count count;
    if (account.isEmpty())
        co_return count;
    QSqlDatabase sql = co_await db.database();
    count.records = countOf(
        sql, QStringLiteral("SELECT COUNT(*) FROM fit_data_lapangan WHERE is_synced = 0 AND id_user = ?"), account);
    // Rows of a record that itself waits go up with it: only those of
    // uploaded records count on their own.
    const QString ofUploaded = QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM fit_data_lapangan waiting WHERE "
                                              "waiting.is_synced = 0 AND waiting.id_lap = %1.%2)");
    const QString photo = QStringLiteral("fit_foto");
    const QString link = QStringLiteral("fit_data_opt_target");
    count.photos =
        countOf(sql,
                QStringLiteral("SELECT COUNT(*) FROM fit_foto WHERE is_synced = 0 AND ") +
                    onOwnRecord(photo, QStringLiteral("id_lap")) + ofUploaded.arg(photo, QStringLiteral("id_lap")),
                account);
    count.links = countOf(sql,
                          QStringLiteral("SELECT COUNT(*) FROM fit_data_opt_target WHERE is_synced = 0 AND ") +
                              onOwnRecord(link, QStringLiteral("id_data_lapangan")) +
                              ofUploaded.arg(link, QStringLiteral("id_data_lapangan")),
                          account);
    co_return count;
}

QCoro::Task<int> adoptOwnerless(DbHelper &db, QString account)
{
    if (account.isEmpty())
        co_return 0;
    QVariantMap values;
    values.insert(QStringLiteral("id_user"), account);
    const QString where = QStringLiteral("is_synced = 0 AND COALESCE(id_user, '') = ''");
    const int taken = co_await db.update(QStringLiteral("fit_data_lapangan"), values, where);
    co_return taken;
}

} // namespace WaitingRows
