#pragma once

#include "features/fit/models/fit_metoda_model.h"
#include "features/fit/services/fit_document_service.h"

// The guidelines, manuals and training material (`fit_metoda`).
class FitMetodaService : public FitDocumentService<FitMetodaModel>
{
public:
    static constexpr const char *collection = "fit_metoda";

    // With the client of the application's PocketBaseService (which must be
    // initialised by then).
    FitMetodaService();
    explicit FitMetodaService(PocketBaseClient *client);
};
