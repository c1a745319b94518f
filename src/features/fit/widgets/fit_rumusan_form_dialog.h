#pragma once

#include "features/fit/models/fit_rumusan_model.h"
#include "features/fit/widgets/fit_document_form_dialog.h"

#include <optional>

// The form of a formulation: "Tambah Rumusan" / "Edit Rumusan" with the fields Tahun and Link.
class FitRumusanFormDialog : public FitDocumentFormDialog
{
    Q_OBJECT
public:
    // `document` is null for a new one.
    FitRumusanFormDialog(QWidget *context, const FitRumusanModel *document);

    // Opens the form and yields the body to save, or nothing when closed
    // without saving.
    static QCoro::Task<std::optional<QJsonObject>> show(QWidget *context, std::optional<FitRumusanModel> document);

private:
    static Options optionsFor(const FitRumusanModel *document);
};
