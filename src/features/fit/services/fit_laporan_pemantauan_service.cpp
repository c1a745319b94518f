/*
 * Ties the document service to `fit_laporan_pemantauan` and asks each list request to expand
 * `upt`, so every report arrives with its unit's name. It also reads the unit collection that
 * fills the form's choices.
 */
#include "features/fit/services/fit_laporan_pemantauan_service.h"

#include "core/network/pocketbase_service.h"

FitLaporanPemantauanService::FitLaporanPemantauanService()
    : FitLaporanPemantauanService(PocketBaseService::instance().client())
{
}

FitLaporanPemantauanService::FitLaporanPemantauanService(PocketBaseClient *client)
    : FitDocumentService(client, QString::fromLatin1(collection), QStringLiteral("upt"))
{
}

QCoro::Task<QList<QJsonObject>> FitLaporanPemantauanService::getUpts()
{
    PbListOptions options;
    options.sort = QStringLiteral("name");
    const QList<QJsonObject> units = co_await client()->getFullList(QStringLiteral("fit_upt"), options);
    co_return units;
}
