/*
 * Implements the field-record repository directly against the server's collections: field records,
 * their photos, their target-pest links and their lab results. Every call goes through the client
 * of the shared PocketBaseService, and most writes turn a refusal by the access rules into
 * AccessRefused with a message saying who may change the record. Listing builds a filter from
 * year, region and unit and flattens the expanded plant and ecosystem names into the record JSON,
 * while writes build their body from the column table through _body. Deleting a record first
 * clears its lab results, photos and target links, each step failing on its own, and only then
 * removes the record. Uploaded photos are processed with the current time and coordinates, sent,
 * then copied locally under the id the server returned.
 */
#include "data/repositories/remote/fit_data_lapangan_repository_remote.h"

#include "core/network/access_refused.h"
#include "core/network/create_once.h"
#include "core/network/pb_filter.h"
#include "core/network/pocketbase_service.h"
#include "core/utils/app_log.h"
#include "core/utils/image_processor.h"
#include "core/utils/model_json.h"
#include "core/utils/private_files.h"
#include "data/repositories/error_text.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

// Requests are built into named locals before they are awaited: GCC 12
// refuses literals and brace lists inside an awaited expression, and
// destroys a lambda passed there twice.

namespace
{

const QString kLapangan = QStringLiteral("fit_data_lapangan");
const QString kFoto = QStringLiteral("fit_foto");
// Link records each join one field record to one target pest; kOptTarget is the pest collection
// they point to.
const QString kLink = QStringLiteral("fit_data_opt_target");
const QString kOptTarget = QStringLiteral("fit_opt_target");
const QString kLab = QStringLiteral("fit_data_laboratorium");
const QString kPrefix = QStringLiteral("FitDataLapanganRepositoryRemote: ");

// List options selecting every record of a child collection that belongs to one field record; the
// id goes to pbFilter as the value of the {:id} placeholder, and `expand` stays empty unless a
// relation should come back expanded.
PbListOptions byDataId(const QString &idDataLapangan, const QString &expand = {})
{
    PbListOptions opts;
    opts.filter = pbFilter(QStringLiteral("id_data_lapangan = {:id}"), {{QStringLiteral("id"), idDataLapangan}});
    opts.expand = expand;
    return opts;
}

// Who may change a field record and its photos, for the refusal messages.
const QString kWhoMayChange = QStringLiteral("Hanya petugas yang mengambil sampel dan UPT unitnya yang dapat "
                                             "mengubahnya.");

// Missing, null and empty-string values count as blank; any other value, including 0 or false, is
// not, so a name the record already carries is never overwritten.
bool isBlank(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull() || (value.isString() && value.toString().isEmpty());
}

} // namespace

FitDataLapanganRepositoryRemote::FitDataLapanganRepositoryRemote(PocketBaseService &service, QString documentsDir)
    : m_service(service), m_documentsDir(std::move(documentsDir))
{
}

// With no documents folder given at construction, the platform documents location is used. The
// path is computed on each call and the folder is not created here.
QString FitDataLapanganRepositoryRemote::photosDirectory() const
{
    const QString documents =
        m_documentsDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : m_documentsDir;
    return QDir(documents).filePath(QStringLiteral("photos"));
}

QString FitDataLapanganRepositoryRemote::localPhotoPath(const QString &id) const
{
    // Only the server's id alphabet may become part of a file name.
    if (!pbIsRecordId(id))
        return {};
    return QDir(photosDirectory()).filePath(id + QStringLiteral(".jpg"));
}

