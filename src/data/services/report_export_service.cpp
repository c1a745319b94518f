#include "data/services/report_export_service.h"

#include "core/network/pocketbase_client.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"

#include <QCborMap>
#include <QCborValue>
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

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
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

// How a column of the full report writes its field: as text, or worded
// from a boolean.
enum class Wording {
    text,
    positif, // "Positif" when boolean true, otherwise "Negatif"
    ya,      // "Ya" when boolean true, otherwise "Tidak"
};

struct ReportField {
    const char *key;
    Wording wording;
};

// The source field of every text column of the full report, in column order
// (columns B to AF).
constexpr ReportField kReportFields[] = {
    {"id_lab", Wording::text},
    {"nama_user", Wording::text},
    {"nama_upt", Wording::text},
    {"nama_regional", Wording::text},
    {"kode_sampel_lapangan", Wording::text},
    {"latitude", Wording::text},
    {"longitude", Wording::text},
    {"nama_provinsi", Wording::text},
    {"nama_kabupaten", Wording::text},
    {"nama_kecamatan", Wording::text},
    {"nama_kelurahan", Wording::text},
    {"nama_ekosistem", Wording::text},
    {"nama_tanaman", Wording::text},
    {"nama_bagian_sampel", Wording::text},
    {"suhu", Wording::text},
    {"kelembaban", Wording::text},
    {"tgl_periksa", Wording::text},
    {"kode_lab", Wording::text},
    {"hasil_cek", Wording::positif},
    {"status_verifikasi", Wording::text},
    {"verified_by_name", Wording::text},
    {"verified_at", Wording::text},
    {"metode_uji", Wording::text},
    {"golongan_optk", Wording::text},
    {"nama_opt_target", Wording::text},
    {"nama_optk", Wording::text},
    {"tipe_pengujian", Wording::text},
    {"lab_pengujian", Wording::text},
    {"lab_konfirmasi", Wording::text},
    {"is_konfirmasi", Wording::ya},
    {"alasan", Wording::text},
};
constexpr int ReportFieldCount = int(std::size(kReportFields));

// The field names as CBOR texts, to compare with a record's keys in place.
const std::array<QCborValue, ReportFieldCount> &reportFieldKeys()
{
    static const std::array<QCborValue, ReportFieldCount> keys = [] {
        std::array<QCborValue, ReportFieldCount> out;
        for (int f = 0; f < ReportFieldCount; ++f)
            out[f] = QCborValue(QLatin1StringView(kReportFields[f].key));
        return out;
    }();
    return keys;
}

// A whole number below 2^53 is written as digits only, any other number in
// the shortest form that reads back to the same value.
bool isWholeNumber(double d)
{
    return std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9007199254740992.0;
}

// Room for the text of any number numberChars writes.
constexpr qsizetype NumberRoom = 32;

// The text of `d` into `to` (NumberRoom bytes), answering its length: a whole
// number as digits; another one from 1e-4 up to 1e15 in the shortest form
// that reads back to the same value, which std::to_chars writes exactly as
// QString::number(d, 'g', QLocale::FloatingPointShortest) does there, without
// a QString. Answers -1 for the rest, where that form is left to Qt.
qsizetype numberChars(double d, char *to)
{
    if (isWholeNumber(d))
        return std::to_chars(to, to + NumberRoom, qint64(d)).ptr - to;
    const double magnitude = std::abs(d);
    if (magnitude >= 1e-4 && magnitude < 1e15)
        return std::to_chars(to, to + NumberRoom, d).ptr - to;
    return -1;
}

