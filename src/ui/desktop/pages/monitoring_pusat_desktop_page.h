#pragma once

#include "data/models/fit_view_report_model.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

class ChipRow;
class DesktopColumnFilterRow;
class DesktopDataTable;
class ProgressRing;
class QPushButton;
class QStackedWidget;

// One row of the monitoring grid: one lab test of a target pest of a field
// record, as the cells the grid shows.
struct MonitoringGridRow {
    QString id;    // the view record's id
    QString idLab; // the lab record's id, empty when there is none
    int no = 0;    // running number, from 1
    // One text per grid column; "No" holds the number as text, the two LHU
    // columns hold the file names (empty when none).
    QStringList cells;
};

// The rows of the monitoring grid. Rows are only ever appended (a further
// page) or replaced as a whole (a new year or a refresh), so a view over it
// keeps its scroll position, sorting and filters while pages arrive.
class MonitoringGridModel : public QAbstractTableModel
{
public:
    enum Column {
        ColNo,
        ColIdLab,
        ColNamaUser,
        ColUpt,
        ColRegional,
        ColKodeSampel,
        ColLokasi,
        ColInang,
        ColMetode,
        ColHasil,
        ColGolongan,
        ColTarget,
        ColTemuan,
        ColLhuMandiri,
        ColLhuKonfirmasi,
        ColCreatedAt,
        ColumnCount
    };
    // What sorting compares: numbers for "No", texts otherwise.
    static constexpr int SortRole = Qt::UserRole + 1;
    // The file name behind an LHU cell when it can be opened, else empty.
    static constexpr int LhuFileRole = Qt::UserRole + 2;

    struct ColumnInfo {
        QString title;
        QString key;
        int width;
    };
    static const QList<ColumnInfo> &columns();

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QList<MonitoringGridRow> rows);
    void appendRows(const QList<MonitoringGridRow> &rows);
    const QList<MonitoringGridRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<MonitoringGridRow> m_rows;
};

// "Monitoring Pusat": the national monitoring grid over the report view
// `view_report`, one row per lab test of a target pest, for one year, 50
// rows a page, newest first. Further pages are appended to the live grid on
// request ("Muat lebih banyak..."). The header of the grid sorts the rows
// loaded so far, and a filter row over the columns filters them. The two
// LHU columns open the lab's result report files in the browser, with a
// short-lived file token, since those files are protected.
//
// Object names: "monitoringPage", "yearChips" (chips "chip_{index}"),
// "refreshButton", "monitoringLoading", "monitoringGrid" (the
// DesktopDataTable), "columnFilterRow", "loadMoreStrip", "loadMoreButton",
// "loadMoreProgress".
class MonitoringPusatDesktopPage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int PageSize = 50;

    explicit MonitoringPusatDesktopPage(QWidget *parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    int selectedYear() const { return m_selectedYear; }
    QList<int> years() const { return m_years; }
    int currentPage() const { return m_currentPage; }
    bool hasMore() const { return m_hasMore; }
    bool gridReady() const { return m_gridReady; }
    MonitoringGridModel *model() const { return m_model; }
    DesktopDataTable *grid() const { return m_grid; }
    DesktopColumnFilterRow *filterRow() const { return m_filterRow; }

    QCoro::Task<void> _loadData(bool reset = false);
    static const QList<MonitoringGridModel::ColumnInfo> &_buildColumns();
    static QList<MonitoringGridRow> _buildRows(const QList<FitViewReportModel> &records, int offset);
    QCoro::Task<void> _openFile(QString fileName, QString labId);

    void selectYear(int year);

Q_SIGNALS:
    // After every change of the page state.
    void changed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void redraw();
    void openCell(const QModelIndex &proxyIndex);

    bool m_isLoading = true;
    bool m_isLoadingMore = false;
    int m_selectedYear = 2026;
    QList<int> m_years{2026, 2027, 2028};
    int m_currentPage = 1;
    bool m_hasMore = true;
    bool m_gridReady = false;
    int m_generation = 0;

    ChipRow *m_chips;
    QPushButton *m_refresh;
    QStackedWidget *m_body;
    DesktopDataTable *m_grid;
    MonitoringGridModel *m_model;
    DesktopColumnFilterRow *m_filterRow;
    QWidget *m_moreStrip;
    QPushButton *m_moreButton;
    ProgressRing *m_moreRing;
};
