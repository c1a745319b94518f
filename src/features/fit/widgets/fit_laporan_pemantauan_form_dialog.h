#pragma once

#include "features/fit/models/fit_laporan_pemantauan_model.h"
#include "features/fit/widgets/fit_document_form_dialog.h"

#include <optional>

// The form of a monitoring report: "Tambah Laporan" / "Edit Laporan" with the fields UPT, Tahun and Link.
class FitLaporanPemantauanFormDialog : public FitDocumentFormDialog
{
    Q_OBJECT
public:
    // `document` is null for a new one.
    FitLaporanPemantauanFormDialog(QWidget *context, const FitLaporanPemantauanModel *document,
                                   QList<FitDocumentFormDialog::Unit> units);

    // Opens the form and yields the body to save, or nothing when closed
    // without saving.
    static QCoro::Task<std::optional<QJsonObject>>
    show(QWidget *context, std::optional<FitLaporanPemantauanModel> document, QList<FitDocumentFormDialog::Unit> units);

private:
    static Options optionsFor(const FitLaporanPemantauanModel *document, QList<FitDocumentFormDialog::Unit> units);
};
