#pragma once

#include "data/models/fit_data_lapangan_model.h"

class QWidget;

// Where the capture flow goes once a new field record is saved: the
// detail screen of that record. The capture screen replaces itself with
// the widget built here. The widget carries the record's id in its
// property "fitDataLapanganId".
namespace FitDataLapanganDetailRoute
{

QWidget *build(const FitDataLapanganModel &record);

} // namespace FitDataLapanganDetailRoute
