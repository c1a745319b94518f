/*
 * Declares the server-backed source of the four reference lists (plants, sample parts, ecosystems
 * and target pests), each fetched as a coroutine through a PocketBaseService that is held by
 * reference, so it must outlive this object.
 */
#pragma once

#include "data/repositories/base/environmental_repository.h"

class PocketBaseService;

// Reads plants, sample parts, ecosystems and target pests from the server.
class EnvironmentalRepositoryRemote : public EnvironmentalRepository
{
public:
    explicit EnvironmentalRepositoryRemote(PocketBaseService &service) : m_service(service) {}

    QCoro::Task<QList<TanamanModel>> getTanaman() override;
    QCoro::Task<QList<BagianSampelModel>> getBagianSampel() override;
    QCoro::Task<QList<EkosistemModel>> getEkosistem() override;
    QCoro::Task<QList<OPTTargetModel>> getOPTTarget() override;

private:
    PocketBaseService &m_service;
};
