#pragma once

#include "features/fit/models/fit_rumusan_model.h"
#include "features/fit/services/fit_document_service.h"

// The formulations (`fit_rumusan`).
class FitRumusanService : public FitDocumentService<FitRumusanModel>
{
public:
    static constexpr const char *collection = "fit_rumusan";

    // With the client of the application's PocketBaseService (which must be
    // initialised by then).
    FitRumusanService();
    explicit FitRumusanService(PocketBaseClient *client);
};
