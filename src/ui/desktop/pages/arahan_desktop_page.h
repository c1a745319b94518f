#pragma once

#include "features/fit/models/fit_arahan_model.h"
#include "features/fit/widgets/fit_document_desktop_page.h"

class FitArahanService;

// "Arahan": the directives.
class ArahanDesktopPage : public FitDocumentDesktopPage<FitArahanModel>
{
public:
    explicit ArahanDesktopPage(QWidget *parent = nullptr);

    // The shared service of the page type.
    static FitArahanService &_service();

private:
    static Config config();
};
