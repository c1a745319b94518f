// The in-memory join of the lab data service on benchmark-sized data:
// 10,000 field records, 30,000 target-pest links and 30,000 lab results on a
// real torvela-server. Prints the time of reading the three collections and
// of the join; the join must stay small next to the reading.
//
//   bench_join [--size N]
//
// Last line: "join join_ms=<n> read_ms=<n>".
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <QCoroTask>

#include <cstdio>
#include <ctime>
#include <exception>
#include <optional>

#include "core/network/pocketbase_service.h"
#include "core/network/secret_store_memory.h"
#include "data/repositories/uji_lab_service.h"
#include "support/test_server.h"

namespace
{

// Runs a task to its end inside QCoro::waitFor, which turns an event loop until the wrapper
// finishes. The wrapper catches anything the task throws and keeps it in error, so it is rethrown
// here on the caller's stack once the loop has returned. Because the rethrow comes first, the
// empty optional the wrapper yields on failure is never dereferenced.
template <typename T> T run(QCoro::Task<T> task)
{
    std::exception_ptr error;
    // The wrapper captures error and task by reference. That is sound only because waitFor does
    // not return before the wrapper has finished.
    auto wrapper = [&]() -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await task;
        } catch (...) {
            error = std::current_exception();
        }
        co_return std::nullopt;
    };
    std::optional<T> result = QCoro::waitFor(wrapper());
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

// Same scheme for tasks without a value. The wrapper's bool carries nothing; only error tells
// success from failure.
void run(QCoro::Task<void> task)
{
    std::exception_ptr error;
    auto wrapper = [&]() -> QCoro::Task<bool> {
        try {
            co_await task;
        } catch (...) {
            error = std::current_exception();
        }
        co_return true;
    };
    QCoro::waitFor(wrapper());
    if (error)
        std::rethrow_exception(error);
}

// CPU time of this thread in ms: steadier than wall time on a busy machine.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Seconds and nanoseconds both become milliseconds, e.g. 2 s and 500,000,000 ns give 2500 ms.
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Builds a 15-character id from lowercase letters and digits. bounded(36) yields 0 to 35, which
// are exactly the 36 letters and digits and never the array's terminating NUL.
QString randomId()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    for (int i = 0; i < 15; ++i)
        id.append(QLatin1Char(alphabet[QRandomGenerator::global()->bounded(36)]));
    return id;
}

