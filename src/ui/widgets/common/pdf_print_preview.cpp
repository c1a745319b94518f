/*
 * Builds a report's print preview: exportAndShow() awaits the report, decodes its photos on a
 * worker thread under a progress dialog, then calls open(). open() sets up an A4 printer and a
 * QPrintPreviewDialog that repaints the report each time the preview asks for it. The coroutine
 * then waits on a PendingResult, which the dialog's finished or destroyed signal fills, whichever
 * comes first.
 */
#include "ui/widgets/common/pdf_print_preview.h"

#include "ui/widgets/common/pending_result.h"
#include "ui/widgets/common/progress_dialog.h"

#include <QDateTime>
#include <QPageLayout>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <memory>

namespace PdfPrintPreview
{

QPrintPreviewDialog *open(QWidget *context, const PdfReport &report, const QList<PdfReportPhoto> &photos)
{
    // Shared, so the paint lambda the dialog keeps holds the printer alive as long as the dialog.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setFullPage(true);
    printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    printer->setDocName(report.documentName);
    // Parented to the context's top-level window, or to no widget when context is null.
    auto *dialog = new QPrintPreviewDialog(printer.get(), context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("pdfPreview"));
    dialog->setWindowTitle(report.documentName);
    const PdfReportInput input = report.input;
    // Taken once, so every repaint of the preview shows the same time.
    const QDateTime at = QDateTime::currentDateTime();
    // The printer lives as long as the dialog that paints on it.
    QObject::connect(dialog, &QPrintPreviewDialog::paintRequested, dialog,
                     [printer, input, photos, at](QPrinter *target) {
                         QPainter painter(target);
                         PdfReportDocument::paint(painter, *target, input, photos, at);
                     });
    dialog->resize(900, 700);
    dialog->open();
    return dialog;
}

QCoro::Task<void> exportAndShow(QWidget *context, QCoro::Task<PdfReport> report)
{
    // Tracks the context across the awaits, since it may be destroyed before the report is built.
    QPointer<QWidget> guard(context);
    QPointer<ProgressDialog> progress = ProgressDialog::start(context, QStringLiteral("Membuat PDF..."));
    PdfReport built;
    QList<PdfReportPhoto> photos;
    try {
        built = co_await std::move(report);
        photos = co_await QtConcurrent::run(&PdfReportDocument::decodedPhotos, built.input.images);
    } catch (...) {
        // On failure the progress dialog still closes before the exception is rethrown to the
        // caller.
        if (progress)
            progress->finish();
        throw;
    }
    if (progress)
        progress->finish();
    // If the context went away meanwhile, no preview opens.
    if (!guard)
        co_return;
    // The answer is kept apart from the dialog, so that this coroutine also
    // ends when the dialog goes away with its window before it is closed.
    PendingResult closed;
    QPrintPreviewDialog *dialog = open(guard, built, photos);
    QObject::connect(dialog, &QDialog::finished, dialog, [closed, dialog](int code) mutable {
        closed.deliver(code);
        dialog->deleteLater();
    });
    QObject::connect(dialog, &QObject::destroyed, [closed]() mutable { closed.deliver(QVariant()); });
    co_await closed.wait();
}

} // namespace PdfPrintPreview
