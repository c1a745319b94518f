#pragma once

#include "data/models/fit_data_lapangan_model.h"
#include "data/models/fit_foto_model.h"
#include "data/models/fit_view_report_model.h"

#include <QList>
#include <QStringList>

#include <QCoroTask>

#include <optional>

class FitDataLapanganRepository;
class QWidget;

// The steps the record detail screen and the sampling detail panel share.
// Callers keep their busy flags and show the outcome; failures reach them.
namespace RecordActions
{

// Uploads the picture file at `path` as a photo of `record` (reduced and
// stamped by the repository). Pick the file with ImageFilePicker first.
QCoro::Task<FitFotoModel> uploadPhoto(FitDataLapanganRepository &repository, FitDataLapanganModel record, QString path);

// The report of the record in the print preview: from the report rows when
// there are any, from the record otherwise. Completes when the preview
// closes; fails with "Failed to export PDF: …".
QCoro::Task<void> exportPdf(QWidget *context, QStringList optTargets, QList<FitFotoModel> photos,
                            QList<FitViewReportModel> reports, FitDataLapanganModel record);

// The text of a failure without the "Exception: " prefix.
QString failureText(const std::exception &e);
// What a snack bar says about a failure: `prefix` followed by the failure's
// text, or, when the server's access rules refused the action, the refusal
// sentence alone ("Anda tidak berhak …").
QString shownFailure(const QString &prefix, const std::exception &e);

} // namespace RecordActions
