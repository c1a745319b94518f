/*
 * Builds filters and report queries on the `view_report` view through the shared PocketBaseService
 * client.
 */
#include "data/repositories/view_report_service.h"

#include "core/network/pb_filter.h"
#include "core/network/pocketbase_service.h"
#include "core/utils/app_log.h"
#include "data/repositories/error_text.h"

// Both bounds are zero-padded to four digits, so text comparison orders them like numbers. The
// lower bound is inclusive and the upper bound exclusive.
QString ViewReportService::createdInYearFilter(int year)
{
    return pbFilter(
        QStringLiteral("lapangan_created >= {:from} && lapangan_created < {:to}"),
        {{QStringLiteral("from"), QStringLiteral("%1-01-01 00:00:00.000Z").arg(year, 4, 10, QLatin1Char('0'))},
         {QStringLiteral("to"), QStringLiteral("%1-01-01 00:00:00.000Z").arg(year + 1, 4, 10, QLatin1Char('0'))}});
}

QCoro::Task<QList<FitViewReportModel>> ViewReportService::getReportByLapanganId(QString idLapangan)
{
    std::optional<QString> failure;
    try {
        PbListOptions opts;
        opts.filter = pbFilter(QStringLiteral("id_lapangan = {:id}"), {{QStringLiteral("id"), idLapangan}});
        const QString view = QStringLiteral("view_report");
        // All rows for the field record are fetched, then mapped one by one in the order the
        // server returns them.
        const QList<QJsonObject> rows = co_await m_service.client()->getFullList(view, opts);
        QList<FitViewReportModel> out;
        out.reserve(rows.size());
        for (const QJsonObject &row : rows)
            out.append(FitViewReportModel::fromJson(row));
        co_return out;
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    TLOG << "Error fetching view report: " << *failure;
    // Callers cannot tell a failure from a field record that has no report rows.
    co_return QList<FitViewReportModel>{};
}
