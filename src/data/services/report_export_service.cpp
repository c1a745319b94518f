#include "data/services/report_export_service.h"

#include "core/network/pocketbase_client.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <xlsxwriter.h>

#include <cmath>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#include <filesystem>
#include <system_error>

namespace
{

QString text(const QJsonObject &record, const char *key)
{
    return ReportExportService::cellText(record.value(QLatin1String(key)));
}

bool isTrue(const QJsonObject &record, const char *key)
{
    const QJsonValue v = record.value(QLatin1String(key));
    return v.isBool() && v.toBool();
}

bool isPresent(const QJsonValue &v)
{
    return !v.isNull() && !v.isUndefined();
}

// The recap's "as text, or -": the view sends an empty text where a
// joined record has no value, which counts as none here.
bool hasText(const QJsonValue &v)
{
    return isPresent(v) && !(v.isString() && v.toString().isEmpty());
}

QString textOrDash(const QJsonObject &record, const char *key)
{
    const QJsonValue v = record.value(QLatin1String(key));
    return hasText(v) ? ReportExportService::cellText(v) : QStringLiteral("-");
}

// The source field of every text column of the full report, in column order
// (columns B to AF); hasil_cek and is_konfirmasi are worded.
const char *const kReportFields[] = {
    "id_lab",           "nama_user",      "nama_upt",      "nama_regional",      "kode_sampel_lapangan",
    "latitude",         "longitude",      "nama_provinsi", "nama_kabupaten",     "nama_kecamatan",
    "nama_kelurahan",   "nama_ekosistem", "nama_tanaman",  "nama_bagian_sampel", "suhu",
    "kelembaban",       "tgl_periksa",    "kode_lab",      "hasil_cek",          "status_verifikasi",
    "verified_by_name", "verified_at",    "metode_uji",    "golongan_optk",      "nama_opt_target",
    "nama_optk",        "tipe_pengujian", "lab_pengujian", "lab_konfirmasi",     "is_konfirmasi",
    "alasan",
};

// Owns a libxlsxwriter workbook until it is closed.
struct Workbook {
    lxw_workbook *book = nullptr;
    ~Workbook()
    {
        if (book)
            workbook_close(book);
    }
    lxw_error close()
    {
        lxw_workbook *b = book;
        book = nullptr;
        return workbook_close(b);
    }
};

QString lxwText(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

// Header row: plain text cells (full report) or bold, centred, grey cells
// (recap).
lxw_error _addHeaders(lxw_worksheet *sheet, const QStringList &titles, lxw_format *format)
{
    for (int c = 0; c < titles.size(); ++c) {
        const QByteArray title = titles[c].toUtf8();
        if (lxw_error e = worksheet_write_string(sheet, 0, lxw_col_t(c), title.constData(), format))
            return e;
    }
    return LXW_NO_ERROR;
}

// One row per record: the running number as a number cell, then the text
// cells straight from the packed row.
lxw_error _addRows(lxw_worksheet *sheet, const QList<QByteArray> &rows)
{
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const lxw_row_t row = lxw_row_t(r + 1);
        if (lxw_error e = worksheet_write_number(sheet, row, 0, double(r + 1), nullptr))
            return e;
        const QByteArray &packed = rows[r];
        const char *cell = packed.constData();
        const char *end = cell + packed.size();
        lxw_col_t column = 1;
        while (cell < end) {
            // An empty text leaves the cell blank.
            if (*cell) {
                if (lxw_error e = worksheet_write_string(sheet, row, column, cell, nullptr))
                    return e;
            }
            cell += qstrlen(cell) + 1;
            ++column;
        }
    }
    return LXW_NO_ERROR;
}

} // namespace

void ReportSheet::addRecord(const QJsonObject &record)
{
    // The cells go into one text, each ended by U+0000, and are encoded to
    // UTF-8 once per row.
    QString joined;
    joined.reserve(kind == ReportExportKind::report ? 640 : 256);
    if (kind == ReportExportKind::report) {
        ReportExportService::appendReportCells(record, joined);
    } else {
        for (const QString &cell : ReportExportService::rekapCells(record)) {
            joined += cell;
            joined += QChar(0);
        }
    }
    QByteArray row = joined.toUtf8();
    row.squeeze(); // the encoder leaves room for the worst case
    rows.append(std::move(row));
}

QStringList ReportSheet::cells(int row) const
{
    QStringList out;
    const QByteArray &packed = rows.at(row);
    qsizetype start = 0;
    while (start < packed.size()) {
        const qsizetype end = packed.indexOf('\0', start);
        out << QString::fromUtf8(packed.mid(start, end - start));
        start = end + 1;
    }
    return out;
}

