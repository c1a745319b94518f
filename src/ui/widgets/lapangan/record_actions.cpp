/*
 * Shared record-screen steps: turning exceptions into user-facing text, uploading a photo file to
 * a record, and exporting a record's PDF into a print preview. uploadPhoto reads the whole file on
 * the calling thread and passes the bytes, name, record id and coordinates to the repository.
 * exportPdf chooses the export path by whether report rows exist and completes when the preview
 * does. Exceptions are not caught here, so callers receive them.
 */
#include "ui/widgets/lapangan/record_actions.h"

#include "core/di/injection.h"
#include "core/network/access_refused.h"
#include "core/network/pocketbase_service.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"
#include "data/repositories/base/fit_data_lapangan_repository.h"
#include "data/repositories/error_text.h"
#include "data/services/pdf_export_service.h"
#include "providers/master_name_lookup.h"
#include "ui/app_scope.h"
#include "ui/widgets/common/pdf_print_preview.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace RecordActions
{

QString failureText(const std::exception &e)
{
    return AppException::stripPrefix(errorText(e));
}

QString shownFailure(const QString &prefix, const std::exception &e)
{
    // An access refusal already carries a complete sentence, so only for it is the prefix dropped.
    if (dynamic_cast<const AccessRefused *>(&e))
        return failureText(e);
    return prefix + failureText(e);
}

QCoro::Task<FitFotoModel> uploadPhoto(FitDataLapanganRepository &repository, FitDataLapanganModel record, QString path)
{
    QFile file(path);
    // An unopenable file fails before any repository call, with "name: reason" as the message.
    if (!file.open(QIODevice::ReadOnly))
        throw AppException(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
    const QByteArray bytes = file.readAll();
    const QString name = QFileInfo(path).fileName();
    FitFotoModel photo =
        co_await repository.createPhotoRecord(bytes, name, record.id, record.latitude, record.longitude);
    co_return photo;
}

QCoro::Task<void> exportPdf(QWidget *context, QStringList optTargets, QList<FitFotoModel> photos,
                            QList<FitViewReportModel> reports, FitDataLapanganModel record)
{
    // With no AppScope above context, the service gets an empty name lookup, so master names are
    // not resolved.
    AppScope *app = AppScope::of(context);
    PdfExportService service(
        sl.get<PocketBaseService>(),
        app ? masterNameLookup(app->ekosistemProvider(), app->tanamanProvider(), app->bagianSampelProvider())
            : PdfNameLookup{});
    TLOG << "PDF Export: reports count=" << reports.size();
    // No report rows means the record itself is exported. The chosen task is handed to the
    // preview, which awaits it.
    QCoro::Task<PdfReport> report = reports.isEmpty() ? service.exportSampleDetail(optTargets, photos, record)
                                                      : service.exportFromViewReport(optTargets, photos, reports);
    co_await PdfPrintPreview::exportAndShow(context, std::move(report));
}

} // namespace RecordActions
