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
#include <QMutex>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <xlsxwriter.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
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

    void appendBytes(const char *bytes, qsizetype size)
    {
        std::memcpy(room(size), bytes, size_t(size));
        m_size += size;
    }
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

namespace
{

// Reads the records of a list answer's text straight into packed rows of the
// full report, without building a JSON object per record. It reads what the
// server writes: an object holding "items", an array of flat objects whose
// column fields hold texts, numbers, booleans or null (other fields may hold
// anything). At anything else (a nested value in a column's field, a key with
// escapes, a field twice, "\u0000", a lone surrogate, a number out of range
// anywhere, text that is not JSON) it gives up, and the caller reads the text with the
// JSON parser instead: its rows are always the ones the parsed records give.
// The parser also drops a byte order mark at the start of a text written
// without escapes, so a column's text that starts with one is left to it too.
class ReportListScanner
{
public:
    // Appends a row per record and answers true, or answers false and leaves
    // `rows` as it was. `first`, when given, receives the first record's text.
    bool read(QByteArrayView text, QList<QByteArray> &rows, QByteArrayView *first);

private:
    enum class Kind : quint8 { absent, string, number, isTrue, isFalse, null };
    struct Slot {
        Kind kind = Kind::absent;
        bool plain = true; // a string without escapes, a number written as numberChars would
        const char *begin = nullptr;
        const char *end = nullptr;
        double number = 0;
    };
    static constexpr int MaxDepth = 64;

    void skipSpace()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }
    bool take(char c)
    {
        if (m_at < m_end && *m_at == c) {
            ++m_at;
            return true;
        }
        skipSpace();
        if (m_at < m_end && *m_at == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool string(const char *&begin, const char *&end, bool &plain);
    bool number(const char *&begin, const char *&end);
    bool literal(QLatin1StringView word);
    bool skipValue(int depth);
    bool value(Slot &slot);
    bool record(QList<QByteArray> &rows);
    static int fieldOf(const char *begin, const char *end);
    void appendEscaped(const Slot &slot);

    const char *m_at = nullptr;
    const char *m_end = nullptr;
    std::array<Slot, ReportFieldCount> m_slots{};
    RowBytes m_row;
};

bool hex4(const char *at, const char *end, char32_t &out)
{
    if (end - at < 4)
        return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = at[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        out = out * 16 + char32_t(digit);
    }
    return true;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// True when a JSON number's text is already what numberChars writes for its
// value, so that it can be copied: a whole number of at most 15 digits other
// than "-0"; or one with a fraction, a whole part other than 0, at most 15
// digits in all and no 0 at the end. Such a text is the shortest that reads
// back to its value (no two texts of 15 digits or fewer read back to the
// same double), and in plain notation it is shorter than in exponent form.
bool isCanonicalNumber(const char *begin, const char *end)
{
    const char *at = begin;
    if (*at == '-')
        ++at;
    qsizetype digits = 0;
    const char *whole = at;
    while (at < end && isDigit(*at)) {
        ++at;
        ++digits;
    }
    if (at == end)
        return digits <= 15 && !(begin[0] == '-' && *whole == '0');
    if (*at != '.' || *whole == '0')
        return false;
    ++at;
    while (at < end && isDigit(*at)) {
        ++at;
        ++digits;
    }
    return at == end && digits <= 15 && end[-1] != '0';
}

bool ReportListScanner::string(const char *&begin, const char *&end, bool &plain)
{
    if (m_at >= m_end || *m_at != '"')
        return false;
    begin = ++m_at;
    plain = true;
    bool ascii = true;
    for (;;) {
#ifdef __SSE2__
        // Sixteen bytes at a time up to the next quote, backslash or control
        // character, noting any byte above ASCII on the way.
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i control = _mm_set1_epi8(0x1F);
        while (m_end - m_at >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_at));
            const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                                 _mm_cmpeq_epi8(_mm_min_epu8(v, control), v));
            const unsigned mask = unsigned(_mm_movemask_epi8(special));
            const unsigned high = unsigned(_mm_movemask_epi8(v));
            if (mask) {
                const int at = __builtin_ctz(mask);
                if (high & ((1u << at) - 1))
                    ascii = false;
                m_at += at;
                break;
            }
            if (high)
                ascii = false;
            m_at += 16;
        }
#endif
        if (m_at >= m_end)
            return false;
        const uchar c = uchar(*m_at);
        if (c == '"') {
            end = m_at++;
            return ascii || QByteArrayView(begin, end).isValidUtf8();
        }
        if (c < 0x20)
            return false;
        if (c >= 0x80) {
            ascii = false;
        } else if (c == '\\') {
            plain = false;
            if (++m_at >= m_end)
                return false;
            switch (*m_at) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                break;
            case 'u': {
                char32_t u;
                if (!hex4(m_at + 1, m_end, u))
                    return false;
                m_at += 4;
                if (u == 0 || (u >= 0xDC00 && u <= 0xDFFF))
                    return false;
                if (u >= 0xD800 && u <= 0xDBFF) {
                    char32_t low;
                    if (m_end - m_at < 7 || m_at[1] != '\\' || m_at[2] != 'u' || !hex4(m_at + 3, m_end, low) ||
                        low < 0xDC00 || low > 0xDFFF)
                        return false;
                    m_at += 6;
                }
                break;
            }
            default:
                return false;
            }
        }
        ++m_at;
    }
}

