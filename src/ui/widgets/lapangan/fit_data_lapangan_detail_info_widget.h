#pragma once

#include "data/models/fit_data_lapangan_model.h"
#include "data/services/pdf_export_service.h"

#include <QWidget>

class QVBoxLayout;

// "General Information" of a record: province to village, a divider, then
// ecosystem, plant and sample part. The last three show the record's own
// name, else the name found by its id in `names`, else "N/A".
//
// Object names: "infoValue_{label}" for each value ("infoValue_Provinsi").
class FitDataLapanganDetailInfoWidget : public QWidget
{
    Q_OBJECT
public:
    FitDataLapanganDetailInfoWidget(const FitDataLapanganModel &record, PdfNameLookup names, QWidget *parent = nullptr);

    void setRecord(const FitDataLapanganModel &record);
    // The name shown for an ecosystem, plant or sample part.
    static QString nameOrLookup(const QString &own, const QString &id,
                                const std::function<std::optional<QString>(const QString &)> &lookup);

private:
    void addRow(const QString &icon, const QString &label, const QString &value);

    PdfNameLookup m_names;
    QVBoxLayout *m_rows;
};
