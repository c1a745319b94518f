// Records captured without a connection, uploaded when the server returns.
// Each round:
//   (api)    N field records, each with two target-pest links and one photo
//            (~180 KB JPEG), created one request after another directly
//            through the REST client (the same client library the engine
//            uses): the baseline;
//   (engine) the same N captured offline through the local store (the path
//            "Simpan offline" and its photos take), then one synchronisation
//            run of the engine uploads them.
// The sides alternate from round to round; medians are compared. Printed:
// the upload's wall time (the run's upload phase, from its first upload
// status to its end) against the baseline, the whole run beside it, client
// and server CPU of both sides, the event loop's longest stall during the
// run (and, apart, the longest stretch of the loop thread's own CPU time
// between two turns, which a busy machine does not inflate), and the counts on the server after a second run (exactly N
// / 2N / N per round). Summary line:
//   offline ratio=R stall_ms=S records=N links=2N photos=N
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

#include "bench_util.h"
#include "core/network/db_helper.h"
#include "core/network/pocketbase_client.h"
#include "core/network/pocketbase_service.h"
#include "core/network/secret_store_memory.h"
#include "core/network/sync_service.h"
#include "core/utils/image_processor.h"
#include "data/repositories/local/fit_data_lapangan_local_store.h"
#include "support/await_task.h"
#include "support/test_server.h"

