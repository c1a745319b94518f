#pragma once

#include "data/models/fit_data_lapangan_model.h"

#include <QWidget>

class QLabel;

// The dark band at the top of a record's detail: the sample code in large
// white type and, with a location mark, "{latitude}, {longitude}" with 14
// decimals each.
//
// Object names: "detailHeaderKode", "detailHeaderCoordinates".
class FitDataLapanganDetailHeaderWidget : public QWidget
{
    Q_OBJECT
public:
    explicit FitDataLapanganDetailHeaderWidget(const FitDataLapanganModel &record, QWidget *parent = nullptr);

    void setRecord(const FitDataLapanganModel &record);
    static QString coordinatesText(double latitude, double longitude);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_kode;
    QLabel *m_coordinates;
};
