/*
 * Reads a link record between a field record and a target pest from server JSON, and writes it
 * back out. fromRecord copies the three ids as text and takes the pest's name from the expanded
 * `id_opt_target` relation, which may arrive as a map or as a list. The optionalDate helper turns
 * each date into a value or none. toJson writes the ids plus whichever dates are valid, and
 * toString prints "null" for an unknown name.
 */
#include "data/models/fit_data_opt_target_model.h"

#include "core/network/pocketbase_dates.h"

#include <QJsonArray>
#include <QJsonValue>

namespace
{

std::optional<QDateTime> optionalDate(const QJsonValue &value)
{
    // A missing key, a non-text value and empty text all give none before any parsing is tried.
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    const QDateTime parsed = pbParseDateTime(value.toString());
    // Text that does not parse also gives none, so a stored date is never an invalid QDateTime.
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

} // namespace

FitDataOptTargetModel FitDataOptTargetModel::fromRecord(const QJsonObject &record)
{
    FitDataOptTargetModel m;
    m.id = record.value(QStringLiteral("id")).toString();
    m.idDataLapangan = record.value(QStringLiteral("id_data_lapangan")).toString();
    m.idOptTarget = record.value(QStringLiteral("id_opt_target")).toString();

    const QJsonValue expanded =
        record.value(QStringLiteral("expand")).toObject().value(QStringLiteral("id_opt_target"));
    // toObject() on a list gives an empty map. A list is therefore read through its first entry,
    // and an empty list or missing expansion leaves `target` empty, which means no name.
    QJsonObject target = expanded.toObject();
    if (expanded.isArray() && !expanded.toArray().isEmpty())
        target = expanded.toArray().first().toObject();
    const QJsonValue name = target.value(QStringLiteral("name"));
    if (name.isString())
        m.namaOptTarget = name.toString();

    m.created = optionalDate(record.value(QStringLiteral("created")));
    m.updated = optionalDate(record.value(QStringLiteral("updated")));
    return m;
}

QJsonObject FitDataOptTargetModel::toJson() const
{
    QJsonObject json{
        {QStringLiteral("id"), id},
        {QStringLiteral("id_data_lapangan"), idDataLapangan},
        {QStringLiteral("id_opt_target"), idOptTarget},
    };
    // A date that is absent, or that a caller set to an invalid QDateTime, is left out rather than
    // written as null.
    if (created && created->isValid())
        json.insert(QStringLiteral("created"), pbIsoDateTime(*created));
    if (updated && updated->isValid())
        json.insert(QStringLiteral("updated"), pbIsoDateTime(*updated));
    return json;
}

QString FitDataOptTargetModel::toString() const
{
    return QStringLiteral("FitDataOptTargetModel(id: %1, idDataLapangan: %2, idOptTarget: %3, namaOptTarget: %4)")
        .arg(id, idDataLapangan, idOptTarget, namaOptTarget.value_or(QStringLiteral("null")));
}
