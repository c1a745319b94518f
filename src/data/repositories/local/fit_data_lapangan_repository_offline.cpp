/*
 * Sends each field data operation either to the rows still waiting on this device or to the server
 * repository. resolve() decides for each record id: a waiting row wins, an older local key becomes
 * the id its upload received, and any other id goes to the server unchanged. Listing and creating
 * server records skip this check. Changes to a waiting record's fields or target links are refused
 * until it is uploaded.
 */
#include "data/repositories/local/fit_data_lapangan_repository_offline.h"

#include "core/utils/app_exception.h"
#include "data/repositories/local/fit_data_lapangan_local_store.h"

namespace
{

// For an id that is neither waiting nor has a known server id.
AppException notWaiting(const QString &id)
{
    return AppException(QStringLiteral("Data %1 tidak ditemukan di perangkat ini").arg(id));
}

} // namespace

FitDataLapanganRepositoryOffline::FitDataLapanganRepositoryOffline(FitDataLapanganRepository &remote,
                                                                   FitDataLapanganLocalStore &store)
    : m_remote(remote), m_store(store)
{
}

// m_ownedRemote is declared before m_remote, so it is set first and m_remote binds to the object
// just taken over.
FitDataLapanganRepositoryOffline::FitDataLapanganRepositoryOffline(std::unique_ptr<FitDataLapanganRepository> remote,
                                                                   FitDataLapanganLocalStore &store)
    : m_ownedRemote(std::move(remote)), m_remote(*m_ownedRemote), m_store(store)
{
}

FitDataLapanganRepositoryOffline::~FitDataLapanganRepositoryOffline() = default;

// Waiting is checked first, so a waiting record is handled locally whatever its key. Example:
// "local-7" not waiting and uploaded as X gives X; never uploaded, it gives an empty serverId. Any
// other key is taken as a server id without asking the server.
QCoro::Task<FitDataLapanganRepositoryOffline::Target> FitDataLapanganRepositoryOffline::resolve(QString id)
{
    Target target;
    const std::optional<PendingFieldRecord> pending = co_await m_store.pendingRecord(id);
    if (pending)
        target.pending = true;
    else if (FitDataLapanganLocalStore::isLegacyLocalId(id))
        target.serverId = co_await m_store.uploadedServerId(id);
    else
        target.serverId = id;
    co_return target;
}

QCoro::Task<QList<FitDataLapanganModel>>
FitDataLapanganRepositoryOffline::getAllFitDataLapangan(QString idRegional, QString idUpt, int page, int perPage,
                                                        std::optional<int> year)
{
    co_return co_await m_remote.getAllFitDataLapangan(idRegional, idUpt, page, perPage, year);
}

// Filters in memory and keeps the store's order; an empty id or an absent year skips that filter.
// Example: a record created at 2023-12-31 20:00 UTC on a UTC+8 device is dated 2024 locally, so it
// matches year 2024.
QCoro::Task<QList<PendingFieldRecord>>
FitDataLapanganRepositoryOffline::getPendingFitDataLapangan(QString idRegional, QString idUpt, std::optional<int> year)
{
    const QList<PendingFieldRecord> all = co_await m_store.pendingRecords();
    QList<PendingFieldRecord> matching;
    for (const PendingFieldRecord &p : all) {
        const FitDataLapanganModel &r = p.record;
        if (!idRegional.isEmpty() && r.idRegional != idRegional)
            continue;
        if (!idUpt.isEmpty() && r.idUpt != idUpt)
            continue;
        // The year of capture as the officer saw it.
        if (year && r.created.toLocalTime().date().year() != *year)
            continue;
        matching.append(p);
    }
    co_return matching;
}

QCoro::Task<FitDataLapanganModel> FitDataLapanganRepositoryOffline::createFitDataLapangan(QString id,
                                                                                          FitDataLapanganFields fields)
{
    co_return co_await m_remote.createFitDataLapangan(std::move(id), std::move(fields));
}

