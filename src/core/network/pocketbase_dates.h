#pragma once

#include <QDateTime>
#include <QString>

// Date-times as the server and our JSON forms write them.
//
// Reading accepts ISO 8601 and the server's own form, which has a space
// instead of the `T` ("2022-06-25 11:03:50.052Z"). Text with `Z` or an
// offset is read as UTC, text without either as local time. Invalid or
// empty text gives an invalid QDateTime.
QDateTime pbParseDateTime(const QString &text);

// ISO 8601 with a `T`, milliseconds, and a trailing `Z` for UTC values
// ("2022-06-25T11:03:50.052Z"); local values carry no zone suffix; values
// with another offset are written as UTC. Invalid gives empty text.
QString pbIsoDateTime(const QDateTime &value);

// The server's own form in UTC ("2022-06-25 11:03:50.052Z"), for filters.
QString pbServerDateTime(const QDateTime &value);
