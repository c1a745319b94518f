/*
 * Configures the generic FIT document page for directives. Config ties list fetching, deletion,
 * the detail panel, the create and edit form and three table columns to FitArahanService and the
 * FitArahanModel fields.
 */
#include "ui/desktop/pages/arahan_desktop_page.h"

#include "features/fit/services/fit_arahan_service.h"
#include "features/fit/widgets/fit_arahan_form_dialog.h"
#include "features/fit/widgets/fit_document_detail_panel.h"
#include "ui/desktop/pages/fit_document_page_support.h"

ArahanDesktopPage::ArahanDesktopPage(QWidget *parent) : FitDocumentDesktopPage(config(), parent)
{
    setObjectName(QStringLiteral("arahanPage"));
}

FitArahanService &ArahanDesktopPage::_service()
{
    return FitDocumentPageSupport::service<FitArahanService>();
}

ArahanDesktopPage::Config ArahanDesktopPage::config()
{
    using M = FitArahanModel;
    Config c;
    c.title = QStringLiteral("Arahan");
    c.subtitle = QStringLiteral("Dokumen arahan FIT");
    c.emptyIcon = QStringLiteral("arahan");
    c.fetchData = []() -> QCoro::Task<QList<M>> { co_return co_await _service().getAll(); };
    c.onDelete = [](QString id) -> QCoro::Task<void> { co_await _service().deleteRecord(id); };
    c.detailBuilder = [](const M &d, const QString &title) -> QWidget * {
        return new FitDocumentDetailPanel(title, d.tahun, d.link, d.id, d.created, d.updated, {});
    };
    c.onForm = [](QWidget *context, std::optional<M> document) -> QCoro::Task<bool> {
        // The dialog is awaited, so the context widget may be destroyed before it returns; the
        // guard ends with false then instead of saving.
        QPointer<QWidget> guard(context);
        std::optional<QJsonObject> body = co_await FitArahanFormDialog::show(context, document);
        if (!guard)
            co_return false;
        // The dialog's optional body goes on to save unchanged.
        co_return co_await FitDocumentPageSupport::save<FitArahanService, M>(context, document, body);
    };
    c.columns = {
        {QStringLiteral("Tahun"), [](const M &d) { return DesktopCell::strong(d.tahun); }},
        {QStringLiteral("Link"), [](const M &d) { return FitDocumentPageSupport::linkCell(d.link); }},
        {QStringLiteral("Created"), [](const M &d) { return FitDocumentPageSupport::createdCell(d.created); }},
    };
    return c;
}
