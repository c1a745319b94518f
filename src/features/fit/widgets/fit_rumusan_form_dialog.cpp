/*
 * Configures the document form for a formulation with Tahun and Link only, with neither UPT nor
 * Kategori.
 */
#include "features/fit/widgets/fit_rumusan_form_dialog.h"

FitRumusanFormDialog::FitRumusanFormDialog(QWidget *context, const FitRumusanModel *document)
    : FitDocumentFormDialog(context, optionsFor(document))
{
}

FitDocumentFormDialog::Options FitRumusanFormDialog::optionsFor(const FitRumusanModel *document)
{
    Options o;
    o.title = document ? QStringLiteral("Edit Rumusan") : QStringLiteral("Tambah Rumusan");
    // A new formulation starts with year "2024" and an empty link.
    if (!document)
        return o;
    o.tahun = document->tahun;
    o.link = document->link;
    return o;
}

QCoro::Task<std::optional<QJsonObject>> FitRumusanFormDialog::show(QWidget *context,
                                                                   std::optional<FitRumusanModel> document)
{
    // The document is read only while the options are built, before the dialog opens.
    auto *dialog = new FitRumusanFormDialog(context, document ? &*document : nullptr);
    co_return co_await openForBody(dialog);
}
