/*
 * Converts notification kinds between their enum values, stored texts and code names, and converts
 * whole notifications to and from the row map of the `notifications` table. One constant table
 * drives every kind lookup: `value()`, `name()`, `fromString()` and `values()` all walk it.
 * `fromJson` checks each column's variant type strictly and throws AppException on a bad column,
 * while `toJson` writes the same keys back with nulls for absent optionals.
 */
#include "core/services/notification_model.h"

#include "core/utils/app_exception.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <array>

namespace
{

// One row of the kind table: the enum value, its stored column text and its name as written in
// code.
struct TypeEntry {
    NotificationType::Value value;
    const char *stored;
    const char *name;
};

// The rows follow the enum's declaration order, which is the order `values()` returns.
constexpr std::array<TypeEntry, 8> typeTable{{
    {NotificationType::labResult, "lab_result", "labResult"},
    {NotificationType::labCritical, "lab_critical", "labCritical"},
    {NotificationType::syncSuccess, "sync_success", "syncSuccess"},
    {NotificationType::syncError, "sync_error", "syncError"},
    {NotificationType::dataConflict, "data_conflict", "dataConflict"},
    {NotificationType::systemMaintenance, "system_maintenance", "systemMaintenance"},
    {NotificationType::userAssigned, "user_assigned", "userAssigned"},
    {NotificationType::general, "general", "general"},
}};

// Finds a value's row by a linear scan; a value not in the table gets the last row, `general`.
const TypeEntry &entryOf(NotificationType::Value value)
{
    for (const TypeEntry &e : typeTable)
        if (e.value == value)
            return e;
    return typeTable.back();
}

// True only for the integer meta types; a double, a bool or the text "1" is not an integer here.
bool isInteger(const QVariant &v)
{
    if (v.isNull())
        return false;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// A null variant or any non-text type, such as a number stored under "title", throws instead of
// being converted.
QString requiredText(const QVariantMap &row, const char *key)
{
    const QVariant v = row.value(QLatin1String(key));
    if (v.isNull() || v.typeId() != QMetaType::QString)
        throw AppException(QStringLiteral("Notification row: '%1' is missing or not a text").arg(QLatin1String(key)));
    return v.toString();
}

// Millisecond columns are read back as local time.
QDateTime fromMillis(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

} // namespace

QString NotificationType::value() const
{
    return QLatin1String(entryOf(m_value).stored);
}

QString NotificationType::name() const
{
    return QLatin1String(entryOf(m_value).name);
}

// Only the stored spelling matches, in any letter case: "LAB_RESULT" gives labResult, but the code
// name "labResult" lowercases to "labresult", matches nothing and gives `general`.
NotificationType NotificationType::fromString(const QString &text)
{
    const QString lower = text.toLower();
    for (const TypeEntry &e : typeTable)
        if (lower == QLatin1String(e.stored))
            return e.value;
    return general;
}

const QList<NotificationType> &NotificationType::values()
{
    // Built once on first call and then shared; later calls return the same list.
    static const QList<NotificationType> all = [] {
        QList<NotificationType> list;
        for (const TypeEntry &e : typeTable)
            list.append(e.value);
        return list;
    }();
    return all;
}

QVariantMap NotificationModel::toJson() const
{
    QVariantMap row;
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("user_id"), userId);
    row.insert(QStringLiteral("title"), title);
    row.insert(QStringLiteral("body"), body);
    row.insert(QStringLiteral("type"), type.value());
    // `data` becomes compact JSON text, or a null text when there is none, so the column holds
    // either a JSON object or null.
    row.insert(QStringLiteral("data"),
               data ? QVariant(QString::fromUtf8(
                          QJsonDocument(QJsonObject::fromVariantMap(*data)).toJson(QJsonDocument::Compact)))
                    : QVariant(QMetaType::fromType<QString>()));
    // Stored as the integer 1 or 0, the form `fromJson` expects.
    row.insert(QStringLiteral("is_read"), isRead ? 1 : 0);
    row.insert(QStringLiteral("created_at"), createdAt.toMSecsSinceEpoch());
    // A missing `updatedAt` becomes a typed null so the key is still present.
    row.insert(QStringLiteral("updated_at"),
               updatedAt ? QVariant(updatedAt->toMSecsSinceEpoch()) : QVariant(QMetaType::fromType<qlonglong>()));
    return row;
}

NotificationModel NotificationModel::fromJson(const QVariantMap &row)
{
    NotificationModel n;
    n.id = requiredText(row, "id");
    n.userId = requiredText(row, "user_id");
    n.title = requiredText(row, "title");
    n.body = requiredText(row, "body");
    n.type = NotificationType::fromString(requiredText(row, "type"));

    // `created_at` is required; a missing key yields a null variant, which `isInteger` rejects.
    const QVariant created = row.value(QStringLiteral("created_at"));
    if (!isInteger(created))
        throw AppException(QStringLiteral("Notification row: 'created_at' is missing or not an integer"));
    n.createdAt = fromMillis(created.toLongLong());

    const QVariant updated = row.value(QStringLiteral("updated_at"));
    // A null `updated_at` leaves the optional empty; a present value must be an integer.
    if (!updated.isNull()) {
        if (!isInteger(updated))
            throw AppException(QStringLiteral("Notification row: 'updated_at' is not an integer"));
        n.updatedAt = fromMillis(updated.toLongLong());
    }

    const QVariant isRead = row.value(QStringLiteral("is_read"));
    // Anything but the integer 1 reads as unread: 2, "1" or a missing value all give false.
    n.isRead = isInteger(isRead) && isRead.toLongLong() == 1;

    const QVariant data = row.value(QStringLiteral("data"));
    // The text must parse as a JSON object: "[1]" or malformed text throws, and null leaves `data`
    // empty.
    if (!data.isNull()) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(data.toString().toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            throw AppException(QStringLiteral("Notification row: 'data' is not a JSON map"));
        n.data = doc.object().toVariantMap();
    }
    return n;
}

QString NotificationModel::toString() const
{
    return QStringLiteral("NotificationModel(id: %1, title: %2, type: NotificationType.%3, isRead: %4)")
        .arg(id, title, type.name(), isRead ? QStringLiteral("true") : QStringLiteral("false"));
}

// The state saver restores the stream's quoting and spacing after the unquoted, unspaced output.
QDebug operator<<(QDebug debug, const NotificationModel &notification)
{
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << notification.toString();
    return debug;
}
