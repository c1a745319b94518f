#pragma once

#include <QCoroTask>

#include <functional>

class QWidget;

// The two exports as the reports page starts them: the progress message,
// the export itself (ReportExportService: read the year's report view,
// build the workbook in a worker, write it into the export folder), the
// outcome message and the opening of the file with the system's default
// application.
//
// `setExporting(true)` runs when an export starts and `setExporting(false)`
// when it ends, whatever the outcome. Messages go to the window of
// `context`; when `context` is gone by the end, no message is shown (the
// callback still runs).
class ReportExportRunner
{
public:
    using SetExporting = std::function<void(bool)>;

    static QCoro::Task<void> exportToExcel(QWidget *context, SetExporting setExporting, int year);
    static QCoro::Task<void> exportToRekapUPT(QWidget *context, SetExporting setExporting, int year);

    // "Mengekspor laporan {year}...", kept until the export hides it.
    static void _showExportSnackBar(QWidget *context, int year);
    static QString progressText(int year);
};
