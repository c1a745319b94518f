#pragma once

#include "features/fit/models/fit_laporan_pemantauan_model.h"
#include "features/fit/services/fit_document_service.h"

// The monitoring reports per technical unit (`fit_laporan_pemantauan`).
// Lists are read with the unit expanded, so each report carries its unit's
// name.
class FitLaporanPemantauanService : public FitDocumentService<FitLaporanPemantauanModel>
{
public:
    static constexpr const char *collection = "fit_laporan_pemantauan";

    // With the client of the application's PocketBaseService (which must be
    // initialised by then).
    FitLaporanPemantauanService();
    explicit FitLaporanPemantauanService(PocketBaseClient *client);

    // Every unit (`fit_upt`), sorted by `name`, as server records; the
    // report form reads `id` and `name`.
    QCoro::Task<QList<QJsonObject>> getUpts();
};