// True when the JSON parser reads the number `begin`..`end` (valid JSON
// syntax): it refuses one beyond the largest double, and one that holds a
// digit other than 0 but comes out as zero (1e-400).
bool isInRange(const char *begin, const char *end)
{
    // Without an exponent, fewer than 300 characters can reach neither past
    // the largest double (309 digits) nor below the smallest (324 places).
    const size_t size = size_t(end - begin);
    if (size < 300 && !std::memchr(begin, 'e', size) && !std::memchr(begin, 'E', size))
        return true;
    double value = 0;
    const std::from_chars_result read = std::from_chars(begin, end, value);
    return read.ec == std::errc() && read.ptr == end && std::isfinite(value);
}

bool ReportListScanner::number(const char *&begin, const char *&end)
{
    const char *at = m_at;
    if (at < m_end && *at == '-')
        ++at;
    if (at >= m_end)
        return false;
    if (*at == '0') {
        ++at;
    } else if (*at >= '1' && *at <= '9') {
        while (at < m_end && isDigit(*at))
            ++at;
    } else {
        return false;
    }
    if (at < m_end && *at == '.') {
        const char *digits = ++at;
        while (at < m_end && isDigit(*at))
            ++at;
        if (at == digits)
            return false;
    }
    if (at < m_end && (*at == 'e' || *at == 'E')) {
        ++at;
        if (at < m_end && (*at == '+' || *at == '-'))
            ++at;
        const char *digits = at;
        while (at < m_end && isDigit(*at))
            ++at;
        if (at == digits)
            return false;
    }
    begin = m_at;
    end = m_at = at;
    return true;
}

bool ReportListScanner::literal(QLatin1StringView word)
{
    if (m_end - m_at < word.size() || std::memcmp(m_at, word.data(), size_t(word.size())) != 0)
        return false;
    m_at += word.size();
    return true;
}

bool ReportListScanner::skipValue(int depth)
{
    skipSpace();
    if (m_at >= m_end)
        return false;
    const char *begin;
    const char *end;
    bool plain;
    switch (*m_at) {
    case '"':
        return string(begin, end, plain);
    case '{':
        if (depth >= MaxDepth)
            return false;
        ++m_at;
        if (take('}'))
            return true;
        do {
            skipSpace();
            if (!string(begin, end, plain) || !take(':') || !skipValue(depth + 1))
                return false;
        } while (take(','));
        return take('}');
    case '[':
        if (depth >= MaxDepth)
            return false;
        ++m_at;
        if (take(']'))
            return true;
        do {
            if (!skipValue(depth + 1))
                return false;
        } while (take(','));
        return take(']');
    case 't':
        return literal(QLatin1StringView("true"));
    case 'f':
        return literal(QLatin1StringView("false"));
    case 'n':
        return literal(QLatin1StringView("null"));
    default:
        return number(begin, end) && isInRange(begin, end);
    }
}

bool ReportListScanner::value(Slot &slot)
{
    skipSpace();
    if (m_at >= m_end)
        return false;
    switch (*m_at) {
    case '"':
        slot.kind = Kind::string;
        return string(slot.begin, slot.end, slot.plain) &&
               !(slot.end - slot.begin >= 3 && std::memcmp(slot.begin, "\xEF\xBB\xBF", 3) == 0);
    case 't':
        slot.kind = Kind::isTrue;
        return literal(QLatin1StringView("true"));
    case 'f':
        slot.kind = Kind::isFalse;
        return literal(QLatin1StringView("false"));
    case 'n':
        slot.kind = Kind::null;
        return literal(QLatin1StringView("null"));
    case '{':
    case '[':
        return false;
    default: {
        if (!number(slot.begin, slot.end))
            return false;
        slot.kind = Kind::number;
        slot.plain = isCanonicalNumber(slot.begin, slot.end);
        if (slot.plain)
            return true;
        const std::from_chars_result read = std::from_chars(slot.begin, slot.end, slot.number);
        return read.ec == std::errc() && read.ptr == slot.end && std::isfinite(slot.number);
    }
    }
}

