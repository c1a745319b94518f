/*
 * Configures the document form for a monitoring report: UPT, Tahun and Link, pre-filled when an
 * existing report is edited.
 */
#include "features/fit/widgets/fit_laporan_pemantauan_form_dialog.h"

FitLaporanPemantauanFormDialog::FitLaporanPemantauanFormDialog(QWidget *context,
                                                               const FitLaporanPemantauanModel *document,
                                                               QList<FitDocumentFormDialog::Unit> units)
    : FitDocumentFormDialog(context, optionsFor(document, std::move(units)))
{
}

FitDocumentFormDialog::Options FitLaporanPemantauanFormDialog::optionsFor(const FitLaporanPemantauanModel *document,
                                                                          QList<FitDocumentFormDialog::Unit> units)
{
    Options o;
    o.title = document ? QStringLiteral("Edit Laporan") : QStringLiteral("Tambah Laporan");
    o.withUpt = true;
    // The units are moved into the options, and the UPT dropdown is filled from them.
    o.units = std::move(units);
    // A new report keeps its starting values empty, so Tahun falls back to "2024" and no UPT is
    // selected.
    if (!document)
        return o;
    o.tahun = document->tahun;
    o.upt = document->upt;
    o.link = document->link;
    return o;
}

QCoro::Task<std::optional<QJsonObject>>
FitLaporanPemantauanFormDialog::show(QWidget *context, std::optional<FitLaporanPemantauanModel> document,
                                     QList<FitDocumentFormDialog::Unit> units)
{
    // The optional copy lives in the coroutine frame, and optionsFor copies its fields before the
    // constructor returns.
    auto *dialog = new FitLaporanPemantauanFormDialog(context, document ? &*document : nullptr, std::move(units));
    co_return co_await openForBody(dialog);
}
