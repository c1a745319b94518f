/*
 * Ties the generic document service to `fit_metoda` with no list expansion, using the shared
 * client or a given one.
 */
#include "features/fit/services/fit_metoda_service.h"

#include "core/network/pocketbase_service.h"

FitMetodaService::FitMetodaService() : FitMetodaService(PocketBaseService::instance().client()) {}

FitMetodaService::FitMetodaService(PocketBaseClient *client)
    : FitDocumentService(client, QString::fromLatin1(collection))
{
}
