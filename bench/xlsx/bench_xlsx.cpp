// The full-report workbook of a large year: ReportExportService reading
// 50,000 report records from the server's list answers and writing the
// workbook (new file, rename), against a plain libxlsxwriter loop writing
// the same cells with the same options, in the same run. Each side runs in a
// child process of its own, five times by default; medians are printed.
// The two take turns at going first, and every child starts after the
// files written before it are on disk (sync), so neither side pays for the
// other's pages being written back while it runs.
//
//   bench_xlsx [--rows N] [--runs N]
//
// Our side is the whole export as the application runs it: the list
// answers' text, 1000 records a page as the server sends them, read into
// cells on the event loop while a worker writes the rows of the pages
// before. For the timed runs every answer is made before the clock starts,
// as if it had come over the network, so that making them competes with
// nothing timed; the clock stops with the file in place. The plain side is
// timed over its loop alone, with its cells made beforehand from the same
// answers. Memory is measured in one more run of ours in which a worker
// makes the answers a few pages ahead, as a server sends them while the
// rows before are written (only those pages are alive): its peak is that
// child's VmHWM. The stall is the longest time the event loop was held in
// the timed runs (in the other one the answers' maker, which stands in for a
// server elsewhere, competes with the export for this machine's processors;
// its stall is printed on its own line).
//
// Summary line: "xlsx ratio=R peak_mb=M stall_ms=S" (goals: R <= 1.2,
// M <= 200, S <= 50), R from the medians of the clock times. The processor
// times of both sides (and their ratio) are printed on the line before: on
// a machine busy with other work they are the steadier comparison. Each
// run's line also gives the minor page faults of each side's timed part.
//
//   bench_xlsx --instructions [--rows N]
//
// counts instead the instructions of each side's timed part once, under
// valgrind's callgrind (our side: reading the answers into cells and the
// writer's steps, with every answer made before; the plain side: its loop),
// and prints "xlsx instructions ... ir_ratio=R": unlike times, the counts
// hardly move with other work on the machine. About 50 times slower;
// --rows 10000 keeps it near a minute.
#include "bench_util.h"

#include "core/network/pocketbase_client.h"
#include "data/services/report_export_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int PageSize = ReportExportService::PageSize;

