/*
 * Ties the generic document service to `fit_arahan` with no list expansion, using the shared
 * client or a given one.
 */
#include "features/fit/services/fit_arahan_service.h"

#include "core/network/pocketbase_service.h"

FitArahanService::FitArahanService() : FitArahanService(PocketBaseService::instance().client()) {}

FitArahanService::FitArahanService(PocketBaseClient *client)
    : FitDocumentService(client, QString::fromLatin1(collection))
{
}
