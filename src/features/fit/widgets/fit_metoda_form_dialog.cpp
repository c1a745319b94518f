/*
 * Configures the document form for a guideline with Tahun, Kategori and Link, pre-filled when an
 * existing one is edited.
 */
#include "features/fit/widgets/fit_metoda_form_dialog.h"

FitMetodaFormDialog::FitMetodaFormDialog(QWidget *context, const FitMetodaModel *document)
    : FitDocumentFormDialog(context, optionsFor(document))
{
}

FitDocumentFormDialog::Options FitMetodaFormDialog::optionsFor(const FitMetodaModel *document)
{
    Options o;
    o.title = document ? QStringLiteral("Edit Pedoman") : QStringLiteral("Tambah Pedoman");
    o.withKategori = true;
    // A new guideline starts with the default year and the first kategori.
    if (!document)
        return o;
    o.tahun = document->tahun;
    o.kategori = document->kategori;
    o.link = document->link;
    return o;
}

QCoro::Task<std::optional<QJsonObject>> FitMetodaFormDialog::show(QWidget *context,
                                                                  std::optional<FitMetodaModel> document)
{
    // The pointer into the optional is read only while the constructor builds its options.
    auto *dialog = new FitMetodaFormDialog(context, document ? &*document : nullptr);
    co_return co_await openForBody(dialog);
}
