/*
 * Reads values out of server JSON records in one shared way and turns optional values back into
 * JSON. text() is the base reading; optionalText() and nonEmptyText() wrap it and differ only in
 * what they count as none. Dates go through parseDate(), which tries a fixed-position reader for
 * the server's 24-character form before handing trimmed text to pbParseDateTime().
 * parseDateOrNow() and parseDateStrict() build on it and answer empty or unreadable text
 * differently. Writing goes through isoText(), and absent values become JSON null.
 */
#include "core/utils/model_json.h"

#include "core/network/pocketbase_dates.h"
#include "core/utils/app_exception.h"

#include <QJsonDocument>
#include <QLocale>

#include <cmath>

namespace ModelJson
{

QString text(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers below 9e15 in magnitude, which is under 2^53 where doubles hold every
        // integer exactly, print through qint64 with no fraction or exponent: 3.0 gives "3" and
        // 1e6 gives "1000000". Others, such as 2.5 or 1e20, take the shortest 'g' form that reads
        // back as the same double.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    // Null and missing both fall out of the switch to the empty string.
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QString();
}

std::optional<QString> optionalText(const QJsonValue &value)
{
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return text(value);
}

std::optional<QString> nonEmptyText(const QJsonValue &value)
{
    // A JSON empty string and null both give none, while false still gives "false" and 0 gives
    // "0".
    const QString t = text(value);
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

std::optional<bool> optionalBool(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    return std::nullopt;
}

bool boolOr(const QJsonValue &value, bool fallback)
{
    return value.isBool() ? value.toBool() : fallback;
}

std::optional<double> optionalNumber(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    return std::nullopt;
}

double numberOr(const QJsonValue &value, double fallback)
{
    return value.isDouble() ? value.toDouble() : fallback;
}

namespace
{

// The server's own form "yyyy-MM-dd HH:mm:ss.zzzZ" (or with a `T`), read
// without the general ISO parser: lists of thousands of records carry
// several such dates each.
std::optional<QDateTime> parseServerForm(const QString &t)
{
    // The length, the trailing Z and the separator at index 10 are checked first, so most other
    // text is turned away before any digit is looked at.
    if (t.size() != 24 || t.at(23) != QLatin1Char('Z') ||
        (t.at(10) != QLatin1Char(' ') && t.at(10) != QLatin1Char('T')))
        return std::nullopt;
    // These are the indexes of every digit; the remaining positions 4, 7, 13, 16 and 19 must hold
    // the separators checked next.
    static constexpr int digitAt[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22};
    for (int i : digitAt) {
        if (t.at(i) < QLatin1Char('0') || t.at(i) > QLatin1Char('9'))
            return std::nullopt;
    }
    if (t.at(4) != QLatin1Char('-') || t.at(7) != QLatin1Char('-') || t.at(13) != QLatin1Char(':') ||
        t.at(16) != QLatin1Char(':') || t.at(19) != QLatin1Char('.'))
        return std::nullopt;
    // Reads a run of digits already checked above; number(5, 2) on "…-03-…" gives 3.
    auto number = [&t](int from, int count) {
        int n = 0;
        for (int i = from; i < from + count; ++i)
            n = n * 10 + (t.at(i).unicode() - '0');
        return n;
    };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2), number(20, 3));
    // Digit checks alone let through values such as month 13 or hour 24; QDate and QTime reject
    // those here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

std::optional<QDateTime> parseDate(const QString &text)
{
    // The fast path does not trim, so padded server text goes on to the general parser, which gets
    // the trimmed text.
    if (auto fast = parseServerForm(text))
        return fast;
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const QDateTime dt = pbParseDateTime(text.trimmed());
    if (!dt.isValid())
        return std::nullopt;
    return dt;
}

QDateTime parseDateOrNow(const QString &text)
{
    if (auto dt = parseDate(text))
        return *dt;
    return QDateTime::currentDateTime();
}

QDateTime parseDateStrict(const QString &text)
{
    // Emptiness is tested before parseDate() so that blank text gives the current time instead of
    // throwing.
    if (text.trimmed().isEmpty())
        return QDateTime::currentDateTime();
    if (auto dt = parseDate(text))
        return *dt;
    throw AppException(QStringLiteral("Invalid date format: %1").arg(text));
}

QString isoText(const QDateTime &dt)
{
    return pbIsoDateTime(dt);
}

QJsonValue dateValue(const std::optional<QDateTime> &dt)
{
    // An invalid QDateTime is written as null, the same as none.
    if (!dt || !dt->isValid())
        return QJsonValue::Null;
    return isoText(*dt);
}

QJsonValue nullable(const std::optional<double> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue nullable(const std::optional<QString> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue nullable(const std::optional<bool> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

std::optional<QJsonObject> firstExpandedRecord(const QJsonObject &record, const QString &relation)
{
    const QJsonValue expand = record.value(QStringLiteral("expand"));
    if (!expand.isObject())
        return std::nullopt;
    const QJsonValue entry = expand.toObject().value(relation);
    // PocketBase expands a single relation as an object and a multiple one
    // as a list; both count, a list by its first element.
    if (entry.isObject())
        return entry.toObject();
    if (entry.isArray()) {
        const QJsonArray list = entry.toArray();
        // Only the first element counts: a list whose first entry is not an object gives none,
        // even when later entries are objects.
        if (!list.isEmpty() && list.first().isObject())
            return list.first().toObject();
    }
    return std::nullopt;
}

} // namespace ModelJson