// Adds lab results straight into the server's database until there are
// `wanted`: first one for each link without a result, then second results
// for links picked at random (so the join meets pairs with two results).
int topUpLabResults(const QString &databaseFile, int wanted)
{
    // Counts rows added by both passes below. The same counter also numbers kode_lab and sets
    // hasil_cek on every third row.
    int inserted = 0;
    {
        // The block around this connection lets db and both queries be destroyed before
        // removeDatabase is called, as Qt needs for a connection to be removed cleanly. The name
        // "bench" keeps it apart from any default connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
        db.setDatabaseName(databaseFile);
        // The server keeps running and may hold the SQLite file locked. A 30 s busy timeout makes
        // statements wait for the lock instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
        if (!db.open())
            qFatal("bench_join: cannot open %s: %s", qPrintable(databaseFile), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT count(*) FROM fit_data_laboratorium"));
        q.next();
        // Existing results count toward wanted. If there are already enough, both passes below add
        // nothing and the function returns 0.
        const int existing = q.value(0).toInt();

        struct Link {
            QString lapangan, opt, user, upt, regional;
            bool hasResult;
        };
        QList<Link> links;
        // Returns one row per link in rowid order, with the parent record's user, UPT and regional
        // copied onto the new results, plus a flag telling whether a result already exists for
        // that pair. Because of the inner join, links whose field record is missing are left out.
        q.exec(QStringLiteral(
            "SELECT t.id_data_lapangan, t.id_opt_target, l.id_user, l.id_upt, l.id_regional, "
            "EXISTS (SELECT 1 FROM fit_data_laboratorium x WHERE x.id_data_lapangan = t.id_data_lapangan "
            "AND x.id_opt_target = t.id_opt_target) FROM fit_data_opt_target t "
            "JOIN fit_data_lapangan l ON l.id = t.id_data_lapangan ORDER BY t.rowid"));
        while (q.next())
            links.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                          q.value(4).toString(), q.value(5).toBool()});
        // The second pass picks random links, so at least one link must exist.
        if (links.isEmpty())
            qFatal("bench_join: the server holds no target-pest links");

        // All inserts run in one transaction and are committed together at the end.
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO fit_data_laboratorium (id, id_user, id_upt, id_regional, id_data_lapangan, id_opt_target, "
            "kode_lab, hasil_cek, status_verifikasi, golongan_optk, created, updated) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'Pending', 'OPT', ?, ?)"));
        // Every added row gets the same UTC stamp as both created and updated.
        const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz'Z'"));
        auto add = [&](const Link &link) {
            insert.addBindValue(randomId());
            insert.addBindValue(link.user);
            insert.addBindValue(link.upt);
            insert.addBindValue(link.regional);
            insert.addBindValue(link.lapangan);
            insert.addBindValue(link.opt);
            insert.addBindValue(QStringLiteral("BENCH-%1").arg(inserted));
            // hasil_cek is true for the 1st, 4th, 7th row added, and so on (inserted 0, 3, 6).
            insert.addBindValue(inserted % 3 == 0);
            insert.addBindValue(stamp);
            insert.addBindValue(stamp);
            if (!insert.exec())
                qFatal("bench_join: insert failed: %s", qPrintable(insert.lastError().text()));
            ++inserted;
        };
        // First pass: one result for each link that has none, in rowid order, stopping once wanted
        // is reached. For example, with size 10000 there are 30,000 links and wanted is 30,000. If
        // no link has a result yet, this pass fills all of them and the random pass adds nothing.
        for (const Link &link : links) {
            if (existing + inserted >= wanted)
                break;
            if (!link.hasResult)
                add(link);
        }
        // Second pass: random links, possibly the same one several times. This gives pairs with
        // two or more results.
        while (existing + inserted < wanted)
            add(links.at(QRandomGenerator::global()->bounded(int(links.size()))));
        db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    return inserted;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    int size = 10000;
    const QStringList args = app.arguments();
    // Parses "--size N". A trailing "--size" with no value keeps 10000, and a non-numeric value
    // makes size 0.
    const qsizetype at = args.indexOf(QStringLiteral("--size"));
    if (at >= 0 && at + 1 < args.size())
        size = args.at(at + 1).toInt();

    std::printf("bench_join: seeding a server with %d field records ...\n", size);
    std::fflush(stdout);
    TestServer server(
        TestServer::Options{{QStringLiteral("--size"), QString::number(size), QStringLiteral("--no-regions")}});
    QString error;
    if (!server.start(&error))
        qFatal("bench_join: %s", qPrintable(error));
    // Targets three results per field record (30,000 for size 10000). They are written straight
    // into the running server's SQLite file.
    const int added = topUpLabResults(server.dataDir() + QStringLiteral("/data.db"), size * 3);
    std::printf("bench_join: %d lab results added\n", added);

    const TestServer::Account pusat = server.createAccount(QStringLiteral("Pusat"));
    MemorySecretStore secrets;
    PocketBaseService service;
    run(service.initialize(QUrl(server.url()), &secrets));
    const QString users = QStringLiteral("users");
    run(service.client()->authWithPassword(users, pusat.email, pusat.password));
    PocketBaseClient *client = service.client();

    // The three reads, as the service does them.
    QElapsedTimer timer;
    // read_ms covers the three full-list reads one after another, network and JSON parsing
    // included.
    timer.start();
    PbListOptions lapanganOpts;
    lapanganOpts.sort = QStringLiteral("-created");
    PbListOptions linkOpts;
    linkOpts.expand = QStringLiteral("id_opt_target");
    const QList<QJsonObject> lapangan = run(client->getFullList(QStringLiteral("fit_data_lapangan"), lapanganOpts));
    const QList<QJsonObject> links = run(client->getFullList(QStringLiteral("fit_data_opt_target"), linkOpts));
    const QList<QJsonObject> labs = run(client->getFullList(QStringLiteral("fit_data_laboratorium")));
    const qint64 readMs = timer.elapsed();
    std::printf("read lapangan=%lld links=%lld labs=%lld read_ms=%lld\n", qlonglong(lapangan.size()),
                qlonglong(links.size()), qlonglong(labs.size()), readMs);

    // The join, best of three.
    qint64 joinMs = -1;
    double joinCpuMs = -1;
    qsizetype paired = 0;
    // The best wall time and the best CPU time are kept separately, so they may come from
    // different rounds. paired is reset each round and ends with the last round's count.
    for (int round = 0; round < 3; ++round) {
        timer.restart();
        const double cpuStart = threadCpuMs();
        const QList<AggregatedUjiLabModel> joined = UjiLabService::_aggregate(lapangan, links, labs);
        const double cpu = threadCpuMs() - cpuStart;
        const qint64 ms = timer.elapsed();
        if (joinMs < 0 || ms < joinMs)
            joinMs = ms;
        if (joinCpuMs < 0 || cpu < joinCpuMs)
            joinCpuMs = cpu;
        paired = 0;
        for (const AggregatedUjiLabModel &item : joined)
            for (const OptTargetWithLab &target : item.optTargets)
                paired += target.labResult ? 1 : 0;
    }
    std::printf("joined links_with_result=%lld of %lld join_cpu_ms=%.0f\n", qlonglong(paired), qlonglong(links.size()),
                joinCpuMs);

    // For scale: the walk through all results per link, on the first 1,000
    // links only (the whole walk would take links x results steps).
    const qsizetype sample = qMin<qsizetype>(1000, links.size());
    timer.restart();
    const double walkCpuStart = threadCpuMs();
    qsizetype found = 0;
    // A linear scan of all results for each sampled link, stopping at the first match. With 1,000
    // links and 30,000 results that is at most 30 million comparisons.
    for (qsizetype i = 0; i < sample; ++i) {
        const QString l = links[i].value(QStringLiteral("id_data_lapangan")).toString();
        const QString o = links[i].value(QStringLiteral("id_opt_target")).toString();
        for (const QJsonObject &r : labs) {
            if (r.value(QStringLiteral("id_data_lapangan")).toString() == l &&
                r.value(QStringLiteral("id_opt_target")).toString() == o) {
                ++found;
                break;
            }
        }
    }
    const qint64 walkMs = timer.elapsed();
    const double walkCpuMs = threadCpuMs() - walkCpuStart;
    std::printf("walk sample_links=%lld walk_ms=%lld walk_cpu_ms=%.0f (found %lld)\n", qlonglong(sample), walkMs,
                walkCpuMs, qlonglong(found));
    // Compares the best join wall time with the one read. The ratio prints 0 when the read took
    // under 1 ms.
    std::printf("ratio join/read=%.3f\n", readMs > 0 ? double(joinMs) / double(readMs) : 0.0);
    std::printf("join join_ms=%lld read_ms=%lld\n", joinMs, readMs);
    return 0;
}
