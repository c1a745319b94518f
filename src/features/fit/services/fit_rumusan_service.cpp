/*
 * Ties the generic document service to `fit_rumusan` with no list expansion, using the shared
 * client or a given one.
 */
#include "features/fit/services/fit_rumusan_service.h"

#include "core/network/pocketbase_service.h"

FitRumusanService::FitRumusanService() : FitRumusanService(PocketBaseService::instance().client()) {}

FitRumusanService::FitRumusanService(PocketBaseClient *client)
    : FitDocumentService(client, QString::fromLatin1(collection))
{
}
