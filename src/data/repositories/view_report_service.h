#pragma once

#include "data/models/fit_view_report_model.h"

#include <QList>
#include <QString>

#include <QCoroTask>

class PocketBaseService;

// The report rows (`view_report`) of one field record: one per target pest.
class ViewReportService
{
public:
    explicit ViewReportService(PocketBaseService &service) : m_service(service) {}

    // The filter for the rows of field records created in `year` (UTC).
    // Dates are compared as text with milliseconds, so the upper bound is
    // the first instant of the next year: a record of 23:59:59.500 on
    // 31 December is still in its year.
    static QString createdInYearFilter(int year);

    // Never fails: any failure is logged and gives an empty list.
    QCoro::Task<QList<FitViewReportModel>> getReportByLapanganId(QString idLapangan);

private:
    PocketBaseService &m_service;
};