// Processor time in ms of this thread or of the whole process, from the
// scheduler's own count (getrusage's per-thread figures are sampled at the
// tick and miss short spans).
double cpuMs(clockid_t which)
{
    timespec t{};
    clock_gettime(which, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Minor page faults of this process so far.
long minorFaults()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

// The text of a list answer as the server writes it, put together with
// little more than copies, so that making the answers costs a fraction of
// reading them.
class AnswerText
{
public:
    explicit AnswerText(QByteArray &out) : m_out(out) {}
    void key(const char *k)
    {
        m_out.append(m_first ? "\"" : ",\"");
        m_first = false;
        m_out.append(k);
        m_out.append("\":");
    }
    void text(const char *k, const char *v, qsizetype size = -1)
    {
        key(k);
        m_out.append('"');
        m_out.append(v, size < 0 ? qsizetype(std::strlen(v)) : size); // nothing in the bench's texts needs escaping
        m_out.append('"');
    }
    void number(const char *k, double v)
    {
        key(k);
        char chars[32];
        m_out.append(chars, std::to_chars(chars, chars + sizeof chars, v).ptr - chars);
    }
    void boolean(const char *k, bool v)
    {
        key(k);
        m_out.append(v ? "true" : "false");
    }
    void null(const char *k)
    {
        key(k);
        m_out.append("null");
    }
    void open()
    {
        m_out.append('{');
        m_first = true;
    }
    void close() { m_out.append('}'); }

private:
    QByteArray &m_out;
    bool m_first = true;
};

// A cheap, well mixed stream of numbers from a record's index (splitmix64).
class Mix
{
public:
    explicit Mix(quint64 seed) : m_state(seed) {}
    quint32 bounded(quint32 n)
    {
        quint64 z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return quint32((z ^ (z >> 31)) % n);
    }

private:
    quint64 m_state;
};

// One record of the report view, made from its index alone (the same record
// on both sides), its keys in the server's order.
void record(int i, AnswerText &out)
{
    Mix rng(quint64(i) * 2654435761u + 17);
    static const char *places[][4] = {{"Latiung", "Teupah Selatan", "Simeulue", "Aceh"},
                                      {"Cibeunying", "Cimenyan", "Bandung", "Jawa Barat"},
                                      {"Kuta", "Kuta", "Badung", "Bali"}};
    static const char *golongan[] = {"A1", "A2 dalam daerah sebar", "A2 luar daerah sebar", "OPT"};
    const auto &p = places[i % 3];
    const bool tested = rng.bounded(4) != 0;
    const double latitude = -6.9 - rng.bounded(1000) / 10000.0;
    const double longitude = 107.6 + rng.bounded(1000) / 10000.0;
    const double suhu = 24 + rng.bounded(100) / 10.0;
    const double kelembaban = double(60 + rng.bounded(35));
    const bool positive = rng.bounded(3) == 0;
    char buffer[64];
    auto formatted = [&buffer](const char *format, int n) {
        return qsizetype(std::snprintf(buffer, sizeof buffer, format, n));
    };
    out.open();
    if (tested)
        out.null("alasan");
    out.text("collectionId", "pbc_3046519471");
    out.text("collectionName", "view_report_2026");
    if (tested) {
        out.text("golongan_optk", golongan[i % 4]);
        out.boolean("hasil_cek", positive);
    }
    out.text("id", buffer, formatted("t%014d", i));
    if (tested)
        out.text("idLaboratorium", buffer, formatted("l%014d", i));
    out.text("id_bagian_sampel", "bagiansampel001");
    out.text("id_ekosistem", "ekosistem000001");
    out.text("id_kabupaten", "3273");
    out.text("id_kecamatan", "327301");
    out.text("id_kelurahan", "3273011001");
    if (tested)
        out.text("id_lab", buffer, formatted("l%014d", i));
    out.text("id_lapangan", buffer, formatted("f%014d", i));
    out.text("id_opt_target", "opttarget000001");
    out.text("id_provinsi", "32");
    out.text("id_regional", "regional0000003");
    out.text("id_tanaman", "tanaman00000001");
    out.text("id_upt", "bbkhitjawabarat");
    out.text("id_user", buffer, formatted("u%014d", i % 97));
    if (tested) {
        out.boolean("is_konfirmasi", false);
        out.text("kode_lab", buffer, formatted("LAB-%d", i));
    }
    out.text("kode_sampel_lapangan", buffer, formatted("15062026-BDG-PAD-%03d", i % 1000));
    out.number("kelembaban", kelembaban);
    out.null("lab_created");
    if (tested) {
        out.null("lab_konfirmasi");
        out.text("lab_pengujian", "Laboratorium BBKHIT Jawa Barat");
    }
    out.null("lab_updated");
    out.text("lapangan_created", "2026-06-15 08:00:00.000Z");
    out.text("lapangan_updated", "2026-06-15 08:00:00.000Z");
    out.number("latitude", latitude);
    out.number("longitude", longitude);
    if (tested)
        out.text("metode_uji", "PCR (Convent)");
    out.text("nama_bagian_sampel", "Daun");
    out.text("nama_ekosistem", "Sawah");
    out.text("nama_kabupaten", p[2]);
    out.text("nama_kecamatan", p[1]);
    out.text("nama_kelurahan", p[0]);
    out.text("nama_opt_target", "Xanthomonas oryzae pv. oryzae");
    if (tested)
        out.text("nama_optk", "Xanthomonas oryzae pv. oryzae");
    out.text("nama_provinsi", p[3]);
    out.text("nama_regional", "Regional III");
    out.text("nama_tanaman", "Padi - lokal");
    out.text("nama_upt", "BBKHIT Jawa Barat");
    out.text("nama_user", buffer, formatted("Petugas Lapangan %d", i % 97));
    if (tested) {
        out.boolean("optk", true);
        out.text("status_verifikasi", "Verified");
    }
    out.number("suhu", suhu);
    if (tested) {
        out.text("tgl_periksa", "2026-06-20 09:00:00.000Z");
        out.text("tipe_pengujian", "Mandiri");
        out.text("verified_at", "2026-06-22 10:00:00.000Z");
        out.text("verified_by", "pusat0000000001");
        out.text("verified_by_name", "Verifikator Pusat");
    }
    out.close();
}

// The list answer of page `page` (from 1) of a view of `rows` records.
QByteArray answer(int page, int rows)
{
    QByteArray out;
    const int first = (page - 1) * PageSize;
    const int last = qMin(first + PageSize, rows);
    out.reserve(qMax(0, last - first) * 1500 + 100);
    out.append("{\"items\":[");
    AnswerText text(out);
    for (int i = first; i < last; ++i) {
        if (i > first)
            out.append(',');
        record(i, text);
    }
    out += "],\"page\":" + QByteArray::number(page) + ",\"perPage\":" + QByteArray::number(PageSize) +
           ",\"totalItems\":-1,\"totalPages\":-1}";
    return out;
}

// How many answers the export reads: the last one holds fewer than a page.
int answerCount(int rows)
{
    return rows / PageSize + 1;
}

// Ours: the export reading the answers from a worker that makes them a few
// pages ahead, as a server would send them while the rows before are
// written. With `premade`, every answer is made before the clock starts.
QCoro::Task<void> ours(int rows, QString path, bool premade, double *ms, double *cpu, long *faults)
{
    constexpr int Ahead = 3;
    auto makerCpu = std::make_shared<std::atomic<qint64>>(0);
    QHash<int, QFuture<QByteArray>> made;
    auto make = [&made, makerCpu, rows](int page) {
        if (page > answerCount(rows) || made.contains(page))
            return;
        made.insert(page, QtConcurrent::run([makerCpu, page, rows] {
                        const double before = cpuMs(CLOCK_THREAD_CPUTIME_ID);
                        QByteArray text = answer(page, rows);
                        *makerCpu += qint64((cpuMs(CLOCK_THREAD_CPUTIME_ID) - before) * 1e3);
                        return text;
                    }));
    };
    for (int page = 1; page <= (premade ? answerCount(rows) : Ahead); ++page)
        make(page);
    for (auto it = made.begin(); it != made.end(); ++it) {
        if (premade || it.key() == 1) {
            QFuture<QByteArray> ready = it.value();
            co_await ready;
        }
    }

    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    const qint64 makerBefore = *makerCpu;
    const long faultsBefore = minorFaults();
    // A named source: a lambda made inside the awaited expression would be
    // destroyed twice by this compiler.
    ReportExportService::PageSource source = [&made, &make](int page) -> QCoro::Task<PbListText> {
        make(page + Ahead);
        QFuture<QByteArray> text = made.take(page);
        PbListText answer;
        answer.body = co_await text;
        co_return answer;
    };
    co_await ReportExportService::exportPages(ReportExportKind::report, path, std::move(source));
    *ms = clock.nsecsElapsed() / 1e6;
    *cpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore - (*makerCpu - makerBefore) / 1e3;
    *faults = minorFaults() - faultsBefore;
}

int runOurs(int rows, const QString &path, bool premade)
{
    StallMeter stalls;
    double ms = 0;
    double cpu = 0;
    long faults = 0;
    bool done = false;
    QTimer::singleShot(0, [&] {
        stalls.start();
        [](int rows, QString path, bool premade, double *ms, double *cpu, long *faults,
           bool *done) -> QCoro::Task<void> {
            try {
                co_await ours(rows, path, premade, ms, cpu, faults);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "export failed: %s\n", e.what());
                *ms = -1;
            }
            *done = true;
            QCoreApplication::quit();
        }(rows, path, premade, &ms, &cpu, &faults, &done);
    });
    QCoreApplication::exec();
    stalls.stop();
    if (!done || ms < 0 || !QFile::exists(path))
        return 1;
    std::printf("ours_ms=%.1f ours_cpu_ms=%.1f ours_faults=%ld peak_mb=%.1f stall_ms=%.1f\n", ms, cpu, faults,
                peakMemoryMb(), stalls.worstMs());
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
    for (int page = 1; page <= answerCount(rows); ++page) {
        const PbListResult list = PocketBaseClient::parseList({answer(page, rows), QUrl(), 200});
        for (const QJsonObject &record : list.items) {
            std::vector<std::string> row;
            for (const QString &c : ReportExportService::reportCells(record))
                row.push_back(c.toStdString());
            cells.push_back(std::move(row));
        }
    }
    std::vector<std::string> titles;
    for (const QString &t : ReportExportService::reportTitles())
        titles.push_back(t.toStdString());

    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    const long faultsBefore = minorFaults();
    if (!writePlain(QFile::encodeName(path), titles, cells))
        return 1;
    const double ms = clock.nsecsElapsed() / 1e6;
    const double cpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore;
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
             << QStringLiteral("--side") << which << QStringLiteral("--premade") << QStringLiteral("--out")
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
    const double mine = count(QStringLiteral("ours"), {QStringLiteral("ReportSheet::addPage*"),
                                                       QStringLiteral("ReportWorkbookWriter::State::*")});
    if (plain <= 0 || mine <= 0)
        return 1;
    std::printf("xlsx instructions rows=%d plain=%.0f ours=%.0f ir_ratio=%.3f\n", rows, plain, mine, mine / plain);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("torvela.debug=false"));
    QCommandLineParser parser;
    const QCommandLineOption rowsOption(QStringLiteral("rows"), QString(), QStringLiteral("N"),
                                        QStringLiteral("50000"));
    const QCommandLineOption runsOption(QStringLiteral("runs"), QString(), QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption side(QStringLiteral("side"), QString(), QStringLiteral("ours|plain"));
    const QCommandLineOption out(QStringLiteral("out"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption instructions(QStringLiteral("instructions"));
    const QCommandLineOption premade(QStringLiteral("premade"));
    parser.addOptions({rowsOption, runsOption, side, out, instructions, premade});
    parser.process(app);
    const int rows = parser.value(rowsOption).toInt();
    if (parser.isSet(side))
        return parser.value(side) == QLatin1String("ours") ? runOurs(rows, parser.value(out), parser.isSet(premade))
                                                           : runPlain(rows, parser.value(out));

    QTemporaryDir dir;
    if (parser.isSet(instructions))
        return countInstructions(rows, dir);
    QList<double> oursMs, plainMs, oursCpu, plainCpu, stalls;
    auto child = [&](const QString &which, bool premade = true) -> QByteArray {
        ::sync();
        QProcess p;
        QStringList args{QStringLiteral("--rows"), QString::number(rows),
                         QStringLiteral("--side"), which,
                         QStringLiteral("--out"),  dir.filePath(which + QStringLiteral(".xlsx"))};
        if (premade)
            args << QStringLiteral("--premade");
        p.start(QCoreApplication::applicationFilePath(), args);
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
        stalls << field(mine, QStringLiteral("stall_ms"));
        std::printf(
            "run %d: plain %.0f ms (cpu %.0f, %.0f faults), ours %.0f ms (cpu %.0f, %.0f faults), stall %.1f ms\n",
            run + 1, plainMs.last(), plainCpu.last(), field(plain, QStringLiteral("plain_faults")), oursMs.last(),
            oursCpu.last(), field(mine, QStringLiteral("ours_faults")), stalls.last());
    }
    const QByteArray streamed = child(QStringLiteral("ours"), false);
    if (streamed.isEmpty())
        return 1;
    const double peak = field(streamed, QStringLiteral("peak_mb"));
    std::printf("answers made while ours runs: %.0f ms, peak %.1f MB, stall %.1f ms (three busy threads on this "
                "machine's processors, the server's stand-in one of them)\n",
                field(streamed, QStringLiteral("ours_ms")), peak, field(streamed, QStringLiteral("stall_ms")));
    std::printf("rows=%d plain_ms=%.0f ours_ms=%.0f (medians); cpu: plain %.0f ms, ours %.0f ms, cpu_ratio=%.2f\n",
                rows, median(plainMs), median(oursMs), median(plainCpu), median(oursCpu),
                median(oursCpu) / median(plainCpu));
    std::printf("xlsx ratio=%.2f peak_mb=%.1f stall_ms=%.1f\n", median(oursMs) / median(plainMs), peak,
                *std::max_element(stalls.begin(), stalls.end()));
    return 0;
}
