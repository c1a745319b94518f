/*
 * Reads a formulation record into FitRumusanModel with the same fields as a directive, and builds
 * the create and update body from the year and link only; the id and timestamps stay out of it.
 */
#include "features/fit/models/fit_rumusan_model.h"

#include "core/utils/model_json.h"

FitRumusanModel FitRumusanModel::fromJson(const QJsonObject &record)
{
    FitRumusanModel m;
    m.id = ModelJson::text(record.value(QLatin1String("id")));
    m.tahun = ModelJson::text(record.value(QLatin1String("tahun")));
    m.link = ModelJson::text(record.value(QLatin1String("link")));
    m.created = ModelJson::parseDateOrNow(ModelJson::text(record.value(QLatin1String("created"))));
    m.updated = ModelJson::parseDateOrNow(ModelJson::text(record.value(QLatin1String("updated"))));
    return m;
}

QJsonObject FitRumusanModel::toJson() const
{
    return {{QStringLiteral("tahun"), tahun}, {QStringLiteral("link"), link}};
}
