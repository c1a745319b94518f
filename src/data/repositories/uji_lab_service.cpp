/*
 * Reads the laboratory-testing data from PocketBase collections and views through the client of
 * the shared PocketBaseService, and turns it into app models. Each public coroutine sends its
 * requests inside a try block. Its handler keeps the error text, and an AppException with a fixed
 * prefix is thrown after the handler. Create and update refusals are the exception: they leave as
 * AccessRefused from the handler itself. The static helpers only parse records and hold no state,
 * so getAggregatedUjiLabData can run its three-collection join in a worker. getMapDataFromView
 * instead groups rows that the server view has already joined.
 */
#include "data/repositories/uji_lab_service.h"

#include "core/network/access_refused.h"
#include "core/network/auth_store.h"
#include "core/network/pb_filter.h"
#include "core/network/pocketbase_service.h"
#include "core/utils/app_log.h"
#include "core/utils/model_json.h"
#include "data/repositories/error_text.h"

#include <QHash>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

// Requests are built into named locals before they are awaited: GCC 12
// refuses literals and brace lists inside an awaited expression, and
// destroys a lambda passed there twice.

using namespace ModelJson;

namespace
{

// Collection names used by more than one method: the field records, the links from a field record
// to a target pest, and the lab results.
const QString kLapangan = QStringLiteral("fit_data_lapangan");
const QString kLink = QStringLiteral("fit_data_opt_target");
const QString kLab = QStringLiteral("fit_data_laboratorium");

// One-line JSON text of an object, used only to log the dashboard row.
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Log text that shows a missing value apart from an empty one: both a null and an absent value
// print as null, and anything else goes through text().
QString rawText(const QJsonValue &value)
{
    return value.isNull() || value.isUndefined() ? QStringLiteral("null") : text(value);
}

// The key of the join: a field record id and a target pest id.
struct PairKey {
    QString idDataLapangan;
    QString idOptTarget;
    // QHash needs this equality together with qHash below. Both ids must match, so the same target
    // pest under two field records gives two keys.
    friend bool operator==(const PairKey &a, const PairKey &b)
    {
        return a.idDataLapangan == b.idDataLapangan && a.idOptTarget == b.idOptTarget;
    }
};

// QHash finds this overload by argument-dependent lookup in the anonymous namespace. Both ids are
// mixed with the seed, so keys that compare equal also hash equal.
size_t qHash(const PairKey &key, size_t seed = 0) noexcept
{
    return qHashMulti(seed, key.idDataLapangan, key.idOptTarget);
}

} // namespace

// Only logs three lines under `prefix`: the authentication flag, the user id and the role field of
// the auth store's record. The text null stands in when there is no user id, no auth store or no
// role.
void UjiLabService::logAuthState(const QString &prefix) const
{
    const bool valid = m_service.isAuthenticated();
    const QString id = m_service.currentUserId().value_or(QStringLiteral("null"));
    const QString role = m_service.authStore() ? rawText(m_service.authStore()->record().value(QStringLiteral("role")))
                                               : QStringLiteral("null");
    TLOG << prefix << "Is authenticated = " << (valid ? "true" : "false");
    TLOG << prefix << "User ID = " << id;
    TLOG << prefix << "User Role = " << role;
}

