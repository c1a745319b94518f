#pragma once

#include "features/fit/models/fit_metoda_model.h"
#include "features/fit/widgets/fit_document_desktop_page.h"

class FitMetodaService;

// "Pedoman": the guidelines, manuals and training material.
class PedomanDesktopPage : public FitDocumentDesktopPage<FitMetodaModel>
{
public:
    explicit PedomanDesktopPage(QWidget *parent = nullptr);

    // The shared service of the page type.
    static FitMetodaService &_service();

private:
    static Config config();
};