const QStringList &ReportExportService::reportTitles()
{
    static const QStringList titles = {
        QStringLiteral("No"),
        QStringLiteral("ID Lab"),
        QStringLiteral("Nama User"),
        QStringLiteral("UPT"),
        QStringLiteral("Regional"),
        QStringLiteral("Kode Sampel Lapangan"),
        QStringLiteral("Latitude"),
        QStringLiteral("Longitude"),
        QStringLiteral("Nama Provinsi"),
        QStringLiteral("Nama Kabupaten"),
        QStringLiteral("Nama Kecamatan"),
        QStringLiteral("Nama Kelurahan"),
        QStringLiteral("Ekosistem"),
        QStringLiteral("Inang"),
        QStringLiteral("Bagian Disampel"),
        QStringLiteral("Suhu"),
        QStringLiteral("Kelembaban"),
        QStringLiteral("Tanggal Periksa"),
        QStringLiteral("Kode Lab"),
        QStringLiteral("Hasil Pengujian OPTK Target"),
        QStringLiteral("Status Verifikasi"),
        QStringLiteral("Diverifikasi Oleh"),
        QStringLiteral("Diverifikasi Pada"),
        QStringLiteral("Metode Uji"),
        QStringLiteral("Status Dalam Regulasi"),
        QStringLiteral("OPTK Target"),
        QStringLiteral("OPT/OPTK Temuan"),
        QStringLiteral("Kategori Pengujian"),
        QStringLiteral("Lab Pengujian"),
        QStringLiteral("Lab Konfirmasi"),
        QStringLiteral("Uji Konfirmasi"),
        QStringLiteral("Alasan"),
    };
    return titles;
}

const QStringList &ReportExportService::rekapTitles()
{
    static const QStringList titles = {
        QStringLiteral("No"),
        QStringLiteral("OPTK Target"),
        QStringLiteral("OPTK/OPT Hasil Uji"),
        QStringLiteral("Status dalam Regulasi"),
        QStringLiteral("Inang"),
        QStringLiteral("Lokasi"),
        QStringLiteral("Metode Uji"),
        QStringLiteral("Konfirmasi SORVANTL"),
    };
    return titles;
}

QString ReportExportService::cellText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9007199254740992.0)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("-");
}

QString ReportExportService::regulationStatus(const QJsonValue &golonganOptk)
{
    if (!isPresent(golonganOptk))
        return QStringLiteral("OPT");
    const QString status = cellText(golonganOptk);
    if (status.contains(QLatin1String("A1")))
        return QStringLiteral("OPTK A1");
    if (status.contains(QLatin1String("A2 luar")))
        return QStringLiteral("OPTK A2 luar daerah sebar");
    if (status.contains(QLatin1String("A2 dalam")))
        return QStringLiteral("OPTK A2 dalam daerah sebar");
    return QStringLiteral("OPT");
}

QString ReportExportService::locationLine(const QJsonObject &record)
{
    QStringList parts;
    for (const char *key : {"nama_kelurahan", "nama_kecamatan", "nama_kabupaten", "nama_provinsi"}) {
        const QJsonValue v = record.value(QLatin1String(key));
        const QString part = isPresent(v) ? cellText(v) : QString();
        if (!part.isEmpty())
            parts << part;
    }
    return parts.isEmpty() ? QStringLiteral("-") : parts.join(QStringLiteral(", "));
}

void ReportExportService::appendReportCells(const QJsonObject &record, QString &out)
{
    for (const char *key : kReportFields) {
        if (qstrcmp(key, "hasil_cek") == 0)
            out += isTrue(record, key) ? QLatin1String("Positif") : QLatin1String("Negatif");
        else if (qstrcmp(key, "is_konfirmasi") == 0)
            out += isTrue(record, key) ? QLatin1String("Ya") : QLatin1String("Tidak");
        else
            out += text(record, key);
        out += QChar(0);
    }
}

QStringList ReportExportService::reportCells(const QJsonObject &record)
{
    QString joined;
    appendReportCells(record, joined);
    joined.chop(1);
    return joined.split(QChar(0));
}

QStringList ReportExportService::rekapCells(const QJsonObject &record)
{
    const QJsonValue metodeName = record.value(QLatin1String("nama_metode_uji"));
    return {
        textOrDash(record, "nama_opt_target"),
        textOrDash(record, "nama_optk"),
        regulationStatus(record.value(QLatin1String("golongan_optk"))),
        textOrDash(record, "nama_tanaman"),
        locationLine(record),
        hasText(metodeName) ? cellText(metodeName) : textOrDash(record, "metode_uji"),
        isTrue(record, "is_konfirmasi") ? QStringLiteral("Ya") : QStringLiteral("Tidak"),
    };
}

QString ReportExportService::fileName(ReportExportKind kind, int year)
{
    return (kind == ReportExportKind::report ? QStringLiteral("report_torvela_%1.xlsx")
                                             : QStringLiteral("rekap_upt_%1.xlsx"))
        .arg(year);
}

QString ReportExportService::yearlyView(int year)
{
    return QStringLiteral("view_report_%1").arg(year, 4, 10, QLatin1Char('0'));
}

