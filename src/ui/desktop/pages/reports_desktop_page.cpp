/*
 * Builds the reports page from a year chip row, two export buttons with a progress ring, and a
 * stacked body that shows either a "choose a year" label or the report table. Choosing a year goes
 * through _handleYearSelected, which keeps the chips in step and starts _fetchReports. That
 * coroutine loads one page of the view and writes its result back only if its generation number
 * still equals m_loadGeneration. Both exports hand ReportExportRunner a callback that sets
 * m_exporting through _setExporting. redraw derives every button's visibility and enabled state,
 * and the body page, from the page fields, then emits changed.
 */
#include "ui/desktop/pages/reports_desktop_page.h"

#include "core/di/injection.h"
#include "core/network/pocketbase_service.h"
#include "data/repositories/error_text.h"
#include "data/repositories/view_report_service.h"
#include "providers/auth_provider.h"
#include "providers/role_rules.h"
#include "ui/app_scope.h"
#include "ui/desktop/layout/desktop_page_scaffold.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/chip_row.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/progress_ring.h"
#include "ui/widgets/reports/report_export_runner.h"
#include "ui/widgets/reports/reports_table_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace
{

PocketBaseClient *backendClient()
{
    // Prefers the service that sl.tryGet yields; when that is null, the PocketBaseService
    // singleton is used instead.
    PocketBaseService *service = sl.tryGet<PocketBaseService>();
    return (service ? service : &PocketBaseService::instance())->client();
}

} // namespace

