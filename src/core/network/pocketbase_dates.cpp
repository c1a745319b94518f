/*
 * Converts between PocketBase date text and QDateTime. Parsing accepts the server's
 * space-separated form; the two writers give ISO text with 'T' or the server's own space form,
 * both with milliseconds.
 */
#include "core/network/pocketbase_dates.h"

#include <QTimeZone>

QDateTime pbParseDateTime(const QString &text)
{
    QString iso = text.trimmed();
    // Turns "yyyy-MM-dd hh:mm:ss.zzzZ" into ISO form for Qt. Text that does not parse gives an
    // invalid QDateTime, and an explicit offset is converted to UTC.
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    QDateTime value = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (value.isValid() && value.timeSpec() == Qt::OffsetFromUTC)
        value = value.toUTC();
    return value;
}

QString pbIsoDateTime(const QDateTime &value)
{
    if (!value.isValid())
        return {};
    static const QString format = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz");
    // Local time is written without a suffix; any other spec is converted to UTC and marked with
    // 'Z'.
    if (value.timeSpec() == Qt::LocalTime)
        return value.toString(format);
    return value.toUTC().toString(format) + QLatin1Char('Z');
}

QString pbServerDateTime(const QDateTime &value)
{
    if (!value.isValid())
        return {};
    // Always converted to UTC first, so a local time is shifted by its offset before formatting.
    return value.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + QLatin1Char('Z');
}
