#pragma once

#include "core/network/pocketbase_client.h"
#include "data/models/aggregated_uji_lab_model.h"
#include "data/models/fit_dashboard_model.h"
#include "data/models/fit_data_laboratorium_model.h"
#include "data/models/paginated_lab_list_response.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

class PocketBaseService;

// Everything that belongs to laboratory testing: dashboard figures, the lab
// work list, field records joined with their target pests and results, the
// map points, one result for display, and creating and verifying results.
// Every failure is raised as "{fixed text}: {error}"; a create or a
// verification the server's access rules refuse as AccessRefused, whose
// message says what was refused.
class UjiLabService
{
public:
    explicit UjiLabService(PocketBaseService &service) : m_service(service) {}

    QCoro::Task<FitDashboardModel> getDashboardData();
    QCoro::Task<PaginatedLabListResponse> getLabList(int page, int perPage);
    // The lab work list row whose lab result is `idLab`; none when no row
    // has it.
    QCoro::Task<std::optional<LabListItemModel>> getLabListItemByLabId(QString idLab);
    // Newest field record first, each with all its target pests.
    QCoro::Task<QList<AggregatedUjiLabModel>> getAggregatedUjiLabData();
    // One entry per field record of `view_map`, in the order of first appearance.
    QCoro::Task<QList<AggregatedUjiLabModel>> getMapDataFromView();
    // The display map of one result; none for an empty id (no request).
    // Besides what the detail screen shows it carries `id_user` (who entered
    // the result) and `id_upt_sampel` (the unit of its field record), which
    // decide who may verify it.
    QCoro::Task<std::optional<QJsonObject>> getLabResultById(QString id);
    // `files`: report files under `lhu_mandiri_rujukan` and `lhu_konfirmasi`.
    QCoro::Task<FitDataLaboratoriumModel> createHasilLab(QJsonObject body, QList<PbFile> files = {});
    QCoro::Task<void> verifyHasilLab(QString id, QString verifiedBy, QString status);

    // The join of getAggregatedUjiLabData() on records already read: field
    // records in the given order; each link, in link order, paired with the
    // first result (in the given order) for the same field record and target
    // pest; links of unknown field records dropped. Linear in the input;
    // touches nothing but its arguments, so it may run in a worker.
    static QList<AggregatedUjiLabModel> _aggregate(const QList<QJsonObject> &lapanganRecords,
                                                   const QList<QJsonObject> &linkRecords,
                                                   const QList<QJsonObject> &labRecords);
    // A field record read leniently (the join's reading, not the strict one).
    static FitDataLapanganModel _lapanganFromRecord(const QJsonObject &record);
    // A target-pest link from a server record, its name from the expansion.
    static FitDataOptTargetModel _linkFromRecord(const QJsonObject &record);
    // A lab result from a server record.
    static FitDataLaboratoriumModel _labFromRecord(const QJsonObject &record);
    // The map entries from `view_map` rows.
    static QList<AggregatedUjiLabModel> _mapFromRows(const QList<QJsonObject> &rows);

private:
    void logAuthState(const QString &prefix) const;

    PocketBaseService &m_service;
};
