#pragma once

#include "features/fit/models/fit_laporan_pemantauan_model.h"
#include "features/fit/widgets/fit_document_desktop_page.h"

class FitLaporanPemantauanService;

// "Laporan Pemantauan": the monitoring reports per technical unit.
class LaporanPemantauanDesktopPage : public FitDocumentDesktopPage<FitLaporanPemantauanModel>
{
public:
    explicit LaporanPemantauanDesktopPage(QWidget *parent = nullptr);

    // The shared service of the page type.
    static FitLaporanPemantauanService &_service();

private:
    static Config config();
};