QString numberText(double d)
{
    char chars[NumberRoom];
    const qsizetype size = numberChars(d, chars);
    if (size >= 0)
        return QString::fromLatin1(chars, size);
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// The cells of one row in UTF-8, each followed by a NUL byte, put together
// in a buffer that is kept from row to row.
class RowBytes
{
public:
    void clear() { m_size = 0; }
    QByteArray toByteArray() const { return QByteArray(m_data.get(), m_size); }

    void appendLatin1(QLatin1StringView text)
    {
        std::memcpy(room(text.size()), text.data(), size_t(text.size()));
        m_size += text.size();
    }
    void appendText(QStringView text)
    {
        // Copied as ASCII, four characters at a time while no character of
        // the four has a bit above the lowest seven set; text that turns
        // out not to be ASCII is encoded again over it.
        const char16_t *chars = text.utf16();
        const qsizetype size = text.size();
        char *to = room(size);
        qsizetype i = 0;
        for (; i + 4 <= size; i += 4) {
            quint64 four;
            std::memcpy(&four, chars + i, sizeof four);
            if (four & 0xff80'ff80'ff80'ff80ULL)
                break;
            to[i] = char(chars[i]);
            to[i + 1] = char(chars[i + 1]);
            to[i + 2] = char(chars[i + 2]);
            to[i + 3] = char(chars[i + 3]);
        }
        for (; i < size && chars[i] < 0x80; ++i)
            to[i] = char(chars[i]);
        if (i == size) {
            m_size += size;
            return;
        }
        const QByteArray utf8 = text.toUtf8();
        std::memcpy(room(utf8.size()), utf8.constData(), size_t(utf8.size()));
        m_size += utf8.size();
    }
    void appendNumber(double d)
    {
        const qsizetype size = numberChars(d, room(NumberRoom));
        if (size >= 0)
            m_size += size;
        else
            appendText(QString::number(d, 'g', QLocale::FloatingPointShortest));
    }
    void endCell()
    {
        *room(1) = '\0';
        ++m_size;
    }

private:
    // Room for `n` more bytes after the end.
    char *room(qsizetype n)
    {
        if (m_size + n > m_capacity)
            grow(m_size + n);
        return m_data.get() + m_size;
    }
    void grow(qsizetype need)
    {
        const qsizetype capacity = std::max(need, 2 * m_capacity);
        std::unique_ptr<char[]> data(new char[size_t(capacity)]);
        if (m_size > 0)
            std::memcpy(data.get(), m_data.get(), size_t(m_size));
        m_data = std::move(data);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_data;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
};

void appendWorded(RowBytes &out, Wording wording, bool isTrue)
{
    if (wording == Wording::positif)
        out.appendLatin1(isTrue ? QLatin1StringView("Positif") : QLatin1StringView("Negatif"));
    else
        out.appendLatin1(isTrue ? QLatin1StringView("Ya") : QLatin1StringView("Tidak"));
}

} // namespace

// Reads the full report's fields out of records.
//
// A record of the yearly view holds some fifty keys, kept sorted, and a
// search by name compares texts at every step. The records of one view
// share their keys, so the reader remembers where each field sat in a record
// with the same number of keys, and for the next record only checks that the
// key found there is the field's own. A field that was absent is proven
// absent by its neighbours in key order: keys are sorted and unique, so when
// the keys just before and after the place where the field would sit are
// where they were, the field is not in the record. A record that does not
// fit a known layout has its own layout worked out, which then serves the
// records after it.
class ReportRecordReader
{
public:
    // The record's cells as a packed row: UTF-8, each cell followed by a
    // NUL byte.
    QByteArray cells(const QJsonObject &record);

private:
    struct Layout {
        qsizetype keyCount = 0;
        // The index of each field's key among the record's keys, or -1 when
        // the field is absent.
        std::array<qsizetype, ReportFieldCount> at{};
        // Keys that, found at these indexes, prove the absent fields absent.
        QList<std::pair<qsizetype, QCborValue>> fences;
    };
    // A handful: the records of one view have one layout, or a few when
    // the server leaves out empty joined fields.
    static constexpr qsizetype MaxLayouts = 4;

    static bool fits(const Layout &layout, const QCborMap &record);
    static std::optional<Layout> layoutOf(const QJsonObject &record);
    static void appendCell(RowBytes &out, const ReportField &field, const QJsonValueConstRef &value);
    static void appendByName(const QJsonObject &record, RowBytes &out);

    QList<Layout> m_layouts; // the latest used first
    RowBytes m_row;
};

bool ReportRecordReader::fits(const Layout &layout, const QCborMap &record)
{
    if (record.size() != layout.keyCount)
        return false;
    const auto &keys = reportFieldKeys();
    const QCborMap::ConstIterator begin = record.constBegin();
    for (int f = 0; f < ReportFieldCount; ++f) {
        if (layout.at[f] >= 0 && (begin + layout.at[f]).key() != keys[f])
            return false;
    }
    for (const auto &[at, key] : layout.fences) {
        if ((begin + at).key() != key)
            return false;
    }
    return true;
}

std::optional<ReportRecordReader::Layout> ReportRecordReader::layoutOf(const QJsonObject &record)
{
    const QStringList keys = record.keys();
    // The proof of absence needs keys in strictly increasing order.
    for (qsizetype i = 1; i < keys.size(); ++i) {
        if (!(keys[i - 1] < keys[i]))
            return std::nullopt;
    }
    Layout layout;
    layout.keyCount = keys.size();
    QList<qsizetype> fences;
    for (int f = 0; f < ReportFieldCount; ++f) {
        const QLatin1StringView name(kReportFields[f].key);
        const auto found = std::lower_bound(keys.begin(), keys.end(), name,
                                            [](const QString &key, QLatin1StringView n) { return key < n; });
        const qsizetype at = found - keys.begin();
        if (found != keys.end() && *found == name) {
            layout.at[f] = at;
            continue;
        }
        layout.at[f] = -1;
        if (at > 0)
            fences << at - 1;
        if (at < keys.size())
            fences << at;
    }
    std::sort(fences.begin(), fences.end());
    fences.erase(std::unique(fences.begin(), fences.end()), fences.end());
    for (const qsizetype at : fences)
        layout.fences.append({at, QCborValue(keys[at])});
    return layout;
}

void ReportRecordReader::appendCell(RowBytes &out, const ReportField &field, const QJsonValueConstRef &value)
{
    const QJsonValue::Type type = value.type();
    if (field.wording != Wording::text) {
        appendWorded(out, field.wording, type == QJsonValue::Bool && value.toBool());
        return;
    }
    // cellText, without making a QJsonValue of the common kinds.
    switch (type) {
    case QJsonValue::String:
        out.appendText(value.toString());
        return;
    case QJsonValue::Double:
        out.appendNumber(value.toDouble());
        return;
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out.appendLatin1(QLatin1StringView("-"));
        return;
    default:
        out.appendText(ReportExportService::cellText(QJsonValue(value)));
        return;
    }
}

void ReportRecordReader::appendByName(const QJsonObject &record, RowBytes &out)
{
    for (const ReportField &field : kReportFields) {
        const QJsonValue value = record.value(QLatin1StringView(field.key));
        if (field.wording != Wording::text)
            appendWorded(out, field.wording, value.isBool() && value.toBool());
        else
            out.appendText(ReportExportService::cellText(value));
        out.endCell();
    }
}

QByteArray ReportRecordReader::cells(const QJsonObject &record)
{
    m_row.clear();
    const QCborMap map = QCborMap::fromJsonObject(record);
    qsizetype found = 0;
    while (found < m_layouts.size() && !fits(m_layouts[found], map))
        ++found;
    if (found == m_layouts.size()) {
        std::optional<Layout> layout = layoutOf(record);
        if (!layout) {
            appendByName(record, m_row);
            return m_row.toByteArray();
        }
        if (m_layouts.size() == MaxLayouts)
            m_layouts.removeLast();
        m_layouts.append(std::move(*layout));
        found = m_layouts.size() - 1;
    }
    if (found > 0)
        m_layouts.move(found, 0);
    const Layout &layout = m_layouts.first();
    // The keys were checked through the map, which holds the object's pairs
    // in the same order; the values are read through the object, whose
    // references read them without making a value first.
    const QJsonObject::const_iterator begin = record.constBegin();
    for (int f = 0; f < ReportFieldCount; ++f) {
        const qsizetype at = layout.at[f];
        if (at >= 0)
            appendCell(m_row, kReportFields[f], *(begin + at));
        else if (kReportFields[f].wording != Wording::text)
            appendWorded(m_row, kReportFields[f].wording, false);
        else
            m_row.appendLatin1(QLatin1StringView("-"));
        m_row.endCell();
    }
    return m_row.toByteArray();
}

namespace
{

// The cells of a packed row.
QStringList unpackCells(const QByteArray &packed)
{
    QStringList out;
    qsizetype start = 0;
    while (start < packed.size()) {
        const qsizetype end = packed.indexOf('\0', start);
        out << QString::fromUtf8(packed.constData() + start, end - start);
        start = end + 1;
    }
    return out;
}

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
    if (kind == ReportExportKind::report) {
        if (!m_reader)
            m_reader = std::make_shared<ReportRecordReader>();
        rows.append(m_reader->cells(record));
        return;
    }
    // The cells go into one text, each ended by U+0000, and are encoded to
    // UTF-8 once per row.
    QString joined;
    joined.reserve(256);
    for (const QString &cell : ReportExportService::rekapCells(record)) {
        joined += cell;
        joined += QChar(0);
    }
    QByteArray row = joined.toUtf8();
    row.squeeze(); // the encoder leaves room for the worst case
    rows.append(std::move(row));
}

QStringList ReportSheet::cells(int row) const
{
    return unpackCells(rows.at(row));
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
    case QJsonValue::Double:
        return numberText(value.toDouble());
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

QStringList ReportExportService::reportCells(const QJsonObject &record)
{
    return unpackCells(ReportRecordReader().cells(record));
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
