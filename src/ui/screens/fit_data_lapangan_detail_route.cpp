/*
 * Builds a detail screen without a parent for the record and stores the record's id in its
 * property "fitDataLapanganId".
 */
#include "ui/screens/fit_data_lapangan_detail_route.h"

#include "ui/screens/fit_data_lapangan_detail_screen.h"

QWidget *FitDataLapanganDetailRoute::build(const FitDataLapanganModel &record)
{
    QWidget *screen = new FitDataLapanganDetailScreen(record);
    screen->setProperty("fitDataLapanganId", record.id);
    return screen;
}
