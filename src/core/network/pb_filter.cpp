/*
 * Fills server filter expressions with values: pbFilter copies the expression and puts each
 * `{:name}` placeholder's parameter in its place, rendered by pbQuote as a filter literal. pbQuote
 * writes null, booleans and numbers bare and every other value as double-quoted text, with
 * backslash and quote escaped and control characters dropped.
 */
#include "core/network/pb_filter.h"

#include "core/network/pocketbase_dates.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace
{

QString quoteText(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out.append(QLatin1Char('"'));
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Control characters and DEL are dropped, not escaped, so "a\nb" becomes "ab".
        if (u < 0x20 || u == 0x7f)
            continue;
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    out.append(QLatin1Char('"'));
    return out;
}

} // namespace

QString pbQuote(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");

    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // NaN and infinities have no literal and become null; the shortest form writes 0.1 as 0.1.
        if (!std::isfinite(d))
            return QStringLiteral("null");
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDateTime:
        // Date-times take the server's text form from pbServerDateTime before quoting.
        return quoteText(pbServerDateTime(value.toDateTime()));
    case QMetaType::QDate:
        return quoteText(value.toDate().toString(Qt::ISODate));
    default:
        return quoteText(value.toString());
    }
}

QString pbFilter(const QString &expr, const QVariantMap &params)
{
    // Built once; for {:user} the capture is user.
    static const QRegularExpression placeholder(QStringLiteral("\\{:(\\w+)\\}"));
    QString out;
    out.reserve(expr.size() + 16);
    qsizetype last = 0;
    auto it = placeholder.globalMatch(expr);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out.append(QStringView(expr).mid(last, m.capturedStart() - last));
        const QString name = m.captured(1);
        // A name missing from params leaves its placeholder unchanged, so {:x} stays {:x}.
        if (params.contains(name))
            out.append(pbQuote(params.value(name)));
        else
            out.append(m.captured(0));
        last = m.capturedEnd();
    }
    // The text after the last match, or the whole expression when nothing matched.
    out.append(QStringView(expr).mid(last));
    return out;
}