QString ReportExportService::_getExportDirectory()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir().mkpath(documents))
        return documents;
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        home = qEnvironmentVariable("USERPROFILE");
    if (!home.isEmpty()) {
        const QString folder = home + QStringLiteral("/Documents");
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::tempPath();
}

QCoro::Task<ReportSheet> ReportExportService::fetchSheet(PocketBaseClient &client, ReportExportKind kind, int year)
{
    ReportSheet sheet;
    sheet.kind = kind;
    const QString view = yearlyView(year);
    PbListOptions opts;
    opts.skipTotal = true;
    for (int page = 1;; ++page) {
        const PbListResult result = co_await client.getList(view, page, PageSize, opts);
        if (page == 1 && kind == ReportExportKind::report && !result.items.isEmpty()) {
            const QJsonObject &first = result.items.first();
            TLOG << "DEBUG: First record fields: " << first.keys().join(QStringLiteral(", "));
            TLOG << "DEBUG: verified_by_name value: " << text(first, "verified_by_name");
            TLOG << "DEBUG: id_lab value: " << text(first, "id_lab");
            TLOG << "DEBUG: kode_lab value: " << text(first, "kode_lab");
        }
        for (const QJsonObject &record : result.items)
            sheet.addRecord(record);
        if (result.items.size() < PageSize)
            break;
    }
    co_return sheet;
}

QString ReportExportService::_generateWorkbook(const ReportSheet &sheet, const QString &path)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("folder %1 does not exist").arg(folder);

    // The new workbook is written under a name of its own in the same
    // folder, so the rename below replaces the old file in one step.
    QTemporaryFile reserved(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    reserved.setAutoRemove(false);
    if (!reserved.open())
        return QStringLiteral("cannot write to %1: %2").arg(folder, reserved.errorString());
    const QString partial = reserved.fileName();
    reserved.close();
    auto fail = [&](const QString &why) {
        QFile::remove(partial);
        return why;
    };

    const QByteArray partialName = QFile::encodeName(partial);
    lxw_workbook_options options = {};
    // Rows go to disk as they are written, so memory stays flat however
    // long the year is.
    options.constant_memory = LXW_TRUE;
    Workbook book;
    book.book = workbook_new_opt(partialName.constData(), &options);
    if (!book.book)
        return fail(QStringLiteral("cannot create the workbook"));
    lxw_worksheet *ws = workbook_add_worksheet(book.book, nullptr); // "Sheet1"
    if (!ws)
        return fail(QStringLiteral("cannot create the sheet"));

    lxw_error error = LXW_NO_ERROR;
    if (sheet.kind == ReportExportKind::report) {
        error = _addHeaders(ws, reportTitles(), nullptr);
    } else {
        lxw_format *header = workbook_add_format(book.book);
        format_set_bold(header);
        format_set_align(header, LXW_ALIGN_CENTER);
        format_set_bg_color(header, 0xE0E0E0);
        error = _addHeaders(ws, rekapTitles(), header);
    }
    if (!error)
        error = _addRows(ws, sheet.rows);
    if (error)
        return fail(QStringLiteral("cannot fill the sheet: %1").arg(lxwText(error)));
    error = book.close();
    if (error)
        return fail(QStringLiteral("cannot write %1: %2").arg(target.fileName(), lxwText(error)));

    {
        // On disk before it takes the place of the old file.
        QFile written(partial);
        if (!written.open(QIODevice::ReadWrite))
            return fail(QStringLiteral("cannot write %1: %2").arg(target.fileName(), written.errorString()));
        if (!written.flush())
            return fail(QStringLiteral("cannot write %1: %2").arg(target.fileName(), written.errorString()));
#ifdef Q_OS_UNIX
        ::fsync(written.handle());
#endif
    }
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(partialName.toStdString()),
                            std::filesystem::path(QFile::encodeName(target.absoluteFilePath()).toStdString()), ec);
    if (ec)
        return fail(QStringLiteral("cannot replace %1: %2").arg(path, QString::fromStdString(ec.message())));
    return {};
}

QCoro::Task<void> ReportExportService::writeWorkbook(ReportSheet sheet, QString path)
{
    // The worker owns its copy of the rows. The job and its future are named
    // locals: a lambda made inside the awaited expression would be destroyed
    // twice by this compiler.
    auto job = [rows = std::move(sheet), path] { return _generateWorkbook(rows, path); };
    QFuture<QString> done = QtConcurrent::run(std::move(job));
    const QString failure = co_await done;
    if (!failure.isEmpty())
        throw AppException(failure);
}

QCoro::Task<void> ReportExportService::exportYear(PocketBaseClient &client, ReportExportKind kind, int year,
                                                  QString path)
{
    ReportSheet sheet = co_await fetchSheet(client, kind, year);
    co_await writeWorkbook(std::move(sheet), path);
}
