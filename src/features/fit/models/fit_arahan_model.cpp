/*
 * Reads a directive from a server record field by field and builds the body for create and update,
 * which carries only the year and link; the id and both timestamps are read but never sent back.
 */
#include "features/fit/models/fit_arahan_model.h"

#include "core/utils/model_json.h"

FitArahanModel FitArahanModel::fromJson(const QJsonObject &record)
{
    FitArahanModel m;
    m.id = ModelJson::text(record.value(QLatin1String("id")));
    m.tahun = ModelJson::text(record.value(QLatin1String("tahun")));
    m.link = ModelJson::text(record.value(QLatin1String("link")));
    m.created = ModelJson::parseDateOrNow(ModelJson::text(record.value(QLatin1String("created"))));
    m.updated = ModelJson::parseDateOrNow(ModelJson::text(record.value(QLatin1String("updated"))));
    return m;
}

QJsonObject FitArahanModel::toJson() const
{
    return {{QStringLiteral("tahun"), tahun}, {QStringLiteral("link"), link}};
}
