/*
 * Fills the shared document form for a directive. The title says add or edit, and an existing
 * directive's year and link become the fields' starting values.
 */
#include "features/fit/widgets/fit_arahan_form_dialog.h"

FitArahanFormDialog::FitArahanFormDialog(QWidget *context, const FitArahanModel *document)
    : FitDocumentFormDialog(context, optionsFor(document))
{
}

FitDocumentFormDialog::Options FitArahanFormDialog::optionsFor(const FitArahanModel *document)
{
    Options o;
    o.title = document ? QStringLiteral("Edit Arahan") : QStringLiteral("Tambah Arahan");
    if (!document)
        return o;
    o.tahun = document->tahun;
    o.link = document->link;
    return o;
}

QCoro::Task<std::optional<QJsonObject>> FitArahanFormDialog::show(QWidget *context,
                                                                  std::optional<FitArahanModel> document)
{
    // The pointer into `document` is only read while the constructor copies its fields, so the
    // optional held in this frame is enough.
    auto *dialog = new FitArahanFormDialog(context, document ? &*document : nullptr);
    co_return co_await openForBody(dialog);
}
