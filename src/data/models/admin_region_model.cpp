/*
 * Converts the four region levels between server records and JSON maps. Every reader shares
 * regionName, and every writer emits `name`, so a record read from `nama` is written back under
 * `name`.
 */
#include "data/models/admin_region_model.h"

#include "core/utils/model_json.h"

using ModelJson::text;

namespace
{

QString regionName(const QJsonObject &json)
{
    const QJsonValue name = json.value(QStringLiteral("name"));
    // Only a missing or null `name` falls back; an empty-string name is kept as it is. Example:
    // {"id":"1","nama":"A"} gives name A, and toJson then writes {"id":"1","name":"A"}.
    if (name.isNull() || name.isUndefined())
        return text(json.value(QStringLiteral("nama")));
    return text(name);
}

} // namespace

MstProvinsiModel MstProvinsiModel::fromJson(const QJsonObject &json)
{
    return {text(json.value(QStringLiteral("id"))), regionName(json)};
}

QJsonObject MstProvinsiModel::toJson() const
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
}

MstKabupatenModel MstKabupatenModel::fromJson(const QJsonObject &json)
{
    // Each lower level also keeps the id of its parent level, read from that parent's id_ key.
    return {text(json.value(QStringLiteral("id"))), regionName(json), text(json.value(QStringLiteral("id_provinsi")))};
}

QJsonObject MstKabupatenModel::toJson() const
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("id_provinsi"), idProvinsi}};
}

MstKecamatanModel MstKecamatanModel::fromJson(const QJsonObject &json)
{
    return {text(json.value(QStringLiteral("id"))), regionName(json), text(json.value(QStringLiteral("id_kabupaten")))};
}

QJsonObject MstKecamatanModel::toJson() const
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("id_kabupaten"), idKabupaten}};
}

MstKelurahanModel MstKelurahanModel::fromJson(const QJsonObject &json)
{
    return {text(json.value(QStringLiteral("id"))), regionName(json), text(json.value(QStringLiteral("id_kecamatan")))};
}

QJsonObject MstKelurahanModel::toJson() const
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("id_kecamatan"), idKecamatan}};
}
