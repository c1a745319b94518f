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

    // Never fails: any failure is logged and gives an empty list.
    QCoro::Task<QList<FitViewReportModel>> getReportByLapanganId(QString idLapangan);

private:
    PocketBaseService &m_service;
};