// Dates go through parseDateOrNow here, while _labFromRecord and _linkFromRecord use parseDate.
// Temperature and humidity are read with optionalNumber; coordinates use numberOr.
FitDataLapanganModel UjiLabService::_lapanganFromRecord(const QJsonObject &r)
{
    FitDataLapanganModel m;
    m.id = text(r.value(QStringLiteral("id")));
    m.kodeSampelLapangan = text(r.value(QStringLiteral("kode_sampel_lapangan")));
    m.latitude = numberOr(r.value(QStringLiteral("latitude")));
    m.longitude = numberOr(r.value(QStringLiteral("longitude")));
    m.idUser = text(r.value(QStringLiteral("id_user")));
    m.idUpt = text(r.value(QStringLiteral("id_upt")));
    m.idRegional = text(r.value(QStringLiteral("id_regional")));
    m.idProvinsi = text(r.value(QStringLiteral("id_provinsi")));
    m.namaProvinsi = text(r.value(QStringLiteral("nama_provinsi")));
    m.idKabupaten = text(r.value(QStringLiteral("id_kabupaten")));
    m.namaKabupaten = text(r.value(QStringLiteral("nama_kabupaten")));
    m.idKecamatan = text(r.value(QStringLiteral("id_kecamatan")));
    m.namaKecamatan = text(r.value(QStringLiteral("nama_kecamatan")));
    m.idKelurahan = text(r.value(QStringLiteral("id_kelurahan")));
    m.namaKelurahan = text(r.value(QStringLiteral("nama_kelurahan")));
    m.idEkosistem = text(r.value(QStringLiteral("id_ekosistem")));
    m.idTanaman = text(r.value(QStringLiteral("id_tanaman")));
    m.idBagianSampel = text(r.value(QStringLiteral("id_bagian_sampel")));
    m.namaEkosistem = text(r.value(QStringLiteral("nama_ekosistem")));
    m.namaTanaman = text(r.value(QStringLiteral("nama_tanaman")));
    m.namaBagianSampel = text(r.value(QStringLiteral("nama_bagian_sampel")));
    // Set to true because the model is built from a record the server returned.
    m.isSynced = true;
    m.created = parseDateOrNow(text(r.value(QStringLiteral("created"))));
    m.updated = parseDateOrNow(text(r.value(QStringLiteral("updated"))));
    m.suhu = optionalNumber(r.value(QStringLiteral("suhu")));
    m.kelembaban = optionalNumber(r.value(QStringLiteral("kelembaban")));
    return m;
}

// The date lambda reads the four date fields the same way. hasil_cek, optk and is_konfirmasi go
// through optionalBool, unlike the boolOr reading in getLabResultById.
FitDataLaboratoriumModel UjiLabService::_labFromRecord(const QJsonObject &r)
{
    auto date = [&r](const char *key) { return parseDate(text(r.value(QLatin1String(key)))); };
    FitDataLaboratoriumModel m;
    m.id = text(r.value(QStringLiteral("id")));
    m.idUser = text(r.value(QStringLiteral("id_user")));
    m.idUpt = text(r.value(QStringLiteral("id_upt")));
    m.idRegional = text(r.value(QStringLiteral("id_regional")));
    m.idDataLapangan = text(r.value(QStringLiteral("id_data_lapangan")));
    m.tglPeriksa = date("tgl_periksa");
    m.kodeLab = text(r.value(QStringLiteral("kode_lab")));
    m.hasilCek = optionalBool(r.value(QStringLiteral("hasil_cek")));
    m.statusVerifikasi = text(r.value(QStringLiteral("status_verifikasi")));
    m.verifiedBy = text(r.value(QStringLiteral("verified_by")));
    m.verifiedAt = date("verified_at");
    m.metodeUji = text(r.value(QStringLiteral("metode_uji")));
    m.optk = optionalBool(r.value(QStringLiteral("optk")));
    m.golonganOptk = text(r.value(QStringLiteral("golongan_optk")));
    m.idOptTarget = text(r.value(QStringLiteral("id_opt_target")));
    m.namaOptk = text(r.value(QStringLiteral("nama_optk")));
    m.tipePengujian = text(r.value(QStringLiteral("tipe_pengujian")));
    m.idLabUji = text(r.value(QStringLiteral("id_lab_uji")));
    m.idLabMandiriRujukan = text(r.value(QStringLiteral("id_lab_mandiri_rujukan")));
    m.idLabKonfirmasi = text(r.value(QStringLiteral("id_lab_konfirmasi")));
    m.lhuMandiriRujukan = text(r.value(QStringLiteral("lhu_mandiri_rujukan")));
    m.isKonfirmasi = optionalBool(r.value(QStringLiteral("is_konfirmasi")));
    m.alasan = text(r.value(QStringLiteral("alasan")));
    m.lhuKonfirmasi = text(r.value(QStringLiteral("lhu_konfirmasi")));
    m.created = date("created");
    m.updated = date("updated");
    // namaLabMandiriRujukan and linkLhu are not filled here.
    return m;
}

