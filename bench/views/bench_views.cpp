// Server views on a seeded server, read over REST as a signed-in "Pusat"
// account the way the pages ask for them:
//   monitoring  view_report, 50 a page, newest field record first, with the total
//   lab list    view_lab_list, 20 a page, newest sampling first, with the total
//   export      the yearly report view read whole, 1,000 rows a page, each
//               page starting at the field record the previous one ended at
// Each is timed on a server with 5,000 and one with 50,000 field records
// (three target-pest links each). Printed ratios:
//   monitoring_ratio  sorted page with total / plain page without total (50,000)
//   lablist_ratio     the same for the lab list (50,000)
//   export_ratio      last full export page / first export page (50,000)
//   scale_ratio       monitoring request at 50,000 / at 5,000 (both servers
//                     running, the requests timed in turns)
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTextStream>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "support/test_server.h"

namespace
{

QTextStream out(stdout);

void say(const QString &line)
{
    out << line << Qt::endl;
}

struct Timing {
    double ms = 0;  // median of the runs
    int status = 0; // HTTP status of the last run
    qint64 total = -1;
    int items = 0;
};

// Median wall time of a GET over several runs (after one warm-up run).
Timing timeGet(TestServer &server, const QString &token, const QString &path, int runs = 15)
{
    Timing t;
    std::vector<double> times;
    for (int i = 0; i <= runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        const TestServer::Reply reply = server.request("GET", path, {}, token);
        const double ms = clock.nsecsElapsed() / 1e6;
        t.status = reply.status;
        t.total = reply.json.value(QStringLiteral("totalItems")).toInteger(-1);
        t.items = reply.json.value(QStringLiteral("items")).toArray().size();
        if (i > 0)
            times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    t.ms = times[times.size() / 2];
    return t;
}

// A request to one of the servers.
struct Probe {
    TestServer *server;
    QString token;
    QString path;
};

// Median wall times of several requests timed in turns, so that a change
// of the machine's load during the run touches all of them alike.
std::vector<Timing> timeTogether(const std::vector<Probe> &probes, int runs = 15)
{
    std::vector<Timing> timings(probes.size());
    std::vector<std::vector<double>> times(probes.size());
    for (int i = 0; i <= runs; ++i) {
        for (size_t p = 0; p < probes.size(); ++p) {
            QElapsedTimer clock;
            clock.start();
            const TestServer::Reply reply = probes[p].server->request("GET", probes[p].path, {}, probes[p].token);
            const double ms = clock.nsecsElapsed() / 1e6;
            timings[p].status = reply.status;
            timings[p].total = reply.json.value(QStringLiteral("totalItems")).toInteger(-1);
            timings[p].items = reply.json.value(QStringLiteral("items")).toArray().size();
            if (i > 0)
                times[p].push_back(ms);
        }
    }
    for (size_t p = 0; p < probes.size(); ++p) {
        std::sort(times[p].begin(), times[p].end());
        timings[p].ms = times[p][times[p].size() / 2];
    }
    return timings;
}

struct SizeResult {
    double monitoring = 0, monitoringPlain = 0;
    double labList = 0, labListPlain = 0;
    double exportFirst = 0, exportLast = 0;
    bool ok = true;
};

QString records(const QString &collection, const QString &query)
{
    return QStringLiteral("/api/collections/%1/records?%2").arg(collection, query);
}

// A seeded server and a signed-in "Pusat" account on it.
struct Site {
    int size = 0;
    std::unique_ptr<TestServer> server;
    QString token;
};

bool start(int size, int year, Site &site)
{
    QElapsedTimer clock;
    clock.start();
    site.size = size;
    site.server = std::make_unique<TestServer>(
        TestServer::Options{{"--size", QString::number(size), "--no-regions", "--year", QString::number(year)}});
    QString error;
    if (!site.server->start(&error)) {
        std::fprintf(stderr, "bench_views: %s\n", qPrintable(error));
        return false;
    }
    say(QStringLiteral("bench_views: server with %1 field records ready after %2 ms").arg(size).arg(clock.elapsed()));
    const TestServer::Account account = site.server->createAccount(QStringLiteral("Pusat"));
    site.token = site.server->signIn(account.email, account.password);
    if (site.token.isEmpty()) {
        std::fprintf(stderr, "bench_views: sign-in failed\n");
        return false;
    }
    return true;
}

const QString kMonitoring =
    QStringLiteral("/api/collections/view_report/records?page=1&perPage=50&sort=-lapangan_created");

bool measure(Site &site, int year, SizeResult &result)
{
    TestServer &server = *site.server;
    const QString token = site.token;
    say(QStringLiteral("bench_views: %1 field records").arg(site.size));

    auto report = [&](const QString &what, const Timing &t) {
        say(QStringLiteral("  %1: %2 ms (status %3, %4 items, total %5)")
                .arg(what)
                .arg(t.ms, 0, 'f', 1)
                .arg(t.status)
                .arg(t.items)
                .arg(t.total));
        if (t.status != 200 || t.items == 0)
            result.ok = false;
    };

    const std::vector<Timing> monitoringPair = timeTogether({
        {&server, token, kMonitoring},
        {&server, token, records("view_report", "page=1&perPage=50&skipTotal=1")},
    });
    const Timing &monitoring = monitoringPair[0], &monitoringPlain = monitoringPair[1];
    report(QStringLiteral("monitoring page, sorted, with total"), monitoring);
    report(QStringLiteral("monitoring page, plain, without total"), monitoringPlain);

    const std::vector<Timing> labListPair = timeTogether({
        {&server, token, records("view_lab_list", "page=1&perPage=20&sort=-tanggal_sampling")},
        {&server, token, records("view_lab_list", "page=1&perPage=20&skipTotal=1")},
    });
    const Timing &labList = labListPair[0], &labListPlain = labListPair[1];
    report(QStringLiteral("lab list page, sorted, with total"), labList);
    report(QStringLiteral("lab list page, plain, without total"), labListPlain);

    // The export reads the yearly view from the first page to the last,
    // each page starting where the one before ended (a filter on the field
    // record's time, the view's order; rows of that record already read are
    // dropped). The offset of PocketBase's `page` is shown for comparison.
    const QString yearly = QStringLiteral("view_report_%1").arg(year);
    const qint64 rows = monitoring.total;
    QString from; // lapangan_created the next page starts at
    QSet<QString> seenAtFrom;
    QString firstPath, lastFullPath;
    int pages = 0;
    qint64 exported = 0;
    for (;;) {
        QString path = records(yearly, "perPage=1000&skipTotal=1");
        if (!from.isEmpty())
            path += "&filter=" + QString::fromLatin1(
                                     QUrl::toPercentEncoding(QStringLiteral("lapangan_created >= \"%1\"").arg(from)));
        const TestServer::Reply reply = server.request("GET", path, {}, token);
        const QJsonArray items = reply.json.value(QStringLiteral("items")).toArray();
        if (reply.status != 200) {
            std::fprintf(stderr, "bench_views: export page failed (%d)\n", reply.status);
            return false;
        }
        ++pages;
        if (pages == 1)
            firstPath = path;
        if (items.size() == 1000)
            lastFullPath = path;
        QString last;
        QSet<QString> seenAtLast;
        int fresh = 0;
        for (const QJsonValue &v : items) {
            const QJsonObject row = v.toObject();
            const QString created = row.value(QStringLiteral("lapangan_created")).toString();
            const QString id = row.value(QStringLiteral("id")).toString();
            if (created == from && seenAtFrom.contains(id))
                continue;
            ++fresh;
            if (created != last) {
                last = created;
                seenAtLast.clear();
            }
            seenAtLast.insert(id);
        }
        exported += fresh;
        if (items.size() < 1000)
            break;
        if (fresh == 0) {
            std::fprintf(stderr, "bench_views: export stuck at %s\n", qPrintable(from));
            return false;
        }
        if (last == from)
            seenAtLast.unite(seenAtFrom);
        from = last;
        seenAtFrom = seenAtLast;
    }
    say(QStringLiteral("  %1: %2 rows read in %3 pages").arg(yearly).arg(exported).arg(pages));
    if (exported != rows) {
        std::fprintf(stderr, "bench_views: export read %lld rows, the view has %lld\n", exported, rows);
        result.ok = false;
    }
    const Timing first = timeGet(server, token, firstPath, 5);
    report(QStringLiteral("%1 first page").arg(yearly), first);
    const Timing last = timeGet(server, token, lastFullPath, 5);
    report(QStringLiteral("%1 last full page").arg(yearly), last);
    const qint64 lastPage = std::max<qint64>(1, (rows + 999) / 1000);
    const Timing byOffset =
        timeGet(server, token, records(yearly, QStringLiteral("page=%1&perPage=1000&skipTotal=1").arg(lastPage)), 3);
    report(QStringLiteral("%1 page %2 by offset (for comparison)").arg(yearly).arg(lastPage), byOffset);

    result.monitoring = monitoring.ms;
    result.monitoringPlain = monitoringPlain.ms;
    result.labList = labList.ms;
    result.labListPlain = labListPlain.ms;
    result.exportFirst = first.ms;
    result.exportLast = last.ms;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Every seeded record lies in the current year, up to today.
    const int year = QDate::currentDate().year();

    Site smallSite, largeSite;
    if (!start(5000, year, smallSite) || !start(50000, year, largeSite))
        return 1;
    SizeResult small, large;
    if (!measure(smallSite, year, small) || !measure(largeSite, year, large))
        return 1;
    if (!small.ok || !large.ok) {
        std::fprintf(stderr, "bench_views: a request failed or came back empty\n");
        return 1;
    }
    // The monitoring request on both servers in turns.
    const std::vector<Timing> scale = timeTogether({
        {smallSite.server.get(), smallSite.token, kMonitoring},
        {largeSite.server.get(), largeSite.token, kMonitoring},
    });
    say(QStringLiteral("monitoring request in turns: %1 ms at 5,000, %2 ms at 50,000")
            .arg(scale[0].ms, 0, 'f', 1)
            .arg(scale[1].ms, 0, 'f', 1));
    auto ratio = [](double a, double b) { return a / std::max(b, 0.001); };
    say(QStringLiteral("views monitoring_ratio=%1 lablist_ratio=%2 export_ratio=%3 scale_ratio=%4")
            .arg(ratio(large.monitoring, large.monitoringPlain), 0, 'f', 2)
            .arg(ratio(large.labList, large.labListPlain), 0, 'f', 2)
            .arg(ratio(large.exportLast, large.exportFirst), 0, 'f', 2)
            .arg(ratio(scale[1].ms, scale[0].ms), 0, 'f', 2));
    return 0;
}
