#include "core/network/sync_internal.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace sync_internal
{

QSqlQuery runQuery(QSqlDatabase &db, const QString &sql, const QVariantList &args)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw AppException(q.lastError().text());
    for (const QVariant &arg : args)
        q.addBindValue(arg);
    if (!q.exec())
        throw AppException(q.lastError().text());
    return q;
}

QString nowIso()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

QString errorText(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppException *>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

QString jsonTypeName(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a text");
    default:
        return QStringLiteral("null");
    }
}

[[noreturn]] void wrongType(const QString &key, const QJsonValue &v, const char *wanted)
{
    throw AppException(QStringLiteral("field %1 is %2, not %3").arg(key, jsonTypeName(v), QLatin1String(wanted)));
}

// Any JSON value as text ("" for null or absent): texts as they are, numbers
// in their shortest form, booleans as true/false, lists and objects as
// compact JSON (a plant's survey years are a list).
QString anyAsText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double:
        return QVariant(v.toDouble()).toString();
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

// A field read as text; null or absent gives a null value.
QVariant textOrNull(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isNull() || v.isUndefined())
        return QVariant(QMetaType::fromType<QString>());
    return anyAsText(v);
}

// The same, with empty text for null or absent.
QString text(const QJsonObject &o, const QString &key)
{
    const QVariant v = textOrNull(o, key);
    return v.isNull() ? QString() : v.toString();
}

// A number, 0.0 when null or absent.
double number(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isNull() || v.isUndefined())
        return 0.0;
    if (!v.isDouble())
        wrongType(key, v, "a number");
    return v.toDouble();
}

// A scalar JSON value as it is, for a table column.
QVariant scalarValue(const QJsonValue &v, const QString &key)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Bool:
        return v.toBool() ? 1 : 0;
    case QJsonValue::Double:
        return v.toDouble();
    case QJsonValue::String:
        return v.toString();
    default:
        wrongType(key, v, "a single value");
    }
}

QVariant scalar(const QJsonObject &o, const QString &key)
{
    return scalarValue(o.value(key), key);
}

// The record's id: a text that is not empty.
QString recordId(const QJsonObject &record)
{
    const QJsonValue v = record.value(QStringLiteral("id"));
    if (!v.isString() || v.toString().isEmpty())
        throw AppException(QStringLiteral("the record has no id"));
    return v.toString();
}

// `primary`, or `fallback` when `primary` is null or absent.
QJsonValue either(const QJsonObject &o, const QString &primary, const QString &fallback)
{
    const QJsonValue v = o.value(primary);
    return (v.isNull() || v.isUndefined()) ? o.value(fallback) : v;
}

// The first expanded record of a relation, or an empty object.
QJsonObject expanded(const QJsonObject &record, const QString &relation)
{
    const QJsonValue v = record.value(QStringLiteral("expand")).toObject().value(relation);
    if (v.isObject())
        return v.toObject();
    if (v.isArray() && !v.toArray().isEmpty())
        return v.toArray().first().toObject();
    return {};
}

// A local column value as JSON; nulls stay null.
QJsonValue toJson(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QJsonValue(QJsonValue::Null);
    return QJsonValue::fromVariant(value);
}

QString jsonText(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace sync_internal
