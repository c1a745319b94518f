#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The one way a value gets into a PocketBase filter. Every filter the client
// builds passes its values through here; raw string concatenation of a value
// into a filter is never done.
//
//   pbFilter("id_upt = {:upt} && created >= {:from}", {{"upt", idUpt}, {"from", date}})
//     -> id_upt = "abc123" && created >= "2026-01-01 00:00:00.000Z"

// A filter literal for one value:
//  - null / invalid        -> null
//  - bool                  -> true / false
//  - integer and real      -> the bare number (non-finite reals become null)
//  - QDateTime             -> the server's own UTC form "yyyy-MM-dd hh:mm:ss.zzzZ", quoted
//  - QDate                 -> "yyyy-MM-dd", quoted
//  - anything else         -> its text in double quotes, with \ and " escaped and
//                             control characters (below U+0020, U+007F) removed
QString pbQuote(const QVariant &value);

// Replaces every {:name} placeholder in `expr` by pbQuote(params[name]).
// A placeholder without a parameter is left as it is (the server then refuses
// the filter, which shows the mistake instead of hiding it).
QString pbFilter(const QString &expr, const QVariantMap &params);