ReportsDesktopPage::ReportsDesktopPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reportsPage"));
    // Without an AppScope, m_auth stays null and redraw passes an empty role to RoleRules.
    if (AppScope *app = AppScope::of(parent))
        m_auth = app->authProvider();

    m_chips = new ChipRow;
    m_chips->setObjectName(QStringLiteral("yearChips"));
    // Deselection lets a second click on the chosen year clear it; the handler below maps a
    // negative index to no year.
    m_chips->setAllowDeselect(true);
    QList<ChipRow::Option> options;
    // Each chip is labelled with the year and carries the year as its value.
    for (int year : m_years)
        options.append({QString::number(year), year});
    m_chips->setOptions(options);
    m_chips->setStyleSheet(
        QStringLiteral(
            "QPushButton[chip=\"true\"] { background: #F0F7F9; color: %1; border-color: #F0F7F9; }"
            "QPushButton[chip=\"true\"]:checked { background: #003B46; color: white; border-color: #003B46; }")
            .arg(AppTheme::css(AppTheme::color(AppTheme::TextPrimary))));
    connect(m_chips, &ChipRow::selectionChanged, this, [this](int index) {
        // The index is mapped back through m_years. QList::value gives 0 for an out-of-range index
        // instead of failing.
        _handleYearSelected(index < 0 ? std::nullopt : std::optional<int>(m_years.value(index)));
    });

    m_export = new QPushButton(QStringLiteral("Export XLSX"));
    m_export->setObjectName(QStringLiteral("exportButton"));
    m_export->setIcon(DesktopIcons::icon(QStringLiteral("download"), Qt::white));
    m_export->setCursor(Qt::PointingHandCursor);
    connect(m_export, &QPushButton::clicked, this, [this] { _handleExport(); });
    // The ring is a child of the export button, so it is drawn over the button; redraw shows it
    // and positions it.
    m_exportRing = new ProgressRing(16, Qt::white, m_export);
    m_exportRing->setObjectName(QStringLiteral("exportProgress"));
    m_exportRing->hide();

    m_rekap = new QPushButton(QStringLiteral("Rekap UPT"));
    m_rekap->setObjectName(QStringLiteral("rekapButton"));
    m_rekap->setIcon(DesktopIcons::icon(QStringLiteral("table"), Qt::white));
    m_rekap->setCursor(Qt::PointingHandCursor);
    m_rekap->setStyleSheet(QStringLiteral("QPushButton { background: #1976D2; color: white; }"
                                          "QPushButton:hover { background: #1565C0; }"
                                          "QPushButton:disabled { background: #90CAF9; }"));
    connect(m_rekap, &QPushButton::clicked, this, [this] { _handleExportRekap(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scaffold =
        new DesktopPageScaffold(QStringLiteral("Reports"), QStringLiteral("Rekapitulasi data sampling dan hasil lab"),
                                {m_chips, m_export, m_rekap}, nullptr, this);
    layout->addWidget(m_scaffold);

    // Index 0 is the no-year label and index 1 is the table. redraw switches by these indices, so
    // the order of addWidget matters.
    m_body = new QStackedWidget(m_scaffold->bodyParent());
    m_scaffold->setBody(m_body);
    auto *noYear = new PlainLabel(QStringLiteral("Pilih tahun untuk melihat laporan"), m_body);
    noYear->setObjectName(QStringLiteral("reportsNoYear"));
    noYear->setAlignment(Qt::AlignCenter);
    noYear->setProperty("role", QStringLiteral("emptyText"));
    m_body->addWidget(noYear);
    m_table = new ReportsTableWidget(m_body);
    m_table->setObjectName(QStringLiteral("reportsTableWidget"));
    m_body->addWidget(m_table);

    // The first redraw hides both export buttons and shows the label, because no year is chosen
    // yet.
    redraw();
}

void ReportsDesktopPage::redraw()
{
    const bool chosen = m_selectedYear.has_value();
    const QString role = m_auth ? m_auth->currentRole() : QString();
    m_export->setVisible(chosen);
    m_export->setEnabled(!m_exporting);
    // The ring takes the icon's place while an export runs.
    m_export->setIcon(m_exporting ? QIcon() : DesktopIcons::icon(QStringLiteral("download"), Qt::white));
    m_exportRing->setVisible(m_exporting);
    // Sits 14px from the left and is centred vertically. For example, a 16-high ring on a 36-high
    // button is placed at y = (36 - 16) / 2 = 10.
    m_exportRing->move(14, (m_export->height() - m_exportRing->height()) / 2);
    // Rekap needs a chosen year and also the role permission; Export XLSX needs only the year.
    m_rekap->setVisible(chosen && RoleRules::canExportRekapUpt(role));
    m_rekap->setEnabled(!m_exporting);
    m_body->setCurrentIndex(chosen ? 1 : 0);
    // The table is fed only while it is the visible page. When no year is chosen, the cleared
    // fields are not pushed to it.
    if (chosen)
        m_table->setData(m_reports, m_isLoading, m_error);
    Q_EMIT changed();
}

void ReportsDesktopPage::_handleYearSelected(std::optional<int> year)
{
    // A repeated value, including a repeated clear, returns here without refetching. If the chip
    // updates below re-emit selectionChanged, this check also ends that second pass.
    if (year == m_selectedYear)
        return;
    m_selectedYear = year;
    if (!year) {
        // A load still running belongs to the year just cleared.
        ++m_loadGeneration;
        m_reports.clear();
        m_error.clear();
        m_isLoading = false;
        // The chips are cleared only if they still show a selection. This covers clears made from
        // code rather than by clicking the chip.
        if (m_chips->selectedIndex() != -1)
            m_chips->clearSelection();
        redraw();
        return;
    }
    // indexOf gives -1 for a year outside m_years, and that -1 is passed to setSelectedIndex
    // unchanged.
    const int index = int(m_years.indexOf(*year));
    if (m_chips->selectedIndex() != index)
        m_chips->setSelectedIndex(index);
    // The task is not awaited; the coroutine runs by itself and reports through redraw.
    _fetchReports(*year);
}

QCoro::Task<void> ReportsDesktopPage::_fetchReports(int year)
{
    // Guards against the page being destroyed while the request is awaited.
    QPointer<ReportsDesktopPage> self(this);
    // Each fetch takes a new generation number. Picking 2026 and then 2027 gives generations 1 and
    // 2, so when the late 2026 reply arrives, its 1 no longer matches 2 and it is dropped.
    const int generation = ++m_loadGeneration;
    m_isLoading = true;
    m_error.clear();
    m_reports.clear();
    // Shows the loading state before the request goes out.
    redraw();

    QList<FitViewReportModel> reports;
    std::optional<QString> failure;
    try {
        PbListOptions opts;
        opts.filter = ViewReportService::createdInYearFilter(year);
        const QString view = QStringLiteral("view_report");
        // Only page 1, with PageSize (50) records, is requested; any records beyond that are not
        // loaded.
        const PbListResult page = co_await backendClient()->getList(view, 1, PageSize, opts);
        for (const QJsonObject &record : page.items)
            reports.append(FitViewReportModel::fromJson(record));
    } catch (const std::exception &e) {
        // The error is kept in a local, because the page may be gone or stale when the await
        // returns.
        failure = errorText(e);
    }
    // self is tested first, because reading m_loadGeneration needs a live page.
    if (!self || generation != m_loadGeneration)
        co_return;
    m_isLoading = false;
    if (failure)
        m_error = QStringLiteral("Gagal memuat data: ") + *failure;
    else
        m_reports = reports;
    redraw();
}

QCoro::Task<void> ReportsDesktopPage::_handleExport()
{
    // Returns if no year is chosen or an export is already running; this guard also covers direct
    // calls while the buttons are disabled.
    if (!m_selectedYear || m_exporting)
        co_return;
    QPointer<ReportsDesktopPage> self(this);
    const int year = *m_selectedYear;
    // The callback holds a QPointer, so the runner can call it after the page is destroyed without
    // touching freed memory.
    ReportExportRunner::SetExporting flag = [self](bool on) {
        if (self)
            self->_setExporting(on);
    };
    co_await ReportExportRunner::exportToExcel(this, flag, year);
}

QCoro::Task<void> ReportsDesktopPage::_handleExportRekap()
{
    if (!m_selectedYear || m_exporting)
        co_return;
    QPointer<ReportsDesktopPage> self(this);
    const int year = *m_selectedYear;
    ReportExportRunner::SetExporting flag = [self](bool on) {
        if (self)
            self->_setExporting(on);
    };
    // The same flow as the XLSX export, but running the UPT recap export for the chosen year.
    co_await ReportExportRunner::exportToRekapUPT(this, flag, year);
}

void ReportsDesktopPage::_setExporting(bool exporting)
{
    // An unchanged value skips the redraw and the changed signal.
    if (exporting == m_exporting)
        return;
    m_exporting = exporting;
    redraw();
}
