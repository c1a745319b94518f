#pragma once

#include "data/models/fit_data_lapangan_model.h"
#include "data/models/fit_foto_model.h"
#include "data/models/fit_view_report_model.h"
#include "data/services/pdf_report_document.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

class PocketBaseService;

// Master-data names by id, for records that carry only the id. Each answers
// nullopt for an id it does not know; an unset function knows none.
struct PdfNameLookup {
    std::function<std::optional<QString>(const QString &)> ekosistem;
    std::function<std::optional<QString>(const QString &)> tanaman;
    std::function<std::optional<QString>(const QString &)> bagianSampel;
};

// A finished sample report: its document name, what it shows and its bytes.
struct PdfReport {
    QString documentName; // "report_{kode}.pdf" or "sample_{kode}.pdf"
    PdfReportInput input;
    QByteArray bytes;
};

// Builds the A4 sample report of one field record. The document is drawn in
// a background worker; this service writes nothing to disk and shows
// nothing (the print preview belongs to the screens).
//
// Both entry points fail with AppException("Failed to export PDF:
// {failure}"); photos that cannot be read or fetched are left out without
// failing.
class PdfExportService
{
public:
    explicit PdfExportService(PocketBaseService &service, PdfNameLookup names = {});

    // From the report-view rows of one sample (title "Field Surveillance &
    // Lab Report"); `reports` must not be empty.
    QCoro::Task<PdfReport> exportFromViewReport(QStringList optTargets, QList<FitFotoModel> photos,
                                                QList<FitViewReportModel> reports);
    // From the field record alone (title "LAPORAN DETAIL SAMPEL").
    QCoro::Task<PdfReport> exportSampleDetail(QStringList optTargets, QList<FitFotoModel> photos,
                                              FitDataLapanganModel record);

    // The document input of each entry point, without the photos.
    PdfReportInput viewReportInput(const QStringList &optTargets, const QList<FitViewReportModel> &reports) const;
    PdfReportInput sampleDetailInput(const QStringList &optTargets, const FitDataLapanganModel &record) const;
    // The entries of one lab result.
    static PdfEntries labInfo(const FitViewReportModel &report);

    // The bytes of each photo that can be read: a local file that exists, or
    // a server file answering 200. Failures are logged and skipped.
    QCoro::Task<QList<QByteArray>> _prepareImages(QList<FitFotoModel> photos);
    // The document bytes, drawn in a background worker.
    static QCoro::Task<QByteArray> _generatePdfBytes(PdfReportInput input);

    // A date and time in the form "2026-03-05 08:01:02.123" with three more
    // digits of microseconds when not zero and "Z" for a UTC time.
    static QString standardDateTime(const QDateTime &time);
    // A number as the reports write it: the shortest text that reads back
    // to the same value, with ".0" on whole numbers ("106.8", "28.0").
    static QString numberText(double value);

private:
    QCoro::Task<PdfReport> build(PdfReportInput input, QList<FitFotoModel> photos, QString documentName,
                                 QString failureLog);
    QString nameOr(const QString &own, const QString &id,
                   const std::function<std::optional<QString>(const QString &)> &lookup) const;

    PocketBaseService &m_service;
    PdfNameLookup m_names;
};