FitDataOptTargetModel UjiLabService::_linkFromRecord(const QJsonObject &r)
{
    FitDataOptTargetModel m;
    m.id = text(r.value(QStringLiteral("id")));
    m.idDataLapangan = text(r.value(QStringLiteral("id_data_lapangan")));
    m.idOptTarget = text(r.value(QStringLiteral("id_opt_target")));
    // The target pest's name comes only from the expanded id_opt_target record. The name stays
    // empty when the request did not ask for that expansion, as getAggregatedUjiLabData does.
    if (auto target = firstExpandedRecord(r, QStringLiteral("id_opt_target")))
        m.namaOptTarget = text(target->value(QStringLiteral("name")));
    m.created = parseDate(text(r.value(QStringLiteral("created"))));
    m.updated = parseDate(text(r.value(QStringLiteral("updated"))));
    return m;
}

// Runs in three passes: index the field records, index the first result of each pair, then walk
// the links. Example: field records [f1, f2], links [L1(f2,t1), L2(f9,t1), L3(f2,t2)], results
// [R0(f2,t1), R1(f2,t1)]. The output is f1 with no targets, then f2 with L1 paired to R0 and L3
// with no result. L2 is dropped and R1 is never read.
QList<AggregatedUjiLabModel> UjiLabService::_aggregate(const QList<QJsonObject> &lapanganRecords,
                                                       const QList<QJsonObject> &linkRecords,
                                                       const QList<QJsonObject> &labRecords)
{
    // Field records in the order given, found by id.
    QList<AggregatedUjiLabModel> out;
    out.reserve(lapanganRecords.size());
    QHash<QString, qsizetype> byId;
    byId.reserve(lapanganRecords.size());
    for (const QJsonObject &record : lapanganRecords) {
        FitDataLapanganModel model = _lapanganFromRecord(record);
        // A repeated field id keeps its first record; later records with that id are skipped
        // entirely.
        if (byId.contains(model.id))
            continue;
        // The value is the entry's index in `out`, so links can be appended to it in place.
        byId.insert(model.id, out.size());
        out.append(AggregatedUjiLabModel{std::move(model), {}});
    }

    // The first result of each (field record, target pest) pair: a later
    // result for the same pair does not replace it.
    QHash<PairKey, qsizetype> firstResult;
    firstResult.reserve(labRecords.size());
    // One empty slot per lab record, filled only when some link needs that record.
    QList<std::optional<FitDataLaboratoriumModel>> results(labRecords.size());
    for (qsizetype i = 0; i < labRecords.size(); ++i) {
        const QJsonObject &record = labRecords.at(i);
        const PairKey key{text(record.value(QStringLiteral("id_data_lapangan"))),
                          text(record.value(QStringLiteral("id_opt_target")))};
        // Keeps the first index in list order, so a later record for the same pair never replaces
        // it.
        if (!firstResult.contains(key))
            firstResult.insert(key, i);
    }

    for (const QJsonObject &record : linkRecords) {
        FitDataOptTargetModel link = _linkFromRecord(record);
        const auto owner = byId.constFind(link.idDataLapangan);
        // A link whose field record is not in the list has nowhere to go and is skipped.
        if (owner == byId.constEnd())
            continue;
        // labResult stays empty when no result exists for this field record and target pest.
        OptTargetWithLab target{std::move(link), std::nullopt};
        const auto found =
            firstResult.constFind(PairKey{target.optTarget.idDataLapangan, target.optTarget.idOptTarget});
        if (found != firstResult.constEnd()) {
            // Each result is read once, however many links share it.
            std::optional<FitDataLaboratoriumModel> &cached = results[*found];
            if (!cached)
                cached = _labFromRecord(labRecords.at(*found));
            target.labResult = cached;
        }
        // Appended in link order, so each entry's targets follow the order of the links list.
        out[*owner].optTargets.append(std::move(target));
    }
    return out;
}