// The column field named by a key, or -1: an open-addressing table of the
// fields' names, hashed on their length and three of their bytes.
int ReportListScanner::fieldOf(const char *begin, const char *end)
{
    constexpr unsigned Slots = 128;
    const size_t size = size_t(end - begin);
    auto hash = [](const char *name, size_t n) {
        return n == 0 ? 0u
                      : unsigned(n * 131 + uchar(name[0]) * 31 + uchar(name[n - 1]) * 7 + uchar(name[n / 2])) &
                            (Slots - 1);
    };
    struct Table {
        std::array<qint8, Slots> field;
        std::array<size_t, ReportFieldCount> size;
    };
    static const Table table = [&hash] {
        Table t{};
        t.field.fill(-1);
        for (int f = 0; f < ReportFieldCount; ++f) {
            t.size[size_t(f)] = std::strlen(kReportFields[f].key);
            unsigned h = hash(kReportFields[f].key, t.size[size_t(f)]);
            while (t.field[h] >= 0)
                h = (h + 1) & (Slots - 1);
            t.field[h] = qint8(f);
        }
        return t;
    }();
    for (unsigned h = hash(begin, size); table.field[h] >= 0; h = (h + 1) & (Slots - 1)) {
        const int f = table.field[h];
        if (table.size[size_t(f)] == size && std::memcmp(kReportFields[f].key, begin, size) == 0)
            return f;
    }
    return -1;
}

void ReportListScanner::appendEscaped(const Slot &slot)
{
    for (const char *at = slot.begin; at < slot.end; ++at) {
        if (*at != '\\') {
            m_row.appendBytes(at, 1);
            continue;
        }
        ++at;
        char c = *at;
        switch (c) {
        case 'b':
            c = '\b';
            break;
        case 'f':
            c = '\f';
            break;
        case 'n':
            c = '\n';
            break;
        case 'r':
            c = '\r';
            break;
        case 't':
            c = '\t';
            break;
        case 'u': {
            // Checked while reading: four hex digits, a surrogate only as
            // the first of a pair.
            char32_t u = 0;
            hex4(at + 1, slot.end, u);
            at += 4;
            if (u >= 0xD800 && u <= 0xDBFF) {
                char32_t low = 0;
                hex4(at + 3, slot.end, low);
                at += 6;
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            }
            char utf8[4];
            qsizetype size;
            if (u < 0x80) {
                utf8[0] = char(u);
                size = 1;
            } else if (u < 0x800) {
                utf8[0] = char(0xC0 | (u >> 6));
                utf8[1] = char(0x80 | (u & 0x3F));
                size = 2;
            } else if (u < 0x10000) {
                utf8[0] = char(0xE0 | (u >> 12));
                utf8[1] = char(0x80 | ((u >> 6) & 0x3F));
                utf8[2] = char(0x80 | (u & 0x3F));
                size = 3;
            } else {
                utf8[0] = char(0xF0 | (u >> 18));
                utf8[1] = char(0x80 | ((u >> 12) & 0x3F));
                utf8[2] = char(0x80 | ((u >> 6) & 0x3F));
                utf8[3] = char(0x80 | (u & 0x3F));
                size = 4;
            }
            m_row.appendBytes(utf8, size);
            continue;
        }
        default: // '"', '\\' and '/' stand for themselves
            break;
        }
        m_row.appendBytes(&c, 1);
    }
}

