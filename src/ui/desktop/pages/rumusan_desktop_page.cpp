/*
 * Configures the generic FIT document page for formulation records. config() fills a Config with a
 * title, fetch, delete, detail, form and column callbacks, which FitDocumentDesktopPage then uses
 * to run the list. Every callback reaches the data through the static _service(), so none of them
 * captures the page.
 */
#include "ui/desktop/pages/rumusan_desktop_page.h"

#include "features/fit/services/fit_rumusan_service.h"
#include "features/fit/widgets/fit_document_detail_panel.h"
#include "features/fit/widgets/fit_rumusan_form_dialog.h"
#include "ui/desktop/pages/fit_document_page_support.h"

// config() is static and runs before the base class is built, so it cannot use members of this
// page.
RumusanDesktopPage::RumusanDesktopPage(QWidget *parent) : FitDocumentDesktopPage(config(), parent)
{
    setObjectName(QStringLiteral("rumusanPage"));
}

FitRumusanService &RumusanDesktopPage::_service()
{
    return FitDocumentPageSupport::service<FitRumusanService>();
}

RumusanDesktopPage::Config RumusanDesktopPage::config()
{
    using M = FitRumusanModel;
    Config c;
    c.title = QStringLiteral("Rumusan");
    c.subtitle = QStringLiteral("Dokumen rumusan FIT");
    c.emptyIcon = QStringLiteral("rumusan");
    c.fetchData = []() -> QCoro::Task<QList<M>> { co_return co_await _service().getAll(); };
    c.onDelete = [](QString id) -> QCoro::Task<void> { co_await _service().deleteRecord(id); };
    c.detailBuilder = [](const M &d, const QString &title) -> QWidget * {
        return new FitDocumentDetailPanel(title, d.tahun, d.link, d.id, d.created, d.updated, {});
    };
    c.onForm = [](QWidget *context, std::optional<M> document) -> QCoro::Task<bool> {
        // The dialog may outlive its context widget. If the context is destroyed while the dialog
        // is open, no save is attempted and false is returned.
        QPointer<QWidget> guard(context);
        std::optional<QJsonObject> body = co_await FitRumusanFormDialog::show(context, document);
        if (!guard)
            co_return false;
        co_return co_await FitDocumentPageSupport::save<FitRumusanService, M>(context, document, body);
    };
    c.columns = {
        {QStringLiteral("Tahun"), [](const M &d) { return DesktopCell::strong(d.tahun); }},
        {QStringLiteral("Link"), [](const M &d) { return FitDocumentPageSupport::linkCell(d.link); }},
        {QStringLiteral("Created"), [](const M &d) { return FitDocumentPageSupport::createdCell(d.created); }},
    };
    return c;
}