// Each view row is one field record with at most one target pest and one result. Rows are grouped
// by id_data_lapangan, and the entries keep the order in which each field id first appears.
QList<AggregatedUjiLabModel> UjiLabService::_mapFromRows(const QList<QJsonObject> &rows)
{
    QList<AggregatedUjiLabModel> out;
    QHash<QString, qsizetype> byId;
    for (const QJsonObject &row : rows) {
        auto value = [&row](const char *key) { return row.value(QLatin1String(key)); };
        // Logs one line per row, with null shown for each absent value.
        TLOG << "Processing record: " << text(value("kode_sampel_lapangan")) << ", coords: ("
             << rawText(value("latitude")) << ", " << rawText(value("longitude"))
             << "), opt: " << rawText(value("nama_opt_target")) << ", nama_optk: " << rawText(value("nama_optk"))
             << ", golongan: " << rawText(value("golongan_optk"));

        const QString idLapangan = text(value("id_data_lapangan"));
        auto owner = byId.constFind(idLapangan);
        // The first row of a field id creates its entry. Only the code and the coordinates are
        // read from the row; the dates are set to the current time.
        if (owner == byId.constEnd()) {
            FitDataLapanganModel point;
            point.id = idLapangan;
            point.kodeSampelLapangan = text(value("kode_sampel_lapangan"));
            point.latitude = numberOr(value("latitude"));
            point.longitude = numberOr(value("longitude"));
            point.isSynced = true;
            point.created = QDateTime::currentDateTime();
            point.updated = point.created;
            owner = byId.insert(idLapangan, out.size());
            out.append(AggregatedUjiLabModel{point, {}});
        }

        const QString idOptTarget = text(value("id_opt_target"));
        // A row without a target pest still creates its field record, but adds no target to it.
        if (idOptTarget.isEmpty())
            continue;
        OptTargetWithLab target;
        target.optTarget.id = text(value("target_link_id"));
        target.optTarget.idDataLapangan = idLapangan;
        target.optTarget.idOptTarget = idOptTarget;
        target.optTarget.namaOptTarget = text(value("nama_opt_target"));
        const QString idHasilLab = text(value("id_hasil_lab"));
        // A result is attached only when id_hasil_lab is non-empty. Its created and updated times
        // are the current time, not values from the row.
        if (!idHasilLab.isEmpty()) {
            FitDataLaboratoriumModel result;
            result.id = idHasilLab;
            result.idDataLapangan = idLapangan;
            result.tglPeriksa = parseDate(text(value("tgl_periksa")));
            result.statusVerifikasi = text(value("status_verifikasi"));
            result.golonganOptk = text(value("golongan_optk"));
            result.idOptTarget = idOptTarget;
            result.namaOptk = text(value("nama_optk"));
            result.created = QDateTime::currentDateTime();
            result.updated = result.created;
            target.labResult = result;
        }
        // Nothing is merged here: two rows with the same field id and target pest give two
        // targets.
        out[*owner].optTargets.append(target);
    }
    return out;
}