// Each condition is added only when its input is set, so no year and two empty ids give an empty
// string, meaning no condition; a year plus a unit gives the two date conditions and the unit
// condition joined by " && ".
QString FitDataLapanganRepositoryRemote::_listFilter(const QString &idRegional, const QString &idUpt,
                                                     std::optional<int> year)
{
    QStringList conditions;
    // The year is zero-padded to four digits in both bounds, so year 987 is written 0987 and its
    // upper bound 0988.
    if (year) {
        // Dates are compared as text with milliseconds: the upper bound is
        // the first instant of the next year, so the year's last second
        // (23:59:59.5 say) is still inside.
        conditions << pbFilter(
            QStringLiteral("created >= {:from} && created < {:to}"),
            {{QStringLiteral("from"), QStringLiteral("%1-01-01 00:00:00").arg(*year, 4, 10, QLatin1Char('0'))},
             {QStringLiteral("to"), QStringLiteral("%1-01-01 00:00:00.000Z").arg(*year + 1, 4, 10, QLatin1Char('0'))}});
    }
    if (!idRegional.isEmpty())
        conditions << pbFilter(QStringLiteral("id_regional = {:regional}"), {{QStringLiteral("regional"), idRegional}});
    if (!idUpt.isEmpty())
        conditions << pbFilter(QStringLiteral("id_upt = {:upt}"), {{QStringLiteral("upt"), idUpt}});
    return conditions.join(QStringLiteral(" && "));
}

// The expand block is dropped so the model reads a flat object. A blank name is filled from the
// first expanded plant (its nama_umum) or ecosystem (its name); with a blank nama_tanaman and no
// plant expansion returned, the name stays as it was.
QJsonObject FitDataLapanganRepositoryRemote::_recordToJson(const QJsonObject &record)
{
    QJsonObject json = record;
    json.remove(QStringLiteral("expand"));
    if (isBlank(json.value(QStringLiteral("nama_tanaman")))) {
        if (auto plant = ModelJson::firstExpandedRecord(record, QStringLiteral("id_tanaman")))
            json.insert(QStringLiteral("nama_tanaman"), plant->value(QStringLiteral("nama_umum")));
    }
    if (isBlank(json.value(QStringLiteral("nama_ekosistem")))) {
        if (auto ecosystem = ModelJson::firstExpandedRecord(record, QStringLiteral("id_ekosistem")))
            json.insert(QStringLiteral("nama_ekosistem"), ecosystem->value(QStringLiteral("name")));
    }
    return json;
}

namespace
{

// The overload is picked by the member's type in the column table; text and plain numbers are
// always written, and the flag matters only for optional numbers.
void putField(QJsonObject &body, const QString &key, const QString &value, bool)
{
    body.insert(key, value);
}

void putField(QJsonObject &body, const QString &key, double value, bool)
{
    body.insert(key, value);
}

// Weather values: null only when asked for (an edit clears them).
void putField(QJsonObject &body, const QString &key, const std::optional<double> &value, bool includeNull)
{
    // An empty optional is written through ModelJson::nullable only when includeNull is set, and
    // its key is left out otherwise; a set value is always written.
    if (includeNull || value)
        body.insert(key, ModelJson::nullable(value));
}

} // namespace

// Expands TORVELA_FIELD_RECORD_COLUMNS with one putField call per column, each wrapped in
// TORVELA_COLUMN_WRITTEN_<kind> so the column's kind decides whether it enters the body; the JSON
// key is the column's key spelled as text.
QJsonObject FitDataLapanganRepositoryRemote::_body(const FitDataLapanganFields &f, bool includeNullWeather)
{
    QJsonObject body;
#define TORVELA_BODY_FIELD(member, key, kind)                                                                          \
    TORVELA_COLUMN_WRITTEN_##kind(putField(body, QStringLiteral(#key), f.member, includeNullWeather);)
    TORVELA_FIELD_RECORD_COLUMNS(TORVELA_BODY_FIELD)
#undef TORVELA_BODY_FIELD
    return body;
}

