// Synchronisation engine against a server with 10,000 field records, 30,000
// target-pest links and 10,000 photo records. Measures in one run:
//   (b) the pages of a first run fetched by the same client, nothing written
//   (a) a first run into a new database
//   (c) a second run right after it (it follows the server's change feed)
//   (d) a run after 1 % of the field records and photos changed
// and prints a/b, c/b, d/b, the event loop's longest stall during (a) and the
// peak memory of the process; beside them feed0 = c/a and feed1 = d/a (the
// resynchronisations against the first run of the same data) and
// feed0_bytes, the bytes the client received during (c).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMap>
#include <QTemporaryDir>
#include <QTextStream>

#include <QCoroTask>

#include <cstdio>
#include <ctime>

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <sys/resource.h>

#include "bench_util.h"
#include "core/network/db_helper.h"
#include "core/network/pb_filter.h"
#include "core/network/pocketbase_client.h"
#include "core/network/pocketbase_service.h"
#include "core/network/secret_store_memory.h"
#include "core/network/sync_service.h"
#include "support/await_task.h"
#include "support/test_server.h"

namespace
{

const QStringList kMasterTables = {"fit_regional",           "fit_upt",        "fit_bagian_sampel", "fit_ekosistem",
                                   "fit_golongan_komoditas", "fit_opt_target", "fit_tanaman",       "mst_provinsi",
                                   "mst_kabupaten",          "mst_kecamatan",  "mst_kelurahan"};

QTextStream out(stdout);

void say(const QString &line)
{
    out << line << Qt::endl;
}

// The filter each master table's first page is asked with, from the
// database as it is now (the way a run computes it).
QCoro::Task<QMap<QString, QString>> masterFilters(DbHelper &db)
{
    QMap<QString, QString> filters;
    for (const QString &table : kMasterTables) {
        DbQueryOptions newest;
        newest.orderBy = QStringLiteral("updated DESC");
        newest.limit = 1;
        const QList<QVariantMap> rows = co_await db.query(table, newest);
        QString filter;
        if (!rows.isEmpty() && !rows.first().value("updated").isNull()) {
            QVariantMap params;
            params.insert("since", rows.first().value("updated").toString());
            filter = pbFilter("updated > {:since}", params);
        }
        filters.insert(table, filter);
    }
    co_return filters;
}

QCoro::Task<qsizetype> readWhole(PocketBaseClient *client, QString collection)
{
    const PbListOptions options = SyncService::recordPullOptions(collection);
    qsizetype count = 0;
    for (int page = 1;; ++page) {
        const PbListResult result = co_await client->getList(collection, page, SyncService::FullListPageSize, options);
        count += result.items.size();
        if (result.items.size() < SyncService::FullListPageSize)
            break;
    }
    co_return count;
}

// The requests of a first run, answers parsed, nothing written.
QCoro::Task<qsizetype> fetchOnly(PocketBaseClient *client, QMap<QString, QString> filters)
{
    qsizetype count = 0;
    for (const QString &table : kMasterTables) {
        PbListOptions options;
        options.filter = filters.value(table);
        for (int page = 1;; ++page) {
            const PbListResult result = co_await client->getList(table, page, SyncService::MasterPageSize, options);
            count += result.items.size();
            if (result.items.size() < SyncService::MasterPageSize || page >= result.totalPages)
                break;
        }
    }
    count += co_await readWhole(client, "users");
    count += co_await readWhole(client, "fit_data_lapangan");
    count += co_await readWhole(client, "fit_data_opt_target");
    count += co_await readWhole(client, "fit_foto");
    co_return count;
}

// CPU time of this process (user and system), in ms.
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

QString ms(qint64 v)
{
    return QString::number(v) + QStringLiteral(" ms");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The engine logs one line per record; the measurement is of the engine.
    QLoggingCategory::setFilterRules(QStringLiteral("torvela.debug=false"));
    const int size = qEnvironmentVariableIntValue("TORVELA_BENCH_SYNC_SIZE") > 0
                         ? qEnvironmentVariableIntValue("TORVELA_BENCH_SYNC_SIZE")
                         : 10000;

    QElapsedTimer clock;
    clock.start();
    TestServer server(TestServer::Options{{"--size", QString::number(size), "--no-regions"}});
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "bench_sync: %s\n", qPrintable(error));
        return 1;
    }
    say(QStringLiteral("bench_sync: server with %1 field records ready after %2").arg(size).arg(ms(clock.elapsed())));
    const TestServer::Account account = server.createAccount(QStringLiteral("Pusat"));

    MemorySecretStore secrets;
    PocketBaseService service;
    awaitTask(service.initialize(QUrl(server.url()), &secrets));
    awaitTask(service.client()->authWithPassword("users", account.email, account.password));
    PocketBaseClient *client = service.client();

    QTemporaryDir dir;
    DbHelper db(dir.path());
    StallMeter stall;

    // A new database: opened and seeded before the measured runs.
    stall.start();
    clock.restart();
    awaitTask(db.database());
    stall.stop();
    say(QStringLiteral("open and seed a new database: %1, longest stall %2 ms")
            .arg(ms(clock.elapsed()))
            .arg(stall.worstMs(), 0, 'f', 1));

    const QMap<QString, QString> filters = awaitTask(masterFilters(db));

    // What reading one page of field records costs the client before any
    // engine code sees it: the JSON parse of the answer.
    {
        QUrl url = client->baseUrl();
        url.setPath(QStringLiteral("/api/collections/fit_data_lapangan/records"));
        const PbListOptions options = SyncService::recordPullOptions("fit_data_lapangan");
        QUrlQuery query;
        query.addQueryItem("page", "1");
        query.addQueryItem("perPage", "1000");
        query.addQueryItem("skipTotal", "1");
        query.addQueryItem("expand", options.expand);
        query.addQueryItem("fields", options.fields);
        url.setQuery(query);
        const QByteArray body = awaitTask(client->getBytes(url));
        const double t0 = threadCpuMs();
        const QJsonArray items = QJsonDocument::fromJson(body).object().value("items").toArray();
        QList<QJsonObject> records;
        for (const QJsonValue &v : items)
            records.append(v.toObject());
        say(QStringLiteral("parse of one page of %1 field records (%2 KB): %3 ms CPU")
                .arg(records.size())
                .arg(body.size() / 1024)
                .arg(threadCpuMs() - t0, 0, 'f', 1));
    }

    double cpu = processCpuMs();
    clock.restart();
    const qsizetype fetched = awaitTask(fetchOnly(client, filters));
    const qint64 b1 = clock.elapsed();
    say(QStringLiteral("(b) fetch only: %1, client CPU %2 ms (%3 records)")
            .arg(ms(b1))
            .arg(qRound(processCpuMs() - cpu))
            .arg(fetched));

    SyncService sync(service, db);
    stall.setContext([&] { return sync.syncStatus(); });
    stall.start();
    cpu = processCpuMs();
    clock.restart();
    awaitTask(sync.startSync());
    const qint64 a = clock.elapsed();
    const double cpuA = processCpuMs() - cpu;
    stall.stop();
    const double stallMs = stall.worstMs();
    say(QStringLiteral("(a) first run: %1, client CPU %5 ms, longest stall %2 ms (during \"%3\", %6 stalls over 50 "
                       "ms), status \"%4\"")
            .arg(ms(a))
            .arg(stallMs, 0, 'f', 1)
            .arg(stall.worstWhere(), sync.syncStatus())
            .arg(qRound(cpuA))
            .arg(stall.over50()));

    cpu = processCpuMs();
    const QMap<QString, int> stalls = stall.over50Where();
    for (auto it = stalls.cbegin(); it != stalls.cend(); ++it)
        say(QStringLiteral("    stalls over 50 ms while \"%1\": %2").arg(it.key()).arg(it.value()));

    // Where the second run spends its time, by status line.
    QList<QPair<QString, qint64>> phases;
    QElapsedTimer phaseClock;
    phaseClock.start();
    const auto phaseConnection = QObject::connect(&sync, &SyncService::syncStatusChanged, [&](const QString &status) {
        phases.append({status, phaseClock.restart()});
    });
    const qint64 bytesBefore = client->bytesReceived();
    clock.restart();
    awaitTask(sync.startSync());
    const qint64 c = clock.elapsed();
    const qint64 feed0Bytes = client->bytesReceived() - bytesBefore;
    QObject::disconnect(phaseConnection);
    for (qsizetype i = 1; i < phases.size(); ++i)
        if (phases.at(i).second >= 100)
            say(QStringLiteral("    %1 ms in \"%2\"").arg(phases.at(i).second).arg(phases.at(i - 1).first));
    say(QStringLiteral("(c) second run: %1, client CPU %2 ms, %3 bytes received")
            .arg(ms(c))
            .arg(qRound(processCpuMs() - cpu))
            .arg(feed0Bytes));

    // (d) 1 % of the field records and of their photos changed on the server.
    {
        const QString token = server.superuserToken();
        const int changes = qMax(1, size / 100);
        const auto lap = server.request(
            "GET", QStringLiteral("/api/collections/fit_data_lapangan/records?perPage=%1&fields=id").arg(changes), {},
            token);
        const auto foto = server.request(
            "GET", QStringLiteral("/api/collections/fit_foto/records?perPage=%1&fields=id").arg(changes), {}, token);
        for (const QJsonValue &item : lap.json.value("items").toArray())
            server.request("PATCH",
                           QStringLiteral("/api/collections/fit_data_lapangan/records/%1")
                               .arg(item.toObject().value("id").toString()),
                           QJsonObject{{"suhu", 31.5}}, token);
        for (const QJsonValue &item : foto.json.value("items").toArray())
            server.request(
                "PATCH",
                QStringLiteral("/api/collections/fit_foto/records/%1").arg(item.toObject().value("id").toString()),
                QJsonObject{{"latitude", -7.25}}, token);
        say(QStringLiteral("changed on the server: %1 field records, %2 photos")
                .arg(lap.json.value("items").toArray().size())
                .arg(foto.json.value("items").toArray().size()));
    }
    cpu = processCpuMs();
    clock.restart();
    awaitTask(sync.startSync());
    const qint64 d = clock.elapsed();
    say(QStringLiteral("(d) run after 1 % changed: %1, client CPU %2 ms").arg(ms(d)).arg(qRound(processCpuMs() - cpu)));

    clock.restart();
    awaitTask(fetchOnly(client, filters));
    const qint64 b2 = clock.elapsed();
    say(QStringLiteral("(b) fetch only again: %1").arg(ms(b2)));

    const double b = double(std::max<qint64>(1, std::min(b1, b2)));
    const auto local = awaitTask(db.query("fit_data_lapangan", DbQueryOptions{"is_synced = 1", {}, "", -1}));
    say(QStringLiteral("local field records: %1").arg(local.size()));

    const double first = double(std::max<qint64>(1, a));
    say(QStringLiteral("sync ratio=%1 incremental=%2 delta1=%3 stall_ms=%4 peak_mb=%5 feed0=%6 feed1=%7 feed0_bytes=%8")
            .arg(a / b, 0, 'f', 2)
            .arg(c / b, 0, 'f', 2)
            .arg(d / b, 0, 'f', 2)
            .arg(qRound(stallMs))
            .arg(qRound(peakMemoryMb()))
            .arg(c / first, 0, 'f', 4)
            .arg(d / first, 0, 'f', 4)
            .arg(feed0Bytes));
    return 0;
}
