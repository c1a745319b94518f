/*
 * Reads a guideline record into the model, builds its create and update body, and fixes the
 * categories the form offers.
 */
#include "features/fit/models/fit_metoda_model.h"

#include "core/utils/model_json.h"

// fromJson does not check `kategori` against this list, so any category text coming from the
// server is kept unchanged.
QStringList FitMetodaModel::kategoriValues()
{
    return {QStringLiteral("pedoman"), QStringLiteral("manual"), QStringLiteral("materi")};
}

FitMetodaModel FitMetodaModel::fromJson(const QJsonObject &record)
{
    FitMetodaModel m;
    m.id = ModelJson::text(record.value(QLatin1String("id")));
    m.tahun = ModelJson::text(record.value(QLatin1String("tahun")));
    m.kategori = ModelJson::text(record.value(QLatin1String("kategori")));
    m.link = ModelJson::text(record.value(QLatin1String("link")));
    m.created = ModelJson::parseDateOrNow(ModelJson::text(record.value(QLatin1String("created"))));
    m.updated = ModelJson::parseDateOrNow(ModelJson::text(record.value(QLatin1String("updated"))));
    return m;
}

QJsonObject FitMetodaModel::toJson() const
{
    return {{QStringLiteral("tahun"), tahun}, {QStringLiteral("kategori"), kategori}, {QStringLiteral("link"), link}};
}
