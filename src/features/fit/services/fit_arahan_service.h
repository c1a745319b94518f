#pragma once

#include "features/fit/models/fit_arahan_model.h"
#include "features/fit/services/fit_document_service.h"

// The directives (`fit_arahan`).
class FitArahanService : public FitDocumentService<FitArahanModel>
{
public:
    static constexpr const char *collection = "fit_arahan";

    // With the client of the application's PocketBaseService (which must be
    // initialised by then).
    FitArahanService();
    explicit FitArahanService(PocketBaseClient *client);
};
