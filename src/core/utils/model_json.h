#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// Readings shared by the record types. Server records and view rows arrive
// as JSON objects; these helpers give each value the reading the records
// agree on, so every record reads "as text", numbers and dates the same way.
namespace ModelJson
{

// Text as it is; a number or boolean by its text form (integral numbers
// without a fraction); a list or map as compact JSON; missing or null as "".
QString text(const QJsonValue &value);

// Null or missing gives none; anything else is read as text().
std::optional<QString> optionalText(const QJsonValue &value);

// Null or empty text gives none; anything else is read as text().
std::optional<QString> nonEmptyText(const QJsonValue &value);

// A JSON boolean, or none for anything else.
std::optional<bool> optionalBool(const QJsonValue &value);

// A JSON boolean; anything else gives false.
bool boolOr(const QJsonValue &value, bool fallback = false);

// A JSON number, or none for anything else.
std::optional<double> optionalNumber(const QJsonValue &value);

// A JSON number, or `fallback` for anything else.
double numberOr(const QJsonValue &value, double fallback = 0.0);

// ISO 8601 text, also in the server's own form ("2026-03-01 08:15:00.123Z",
// a space instead of the `T`). A trailing `Z` or offset is honoured; text
// without one is local time. Empty or unreadable text gives none.
std::optional<QDateTime> parseDate(const QString &text);

// As parseDate(), but empty or unreadable text gives the current local time.
QDateTime parseDateOrNow(const QString &text);

// As parseDate(), but an empty text gives the current local time and an
// unreadable one fails with AppException("Invalid date format: {text}").
QDateTime parseDateStrict(const QString &text);

// ISO 8601 with a `T`, milliseconds, and `Z` for UTC times.
QString isoText(const QDateTime &dt);

// isoText() of the value, or null.
QJsonValue dateValue(const std::optional<QDateTime> &dt);

// Null for none, otherwise the number / text.
QJsonValue nullable(const std::optional<double> &value);
QJsonValue nullable(const std::optional<QString> &value);
QJsonValue nullable(const std::optional<bool> &value);

// The first record of the expansion `relation` of a server record: the
// record's `expand` map must hold, under that name, a record or a non-empty
// list whose first element is a record. Otherwise none.
std::optional<QJsonObject> firstExpandedRecord(const QJsonObject &record, const QString &relation);

} // namespace ModelJson
