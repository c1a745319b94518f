#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

class DatabaseService;
class PocketBaseService;

// The regional offices and UPTs the sampling pages filter by: rows of the
// local tables `fit_regional` and `fit_upt` (maps with `id`, `name`,
// `deskripsi`, ...), or, when the local table has none, the records of the
// server collection of the same name. Failures reach the caller.
namespace RegionFilterOptions
{

QCoro::Task<QList<QVariantMap>> regionals(DatabaseService &store, PocketBaseService &service);
QCoro::Task<QList<QVariantMap>> upts(DatabaseService &store, PocketBaseService &service, QString regionalId);

// What an option shows: its `deskripsi` when not empty, else its `name`,
// else `unknown` ("Unknown Regional", "Unknown UPT").
QString label(const QVariantMap &option, const QString &unknown);

} // namespace RegionFilterOptions
