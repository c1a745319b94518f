// Saves one field record with two target-pest links the way "Simpan offline"
// does, into the database folder given as the first argument, prints
// "SAVED {local id}" and then waits to be killed.
//
//   offline_save_child DIR TARGET_ID TARGET_ID

#include "core/network/db_helper.h"
#include "data/repositories/local/fit_data_lapangan_local_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>

namespace
{

QCoro::Task<void> saveAndWait(QString dir, QStringList targets)
{
    DbHelper *db = new DbHelper(dir, qApp);
    auto *store = new FitDataLapanganLocalStore(*db, QDir(dir).filePath(QStringLiteral("photos")));
    FitDataLapanganFields f;
    f.kodeSampelLapangan = QStringLiteral("KILLED-001");
    f.latitude = -6.5;
    f.longitude = 106.8;
    f.idProvinsi = QStringLiteral("32");
    f.namaProvinsi = QStringLiteral("JAWA BARAT");
    f.idKelurahan = QStringLiteral("3201011001");
    f.namaKelurahan = QStringLiteral("PAKANSARI");
    f.suhu = 28.0;
    try {
        const FitDataLapanganModel saved = co_await store->savePending(f, targets);
        std::printf("SAVED %s\n", qPrintable(saved.id));
    } catch (const std::exception &e) {
        std::printf("FAILED %s\n", e.what());
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    QTimer::singleShot(0, &app, [args] { saveAndWait(args.at(1), args.mid(2)); });
    return app.exec();
}
