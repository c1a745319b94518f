/*
 * Builds the guidelines document page by filling in the Config of the generic
 * FitDocumentDesktopPage. The config holds how to fetch and delete records through the shared
 * FitMetodaService, how to build the detail panel, how to run the add/edit form dialog and save
 * its result, and the table's columns.
 */
#include "ui/desktop/pages/pedoman_desktop_page.h"

#include "features/fit/services/fit_metoda_service.h"
#include "features/fit/widgets/fit_document_detail_panel.h"
#include "features/fit/widgets/fit_metoda_form_dialog.h"
#include "ui/desktop/pages/fit_document_page_support.h"

PedomanDesktopPage::PedomanDesktopPage(QWidget *parent) : FitDocumentDesktopPage(config(), parent)
{
    setObjectName(QStringLiteral("pedomanPage"));
}

FitMetodaService &PedomanDesktopPage::_service()
{
    // Every page instance reaches the same service object through FitDocumentPageSupport.
    return FitDocumentPageSupport::service<FitMetodaService>();
}

PedomanDesktopPage::Config PedomanDesktopPage::config()
{
    using M = FitMetodaModel;
    Config c;
    c.title = QStringLiteral("Pedoman");
    c.subtitle = QStringLiteral("Dokumen pedoman, manual, dan materi FIT");
    c.emptyIcon = QStringLiteral("science");
    c.fetchData = []() -> QCoro::Task<QList<M>> { co_return co_await _service().getAll(); };
    c.onDelete = [](QString id) -> QCoro::Task<void> { co_await _service().deleteRecord(id); };
    // The category is shown capitalised, as in the Kategori column, and is the only extra detail
    // row.
    c.detailBuilder = [](const M &d, const QString &title) -> QWidget * {
        return new FitDocumentDetailPanel(
            title, d.tahun, d.link, d.id, d.created, d.updated,
            {{QStringLiteral("Kategori"), FitDocumentFormDialog::capitalised(d.kategori)}});
    };
    c.onForm = [](QWidget *context, std::optional<M> document) -> QCoro::Task<bool> {
        // The dialog is awaited, so the context widget may be destroyed meanwhile. In that case
        // nothing is saved and the form reports false.
        QPointer<QWidget> guard(context);
        std::optional<QJsonObject> body = co_await FitMetodaFormDialog::show(context, document);
        if (!guard)
            co_return false;
        // The dialog's result, which may hold no body, is handed on unchanged together with the
        // record being edited, if any.
        co_return co_await FitDocumentPageSupport::save<FitMetodaService, M>(context, document, body);
    };
    c.columns = {
        {QStringLiteral("Kategori"),
         [](const M &d) { return DesktopCell::strong(FitDocumentFormDialog::capitalised(d.kategori)); }},
        {QStringLiteral("Tahun"), [](const M &d) { return DesktopCell::plain(d.tahun); }},
        {QStringLiteral("Link"), [](const M &d) { return FitDocumentPageSupport::linkCell(d.link); }},
        {QStringLiteral("Created"), [](const M &d) { return FitDocumentPageSupport::createdCell(d.created); }},
    };
    return c;
}