QCoro::Task<FitDataLapanganModel> FitDataLapanganRepositoryOffline::updateFitDataLapangan(QString id,
                                                                                          FitDataLapanganFields fields)
{
    // A waiting record is refused, not edited locally; the server gets the resolved id, which
    // differs from `id` only for an uploaded older key.
    const Target target = co_await resolve(id);
    if (target.pending)
        throw AppException(QStringLiteral("Data %1 belum tersinkron").arg(id));
    if (target.serverId.isEmpty())
        throw notWaiting(id);
    id = target.serverId;
    co_return co_await m_remote.updateFitDataLapangan(id, std::move(fields));
}

QCoro::Task<void> FitDataLapanganRepositoryOffline::deleteFitDataLapangan(QString id)
{
    const Target target = co_await resolve(id);
    // The store drops the record with its links, photo rows and photo files; the server is not
    // called.
    if (target.pending) {
        co_await m_store.deletePending(id);
        co_return;
    }
    if (target.serverId.isEmpty())
        throw notWaiting(id);
    id = target.serverId;
    co_await m_remote.deleteFitDataLapangan(id);
}

QCoro::Task<QList<FitFotoModel>> FitDataLapanganRepositoryOffline::getPhotosByDataId(QString idDataLapangan)
{
    const Target target = co_await resolve(idDataLapangan);
    if (target.pending)
        co_return co_await m_store.photos(idDataLapangan);
    // An unresolved older key reads as no photos rather than as an error.
    if (target.serverId.isEmpty())
        co_return QList<FitFotoModel>{};
    idDataLapangan = target.serverId;
    co_return co_await m_remote.getPhotosByDataId(idDataLapangan);
}

QCoro::Task<FitFotoModel> FitDataLapanganRepositoryOffline::createPhotoRecord(QByteArray imageBytes, QString fileName,
                                                                              QString idDataLapangan, double latitude,
                                                                              double longitude)
{
    const Target target = co_await resolve(idDataLapangan);
    // The store reduces and stamps the bytes itself; `fileName` is used only on the server path.
    if (target.pending)
        co_return co_await m_store.addPhoto(std::move(imageBytes), idDataLapangan, latitude, longitude);
    if (target.serverId.isEmpty())
        throw notWaiting(idDataLapangan);
    idDataLapangan = target.serverId;
    co_return co_await m_remote.createPhotoRecord(std::move(imageBytes), std::move(fileName), idDataLapangan, latitude,
                                                  longitude);
}

// Tests the photo id itself, without resolve(): any id that is not a waiting photo goes to the
// server unchanged.
QCoro::Task<void> FitDataLapanganRepositoryOffline::deletePhotoRecord(QString id)
{
    if (co_await m_store.isPendingPhoto(id)) {
        co_await m_store.deletePhoto(id);
        co_return;
    }
    co_await m_remote.deletePhotoRecord(id);
}

QCoro::Task<QStringList> FitDataLapanganRepositoryOffline::getOPTTargetNamesByDataId(QString idDataLapangan)
{
    const Target target = co_await resolve(idDataLapangan);
    if (target.pending)
        co_return co_await m_store.targetNames(idDataLapangan);
    if (target.serverId.isEmpty())
        co_return QStringList{};
    idDataLapangan = target.serverId;
    co_return co_await m_remote.getOPTTargetNamesByDataId(idDataLapangan);
}

QCoro::Task<void> FitDataLapanganRepositoryOffline::saveOPTTargets(QString idDataLapangan, QStringList optTargetIds)
{
    const Target target = co_await resolve(idDataLapangan);
    // A waiting record's links are written with its fields through the store's savePending, so
    // this call fails until upload.
    if (target.pending)
        throw AppException(QStringLiteral("Data %1 belum tersinkron").arg(idDataLapangan));
    if (target.serverId.isEmpty())
        throw notWaiting(idDataLapangan);
    idDataLapangan = target.serverId;
    co_await m_remote.saveOPTTargets(idDataLapangan, std::move(optTargetIds));
}