// Two requests run one after the other: page 1 of the stats view with one item per page, then the
// whole distribution view.
QCoro::Task<FitDashboardModel> UjiLabService::getDashboardData()
{
    std::optional<QString> failure;
    try {
        const QString statsView = QStringLiteral("fit_dashboard_view");
        const QString distributionView = QStringLiteral("fit_opt_distribution_view");
        const PbListResult stats = co_await m_service.client()->getList(statsView, 1, 1);
        const QList<QJsonObject> distribution = co_await m_service.client()->getFullList(distributionView);

        // An empty stats view gives fromJson an empty object instead of failing.
        const QJsonObject row = stats.items.isEmpty() ? QJsonObject{} : stats.items.first();
        TLOG << "Dashboard stats JSON: " << compact(row);
        TLOG << "Total A2 Internal (raw): " << rawText(row.value(QStringLiteral("total_a2_internal")));
        TLOG << "Total A2 External (raw): " << rawText(row.value(QStringLiteral("total_a2_external")));
        FitDashboardModel model = FitDashboardModel::fromJson(row, distribution);
        TLOG << "Parsed A2 Internal: " << model.totalA2Internal;
        TLOG << "Parsed A2 External: " << model.totalA2External;
        co_return model;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // Reached only after the handler has run, because the successful path leaves through
    // co_return.
    throw AppException(QStringLiteral("Failed to get dashboard data: ") + *failure);
}

QCoro::Task<PaginatedLabListResponse> UjiLabService::getLabList(int page, int perPage)
{
    std::optional<QString> failure;
    try {
        logAuthState(QStringLiteral("Lab List API Auth: "));
        TLOG << "Lab List API: Calling collection(view_lab_list) with pagination...";
        const QString view = QStringLiteral("view_lab_list");
        PbListOptions opts;
        // Newest tanggal_sampling first; the leading minus sorts in descending order.
        opts.sort = QStringLiteral("-tanggal_sampling");
        const PbListResult list = co_await m_service.client()->getList(view, page, perPage, opts);
        TLOG << "Lab List API: Found " << list.items.size() << " records from view_lab_list (page " << list.page
             << " of " << list.totalPages << ")";

        PaginatedLabListResponse response;
        // The paging values are copied from the server's reply, not from the arguments.
        response.page = list.page;
        response.perPage = list.perPage;
        response.totalPages = list.totalPages;
        response.totalItems = list.totalItems;
        response.items.reserve(list.items.size());
        for (const QJsonObject &row : list.items)
            response.items.append(LabListItemModel::fromJson(row));
        TLOG << "Returning paginated response: " << response.items.size() << " items, page " << response.page << " of "
             << response.totalPages;
        co_return response;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    TLOG << "Lab List API ERROR: " << *failure;
    throw AppException(QStringLiteral("Failed to get lab list: ") + *failure);
}

QCoro::Task<std::optional<LabListItemModel>> UjiLabService::getLabListItemByLabId(QString idLab)
{
    // An empty id returns none at once, without a request.
    if (idLab.isEmpty())
        co_return std::nullopt;
    std::optional<QString> failure;
    try {
        const QString view = QStringLiteral("view_lab_list");
        PbListOptions opts;
        // The id is passed as the {:id} parameter of pbFilter rather than written into the text.
        // skipTotal is set because only the first item matters.
        opts.filter = pbFilter(QStringLiteral("id_lab = {:id}"), {{QStringLiteral("id"), idLab}});
        opts.skipTotal = true;
        const PbListResult list = co_await m_service.client()->getList(view, 1, 1, opts);
        if (list.items.isEmpty())
            co_return std::nullopt;
        co_return LabListItemModel::fromJson(list.items.first());
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    throw AppException(QStringLiteral("Failed to get lab list item: ") + *failure);
}

QCoro::Task<QList<AggregatedUjiLabModel>> UjiLabService::getAggregatedUjiLabData()
{
    std::optional<QString> failure;
    try {
        logAuthState(QStringLiteral("Uji Lab API Auth: "));
        PbListOptions lapanganOpts;
        // Newest field record first; _aggregate keeps this order in its result.
        lapanganOpts.sort = QStringLiteral("-created");
        PbListOptions linkOpts;
        // Expanding id_opt_target lets _linkFromRecord read each target pest's name.
        linkOpts.expand = QStringLiteral("id_opt_target");
        const QList<QJsonObject> lapangan = co_await m_service.client()->getFullList(kLapangan, lapanganOpts);
        const QList<QJsonObject> links = co_await m_service.client()->getFullList(kLink, linkOpts);
        const QList<QJsonObject> labs = co_await m_service.client()->getFullList(kLab);
        TLOG << "Aggregated Data: Found " << lapangan.size() << " lapangans, " << links.size() << " opt targets, "
             << labs.size() << " lab records";
        // Tens of thousands of records take a good part of a second to
        // join: the join runs in a worker on shared copies of the lists.
        QFuture<QList<AggregatedUjiLabModel>> joining =
            QtConcurrent::run(&UjiLabService::_aggregate, lapangan, links, labs);
        // Suspends this coroutine until the worker's join finishes, then resumes with its result.
        QList<AggregatedUjiLabModel> out = co_await joining;
        TLOG << "Returning " << out.size() << " aggregated items for Uji Lab";
        co_return out;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    throw AppException(QStringLiteral("Failed to get aggregated uji lab data: ") + *failure);
}

QCoro::Task<QList<AggregatedUjiLabModel>> UjiLabService::getMapDataFromView()
{
    std::optional<QString> failure;
    try {
        logAuthState(QStringLiteral("Map API Auth: "));
        TLOG << "Map API: Calling collection(view_map) without filter...";
        const QString view = QStringLiteral("view_map");
        PbListOptions opts;
        // Rows arrive sorted by descending sample code. _mapFromRows keeps first-appearance order,
        // so the entries come out in that order too.
        opts.sort = QStringLiteral("-kode_sampel_lapangan");
        const QList<QJsonObject> rows = co_await m_service.client()->getFullList(view, opts);
        TLOG << "Map API: Found " << rows.size() << " records from view_map";
        QList<AggregatedUjiLabModel> out = _mapFromRows(rows);
        TLOG << "Returning " << out.size() << " aggregated items for map";
        co_return out;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    TLOG << "Map API ERROR: " << *failure;
    throw AppException(QStringLiteral("Failed to get map data from view: ") + *failure);
}

QCoro::Task<std::optional<QJsonObject>> UjiLabService::getLabResultById(QString id)
{
    if (id.isEmpty())
        co_return std::nullopt;
    std::optional<QString> failure;
    try {
        // The field record comes along: who may verify depends on its unit.
        const QString expand = QStringLiteral("id_data_lapangan");
        // One request, with the field record expanded so id_upt_sampel can be read below.
        const QJsonObject r = co_await m_service.client()->getOne(kLab, id, expand);
        PocketBaseClient *client = m_service.client();
        const std::optional<QJsonObject> sample = firstExpandedRecord(r, QStringLiteral("id_data_lapangan"));
        auto t = [&r](const char *key) { return text(r.value(QLatin1String(key))); };
        // A record with no file name gives an empty string. Otherwise the client builds the file's
        // URL from the record and the name.
        auto fileAddress = [&](const char *key) {
            const QString name = t(key);
            return name.isEmpty() ? QString() : client->fileUrlForRecord(r, name).toString();
        };
        // Several keys differ from the record's field names: kode_lab becomes kode_sampel_lab,
        // hasil_cek becomes hasil_check, tgl_periksa becomes tanggal_pemeriksaan, and alasan
        // becomes alasan_tidak_uji_konfirmasi.
        const QJsonObject display{
            {QStringLiteral("id"), t("id")},
            {QStringLiteral("id_data_lapangan"), t("id_data_lapangan")},
            {QStringLiteral("kode_sampel_lab"), t("kode_lab")},
            {QStringLiteral("id_opt_target"), t("id_opt_target")},
            {QStringLiteral("hasil_check"),
             boolOr(r.value(QStringLiteral("hasil_cek"))) ? QStringLiteral("positif") : QStringLiteral("negatif")},
            {QStringLiteral("golongan_optk"), t("golongan_optk")},
            {QStringLiteral("nama_optk"), t("nama_optk")},
            {QStringLiteral("spesimen"), t("spesimen")},
            {QStringLiteral("metode_uji"), t("metode_uji")},
            {QStringLiteral("tanggal_pemeriksaan"), t("tgl_periksa")},
            {QStringLiteral("keterangan"), t("keterangan")},
            {QStringLiteral("tipe_pengujian"), t("tipe_pengujian")},
            {QStringLiteral("status_opt_hasil_pengujian"), t("status_opt_hasil_pengujian")},
            {QStringLiteral("kategori_optk"), t("kategori_optk")},
            {QStringLiteral("uji_konfirmasi"), boolOr(r.value(QStringLiteral("is_konfirmasi"))) ? 1 : 0},
            {QStringLiteral("alasan_tidak_uji_konfirmasi"), t("alasan")},
            {QStringLiteral("link_lhu"), t("link_lhu")},
            {QStringLiteral("lhu_file_url"), fileAddress("lhu_mandiri_rujukan")},
            {QStringLiteral("lhu_konfirmasi_url"), fileAddress("lhu_konfirmasi")},
            {QStringLiteral("status_verifikasi"), t("status_verifikasi")},
            {QStringLiteral("optk"), boolOr(r.value(QStringLiteral("optk")))},
            {QStringLiteral("id_user"), t("id_user")},
            {QStringLiteral("id_upt_sampel"), sample ? text(sample->value(QStringLiteral("id_upt"))) : QString()},
        };
        co_return display;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // Unlike the other methods, the message also names the id that was asked for.
    throw AppException(QStringLiteral("Failed to get lab result %1: %2").arg(id, *failure));
}

QCoro::Task<FitDataLaboratoriumModel> UjiLabService::createHasilLab(QJsonObject body, QList<PbFile> files)
{
    std::optional<QString> failure;
    try {
        // The body and the files go together in a single create request.
        const QJsonObject record = co_await m_service.client()->create(kLab, body, files);
        // Parsed by _labFromRecord, so namaLabMandiriRujukan and linkLhu are left empty.
        co_return _labFromRecord(record);
    } catch (const std::exception &e) {
        // Only a refused create becomes AccessRefused, with a message for the user. Every other
        // error becomes the AppException below.
        if (isAccessRefusal(e, PbWrite::Create))
            throw AccessRefused(QStringLiteral("Anda tidak berhak mengisi hasil lab. Hasil lab diisi oleh akun UPT "
                                               "atau User."));
        failure = errorText(e);
    }
    throw AppException(QStringLiteral("Failed to create hasil lab: ") + *failure);
}

QCoro::Task<void> UjiLabService::verifyHasilLab(QString id, QString verifiedBy, QString status)
{
    std::optional<QString> failure;
    try {
        // Local time, written with its offset so the server keeps the instant.
        const QDateTime now = QDateTime::currentDateTime();
        // Rebasing to the clock's own offset makes the text carry that offset. At UTC+7, a local
        // time of 14:30 is written as 14:30:00.000+07:00 instead of as a time with no zone.
        const QString stamp = now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
        const QJsonObject body{
            {QStringLiteral("status_verifikasi"), status},
            {QStringLiteral("verified_by"), verifiedBy},
            {QStringLiteral("verified_at"), stamp},
        };
        co_await m_service.client()->update(kLab, id, body);
    } catch (const std::exception &e) {
        if (isAccessRefusal(e, PbWrite::Update))
            throw AccessRefused(
                QStringLiteral("Anda tidak berhak memverifikasi hasil lab ini, atau hasil ini sudah diverifikasi. "
                               "A1 dan A2 luar daerah sebar diverifikasi oleh Pusat, OPT dan A2 dalam daerah sebar "
                               "oleh UPT unit sampel; hasil sendiri tidak diverifikasi sendiri."));
        failure = errorText(e);
    }
    // `failure` is set only when the handler ran without throwing AccessRefused, so a successful
    // update returns without raising.
    if (failure)
        throw AppException(QStringLiteral("Failed to verify hasil lab: ") + *failure);
}
