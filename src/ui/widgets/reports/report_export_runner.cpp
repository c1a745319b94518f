/*
 * Exports one year's report or UPT recap to a file and reports progress and outcome as snack bars.
 * runExport sets the caller's exporting flag and shows a progress bar. It then writes the file
 * into the export directory, swaps the progress bar for a success or failure message, and opens
 * the written file. The flag is set back to false at the end, whether the export succeeded or
 * failed.
 */
#include "ui/widgets/reports/report_export_runner.h"

#include "core/di/injection.h"
#include "core/network/pocketbase_service.h"
#include "core/utils/app_log.h"
#include "data/repositories/error_text.h"
#include "data/services/report_export_service.h"
#include "ui/widgets/common/snack_bar.h"

#include <QDesktopServices>
#include <QDir>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace
{

// 86400 seconds in milliseconds, one day, so the progress bar effectively stays until hideProgress
// dismisses it.
constexpr int ProgressDurationMs = 86400 * 1000;

// Uses the registered service when there is one, else the process-wide instance.
PocketBaseClient &backendClient()
{
    PocketBaseService *service = sl.tryGet<PocketBaseService>();
    return *(service ? service : &PocketBaseService::instance())->client();
}

// Dismisses the current bar only if it still shows this year's progress text, so a message shown
// since then is left alone.
void hideProgress(QWidget *context, int year)
{
    if (SnackBarHost *host = SnackBar::existingHost(context)) {
        if (host->isShowing() && host->currentText() == ReportExportRunner::progressText(year))
            host->dismissCurrent();
    }
}

QCoro::Task<void> runExport(QWidget *contextWidget, ReportExportRunner::SetExporting setExporting, int year,
                            ReportExportKind kind)
{
    // The widget may close during the export. Messages are shown only while it exists, but
    // setExporting is still called both times.
    QPointer<QWidget> context(contextWidget);
    const bool report = kind == ReportExportKind::report;
    if (setExporting)
        setExporting(true);
    if (context)
        ReportExportRunner::_showExportSnackBar(context, year);

    std::optional<QString> failure;
    try {
        // The rows are written while the next page is read.
        const QString path =
            QDir(ReportExportService::_getExportDirectory()).filePath(ReportExportService::fileName(kind, year));
        co_await ReportExportService::exportYear(backendClient(), kind, year, path);
        TLOG << "ReportExportService: Wrote " << path;
        if (context) {
            hideProgress(context, year);
            SnackBar::show(context,
                           report ? QStringLiteral("Berhasil mengekspor laporan!")
                                  : QStringLiteral("Berhasil mengekspor rekap!"),
                           SnackBar::Success);
            // Only the file just written, from the folder the export writes.
            const QUrl url = QUrl::fromLocalFile(path);
            // A failure to open the file is treated as an export failure, so the error bar follows
            // the success bar.
            if (!QDesktopServices::openUrl(url))
                throw AppException(QStringLiteral("Could not open %1").arg(path));
        }
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (failure) {
        TLOG << "ReportExportService: Export failed: " << *failure;
        if (context) {
            hideProgress(context, year);
            SnackBar::show(
                context,
                (report ? QStringLiteral("Gagal mengekspor laporan: ") : QStringLiteral("Gagal mengekspor rekap: ")) +
                    AppException::stripPrefix(*failure),
                SnackBar::Error);
        }
    }
    if (setExporting)
        setExporting(false);
}

} // namespace

// hideProgress compares the current bar against this exact text, so the show and hide paths must
// both build it here.
QString ReportExportRunner::progressText(int year)
{
    return QStringLiteral("Mengekspor laporan %1...").arg(year);
}

void ReportExportRunner::_showExportSnackBar(QWidget *context, int year)
{
    SnackBar::show(context, progressText(year), SnackBar::Brand, ProgressDurationMs);
}

QCoro::Task<void> ReportExportRunner::exportToExcel(QWidget *context, SetExporting setExporting, int year)
{
    // The two entry points differ only in the kind, which selects the file name and the success
    // and failure messages.
    co_await runExport(context, std::move(setExporting), year, ReportExportKind::report);
}

QCoro::Task<void> ReportExportRunner::exportToRekapUPT(QWidget *context, SetExporting setExporting, int year)
{
    co_await runExport(context, std::move(setExporting), year, ReportExportKind::rekap);
}
