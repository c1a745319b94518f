#pragma once

#include "data/services/pdf_export_service.h"

#include <QCoroTask>

class QPrintPreviewDialog;
class QWidget;

// Shows sample reports in Qt's print preview, on A4.
//
// The preview paints the same document as the report's bytes (Qt's preview
// draws through a painter; it cannot show PDF bytes), with photos decoded
// in a background worker beforehand.
namespace PdfPrintPreview
{

// Awaits `report` under a modal progress dialog that cannot be dismissed,
// decodes its photos in a worker, closes the dialog and opens the preview;
// completes when the preview closes. A failure of `report` closes the
// progress dialog and reaches the caller.
QCoro::Task<void> exportAndShow(QWidget *context, QCoro::Task<PdfReport> report);

// Opens the preview of a built report over the window of `context` and
// returns it; the caller deletes it once it is finished. Object name
// "pdfPreview".
QPrintPreviewDialog *open(QWidget *context, const PdfReport &report, const QList<PdfReportPhoto> &photos);

} // namespace PdfPrintPreview
