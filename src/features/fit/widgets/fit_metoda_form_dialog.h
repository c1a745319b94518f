#pragma once

#include "features/fit/models/fit_metoda_model.h"
#include "features/fit/widgets/fit_document_form_dialog.h"

#include <optional>

// The form of a guideline, manual or piece of material: "Tambah Pedoman" / "Edit Pedoman" with the fields Tahun,
// Kategori and Link.
class FitMetodaFormDialog : public FitDocumentFormDialog
{
    Q_OBJECT
public:
    // `document` is null for a new one.
    FitMetodaFormDialog(QWidget *context, const FitMetodaModel *document);

    // Opens the form and yields the body to save, or nothing when closed
    // without saving.
    static QCoro::Task<std::optional<QJsonObject>> show(QWidget *context, std::optional<FitMetodaModel> document);

private:
    static Options optionsFor(const FitMetodaModel *document);
};
