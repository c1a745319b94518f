// The full-report workbook of a large year: ReportExportService turning
// 50,000 report records into cells and writing the workbook in its worker
// (temporary file, rename), against a plain libxlsxwriter loop writing the
// same cells with the same options, in the same run. Each side runs in a
// child process of its own, five times by default; medians are printed.
// The two take turns at going first, and every child starts after the
// files written before it are on disk (sync), so neither side pays for the
// other's pages being written back while it runs.
//
//   bench_xlsx [--rows N] [--runs N]
//
// Our side is timed from the first record to the file in place, without the
// making of the test records (done in a worker, standing in for the
// server); records arrive in pages of 1000, as they do from the server, so
// only one page of JSON maps is alive at a time. Its
// peak memory is the child's VmHWM, its stall the longest time the event
// loop was held while the export ran.
//
// Summary line: "xlsx ratio=R peak_mb=M stall_ms=S" (goals: R <= 1.2,
// M <= 200, S <= 50), R from the medians of the clock times. The CPU times
// of both sides (and their ratio) are printed on the line before: on a
// machine busy with other work they are the steadier comparison. Each run's
// line also gives the minor page faults of each side's timed part.
//
//   bench_xlsx --instructions [--rows N]
//
// counts instead the instructions of each side's timed part once, under
// valgrind's callgrind (our side: the records into cells and the writing;
// the plain side: its loop), and prints "xlsx instructions ... ir_ratio=R":
// unlike times, the counts hardly move with other work on the machine.
// About 50 times slower; --rows 10000 keeps it near a minute.
#include "bench_util.h"

#include "data/services/report_export_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int PageSize = ReportExportService::PageSize;

