/*
 * Fills in the shared FitDocumentDesktopPage for monitoring report documents. config() supplies
 * the titles, loader, delete, detail panel, form and table columns. Each callback reaches the data
 * through the static _service(). The form callback loads the list of units first, then shows the
 * dialog, then saves the dialog's answer through FitDocumentPageSupport.
 */
#include "ui/desktop/pages/laporan_pemantauan_desktop_page.h"

#include "features/fit/services/fit_laporan_pemantauan_service.h"
#include "features/fit/widgets/fit_document_detail_panel.h"
#include "features/fit/widgets/fit_laporan_pemantauan_form_dialog.h"
#include "ui/desktop/pages/fit_document_page_support.h"

// config() is static and runs before the base class exists, so its lambdas capture nothing and go
// through _service() instead of members.
LaporanPemantauanDesktopPage::LaporanPemantauanDesktopPage(QWidget *parent) : FitDocumentDesktopPage(config(), parent)
{
    setObjectName(QStringLiteral("laporanPemantauanPage"));
}

FitLaporanPemantauanService &LaporanPemantauanDesktopPage::_service()
{
    return FitDocumentPageSupport::service<FitLaporanPemantauanService>();
}

LaporanPemantauanDesktopPage::Config LaporanPemantauanDesktopPage::config()
{
    using M = FitLaporanPemantauanModel;
    Config c;
    c.title = QStringLiteral("Laporan Pemantauan");
    c.subtitle = QStringLiteral("Dokumen laporan pemantauan FIT per UPT");
    c.emptyIcon = QStringLiteral("clipboard");
    c.fetchData = []() -> QCoro::Task<QList<M>> { co_return co_await _service().getAll(); };
    c.onDelete = [](QString id) -> QCoro::Task<void> { co_await _service().deleteRecord(id); };
    c.detailBuilder = [](const M &d, const QString &title) -> QWidget * {
        return new FitDocumentDetailPanel(title, d.tahun, d.link, d.id, d.created, d.updated,
                                          {{QStringLiteral("UPT"), d.uptLabel()}});
    };
    // Answers false when the context widget is gone, or when the unit list fails to load;
    // otherwise it answers what save() answers.
    c.onForm = [](QWidget *context, std::optional<M> document) -> QCoro::Task<bool> {
        QPointer<QWidget> guard(context);
        // The unit list first: the form offers it.
        QList<FitDocumentFormDialog::Unit> units;
        QString failure;
        // A failure while loading the units is caught and kept as text, so the dialog never opens
        // with an empty list. For example, "Exception: timeout" is shown as "Gagal memuat daftar
        // UPT: timeout".
        try {
            const QList<QJsonObject> records = co_await _service().getUpts();
            for (const QJsonObject &r : records)
                units.append({r.value(QStringLiteral("id")).toString(), r.value(QStringLiteral("name")).toString()});
        } catch (const std::exception &e) {
            failure = StateHolder::failureText(e);
        }
        // The context widget may be destroyed while the units load; nothing more is shown then.
        if (!guard)
            co_return false;
        if (!failure.isEmpty()) {
            failure.remove(QStringLiteral("Exception: "));
            SnackBar::show(guard, QStringLiteral("Gagal memuat daftar UPT: ") + failure, SnackBar::Error);
            co_return false;
        }
        // The dialog's optional body goes unchanged to save(), together with the document the form
        // was opened with.
        std::optional<QJsonObject> body = co_await FitLaporanPemantauanFormDialog::show(context, document, units);
        if (!guard)
            co_return false;
        co_return co_await FitDocumentPageSupport::save<FitLaporanPemantauanService, M>(context, document, body);
    };
    c.columns = {
        {QStringLiteral("UPT"), [](const M &d) { return DesktopCell::strong(d.uptLabel()); }},
        {QStringLiteral("Tahun"), [](const M &d) { return DesktopCell::plain(d.tahun); }},
        {QStringLiteral("Link"), [](const M &d) { return FitDocumentPageSupport::linkCell(d.link); }},
        {QStringLiteral("Created"), [](const M &d) { return FitDocumentPageSupport::createdCell(d.created); }},
    };
    return c;
}
