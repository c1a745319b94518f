// Server views on a seeded server, read over REST as a signed-in "Pusat"
// account the way the pages ask for them:
//   monitoring  view_report, 50 a page, newest field record first, with the total
//   lab list    view_lab_list, 20 a page, newest sampling first, with the total
//   export      the yearly report view, 1,000 rows a page, first and last page
// Each is timed on a server with 5,000 and one with 50,000 field records
// (three target-pest links each). Printed ratios:
//   monitoring_ratio  sorted page with total / plain page without total (50,000)
//   lablist_ratio     the same for the lab list (50,000)
//   export_ratio      last export page / first export page (50,000)
//   scale_ratio       monitoring request at 50,000 / at 5,000
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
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
    double ms = 0;   // median of the runs
    int status = 0;  // HTTP status of the last run
    qint64 total = -1;
    int items = 0;
};

// Median wall time of a GET over several runs (after one warm-up run).
Timing timeGet(TestServer &server, const QString &token, const QString &path, int runs = 7)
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

bool measure(int size, int year, SizeResult &result)
{
    QElapsedTimer clock;
    clock.start();
    TestServer server(TestServer::Options{
        {"--size", QString::number(size), "--no-regions", "--year", QString::number(year)}});
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "bench_views: %s\n", qPrintable(error));
        return false;
    }
    say(QStringLiteral("bench_views: server with %1 field records ready after %2 ms").arg(size).arg(clock.elapsed()));
    const TestServer::Account account = server.createAccount(QStringLiteral("Pusat"));
    const QString token = server.signIn(account.email, account.password);
    if (token.isEmpty()) {
        std::fprintf(stderr, "bench_views: sign-in failed\n");
        return false;
    }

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

    const Timing monitoring =
        timeGet(server, token, records("view_report", "page=1&perPage=50&sort=-lapangan_created"));
    report(QStringLiteral("monitoring page, sorted, with total"), monitoring);
    const Timing monitoringPlain = timeGet(server, token, records("view_report", "page=1&perPage=50&skipTotal=1"));
    report(QStringLiteral("monitoring page, plain, without total"), monitoringPlain);

    const Timing labList =
        timeGet(server, token, records("view_lab_list", "page=1&perPage=20&sort=-tanggal_sampling"));
    report(QStringLiteral("lab list page, sorted, with total"), labList);
    const Timing labListPlain = timeGet(server, token, records("view_lab_list", "page=1&perPage=20&skipTotal=1"));
    report(QStringLiteral("lab list page, plain, without total"), labListPlain);

    const QString yearly = QStringLiteral("view_report_%1").arg(year);
    const qint64 rows = monitoring.total;
    const qint64 lastPage = std::max<qint64>(1, (rows + 999) / 1000);
    const Timing first = timeGet(server, token, records(yearly, "page=1&perPage=1000&skipTotal=1"), 5);
    report(QStringLiteral("%1 page 1 of %2").arg(yearly).arg(lastPage), first);
    const Timing last =
        timeGet(server, token, records(yearly, QStringLiteral("page=%1&perPage=1000&skipTotal=1").arg(lastPage)), 5);
    report(QStringLiteral("%1 page %2 of %2").arg(yearly).arg(lastPage), last);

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

    SizeResult small, large;
    if (!measure(5000, year, small) || !measure(50000, year, large))
        return 1;
    if (!small.ok || !large.ok) {
        std::fprintf(stderr, "bench_views: a request failed or came back empty\n");
        return 1;
    }
    auto ratio = [](double a, double b) { return a / std::max(b, 0.001); };
    say(QStringLiteral("views monitoring_ratio=%1 lablist_ratio=%2 export_ratio=%3 scale_ratio=%4")
            .arg(ratio(large.monitoring, large.monitoringPlain), 0, 'f', 2)
            .arg(ratio(large.labList, large.labListPlain), 0, 'f', 2)
            .arg(ratio(large.exportLast, large.exportFirst), 0, 'f', 2)
            .arg(ratio(large.monitoring, small.monitoring), 0, 'f', 2));
    return 0;
}