// CPU time in ms of this thread, or of the whole process: on a machine
// shared with other work, CPU time says more than the clock.
double cpuMs(int who)
{
    rusage u{};
    getrusage(who, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Minor page faults of this process so far.
long minorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// One record of the report view as the server sends it, made from its
// index alone (the same record on both sides).
QJsonObject record(int i)
{
    QRandomGenerator rng(quint32(i) * 2654435761u + 17);
    static const char *places[][4] = {{"Latiung", "Teupah Selatan", "Simeulue", "Aceh"},
                                      {"Cibeunying", "Cimenyan", "Bandung", "Jawa Barat"},
                                      {"Kuta", "Kuta", "Badung", "Bali"}};
    static const char *golongan[] = {"A1", "A2 dalam daerah sebar", "A2 luar daerah sebar", "OPT"};
    const auto &p = places[i % 3];
    const bool tested = rng.bounded(4) != 0;
    QJsonObject r{
        {"collectionId", "pbc_3046519471"},
        {"collectionName", "view_report_2026"},
        {"id", QStringLiteral("t%1").arg(i, 14, 10, QLatin1Char('0'))},
        {"id_user", QStringLiteral("u%1").arg(i % 97, 14, 10, QLatin1Char('0'))},
        {"nama_user", QStringLiteral("Petugas Lapangan %1").arg(i % 97)},
        {"id_upt", "bbkhitjawabarat"},
        {"nama_upt", "BBKHIT Jawa Barat"},
        {"id_regional", "regional0000003"},
        {"nama_regional", "Regional III"},
        {"kode_sampel_lapangan", QStringLiteral("15062026-BDG-PAD-%1").arg(i % 1000, 3, 10, QLatin1Char('0'))},
        {"latitude", -6.9 - rng.bounded(1000) / 10000.0},
        {"longitude", 107.6 + rng.bounded(1000) / 10000.0},
        {"id_provinsi", "32"},
        {"nama_provinsi", p[3]},
        {"id_kabupaten", "3273"},
        {"nama_kabupaten", p[2]},
        {"id_kecamatan", "327301"},
        {"nama_kecamatan", p[1]},
        {"id_kelurahan", "3273011001"},
        {"nama_kelurahan", p[0]},
        {"id_ekosistem", "ekosistem000001"},
        {"id_tanaman", "tanaman00000001"},
        {"id_bagian_sampel", "bagiansampel001"},
        {"suhu", 24 + rng.bounded(100) / 10.0},
        {"kelembaban", double(60 + rng.bounded(35))},
        {"lapangan_created", "2026-06-15 08:00:00.000Z"},
        {"lapangan_updated", "2026-06-15 08:00:00.000Z"},
        {"nama_ekosistem", "Sawah"},
        {"nama_tanaman", "Padi - lokal"},
        {"nama_bagian_sampel", "Daun"},
        {"id_opt_target", "opttarget000001"},
        {"nama_opt_target", "Xanthomonas oryzae pv. oryzae"},
        {"lab_created", QJsonValue::Null},
        {"lab_updated", QJsonValue::Null},
        {"id_lapangan", QStringLiteral("f%1").arg(i, 14, 10, QLatin1Char('0'))},
    };
    if (tested) {
        r.insert("id_lab", QStringLiteral("l%1").arg(i, 14, 10, QLatin1Char('0')));
        r.insert("idLaboratorium", r.value("id_lab"));
        r.insert("tgl_periksa", "2026-06-20 09:00:00.000Z");
        r.insert("kode_lab", QStringLiteral("LAB-%1").arg(i));
        r.insert("hasil_cek", rng.bounded(3) == 0);
        r.insert("status_verifikasi", "Verified");
        r.insert("verified_by", "pusat0000000001");
        r.insert("verified_by_name", "Verifikator Pusat");
        r.insert("verified_at", "2026-06-22 10:00:00.000Z");
        r.insert("metode_uji", "PCR (Convent)");
        r.insert("optk", true);
        r.insert("golongan_optk", golongan[i % 4]);
        r.insert("nama_optk", "Xanthomonas oryzae pv. oryzae");
        r.insert("tipe_pengujian", "Mandiri");
        r.insert("lab_pengujian", "Laboratorium BBKHIT Jawa Barat");
        r.insert("lab_konfirmasi", QJsonValue::Null);
        r.insert("is_konfirmasi", false);
        r.insert("alasan", QJsonValue::Null);
    }
    return r;
}

QList<QJsonObject> page(int first, int rows)
{
    QList<QJsonObject> out;
    for (int i = first; i < qMin(first + PageSize, rows); ++i)
        out << record(i);
    return out;
}

// Ours: pages of records into cells on the event loop (yielding between
// pages, as network replies do), then the worker writes the workbook.
QCoro::Task<void> ours(int rows, QString path, double *ms, double *convertMs, double *cpu, long *faults)
{
    QElapsedTimer clock;
    qint64 spent = 0;
    double cpuSpent = 0;
    ReportSheet sheet;
    sheet.kind = ReportExportKind::report;
    for (int first = 0; first < rows; first += PageSize) {
        // Not timed, and off the event loop: the server's part.
        auto make = [first, rows] { return page(first, rows); };
        QFuture<QList<QJsonObject>> made = QtConcurrent::run(make);
        const QList<QJsonObject> records = co_await made;
        clock.start();
        const double before = cpuMs(RUSAGE_THREAD);
        const long faultsBefore = minorFaults();
        for (const QJsonObject &r : records)
            sheet.addRecord(r);
        spent += clock.nsecsElapsed();
        cpuSpent += cpuMs(RUSAGE_THREAD) - before;
        *faults += minorFaults() - faultsBefore;
    }
    *convertMs = spent / 1e6;
    clock.start();
    const double before = cpuMs(RUSAGE_SELF);
    const long faultsBefore = minorFaults();
    co_await ReportExportService::writeWorkbook(std::move(sheet), path);
    spent += clock.nsecsElapsed();
    cpuSpent += cpuMs(RUSAGE_SELF) - before;
    *faults += minorFaults() - faultsBefore;
    *ms = spent / 1e6;
    *cpu = cpuSpent;
}

int runOurs(int rows, const QString &path)
{
    StallMeter stalls;
    double ms = 0;
    double convertMs = 0;
    double cpu = 0;
    long faults = 0;
    bool done = false;
    QTimer::singleShot(0, [&] {
        stalls.start();
        [](int rows, QString path, double *ms, double *convertMs, double *cpu, long *faults,
           bool *done) -> QCoro::Task<void> {
            try {
                co_await ours(rows, path, ms, convertMs, cpu, faults);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "export failed: %s\n", e.what());
                *ms = -1;
            }
            *done = true;
            QCoreApplication::quit();
        }(rows, path, &ms, &convertMs, &cpu, &faults, &done);
    });
    QCoreApplication::exec();
    stalls.stop();
    if (!done || ms < 0 || !QFile::exists(path))
        return 1;
    std::printf("ours_ms=%.1f ours_cpu_ms=%.1f convert_ms=%.1f ours_faults=%ld peak_mb=%.1f stall_ms=%.1f\n", ms, cpu,
                convertMs, faults, peakMemoryMb(), stalls.worstMs());
    return 0;
}

// The plain loop: the same cells, prepared beforehand, written straight
// with libxlsxwriter and the same options. Kept out of line: the
// instruction count starts and stops at it.
[[gnu::noinline]] bool writePlain(const QByteArray &path, const std::vector<std::string> &titles,
                                  const std::vector<std::vector<std::string>> &cells)
{
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(path.constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);
    for (size_t c = 0; c < titles.size(); ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), titles[c].c_str(), nullptr);
    for (size_t r = 0; r < cells.size(); ++r) {
        worksheet_write_number(sheet, lxw_row_t(r + 1), 0, double(r + 1), nullptr);
        for (size_t c = 0; c < cells[r].size(); ++c) {
            if (!cells[r][c].empty())
                worksheet_write_string(sheet, lxw_row_t(r + 1), lxw_col_t(c + 1), cells[r][c].c_str(), nullptr);
        }
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

int runPlain(int rows, const QString &path)
{
    std::vector<std::vector<std::string>> cells;
    cells.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        std::vector<std::string> row;
        for (const QString &c : ReportExportService::reportCells(record(i)))
            row.push_back(c.toStdString());
        cells.push_back(std::move(row));
    }
    std::vector<std::string> titles;
    for (const QString &t : ReportExportService::reportTitles())
        titles.push_back(t.toStdString());

    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = cpuMs(RUSAGE_SELF);
    const long faultsBefore = minorFaults();
    if (!writePlain(QFile::encodeName(path), titles, cells))
        return 1;
    const double ms = clock.nsecsElapsed() / 1e6;
    const double cpu = cpuMs(RUSAGE_SELF) - cpuBefore;
    std::printf("plain_ms=%.1f plain_cpu_ms=%.1f plain_faults=%ld\n", ms, cpu, minorFaults() - faultsBefore);
    return 0;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double field(const QByteArray &out, const QString &name)
{
    const QRegularExpression re(name + QStringLiteral("=([0-9.]+)"));
    const auto m = re.match(QString::fromUtf8(out));
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

// Each side once under callgrind, counting only its timed part.
int countInstructions(int rows, const QTemporaryDir &dir)
{
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty()) {
        std::fprintf(stderr, "bench_xlsx: --instructions needs valgrind (scripts/setup installs it)\n");
        return 2;
    }
    const QRegularExpression collected(QStringLiteral("Collected : ([0-9]+)"));
    auto count = [&](const QString &which, const QStringList &timed) -> double {
        QStringList args = {QStringLiteral("--tool=callgrind"),
                            QStringLiteral("--callgrind-out-file=") + dir.filePath(QStringLiteral("cg.") + which)};
        for (const QString &function : timed)
            args << QStringLiteral("--toggle-collect=") + function;
        args << QCoreApplication::applicationFilePath() << QStringLiteral("--rows") << QString::number(rows)
             << QStringLiteral("--side") << which << QStringLiteral("--out")
             << dir.filePath(which + QStringLiteral(".xlsx"));
        QProcess p;
        p.start(valgrind, args);
        const bool finished = p.waitForFinished(1800000);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        const auto m = collected.match(err);
        if (!finished || p.exitCode() != 0 || !m.hasMatch()) {
            std::fprintf(stderr, "bench_xlsx: the %s side failed under valgrind: %s\n", qPrintable(which),
                         qPrintable(err.right(2000)));
            return -1;
        }
        return m.captured(1).toDouble();
    };
    const double plain = count(QStringLiteral("plain"), {QStringLiteral("*writePlain*")});
    const double mine = count(QStringLiteral("ours"), {QStringLiteral("ReportSheet::addRecord*"),
                                                       QStringLiteral("ReportExportService::_generateWorkbook*")});
    if (plain <= 0 || mine <= 0)
        return 1;
    std::printf("xlsx instructions rows=%d plain=%.0f ours=%.0f ir_ratio=%.3f\n", rows, plain, mine, mine / plain);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption rowsOption(QStringLiteral("rows"), QString(), QStringLiteral("N"),
                                        QStringLiteral("50000"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QString(), QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption side(QStringLiteral("side"), QString(), QStringLiteral("ours|plain"));
    const QCommandLineOption out(QStringLiteral("out"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption instructions(QStringLiteral("instructions"));
    parser.addOptions({rowsOption, runsOption, side, out, instructions});
    parser.process(app);
    const int rows = parser.value(rowsOption).toInt();
    if (parser.isSet(side))
        return parser.value(side) == QLatin1String("ours") ? runOurs(rows, parser.value(out))
                                                           : runPlain(rows, parser.value(out));

    QTemporaryDir dir;
    if (parser.isSet(instructions))
        return countInstructions(rows, dir);
    QList<double> oursMs, plainMs, oursCpu, plainCpu, peaks, stalls;
    auto child = [&](const QString &which) -> QByteArray {
        ::sync();
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--rows"), QString::number(rows), QStringLiteral("--side"), which,
                 QStringLiteral("--out"), dir.filePath(which + QStringLiteral(".xlsx"))});
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            std::fprintf(stderr, "bench_xlsx: the %s side failed: %s\n", qPrintable(which),
                         p.readAllStandardError().constData());
            return {};
        }
        return p.readAllStandardOutput();
    };
    for (int run = 0; run < parser.value(runsOption).toInt(); ++run) {
        QByteArray plain, mine;
        if (run % 2 == 0) {
            plain = child(QStringLiteral("plain"));
            mine = child(QStringLiteral("ours"));
        } else {
            mine = child(QStringLiteral("ours"));
            plain = child(QStringLiteral("plain"));
        }
        if (plain.isEmpty() || mine.isEmpty())
            return 1;
        plainMs << field(plain, QStringLiteral("plain_ms"));
        oursMs << field(mine, QStringLiteral("ours_ms"));
        plainCpu << field(plain, QStringLiteral("plain_cpu_ms"));
        oursCpu << field(mine, QStringLiteral("ours_cpu_ms"));
        peaks << field(mine, QStringLiteral("peak_mb"));
        stalls << field(mine, QStringLiteral("stall_ms"));
        std::printf(
            "run %d: plain %.0f ms (cpu %.0f, %.0f faults), ours %.0f ms (cpu %.0f, %.0f faults), peak %.1f MB, "
            "stall %.1f ms\n",
            run + 1, plainMs.last(), plainCpu.last(), field(plain, QStringLiteral("plain_faults")), oursMs.last(),
            oursCpu.last(), field(mine, QStringLiteral("ours_faults")), peaks.last(), stalls.last());
    }
    std::printf("rows=%d plain_ms=%.0f ours_ms=%.0f (medians); cpu: plain %.0f ms, ours %.0f ms, cpu_ratio=%.2f\n",
                rows, median(plainMs), median(oursMs), median(plainCpu), median(oursCpu),
                median(oursCpu) / median(plainCpu));
    std::printf("xlsx ratio=%.2f peak_mb=%.1f stall_ms=%.1f\n", median(oursMs) / median(plainMs),
                *std::max_element(peaks.begin(), peaks.end()), *std::max_element(stalls.begin(), stalls.end()));
    return 0;
}
