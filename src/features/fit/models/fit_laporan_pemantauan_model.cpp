/*
 * Turns a monitoring-report record into the model and builds the body for create and update. When
 * the record was read with `upt` expanded, the unit's name is taken from that expansion, which the
 * list label then prefers over the bare id.
 */
#include "features/fit/models/fit_laporan_pemantauan_model.h"

#include "core/utils/model_json.h"

FitLaporanPemantauanModel FitLaporanPemantauanModel::fromJson(const QJsonObject &record)
{
    FitLaporanPemantauanModel m;
    m.id = ModelJson::text(record.value(QLatin1String("id")));
    m.upt = ModelJson::text(record.value(QLatin1String("upt")));
    m.tahun = ModelJson::text(record.value(QLatin1String("tahun")));
    m.link = ModelJson::text(record.value(QLatin1String("link")));
    // Without the expansion uptName stays unset; with it, a missing name becomes an empty text.
    if (const auto unit = ModelJson::firstExpandedRecord(record, QStringLiteral("upt")))
        m.uptName = ModelJson::text(unit->value(QLatin1String("name")));
    m.created = ModelJson::parseDateOrNow(ModelJson::text(record.value(QLatin1String("created"))));
    m.updated = ModelJson::parseDateOrNow(ModelJson::text(record.value(QLatin1String("updated"))));
    return m;
}

QJsonObject FitLaporanPemantauanModel::toJson() const
{
    return {{QStringLiteral("upt"), upt}, {QStringLiteral("tahun"), tahun}, {QStringLiteral("link"), link}};
}

QString FitLaporanPemantauanModel::uptLabel() const
{
    // An empty name falls back to the id just like a missing one, e.g. uptName "" with upt "abc"
    // gives "abc".
    return uptName && !uptName->isEmpty() ? *uptName : upt;
}