// Newest first, with the plant and ecosystem relations expanded so _recordToJson can fill missing
// names. Any std::exception, from the request or from reading a record, is rethrown as
// AppException with the online-fetch prefix and the original's errorText.
QCoro::Task<QList<FitDataLapanganModel>> FitDataLapanganRepositoryRemote::getAllFitDataLapangan(QString idRegional,
                                                                                                QString idUpt, int page,
                                                                                                int perPage,
                                                                                                std::optional<int> year)
{
    std::optional<QString> failure;
    try {
        PbListOptions opts;
        opts.filter = _listFilter(idRegional, idUpt, year);
        opts.sort = QStringLiteral("-created");
        opts.expand = QStringLiteral("id_tanaman,id_ekosistem");
        const PbListResult result = co_await m_service.client()->getList(kLapangan, page, perPage, opts);
        QList<FitDataLapanganModel> records;
        records.reserve(result.items.size());
        for (const QJsonObject &record : result.items)
            records.append(FitDataLapanganModel::fromJson(_recordToJson(record)));
        co_return records;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // Reached only from the catch, so failure is always set here.
    throw AppException(QStringLiteral("Gagal ambil data secara online: ") + *failure);
}

// The caller chooses the record id. Unset weather values are sent as explicit nulls because
// includeNullWeather is true, and errors, refusals included, reach the caller as createOnce throws
// them.
QCoro::Task<FitDataLapanganModel> FitDataLapanganRepositoryRemote::createFitDataLapangan(QString id,
                                                                                         FitDataLapanganFields fields)
{
    QJsonObject body = _body(fields, true);
    body.insert(QStringLiteral("id"), id);
    const QJsonObject record = co_await createOnce(m_service.client(), kLapangan, body);
    co_return FitDataLapanganModel::fromJson(record);
}

// Unset weather values are left out of the body, so the update does not send them; the whole body
// is logged before the request.
QCoro::Task<FitDataLapanganModel> FitDataLapanganRepositoryRemote::updateFitDataLapangan(QString id,
                                                                                         FitDataLapanganFields fields)
{
    const QJsonObject body = _body(fields, false);
    TLOG << kPrefix << "Updating record " << id
         << " with body: " << QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact));
    std::exception_ptr error;
    QString failure;
    try {
        const QJsonObject record = co_await m_service.client()->update(kLapangan, id, body);
        FitDataLapanganModel model = FitDataLapanganModel::fromJson(record);
        TLOG << kPrefix << "Update successful";
        co_return model;
    } catch (const std::exception &e) {
        // Only an update refusal by the access rules becomes AccessRefused; every other error
        // keeps its original type and message.
        if (isAccessRefusal(e, PbWrite::Update))
            error = std::make_exception_ptr(
                AccessRefused(QStringLiteral("Anda tidak berhak mengubah data lapangan ini. ") + kWhoMayChange));
        else
            error = std::current_exception();
        failure = errorText(e);
    }
    TLOG << kPrefix << "Update failed: " << failure;
    // Raised again unchanged, so the caller sees the server's own message
    // naming the fields it refused; a refusal by the access rules says so.
    std::rethrow_exception(error);
}

// Example: count 2 gives a message saying the record has 2 lab results the user cannot delete, so
// nothing was deleted.
QString FitDataLapanganRepositoryRemote::labResultsKeepRecordMessage(int count)
{
    return QStringLiteral("Data lapangan ini memiliki %1 hasil lab yang tidak dapat Anda hapus (sudah diverifikasi "
                          "atau diisi akun lain), sehingga tidak ada yang dihapus.")
        .arg(count);
}

