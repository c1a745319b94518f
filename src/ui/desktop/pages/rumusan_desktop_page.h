#pragma once

#include "features/fit/models/fit_rumusan_model.h"
#include "features/fit/widgets/fit_document_desktop_page.h"

class FitRumusanService;

// "Rumusan": the formulations.
class RumusanDesktopPage : public FitDocumentDesktopPage<FitRumusanModel>
{
public:
    explicit RumusanDesktopPage(QWidget *parent = nullptr);

    // The shared service of the page type.
    static FitRumusanService &_service();

private:
    static Config config();
};
