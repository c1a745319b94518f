#pragma once

#include "data/models/fit_view_report_model.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QStackedWidget;
class QTableView;
class ReportsTableModel;

// The year's records on the reports page, chosen in this order: a spinner
// while loading; the error text in red; ReportsEmptyState when there are no
// records; otherwise a white card with the columns "No.", "Kode Sampel",
// "Provinsi" and "Status Lab" (widths 1 : 3 : 3 : 2) and one row per
// record, the lab status as a badge ("Selesai Uji" green, "Belum Uji"
// orange). Rows are drawn by a model and view, not one widget per cell.
//
// Object names: "reportsLoading", "reportsError", "reportsEmptyState",
// "reportsTable" (the card) with "reportsTableView" inside.
class ReportsTableWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ReportsTableWidget(QWidget *parent = nullptr);

    void setData(const QList<FitViewReportModel> &reports, bool isLoading, const QString &error);

    QTableView *view() const { return m_view; }
    // The name of the part shown now: "loading", "error", "empty" or "table".
    QString shownPart() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitColumns();

    QStackedWidget *m_stack;
    QLabel *m_error;
    QWidget *m_card;
    QTableView *m_view;
    ReportsTableModel *m_model;
};