namespace
{

QTextStream out(stdout);

void say(const QString &line)
{
    // Qt::endl flushes after each line, so progress shows up while the long runs continue.
    out << line << Qt::endl;
}

double processCpuMs()
{
    // CPU of the whole process, all threads. Seconds and microseconds of user and system time are
    // summed into milliseconds.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The server process of `dataDir` (found by its command line), or 0.
qint64 serverPid(const QString &dataDir)
{
    // Checks every numeric /proc entry and returns the first process whose command line contains
    // both the data directory and "serve".
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = cmdline.readAll();
        if (line.contains(dataDir.toUtf8()) && line.contains("serve"))
            return pid;
    }
    // A pid of 0 makes otherCpuMs report -1 at both ends of a measurement, so the server CPU of a
    // round then prints as 0 ms.
    return 0;
}

// CPU time of another process (user and system), in ms; -1 when unknown.
double otherCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // Thanks to the short-circuit, no open is tried for a pid of 0 or below.
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The process name in parentheses may contain spaces, so splitting starts two characters past
    // the last ')', at the state field. In this list, indexes 11 and 12 are user and system time
    // in clock ticks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
    // Ticks become milliseconds through the tick rate, e.g. 250 ticks at 100 per second give 2500
    // ms.
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// A field picture with enough detail that the prepared photo lands near the
// preparation's size limit, as camera pictures do.
QByteArray fieldPicture()
{
    // A fixed seed gives the same picture on every run. Rows above 500 are brighter than the rest
    // (base 190 against 90). Per-pixel noise of 0 to 109 keeps the JPEG from compressing well.
    // Example: base 190 with noise 50 gives rgb(180, 215, 150).
    QImage image(1600, 1200, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int base = y < 500 ? 190 : 90;
            const int n = int(random.bounded(110));
            line[x] = qRgb(qBound(0, base - 60 + n, 255), qBound(0, base + n / 2, 255), qBound(0, base - 90 + n, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encodes the picture as JPEG at quality 92.
    image.save(&buffer, "JPEG", 92);
    return bytes;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Beside the wall-clock stall of StallMeter, what the event loop's thread
// did during its longest stall: computing (its own CPU time), waiting for a
// CPU that other processes held (the scheduler's run-queue wait), or neither
// (blocked in a system call such as a disk write). Also the longest stretch
// of its own CPU time between two turns of the loop, which a busy machine
// does not inflate.
class CpuStallMeter : public QObject
{
public:
    CpuStallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        // On each 5 ms tick, compares wall time and own CPU time with the previous tick. The worst
        // CPU stretch is tracked on its own. For the worst wall stretch, the CPU and run-queue
        // time of that same interval are kept.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const Sample now = sample();
            const double wall = now.wallMs - m_last.wallMs;
            const double cpu = now.cpuMs - m_last.cpuMs;
            m_worstCpuMs = std::max(m_worstCpuMs, cpu);
            if (wall > m_worstWallMs) {
                m_worstWallMs = wall;
                m_worstWallCpuMs = cpu;
                m_worstWallQueueMs = now.queueMs - m_last.queueMs;
            }
            m_last = now;
        });
    }
    void start()
    {
        // All figures are reset and a first sample is taken, so the first interval is measured
        // from start().
        m_worstCpuMs = m_worstWallMs = m_worstWallCpuMs = m_worstWallQueueMs = 0;
        m_clock.start();
        m_last = sample();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    // Unlike StallMeter::worstMs, this returns the longest stretch of own CPU time, not of wall
    // time.
    double worstMs() const { return m_worstCpuMs; }
    // The longest interval between two turns and how it was spent.
    QString worstStallBreakdown() const
    {
        // The rest is wall minus CPU minus queue wait, floored at 0. Example: an 80 ms gap with 30
        // ms CPU and 20 ms queue wait shows 30 ms idle or blocked.
        return QStringLiteral("%1 ms between two turns: %2 ms own CPU, %3 ms waiting for a CPU, %4 ms idle or blocked "
                              "(the 5 ms period included)")
            .arg(m_worstWallMs, 0, 'f', 1)
            .arg(m_worstWallCpuMs, 0, 'f', 1)
            .arg(m_worstWallQueueMs, 0, 'f', 1)
            .arg(std::max(0.0, m_worstWallMs - m_worstWallCpuMs - m_worstWallQueueMs), 0, 'f', 1);
    }

private:
    struct Sample {
        double wallMs = 0;
        double cpuMs = 0;
        double queueMs = 0;
    };
    Sample sample() const
    {
        Sample s;
        s.wallMs = double(m_clock.nsecsElapsed()) / 1e6;
        s.cpuMs = threadCpuMs();
        // This thread's time spent waiting on a run queue (ns), see
        // Documentation/scheduler/sched-stats.
        QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
        // If the file cannot be read, or lacks the second field, queueMs stays 0. All time off the
        // CPU then counts as idle or blocked.
        if (stat.open(QIODevice::ReadOnly))
            s.queueMs = stat.readAll().split(' ').value(1).toDouble() / 1e6;
        return s;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    Sample m_last;
    double m_worstCpuMs = 0;
    double m_worstWallMs = 0;
    double m_worstWallCpuMs = 0;
    double m_worstWallQueueMs = 0;
};

// Master ids taken from the local copy after the first run. main requires exactly two targets, so
// each record gets two links.
struct Masters {
    QString ekosistem, tanaman, bagian;
    QStringList targets; // two
};

// Holds the same values as recordFields, so both sides create equal records that differ only in
// their sample code.
QJsonObject recordBody(const TestServer::Account &account, const Masters &m, const QString &code)
{
    return QJsonObject{
        {QStringLiteral("kode_sampel_lapangan"), code},
        {QStringLiteral("latitude"), -6.4731},
        {QStringLiteral("longitude"), 106.8712},
        {QStringLiteral("id_user"), account.id},
        {QStringLiteral("id_upt"), account.idUpt},
        {QStringLiteral("id_regional"), account.idRegional},
        {QStringLiteral("id_provinsi"), QStringLiteral("32")},
        {QStringLiteral("nama_provinsi"), QStringLiteral("JAWA BARAT")},
        {QStringLiteral("id_kabupaten"), QStringLiteral("3201")},
        {QStringLiteral("nama_kabupaten"), QStringLiteral("KABUPATEN BOGOR")},
        {QStringLiteral("id_kecamatan"), QStringLiteral("320101")},
        {QStringLiteral("nama_kecamatan"), QStringLiteral("CIBINONG")},
        {QStringLiteral("id_kelurahan"), QStringLiteral("3201011001")},
        {QStringLiteral("nama_kelurahan"), QStringLiteral("PONDOK RAJEG")},
        {QStringLiteral("id_ekosistem"), m.ekosistem},
        {QStringLiteral("id_tanaman"), m.tanaman},
        {QStringLiteral("id_bagian_sampel"), m.bagian},
        {QStringLiteral("nama_ekosistem"), QStringLiteral("Lahan Sawah")},
        {QStringLiteral("nama_tanaman"), QStringLiteral("Padi - lokal")},
        {QStringLiteral("nama_bagian_sampel"), QStringLiteral("Daun")},
        {QStringLiteral("suhu"), 28.5},
        {QStringLiteral("kelembaban"), 80},
    };
}

FitDataLapanganFields recordFields(const TestServer::Account &account, const Masters &m, const QString &code)
{
    FitDataLapanganFields f;
    f.kodeSampelLapangan = code;
    f.latitude = -6.4731;
    f.longitude = 106.8712;
    f.idUser = account.id;
    f.idUpt = account.idUpt;
    f.idRegional = account.idRegional;
    f.idProvinsi = QStringLiteral("32");
    f.namaProvinsi = QStringLiteral("JAWA BARAT");
    f.idKabupaten = QStringLiteral("3201");
    f.namaKabupaten = QStringLiteral("KABUPATEN BOGOR");
    f.idKecamatan = QStringLiteral("320101");
    f.namaKecamatan = QStringLiteral("CIBINONG");
    f.idKelurahan = QStringLiteral("3201011001");
    f.namaKelurahan = QStringLiteral("PONDOK RAJEG");
    f.idEkosistem = m.ekosistem;
    f.idTanaman = m.tanaman;
    f.idBagianSampel = m.bagian;
    f.namaEkosistem = QStringLiteral("Lahan Sawah");
    f.namaTanaman = QStringLiteral("Padi - lokal");
    f.namaBagianSampel = QStringLiteral("Daun");
    f.suhu = 28.5;
    f.kelembaban = 80;
    return f;
}

// The baseline: every row created directly, one request after another.
QCoro::Task<void> createDirectly(PocketBaseClient *client, TestServer::Account account, Masters m, QString prefix,
                                 int count, QByteArray photo)
{
    const QString records = QStringLiteral("fit_data_lapangan");
    const QString links = QStringLiteral("fit_data_opt_target");
    const QString photos = QStringLiteral("fit_foto");
    // For each record, four requests one after another: the record, two links and the photo. With
    // 200 records that makes 800 requests. The photo sent is the already prepared JPEG.
    for (int i = 0; i < count; ++i) {
        const QJsonObject body = recordBody(account, m, prefix + QString::number(i));
        const QJsonObject record = co_await client->create(records, body);
        const QString id = record.value(QStringLiteral("id")).toString();
        for (const QString &target : m.targets) {
            const QJsonObject link{{QStringLiteral("id_data_lapangan"), id}, {QStringLiteral("id_opt_target"), target}};
            co_await client->create(links, link);
        }
        const QJsonObject photoBody{{QStringLiteral("id_data_lapangan"), id},
                                    {QStringLiteral("latitude"), -6.4731},
                                    {QStringLiteral("longitude"), 106.8712}};
        // The photo goes to the server under the field name "file" as image/jpeg.
        const QList<PbFile> files{
            PbFile{QStringLiteral("file"), QStringLiteral("photo.jpg"), photo, QStringLiteral("image/jpeg")}};
        co_await client->create(photos, photoBody, files);
    }
}

// Captured without a connection, as the form and the photo picker keep them.
QCoro::Task<qint64> captureOffline(FitDataLapanganLocalStore *store, TestServer::Account account, Masters m,
                                   QString prefix, int count, QByteArray picture)
{
    // Adds up the sizes of the photo files the store wrote, so main can print the average per
    // photo.
    qint64 photoBytes = 0;
    for (int i = 0; i < count; ++i) {
        const FitDataLapanganFields fields = recordFields(account, m, prefix + QString::number(i));
        // The record is saved as pending together with its two targets. The photo is then attached
        // to its local id.
        const FitDataLapanganModel record = co_await store->savePending(fields, m.targets);
        const FitFotoModel photo = co_await store->addPhoto(picture, record.id, -6.4731, 106.8712);
        photoBytes += QFileInfo(photo.fileName).size();
    }
    co_return photoBytes;
}

int countOnServer(TestServer &server, const QString &collection, const QString &filter)
{
    // Only totalItems is needed, so one item per page is enough. The filter is percent-encoded
    // because it holds spaces, quotes and '~'. The result is -1 when the answer has no totalItems.
    const QString path = QStringLiteral("/api/collections/%1/records?perPage=1&filter=%2")
                             .arg(collection, QString::fromUtf8(QUrl::toPercentEncoding(filter)));
    return server.request("GET", path, {}, server.superuserToken()).json.value(QStringLiteral("totalItems")).toInt(-1);
}

double median(QList<double> values)
{
    // Sorts a copy. An empty list gives 0, and an even count averages the middle two, e.g. 1, 3,
    // 5, 7 gives 4.
    std::sort(values.begin(), values.end());
    if (values.isEmpty())
        return 0;
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString ms(double v)
{
    return QString::number(qRound64(v)) + QStringLiteral(" ms");
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("torvela.debug=false"));
    // A variable that is missing or not above 0 falls back to the default: 200 records a round, 3
    // rounds.
    const int count = qEnvironmentVariableIntValue("TORVELA_BENCH_OFFLINE_RECORDS") > 0
                          ? qEnvironmentVariableIntValue("TORVELA_BENCH_OFFLINE_RECORDS")
                          : 200;
    const int rounds = qEnvironmentVariableIntValue("TORVELA_BENCH_OFFLINE_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("TORVELA_BENCH_OFFLINE_ROUNDS")
                           : 3;

    TestServer server(
        TestServer::Options{{QStringLiteral("--no-regions"), QStringLiteral("--records"), QStringLiteral("0")}});
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "bench_offline: %s\n", qPrintable(error));
        return 1;
    }
    // Found by scanning /proc for the command line of the server that serves this data directory.
    const qint64 pid = serverPid(server.dataDir());
    const TestServer::Account account = server.createAccount(QStringLiteral("User"));

    MemorySecretStore secrets;
    PocketBaseService service;
    awaitTask(service.initialize(QUrl(server.url()), &secrets));
    awaitTask(service.client()->authWithPassword(QStringLiteral("users"), account.email, account.password,
                                                 QStringLiteral("id_upt,id_regional")));
    PocketBaseClient *client = service.client();

    QTemporaryDir dir;
    DbHelper db(dir.path());
    SyncService sync(service, db);
    const QString photosDir = dir.filePath(QStringLiteral("photos"));
    // The store and the engine share one photo directory, so the run finds the files
    // captureOffline wrote.
    sync.setPhotosDirectory(photosDir);
    FitDataLapanganLocalStore store(db, photosDir);
    // This first run fills the local database with the master tables that firstId reads below.
    // Without it the master check would fail.
    const SyncOutcome first = awaitTask(sync.startSync());
    if (!first.succeeded()) {
        std::fprintf(stderr, "bench_offline: first synchronisation failed: %s\n", qPrintable(first.error));
        return 1;
    }

    // The masters the demo data holds (the local copy has them now).
    Masters m;
    // Returns up to two rows ordered by id. The first row's id serves ekosistem, tanaman and
    // bagian, and both rows serve the targets. An empty table gives an empty id, which the check
    // below catches.
    auto firstId = [&](const QString &table) {
        DbQueryOptions one;
        one.orderBy = QStringLiteral("id");
        one.limit = 2;
        return awaitTask(db.query(table, one));
    };
    m.ekosistem = firstId(QStringLiteral("fit_ekosistem")).value(0).value(QStringLiteral("id")).toString();
    m.tanaman = firstId(QStringLiteral("fit_tanaman")).value(0).value(QStringLiteral("id")).toString();
    m.bagian = firstId(QStringLiteral("fit_bagian_sampel")).value(0).value(QStringLiteral("id")).toString();
    for (const QVariantMap &row : firstId(QStringLiteral("fit_opt_target")))
        m.targets << row.value(QStringLiteral("id")).toString();
    if (m.ekosistem.isEmpty() || m.tanaman.isEmpty() || m.bagian.isEmpty() || m.targets.size() != 2) {
        std::fprintf(stderr, "bench_offline: the server has no master data\n");
        return 1;
    }

    const QByteArray picture = fieldPicture();
    // The API side uploads these prepared bytes directly. The offline side hands the raw picture
    // to the store.
    const QByteArray prepared =
        awaitTask(ImageProcessor::processImage(picture, QDateTime::currentDateTime(), -6.4731, 106.8712));
    say(QStringLiteral("bench_offline: %1 records a round, %2 rounds; picture %3 KB, prepared photo %4 KB")
            .arg(count)
            .arg(rounds)
            .arg(picture.size() / 1024)
            .arg(prepared.size() / 1024));

    StallMeter stall;
    stall.setContext([&] { return sync.syncStatus(); });
    CpuStallMeter cpuStall;
    QList<double> cpuStalls;
    // Each list gets one value per round from its own side.
    QList<double> apiWall, apiCpu, apiServerCpu, uploadWall, runWall, runCpu, runServerCpu, stalls;
    QStringList prefixes;
    for (int round = 0; round < rounds; ++round) {
        const QString apiPrefix = QStringLiteral("API%1-").arg(round);
        const QString offlinePrefix = QStringLiteral("OFF%1-").arg(round);
        // Only the offline prefixes are checked on the server at the end.
        prefixes << offlinePrefix;
        for (int side = 0; side < 2; ++side) {
            // Alternates which side runs first: round 0 starts with the API, round 1 with the
            // engine, and so on.
            const bool apiSide = (side == 0) == (round % 2 == 0);
            if (apiSide) {
                const double cpu0 = processCpuMs();
                const double server0 = otherCpuMs(pid);
                QElapsedTimer clock;
                clock.start();
                awaitTask(createDirectly(client, account, m, apiPrefix, count, prepared));
                apiWall << double(clock.elapsed());
                apiCpu << processCpuMs() - cpu0;
                apiServerCpu << otherCpuMs(pid) - server0;
                say(QStringLiteral("round %1 (api): %2, client CPU %3, server CPU %4")
                        .arg(round)
                        .arg(ms(apiWall.last()), ms(apiCpu.last()), ms(apiServerCpu.last())));
                continue;
            }
            QElapsedTimer clock;
            clock.start();
            const qint64 photoBytes = awaitTask(captureOffline(&store, account, m, offlinePrefix, count, picture));
            // Capture time is printed but kept out of both the run and the upload.
            const qint64 capture = clock.elapsed();

            // The run, with the time its upload phase starts.
            QElapsedTimer run;
            qint64 uploadStart = -1;
            // uploadStart is set once, at the first status starting with "Pushing", measured from
            // the start of the run. It stays -1 if no such status comes.
            const auto watch = QObject::connect(&sync, &SyncService::syncStatusChanged, [&](const QString &status) {
                if (uploadStart < 0 && status.startsWith(QStringLiteral("Pushing")))
                    uploadStart = run.elapsed();
            });
            const double cpu0 = processCpuMs();
            const double server0 = otherCpuMs(pid);
            // Both meters cover only the synchronisation run, not the capture before it.
            stall.start();
            cpuStall.start();
            run.start();
            const SyncOutcome outcome = awaitTask(sync.startSync());
            const qint64 total = run.elapsed();
            stall.stop();
            cpuStall.stop();
            cpuStalls << cpuStall.worstMs();
            QObject::disconnect(watch);
            if (!outcome.succeeded())
                say(QStringLiteral("round %1: the run failed: %2").arg(round).arg(outcome.error));
            runWall << double(total);
            // The upload phase runs from uploadStart to the end. Without a "Pushing" status, the
            // whole run counts as upload.
            uploadWall << double(total - qMax<qint64>(0, uploadStart));
            runCpu << processCpuMs() - cpu0;
            runServerCpu << otherCpuMs(pid) - server0;
            stalls << stall.worstMs();
            say(QStringLiteral("round %1 (engine): capture %2 (photos %3 KB each), run %4, upload %5, client CPU %6, "
                               "server CPU %7, longest stall %8 ms during \"%9\" (%10; longest own CPU between two "
                               "turns %11 ms)")
                    .arg(round)
                    .arg(ms(double(capture)))
                    .arg(photoBytes / qMax(1, count) / 1024)
                    .arg(ms(runWall.last()), ms(uploadWall.last()), ms(runCpu.last()), ms(runServerCpu.last()))
                    .arg(stalls.last(), 0, 'f', 1)
                    .arg(stall.worstWhere())
                    .arg(cpuStall.worstStallBreakdown())
                    .arg(cpuStalls.last(), 0, 'f', 1));
        }
    }

    // A second upload creates nothing more.
    const SyncOutcome again = awaitTask(sync.startSync());
    // The run that follows all rounds. The counts below are taken after it.
    if (!again.succeeded())
        say(QStringLiteral("second run failed: %1").arg(again.error));
    // The expected counts stay unless some prefix differs, in which case that prefix's counts are
    // printed. When several differ, the last one wins.
    int records = count, links = 2 * count, photos = count;
    for (const QString &prefix : prefixes) {
        // "~" is PocketBase's contains match, so the prefix matches every code of that round.
        const QString own = QStringLiteral("kode_sampel_lapangan ~ '%1'").arg(prefix);
        // Links and photos are counted through their parent record's sample code.
        const QString parent = QStringLiteral("id_data_lapangan.kode_sampel_lapangan ~ '%1'").arg(prefix);
        const int r = countOnServer(server, QStringLiteral("fit_data_lapangan"), own);
        const int l = countOnServer(server, QStringLiteral("fit_data_opt_target"), parent);
        const int p = countOnServer(server, QStringLiteral("fit_foto"), parent);
        say(QStringLiteral("on the server for %1*: %2 records, %3 links, %4 photos").arg(prefix).arg(r).arg(l).arg(p));
        if (r != count || l != 2 * count || p != count) {
            records = r;
            links = l;
            photos = p;
        }
    }

    // Floored at 1 ms so the ratios never divide by zero.
    const double api = std::max(1.0, median(apiWall));
    say(QStringLiteral("medians: api %1 (client CPU %2, server CPU %3); upload %4, whole run %5 (client CPU %6, "
                       "server CPU %7)")
            .arg(ms(api), ms(median(apiCpu)), ms(median(apiServerCpu)), ms(median(uploadWall)), ms(median(runWall)),
                 ms(median(runCpu)), ms(median(runServerCpu))));
    // The two lambdas join the per-round values with commas, e.g. "12,40,9".
    say(QStringLiteral("run/api %1, client cpu ratio %2, server cpu ratio %3, stalls per round %4 (own CPU %5)")
            .arg(median(runWall) / api, 0, 'f', 2)
            .arg(median(runCpu) / std::max(1.0, median(apiCpu)), 0, 'f', 2)
            .arg(median(runServerCpu) / std::max(1.0, median(apiServerCpu)), 0, 'f', 2)
            .arg([&] {
                QStringList s;
                for (double v : stalls)
                    s << QString::number(qRound(v));
                return s.join(QLatin1Char(','));
            }())
            .arg([&] {
                QStringList s;
                for (double v : cpuStalls)
                    s << QString::number(qRound(v));
                return s.join(QLatin1Char(','));
            }()));
    // stalls holds one value per round and rounds is at least 1, so max_element always finds an
    // element.
    say(QStringLiteral("offline ratio=%1 stall_ms=%2 records=%3 links=%4 photos=%5")
            .arg(median(uploadWall) / api, 0, 'f', 2)
            .arg(qRound(*std::max_element(stalls.begin(), stalls.end())))
            .arg(records)
            .arg(links)
            .arg(photos));
    return 0;
}
