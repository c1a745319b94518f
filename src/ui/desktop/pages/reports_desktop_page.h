#pragma once

#include "data/models/fit_view_report_model.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class AuthProvider;
class ChipRow;
class DesktopPageScaffold;
class ProgressRing;
class QLabel;
class QPushButton;
class QStackedWidget;
class ReportsTableWidget;

// "Reports": the sampling records of a chosen year with their lab status
// (the first 50 the server gives), and the two workbook exports of the
// whole year.
//
// Nothing loads until a year is chosen; clicking the chosen year again
// clears it. "Export XLSX" shows while a year is chosen, "Rekap UPT" only
// for the roles the role rules allow; both are disabled while an export
// runs.
//
// Object names: "reportsPage", "yearChips" (chips "chip_{index}"),
// "exportButton", "exportProgress", "rekapButton", "reportsNoYear",
// "reportsTableWidget".
class ReportsDesktopPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PageSize = 50;

    explicit ReportsDesktopPage(QWidget *parent = nullptr);

    QList<int> years() const { return m_years; }
    std::optional<int> selectedYear() const { return m_selectedYear; }
    const QList<FitViewReportModel> &reports() const { return m_reports; }
    bool isLoading() const { return m_isLoading; }
    QString error() const { return m_error; }
    bool isExporting() const { return m_exporting; }

    QCoro::Task<void> _fetchReports(int year);
    void _handleYearSelected(std::optional<int> year);
    QCoro::Task<void> _handleExport();
    QCoro::Task<void> _handleExportRekap();
    void _setExporting(bool exporting);

Q_SIGNALS:
    // After every change of the page state.
    void changed();

private:
    void redraw();

    QPointer<AuthProvider> m_auth;
    QList<int> m_years{2026, 2027, 2028};
    std::optional<int> m_selectedYear;
    QList<FitViewReportModel> m_reports;
    bool m_isLoading = false;
    QString m_error;
    bool m_exporting = false;
    int m_loadGeneration = 0;

    DesktopPageScaffold *m_scaffold;
    ChipRow *m_chips;
    QPushButton *m_export;
    ProgressRing *m_exportRing;
    QPushButton *m_rekap;
    QStackedWidget *m_body;
    ReportsTableWidget *m_table;
};
