/*
 * Creates, updates and deletes plant, sample part and target pest records on the server through
 * the shared service's client, converting each returned record to its model. Every method follows
 * one pattern: the request runs in a try block, any std::exception is caught and its text kept,
 * and a new AppException carrying the method's message is thrown after the handler has ended.
 * Exceptions not derived from std::exception pass through unwrapped.
 */
#include "data/repositories/master_data_service.h"

#include "core/network/pocketbase_service.h"
#include "core/utils/app_log.h"
#include "data/repositories/error_text.h"

// Each request is awaited with named arguments: GCC 12 refuses literals and
// brace lists inside an awaited expression, and destroys a lambda passed
// there twice.

namespace
{

// Server collection names of the three master lists.
const QString kTanaman = QStringLiteral("fit_tanaman");
const QString kBagianSampel = QStringLiteral("fit_bagian_sampel");
const QString kOptTarget = QStringLiteral("fit_opt_target");

// Joins the fixed message and the error text as "message: error".
AppException failed(const char *message, const QString &error)
{
    return AppException(QString::fromUtf8(message) + QStringLiteral(": ") + error);
}

} // namespace

QCoro::Task<TanamanModel> MasterDataService::createTanaman(QJsonObject body)
{
    // Holds the caught error text; it is set only in the handler, so on success the co_return
    // leaves before the throw below.
    std::optional<QString> failure;
    try {
        // The client is fetched inside the try block, so a failure there is reported with the same
        // message.
        PocketBaseClient *client = m_service.client();
        const QJsonObject record = co_await client->create(kTanaman, body);
        co_return TanamanModel::fromRecord(record);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // Reached only after a caught exception, so *failure is always set here.
    throw failed("Gagal menambah tanaman", *failure);
}

// Sends `body` unchanged as the update of record `id`; the model is read from the record the
// server returns.
QCoro::Task<TanamanModel> MasterDataService::updateTanaman(QString id, QJsonObject body)
{
    std::optional<QString> failure;
    try {
        PocketBaseClient *client = m_service.client();
        const QJsonObject record = co_await client->update(kTanaman, id, body);
        co_return TanamanModel::fromRecord(record);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    throw failed("Gagal memperbarui tanaman", *failure);
}

QCoro::Task<void> MasterDataService::deleteTanaman(QString id)
{
    std::optional<QString> failure;
    try {
        PocketBaseClient *client = m_service.client();
        co_await client->remove(kTanaman, id);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // A delete returns nothing, so success also reaches this point, and the check on failure is
    // what separates the two cases.
    if (failure)
        throw failed("Gagal menghapus tanaman", *failure);
}

// Only the name field is sent; the model is read from the record the server returns.
QCoro::Task<BagianSampelModel> MasterDataService::createBagianSampel(QString name)
{
    std::optional<QString> failure;
    try {
        const QJsonObject body{{QStringLiteral("name"), name}};
        PocketBaseClient *client = m_service.client();
        const QJsonObject record = co_await client->create(kBagianSampel, body);
        co_return BagianSampelModel::fromRecord(record);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    throw failed("Gagal menambah bagian sampel", *failure);
}

QCoro::Task<BagianSampelModel> MasterDataService::updateBagianSampel(QString id, QString name)
{
    std::optional<QString> failure;
    try {
        const QJsonObject body{{QStringLiteral("name"), name}};
        PocketBaseClient *client = m_service.client();
        const QJsonObject record = co_await client->update(kBagianSampel, id, body);
        co_return BagianSampelModel::fromRecord(record);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    throw failed("Gagal memperbarui bagian sampel", *failure);
}

QCoro::Task<void> MasterDataService::deleteBagianSampel(QString id)
{
    std::optional<QString> failure;
    try {
        PocketBaseClient *client = m_service.client();
        co_await client->remove(kBagianSampel, id);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (failure)
        throw failed("Gagal menghapus bagian sampel", *failure);
}

QCoro::Task<OPTTargetModel> MasterDataService::createOptTarget(QString name, QString golongan)
{
    std::optional<QString> failure;
    try {
        const QJsonObject body{{QStringLiteral("name"), name}, {QStringLiteral("golongan"), golongan}};
        PocketBaseClient *client = m_service.client();
        const QJsonObject record = co_await client->create(kOptTarget, body);
        co_return OPTTargetModel::fromRecord(record);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    throw failed("Gagal menambah OPT Target", *failure);
}

QCoro::Task<OPTTargetModel> MasterDataService::updateOptTarget(QString id, QString name, QString golongan)
{
    std::optional<QString> failure;
    try {
        // Both fields are sent on every update, so name and golongan are replaced together.
        const QJsonObject body{{QStringLiteral("name"), name}, {QStringLiteral("golongan"), golongan}};
        PocketBaseClient *client = m_service.client();
        const QJsonObject record = co_await client->update(kOptTarget, id, body);
        co_return OPTTargetModel::fromRecord(record);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    throw failed("Gagal memperbarui OPT Target", *failure);
}

QCoro::Task<void> MasterDataService::deleteOptTarget(QString id)
{
    std::optional<QString> failure;
    try {
        PocketBaseClient *client = m_service.client();
        co_await client->remove(kOptTarget, id);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (failure)
        throw failed("Gagal menghapus OPT Target", *failure);
}

// Returns right after the log line; no request is made.
QCoro::Task<void> MasterDataService::syncAllMasterData()
{
    TLOG << "MasterDataService: syncAllMasterData called";
    co_return;
}