// Order: lab results, photos, target links, then the record. A failed lab, photo or link step is
// only logged and the next step still runs. The call stops with AccessRefused only for kept lab
// results or a refused removal of the record; any other error on that last removal propagates as
// thrown.
QCoro::Task<void> FitDataLapanganRepositoryRemote::deleteFitDataLapangan(QString id)
{
    // Each of the three dependent steps is guarded on its own: whatever one
    // of them leaves behind, the next still runs. One exception: lab results
    // that stay (verified ones, or another user's, which the server keeps)
    // also keep the record, so nothing at all is removed then.
    std::optional<QString> failure;
    std::optional<QString> refusal;
    try {
        const PbListOptions opts = byDataId(id);
        const QList<QJsonObject> results = co_await m_service.client()->getFullList(kLab, opts);
        // With no signed-in user `me` is empty, so every result that names a user counts as kept.
        const QString me = m_service.currentUserId().value_or(QString());
        // Example: three results, one Verified and two unverified ones by the signed-in user, give
        // kept 1, so the refusal is raised and none of the three is removed.
        int kept = 0;
        for (const QJsonObject &result : results) {
            const bool verified =
                result.value(QStringLiteral("status_verifikasi")).toString() == QLatin1String("Verified");
            if (verified || result.value(QStringLiteral("id_user")).toString() != me)
                ++kept;
        }
        if (kept > 0) {
            refusal = labResultsKeepRecordMessage(kept);
        } else {
            // Reached only when every result is unverified and the user's own; a failure partway
            // leaves the earlier removals done and ends in the warning below.
            for (const QJsonObject &result : results) {
                const QString resultId = result.value(QStringLiteral("id")).toString();
                co_await m_service.client()->remove(kLab, resultId);
            }
        }
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // Checked before any photo or link is touched, so this refusal leaves the record and all its
    // children as they were.
    if (refusal) {
        TLOG << "Warning: " << *refusal;
        throw AccessRefused(*refusal);
    }
    if (failure)
        TLOG << "Warning: Failed to delete related lab records: " << *failure;

    // Cleared so a failure already logged by the previous step is not reported again by this one.
    failure.reset();
    try {
        const PbListOptions opts = byDataId(id);
        const QList<QJsonObject> photos = co_await m_service.client()->getFullList(kFoto, opts);
        for (const QJsonObject &photo : photos) {
            const QString photoId = photo.value(QStringLiteral("id")).toString();
            // Goes through deletePhotoRecord so the local copy is removed as well; an error on one
            // photo ends this loop and leaves the later photos in place.
            co_await deletePhotoRecord(photoId);
        }
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (failure)
        TLOG << "Warning: Failed to delete related photos: " << *failure;

    failure.reset();
    try {
        const PbListOptions opts = byDataId(id);
        const QList<QJsonObject> links = co_await m_service.client()->getFullList(kLink, opts);
        for (const QJsonObject &link : links) {
            const QString linkId = link.value(QStringLiteral("id")).toString();
            co_await m_service.client()->remove(kLink, linkId);
        }
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (failure)
        TLOG << "Warning: Failed to delete related OPT targets: " << *failure;

    failure.reset();
    try {
        // Returning inside the try ends the coroutine on success, so the lines after the catch run
        // only for a refusal.
        co_await m_service.client()->remove(kLapangan, id);
        co_return;
    } catch (const std::exception &e) {
        // A delete refusal is kept for the AccessRefused below; any other error is rethrown as it
        // is.
        if (isAccessRefusal(e, PbWrite::Delete))
            refusal = QStringLiteral("Anda tidak berhak menghapus data lapangan ini. ") + kWhoMayChange;
        else
            throw;
    }
    TLOG << kPrefix << "Delete of " << id << " refused: " << *refusal;
    throw AccessRefused(*refusal);
}

// Every photo of the record comes from one full-list call; its stored file name is replaced by the
// server URL of that file and it is marked synced.
QCoro::Task<QList<FitFotoModel>> FitDataLapanganRepositoryRemote::getPhotosByDataId(QString idDataLapangan)
{
    const PbListOptions opts = byDataId(idDataLapangan);
    const QList<QJsonObject> records = co_await m_service.client()->getFullList(kFoto, opts);
    PocketBaseClient *client = m_service.client();
    QList<FitFotoModel> photos;
    photos.reserve(records.size());
    for (const QJsonObject &record : records) {
        FitFotoModel photo = FitFotoModel::fromRecord(record);
        photo.fileName = client->fileUrlForRecord(record, photo.fileName).toString();
        photo.isSynced = true;
        photos.append(photo);
    }
    co_return photos;
}

// The image is processed with the current time and the given coordinates, and the processed JPEG,
// not the original bytes, is both uploaded and copied locally. The record id is generated here,
// before the upload.
QCoro::Task<FitFotoModel> FitDataLapanganRepositoryRemote::createPhotoRecord(QByteArray imageBytes, QString fileName,
                                                                             QString idDataLapangan, double latitude,
                                                                             double longitude)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray processed = co_await ImageProcessor::processImage(imageBytes, now, latitude, longitude);

    const QJsonObject body{
        {QStringLiteral("id"), newRecordId()},
        {QStringLiteral("id_data_lapangan"), idDataLapangan},
        {QStringLiteral("latitude"), latitude},
        {QStringLiteral("longitude"), longitude},
    };
    const QList<PbFile> files{PbFile{QStringLiteral("file"), fileName, processed, QStringLiteral("image/jpeg")}};
    std::optional<QJsonObject> stored;
    // Only a create refusal is converted; any other error leaves the coroutine before a local copy
    // is attempted.
    bool refused = false;
    try {
        stored = co_await createOnce(m_service.client(), kFoto, body, files);
    } catch (const std::exception &e) {
        if (!isAccessRefusal(e, PbWrite::Create))
            throw;
        refused = true;
    }
    if (refused)
        throw AccessRefused(QStringLiteral("Anda tidak berhak menambah foto pada data lapangan ini. ") + kWhoMayChange);
    // stored is always set when this line is reached, since both failure paths above throw.
    const QJsonObject record = *stored;
    // The local file is named after the id the server returned, which is the id deletePhotoRecord
    // later looks up.
    const QString id = record.value(QStringLiteral("id")).toString();

    // The local copy is a convenience: failing to write it does not fail
    // the upload.
    const QString path = localPhotoPath(id);
    QString copyError;
    // The checks stop at the first failure and record its reason; a write shorter than the
    // processed data also counts as a failure.
    if (path.isEmpty()) {
        copyError = QStringLiteral("invalid record id \"%1\"").arg(id);
    } else if (!PrivateFiles::makeFolder(photosDirectory())) {
        copyError = QStringLiteral("cannot create %1").arg(photosDirectory());
    } else {
        QFile file(path);
        if (!PrivateFiles::openForWriting(file, QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(processed) != processed.size())
            copyError = file.errorString();
    }
    if (!copyError.isEmpty())
        TLOG << "Failed to save local copy of remote photo: " << copyError;

    FitFotoModel photo = FitFotoModel::fromRecord(record);
    photo.fileName = m_service.client()->fileUrlForRecord(record, photo.fileName).toString();
    photo.isSynced = true;
    co_return photo;
}

// The server record is removed first and the local copy only after the server accepted, so a
// refusal or any other error leaves both in place. A missing copy or an id that is not a record id
// ends quietly, and a copy that cannot be removed is only logged.
QCoro::Task<void> FitDataLapanganRepositoryRemote::deletePhotoRecord(QString id)
{
    bool refused = false;
    try {
        co_await m_service.client()->remove(kFoto, id);
    } catch (const std::exception &e) {
        if (!isAccessRefusal(e, PbWrite::Delete))
            throw;
        refused = true;
    }
    if (refused)
        throw AccessRefused(QStringLiteral("Anda tidak berhak menghapus foto ini. ") + kWhoMayChange);

    const QString path = localPhotoPath(id);
    if (path.isEmpty() || !QFile::exists(path))
        co_return;
    QFile file(path);
    if (!file.remove())
        TLOG << "Failed to delete local copy of remote photo: " << file.errorString();
}

// Each link's pest name comes from the expanded relation, or from fetching the pest record when
// the expansion gave none; names are kept once each, in first-seen order. A failed per-link fetch
// only drops that name, and a failure anywhere else in the try returns an empty list instead of
// throwing.
QCoro::Task<QStringList> FitDataLapanganRepositoryRemote::getOPTTargetNamesByDataId(QString idDataLapangan)
{
    QStringList names;
    std::optional<QString> failure;
    try {
        const PbListOptions opts = byDataId(idDataLapangan, QStringLiteral("id_opt_target"));
        const QList<QJsonObject> links = co_await m_service.client()->getFullList(kLink, opts);
        TLOG << "Found " << links.size() << " records in fit_data_opt_target for dataId: " << idDataLapangan;

        for (const QJsonObject &link : links) {
            const QString id = ModelJson::text(link.value(QStringLiteral("id_opt_target")));
            QString name;
            if (auto target = ModelJson::firstExpandedRecord(link, QStringLiteral("id_opt_target"))) {
                name = ModelJson::text(target->value(QStringLiteral("name")));
                TLOG << "Found name through expand for " << id << ": " << name;
            }
            // An empty id means the link points at no pest, so there is nothing to fetch.
            if (name.isEmpty() && !id.isEmpty()) {
                TLOG << "Expand failed or name empty for " << id << ", falling back to direct fetch";
                std::optional<QString> fetchFailure;
                try {
                    const QJsonObject target = co_await m_service.client()->getOne(kOptTarget, id);
                    name = ModelJson::text(target.value(QStringLiteral("name")));
                    TLOG << "Found name through fallback fetch for " << id << ": " << name;
                } catch (const std::exception &e) {
                    fetchFailure = errorText(e);
                }
                if (fetchFailure)
                    TLOG << "Failed to fetch OPT target name for ID " << id << ": " << *fetchFailure;
            }
            if (!name.isEmpty()) {
                // Example: links to two different pests that share one name give that name once.
                if (!names.contains(name))
                    names.append(name);
            } else {
                TLOG << "Warning: Could not resolve name for OPT target ID: " << id;
            }
        }
        co_return names;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    TLOG << "Error getting OPT target names for dataId " << idDataLapangan << ": " << *failure;
    co_return QStringList{};
}

// Replaces the record's links wholesale: it confirms the field record exists, removes every
// existing link, then creates one link per given id after checking that the pest exists.
QCoro::Task<void> FitDataLapanganRepositoryRemote::saveOPTTargets(QString idDataLapangan, QStringList optTargetIds)
{
    bool found = true;
    try {
        // Any error here, not only a missing record, is reported as not found.
        co_await m_service.client()->getOne(kLapangan, idDataLapangan);
    } catch (const std::exception &) {
        found = false;
    }
    if (!found) {
        TLOG << "Failed to find data lapangan record with ID: " << idDataLapangan;
        throw AppException(QStringLiteral("Data lapangan record not found: ") + idDataLapangan);
    }

    const PbListOptions opts = byDataId(idDataLapangan);
    // These removals are not caught: the first failure ends the call with the links removed before
    // it already gone and no new ones created.
    const QList<QJsonObject> existing = co_await m_service.client()->getFullList(kLink, opts);
    for (const QJsonObject &link : existing) {
        const QString linkId = link.value(QStringLiteral("id")).toString();
        co_await m_service.client()->remove(kLink, linkId);
    }

    // Each id is handled on its own: an unknown pest or a failed create is logged and the loop
    // goes on, so the call can finish with fewer links than ids. A repeated id is sent once per
    // occurrence, each time with a fresh record id.
    for (const QString &id : optTargetIds) {
        std::optional<QString> failure;
        try {
            co_await m_service.client()->getOne(kOptTarget, id);
            const QJsonObject body{{QStringLiteral("id"), newRecordId()},
                                   {QStringLiteral("id_data_lapangan"), idDataLapangan},
                                   {QStringLiteral("id_opt_target"), id}};
            co_await createOnce(m_service.client(), kLink, body);
            TLOG << "Successfully created OPT target relation: " << idDataLapangan << " -> " << id;
        } catch (const std::exception &e) {
            failure = errorText(e);
        }
        if (failure)
            TLOG << "Failed to create OPT target relation for " << idDataLapangan << " -> " << id << ": " << *failure;
    }
}