bool ReportListScanner::record(QList<QByteArray> &rows)
{
    if (m_at >= m_end || *m_at != '{')
        return false;
    ++m_at;
    for (Slot &slot : m_slots)
        slot.kind = Kind::absent;
    if (!take('}')) {
        do {
            skipSpace();
            const char *begin;
            const char *end;
            bool plain;
            if (!string(begin, end, plain) || !plain || !take(':'))
                return false;
            const int field = fieldOf(begin, end);
            if (field < 0) {
                if (!skipValue(2))
                    return false;
                continue;
            }
            Slot &slot = m_slots[size_t(field)];
            if (slot.kind != Kind::absent || !value(slot))
                return false;
        } while (take(','));
        if (!take('}'))
            return false;
    }

    m_row.clear();
    for (int f = 0; f < ReportFieldCount; ++f) {
        const Slot &slot = m_slots[size_t(f)];
        const Wording wording = kReportFields[f].wording;
        if (wording != Wording::text) {
            appendWorded(m_row, wording, slot.kind == Kind::isTrue);
        } else {
            switch (slot.kind) {
            case Kind::string:
                if (slot.plain)
                    m_row.appendBytes(slot.begin, slot.end - slot.begin);
                else
                    appendEscaped(slot);
                break;
            case Kind::number:
                if (slot.plain)
                    m_row.appendBytes(slot.begin, slot.end - slot.begin);
                else
                    m_row.appendNumber(slot.number);
                break;
            case Kind::isTrue:
                m_row.appendLatin1(QLatin1StringView("true"));
                break;
            case Kind::isFalse:
                m_row.appendLatin1(QLatin1StringView("false"));
                break;
            case Kind::absent:
            case Kind::null:
                m_row.appendLatin1(QLatin1StringView("-"));
                break;
            }
        }
        m_row.endCell();
    }
    rows.append(m_row.toByteArray());
    return true;
}

