#pragma once

#include "features/fit/models/fit_arahan_model.h"
#include "features/fit/widgets/fit_document_form_dialog.h"

#include <optional>

// The form of a directive: "Tambah Arahan" / "Edit Arahan" with the fields Tahun and Link.
class FitArahanFormDialog : public FitDocumentFormDialog
{
    Q_OBJECT
public:
    // `document` is null for a new one.
    FitArahanFormDialog(QWidget *context, const FitArahanModel *document);

    // Opens the form and yields the body to save, or nothing when closed
    // without saving.
    static QCoro::Task<std::optional<QJsonObject>> show(QWidget *context, std::optional<FitArahanModel> document);

private:
    static Options optionsFor(const FitArahanModel *document);
};
