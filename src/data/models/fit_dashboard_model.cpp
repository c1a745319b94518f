/*
 * Reads dashboard counts that may arrive as numbers, numeric text, or JSON text that wraps the
 * count, and builds the dashboard from one stats map and the distribution rows. _parseInt reads
 * every count: it handles plain cases directly and decodes other text through decodeJson. For maps
 * it takes the first member as written in the text, using firstValueAsWritten, and recurses on
 * that member. Any unreadable value becomes 0 rather than an error.
 */
#include "data/models/fit_dashboard_model.h"

#include "core/utils/app_log.h"
#include "core/utils/model_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace
{

int truncated(double d)
{
    // NaN and the infinities count as 0. Finite values are truncated and then clamped to the int
    // range, so 1e12 gives INT_MAX and -3.9 gives -3.
    if (!std::isfinite(d))
        return 0;
    const double t = std::trunc(d);
    if (t >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (t <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

// Index just past the JSON string literal starting at `from` (a '"'), or -1.
qsizetype endOfStringLiteral(const QString &text, qsizetype from)
{
    for (qsizetype i = from + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash skips the next character, so an escaped quote does not end the literal.
        if (c == QLatin1Char('\\'))
            ++i;
        else if (c == QLatin1Char('"'))
            return i + 1;
    }
    return -1;
}

qsizetype skipSpace(const QString &text, qsizetype i)
{
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return i;
}

// The first value of the map that opens at `braceAt` in `text`, in the order
// written (QJsonObject sorts its keys, so the key is looked up in the text).
QJsonValue firstValueAsWritten(const QString &text, qsizetype braceAt, const QJsonObject &parsed)
{
    const qsizetype keyStart = skipSpace(text, braceAt + 1);
    if (keyStart >= text.size() || text.at(keyStart) != QLatin1Char('"'))
        return parsed.begin().value();
    const qsizetype keyEnd = endOfStringLiteral(text, keyStart);
    if (keyEnd < 0)
        return parsed.begin().value();
    // Wrapping the raw key in brackets lets the parser undo its escapes. Example: for {"b": 5,
    // "a": 7} the key read is b, giving 5, where parsed.begin() would give 7.
    const QJsonDocument keyDoc =
        QJsonDocument::fromJson(QStringLiteral("[%1]").arg(text.mid(keyStart, keyEnd - keyStart)).toUtf8());
    const QString key = keyDoc.array().first().toString();
    return parsed.contains(key) ? parsed.value(key) : parsed.begin().value();
}

// Decodes any JSON text, also a bare number or string; false with the
// parser's message when the text is not JSON.
bool decodeJson(const QString &text, QJsonValue *out, QString *error)
{
    QJsonParseError direct{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &direct);
    if (direct.error == QJsonParseError::NoError) {
        *out = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        return true;
    }
    QJsonParseError wrappedError{};
    // Bracketing the text lets a bare scalar parse. The size check rejects text such as 1,2, which
    // would become a two-element list. The error reported is the one from the direct attempt.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &wrappedError);
    if (wrappedError.error == QJsonParseError::NoError && wrapped.array().size() == 1) {
        *out = wrapped.array().first();
        return true;
    }
    *error = direct.errorString();
    return false;
}

} // namespace

int FitDashboardModel::_parseInt(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return 0;
    case QJsonValue::Double:
        return truncated(value.toDouble());
    case QJsonValue::String:
        break;
    default:
        // Booleans, lists and maps passed in directly count as 0; only text goes on to be decoded.
        return 0;
    }

    const QString text = value.toString();
    if (text.compare(QLatin1String("json"), Qt::CaseInsensitive) == 0) {
        TLOG << "Warning: Found literal \"JSON\" string, returning 0";
        return 0;
    }
    static const QRegularExpression integerText(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    // Examples: " -7 " gives -7, and "3000000000" clamps to INT_MAX. Digits beyond the qlonglong
    // range fail toLongLong and fall through to the decoding below, where they read as a double
    // and clamp the same way.
    if (integerText.match(text).hasMatch()) {
        bool ok = false;
        const qlonglong n = text.trimmed().toLongLong(&ok);
        if (ok)
            return truncated(static_cast<double>(n));
    }

    QJsonValue decoded;
    QString error;
    if (!decodeJson(text, &decoded, &error)) {
        TLOG << "Failed to parse JSON value \"" << text << "\": " << error;
        return 0;
    }
    if (decoded.isArray()) {
        const QJsonArray list = decoded.toArray();
        if (list.isEmpty())
            return 0;
        if (list.first().isObject() && !list.first().toObject().isEmpty()) {
            // Finds the opening brace of the first element, assuming only whitespace around the
            // opening bracket. For example, [ {"count": "4"}] recurses on "4" and gives 4.
            const qsizetype open = skipSpace(text, skipSpace(text, 0) + 1);
            return _parseInt(firstValueAsWritten(text, open, list.first().toObject()));
        }
        // A list whose first element is not a non-empty map, such as [5], counts as 0.
        return 0;
    }
    if (decoded.isObject()) {
        const QJsonObject map = decoded.toObject();
        if (map.isEmpty())
            return 0;
        return _parseInt(firstValueAsWritten(text, skipSpace(text, 0), map));
    }
    if (decoded.isDouble())
        return truncated(decoded.toDouble());
    // Decoded text, booleans and null count as 0; a quoted number such as "12" is not read again.
    return 0;
}

OptDistributionItem OptDistributionItem::fromJson(const QJsonObject &row)
{
    OptDistributionItem item;
    const QJsonValue name = row.value(QStringLiteral("nama_optk"));
    // Only a missing or null name becomes Unknown; an empty name stays empty.
    item.namaOptk = (name.isNull() || name.isUndefined()) ? QStringLiteral("Unknown") : ModelJson::text(name);
    item.total = FitDashboardModel::_parseInt(row.value(QStringLiteral("total")));
    return item;
}

QJsonObject OptDistributionItem::toJson() const
{
    return QJsonObject{{QStringLiteral("nama_optk"), namaOptk}, {QStringLiteral("total"), total}};
}

FitDashboardModel FitDashboardModel::fromJson(const QJsonObject &stats, const QList<QJsonObject> &distributionRows)
{
    FitDashboardModel m;
    // A missing stats key reads as Undefined, and so as 0.
    m.totalA1 = _parseInt(stats.value(QStringLiteral("total_a1")));
    m.totalA2Internal = _parseInt(stats.value(QStringLiteral("total_a2_internal")));
    m.totalA2External = _parseInt(stats.value(QStringLiteral("total_a2_external")));
    m.optDistribution.reserve(distributionRows.size());
    for (const QJsonObject &row : distributionRows)
        m.optDistribution.append(OptDistributionItem::fromJson(row));
    return m;
}

QJsonObject FitDashboardModel::toJson() const
{
    QJsonArray distribution;
    for (const OptDistributionItem &item : optDistribution)
        distribution.append(item.toJson());
    return QJsonObject{
        {QStringLiteral("total_a1"), totalA1},
        {QStringLiteral("total_a2_internal"), totalA2Internal},
        {QStringLiteral("total_a2_external"), totalA2External},
        {QStringLiteral("opt_distribution"), distribution},
    };
}