bool ReportListScanner::read(QByteArrayView text, QList<QByteArray> &rows, QByteArrayView *first)
{
    m_at = text.data();
    m_end = m_at + text.size();
    const qsizetype before = rows.size();
    auto giveUp = [&] {
        rows.resize(before);
        if (first)
            *first = QByteArrayView();
        return false;
    };
    bool items = false;
    if (!take('{'))
        return giveUp();
    if (!take('}')) {
        do {
            skipSpace();
            const char *begin;
            const char *end;
            bool plain;
            // A key written with escapes may spell "items" (and the
            // parser keeps the last of two equal keys): left to the parser.
            if (!string(begin, end, plain) || !plain || !take(':'))
                return giveUp();
            if (!(end - begin == 5 && std::memcmp(begin, "items", 5) == 0)) {
                if (!skipValue(1))
                    return giveUp();
                continue;
            }
            if (items || !take('['))
                return giveUp();
            items = true;
            if (take(']'))
                continue;
            do {
                skipSpace();
                const char *start = m_at;
                if (!record(rows))
                    return giveUp();
                if (first && first->isNull())
                    *first = QByteArrayView(start, m_at);
            } while (take(','));
            if (!take(']'))
                return giveUp();
        } while (take(','));
        if (!take('}'))
            return giveUp();
    }
    skipSpace();
    if (m_at != m_end || !items)
        return giveUp();
    return true;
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
    // A list answer's records as packed rows, read from its text; false
    // when the text needs the JSON parser (see ReportListScanner).
    bool readList(QByteArrayView text, QList<QByteArray> &rows, QByteArrayView *first)
    {
        return m_scanner.read(text, rows, first);
    }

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
    static std::optional<Layout> layoutOf(const QJsonObject &record, const QCborMap &map);
    static void appendCell(RowBytes &out, const ReportField &field, const QJsonValueConstRef &value);
    static void appendByName(const QJsonObject &record, RowBytes &out);

    QList<Layout> m_layouts; // the latest used first
    RowBytes m_row;
    ReportListScanner m_scanner;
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

// The layout of `record` (`map` holds the same pairs), or none when its keys
// do not allow one. keys() gives each key as a text, and a text is not
// always the key itself: the parser keeps a key written without escapes as
// its UTF-8 bytes, and their text drops a byte order mark at the start, so
// "\uFEFFtipe_pengujian" reads as "tipe_pengujian" though no look-up by that
// name finds it. A field counts as found only where the object's own look-up
// finds it, and the keys that prove a field absent are the map's own.
std::optional<ReportRecordReader::Layout> ReportRecordReader::layoutOf(const QJsonObject &record, const QCborMap &map)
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
            // A key that only reads as the name: the records of this kind
            // are read by name.
            if (record.constFind(name) != record.constBegin() + at)
                return std::nullopt;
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
    const QCborMap::ConstIterator begin = map.constBegin();
    for (const qsizetype at : fences)
        layout.fences.append({at, (begin + at).key()});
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
        std::optional<Layout> layout = layoutOf(record, map);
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

// One row per record from row `first` on: the running number (the row's own
// number, the header being row 0) as a number cell, then the text cells
// straight from the packed row.
lxw_error _addRows(lxw_worksheet *sheet, const QList<QByteArray> &rows, lxw_row_t first)
{
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const lxw_row_t row = first + lxw_row_t(r);
        if (lxw_error e = worksheet_write_number(sheet, row, 0, double(row), nullptr))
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

// The worker that writes workbooks: one thread, apart from the shared pool
// so that other background work never holds an export up. It runs the steps
// given to it one after the other in the order given, which keeps each
// workbook's steps in order.
QThreadPool &writerPool()
{
    struct OneThread : QThreadPool {
        OneThread() { setMaxThreadCount(1); }
    };
    static OneThread pool;
    return pool;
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

qsizetype ReportSheet::addPage(const PbListText &text, QJsonObject *first)
{
    if (kind == ReportExportKind::report) {
        if (!m_reader)
            m_reader = std::make_shared<ReportRecordReader>();
        const qsizetype before = rows.size();
        QByteArrayView firstText;
        if (m_reader->readList(text.body, rows, first ? &firstText : nullptr)) {
            if (first && !firstText.isNull())
                *first = QJsonDocument::fromJson(firstText.toByteArray()).object();
            ++pagesReadStraight;
            return rows.size() - before;
        }
    }
    const PbListResult list = PocketBaseClient::parseList(text);
    rows.reserve(rows.size() + list.items.size());
    for (const QJsonObject &record : list.items)
        addRecord(record);
    if (first && !list.items.isEmpty())
        *first = list.items.first();
    return list.items.size();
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

struct ReportWorkbookWriter::State {
    ReportExportKind kind;
    QString path;
    QString partial; // the new file beside `path`, once made
    Workbook book;
    lxw_worksheet *sheet = nullptr;
    lxw_row_t nextRow = 1;

    // Written by the worker, read by the caller.
    mutable QMutex mutex;
    QString failure;

    QString failed() const
    {
        QMutexLocker lock(&mutex);
        return failure;
    }
    void fail(const QString &why)
    {
        QMutexLocker lock(&mutex);
        if (failure.isEmpty())
            failure = why;
    }

    void open();
    void write(const QList<QByteArray> &rows);
    void finish();
    void abandon();
};

void ReportWorkbookWriter::State::open()
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    if (!QFileInfo(folder).isDir())
        return fail(QStringLiteral("folder %1 does not exist").arg(folder));

    // The new workbook is written under a name of its own in the same
    // folder, so that renaming it replaces the old file in one step.
    QTemporaryFile reserved(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    reserved.setAutoRemove(false);
    if (!reserved.open())
        return fail(QStringLiteral("cannot write to %1: %2").arg(folder, reserved.errorString()));
    partial = reserved.fileName();
    reserved.close();

    const QByteArray partialName = QFile::encodeName(partial);
    lxw_workbook_options options = {};
    // Rows go to disk as they are written, so memory stays flat however
    // long the year is.
    options.constant_memory = LXW_TRUE;
    book.book = workbook_new_opt(partialName.constData(), &options);
    if (!book.book)
        return fail(QStringLiteral("cannot create the workbook"));
    sheet = workbook_add_worksheet(book.book, nullptr); // "Sheet1"
    if (!sheet)
        return fail(QStringLiteral("cannot create the sheet"));

    lxw_error error = LXW_NO_ERROR;
    if (kind == ReportExportKind::report) {
        error = _addHeaders(sheet, ReportExportService::reportTitles(), nullptr);
    } else {
        lxw_format *header = workbook_add_format(book.book);
        format_set_bold(header);
        format_set_align(header, LXW_ALIGN_CENTER);
        format_set_bg_color(header, 0xE0E0E0);
        error = _addHeaders(sheet, ReportExportService::rekapTitles(), header);
    }
    if (error)
        fail(QStringLiteral("cannot fill the sheet: %1").arg(lxwText(error)));
}

void ReportWorkbookWriter::State::write(const QList<QByteArray> &rows)
{
    if (const lxw_error error = _addRows(sheet, rows, nextRow))
        return fail(QStringLiteral("cannot fill the sheet: %1").arg(lxwText(error)));
    nextRow += lxw_row_t(rows.size());
}

void ReportWorkbookWriter::State::finish()
{
    const QString name = QFileInfo(path).fileName();
    if (const lxw_error error = book.close())
        return fail(QStringLiteral("cannot write %1: %2").arg(name, lxwText(error)));
    {
        // On disk before it takes the place of the old file.
        QFile written(partial);
        if (!written.open(QIODevice::ReadWrite) || !written.flush())
            return fail(QStringLiteral("cannot write %1: %2").arg(name, written.errorString()));
#ifdef Q_OS_UNIX
        if (::fsync(written.handle()) != 0)
            return fail(QStringLiteral("cannot write %1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno))));
#endif
    }
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(partial).toStdString()),
                            std::filesystem::path(QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString()),
                            ec);
    if (ec)
        return fail(QStringLiteral("cannot replace %1: %2").arg(path, QString::fromStdString(ec.message())));
    partial.clear();
}

void ReportWorkbookWriter::State::abandon()
{
    if (book.book)
        book.close();
    if (!partial.isEmpty())
        QFile::remove(partial);
    partial.clear();
}

ReportWorkbookWriter::ReportWorkbookWriter(ReportExportKind kind, QString path) : m_state(std::make_shared<State>())
{
    m_state->kind = kind;
    m_state->path = std::move(path);
}

ReportWorkbookWriter::~ReportWorkbookWriter()
{
    // Left half way: the new file goes once the writes queued are done.
    if (!m_done)
        queue([state = m_state] { state->abandon(); });
}

void ReportWorkbookWriter::queue(std::function<void()> step)
{
    m_tail = QtConcurrent::run(&writerPool(), std::move(step));
    m_waiting.append(m_tail);
}

void ReportWorkbookWriter::throwIfFailed() const
{
    if (const QString failure = m_state->failed(); !failure.isEmpty())
        throw AppException(failure);
}

QCoro::Task<void> ReportWorkbookWriter::open()
{
    queue([state = m_state] { state->open(); });
    QFuture<void> opened = m_tail;
    co_await opened;
    throwIfFailed();
}

QCoro::Task<void> ReportWorkbookWriter::append(QList<QByteArray> rows)
{
    while (!m_waiting.isEmpty() && m_waiting.first().isFinished())
        m_waiting.removeFirst();
    while (m_waiting.size() >= 2) {
        QFuture<void> written = m_waiting.takeFirst();
        co_await written;
    }
    throwIfFailed();
    queue([state = m_state, rows = std::move(rows)] {
        if (state->failed().isEmpty())
            state->write(rows);
    });
}

QCoro::Task<void> ReportWorkbookWriter::finish()
{
    queue([state = m_state] {
        if (state->failed().isEmpty())
            state->finish();
        if (!state->failed().isEmpty())
            state->abandon();
    });
    m_done = true;
    QFuture<void> finished = m_tail;
    co_await finished;
    m_waiting.clear();
    throwIfFailed();
}

QCoro::Task<void> ReportWorkbookWriter::abandon()
{
    queue([state = m_state] { state->abandon(); });
    m_done = true;
    QFuture<void> abandoned = m_tail;
    co_await abandoned;
    m_waiting.clear();
}

QCoro::Task<void> ReportExportService::exportPages(ReportExportKind kind, QString path, PageSource source)
{
    ReportWorkbookWriter writer(kind, path);
    std::exception_ptr failure;
    try {
        co_await writer.open();
        ReportSheet sheet;
        sheet.kind = kind;
        for (int page = 1;; ++page) {
            const PbListText answer = co_await source(page);
            QJsonObject first;
            const bool logFirst = page == 1 && kind == ReportExportKind::report;
            const qsizetype count = sheet.addPage(answer, logFirst ? &first : nullptr);
            if (logFirst && count > 0) {
                TLOG << "DEBUG: First record fields: " << first.keys().join(QStringLiteral(", "));
                TLOG << "DEBUG: verified_by_name value: " << text(first, "verified_by_name");
                TLOG << "DEBUG: id_lab value: " << text(first, "id_lab");
                TLOG << "DEBUG: kode_lab value: " << text(first, "kode_lab");
            }
            co_await writer.append(std::exchange(sheet.rows, {}));
            if (count < PageSize)
                break;
        }
        co_await writer.finish();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await writer.abandon();
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> ReportExportService::exportYear(PocketBaseClient &client, ReportExportKind kind, int year,
                                                  QString path)
{
    const QString view = yearlyView(year);
    PbListOptions opts;
    opts.skipTotal = true;
    // A named source: a lambda made inside the awaited expression would be
    // destroyed twice by this compiler.
    PageSource source = [&client, view, opts](int page) { return client.getListText(view, page, PageSize, opts); };
    co_await exportPages(kind, std::move(path), std::move(source));
}
