// The two workbooks of a year against a real torvela-server with demo data,
// read back by a real reader (openpyxl): from the reports page, from the
// export buttons' runner and from the headless `torvela export` command;
// and what a failed write leaves behind.
#include "desktop/desktop_env.h"
#include "reports_fixture.h"
#include "support/report_cells.h"

#include "data/services/report_export_service.h"
#include "providers/role_rules.h"
#include "ui/desktop/pages/reports_desktop_page.h"
#include "ui/widgets/common/snack_bar.h"
#include "ui/widgets/reports/report_export_runner.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>
#include <csignal>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

// An empty object, which readWorkbook gives when the reader fails, yields an empty array here.
QJsonArray rowsOf(const QJsonObject &book)
{
    return book.value(QStringLiteral("rows")).toArray();
}

// Each cell's "v" goes through QVariant, so a numeric cell such as the row number 1 reads as "1"
// and a null cell as an empty string; callers compare these texts with QString::number or with
// titles.
QStringList rowTexts(const QJsonArray &row)
{
    QStringList out;
    for (const QJsonValue &cell : row)
        out << cell.toObject().value(QStringLiteral("v")).toVariant().toString();
    return out;
}

// Column `column` (0 = A) of every record row.
QStringList columnOf(const QJsonObject &book, int column)
{
    // Starts at 1 to skip the header row, so a workbook holding only titles gives an empty list,
    // which yearBounds compares with the empty list of 2025.
    QStringList out;
    const QJsonArray rows = rowsOf(book);
    for (int r = 1; r < rows.size(); ++r)
        out << rows[r].toArray().at(column).toObject().value(QStringLiteral("v")).toVariant().toString();
    return out;
}

// The same as a packed row: each cell in UTF-8 as its text encodes, a NUL
// after each.
QByteArray expectedRow(const QJsonObject &record)
{
    // Packs cells the same way a sheet's rows are kept: for cells "a" and "b" the bytes are 'a',
    // NUL, 'b', NUL. A lone surrogate cannot be held in UTF-8 and comes out of toUtf8 as "?".
    return expectedCells(record).join(QChar(0)).toUtf8() + QByteArray(1, '\0');
}

// exitCode stays -1 when runCli gives up waiting or the process crashes, so no real exit status is
// mistaken for either.
struct CliResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

// Qt Test runs the private slots in order; initTestCase builds the server, the two accounts, the
// year-edge records and the temporary home that every later slot relies on.
class ReportExportTest : public QObject
{
    Q_OBJECT

public:
    // Receives what the page hands to the system opener (QDesktopServices).
    Q_INVOKABLE void recordOpened(const QUrl &url) { m_opened << url; }

private:
    // Started once in initTestCase and shared by all slots; its records, including the demo year,
    // persist between them.
    std::unique_ptr<TestServer> m_server;
    // Signs in for the page exports, the yearly view and the headless command.
    TestServer::Account m_pusat;
    // Owns the three year-edge records, so the recap run as this account sees the two of 2027.
    TestServer::Account m_upt;
    ReportsFixture::YearEdges m_edges;
    // Holds Dokumen, config/user-dirs.dirs and the password file; all of it goes away with the
    // object.
    QTemporaryDir m_home;
    QString m_documents;
    QString m_passwordFile;
    // Filled by recordOpened; each export test clears it first, then expects exactly the
    // workbook's file URL on success and nothing on failure.
    QList<QUrl> m_opened;

    // The records of a yearly view in server order, as the server sends them.
    QList<QJsonObject> yearRecords(int year)
    {
        // A separate service with in-memory secrets, so this read touches no stored session of the
        // page under test.
        MemorySecretStore secrets;
        PocketBaseService service;
        awaitTask(service.initialize(QUrl(m_server->url()), &secrets));
        awaitTask(service.client()->authWithPassword(QStringLiteral("users"), m_pusat.email, m_pusat.password));
        // The full list of the yearly view is the reference the exported rows are checked against
        // one by one, in the same order.
        return awaitTask(service.client()->getFullList(ReportExportService::yearlyView(year)));
    }

    CliResult runCli(const QStringList &args)
    {
        // Runs the built binary as a separate process, so the command's own start-up, sign-in and
        // write are exercised.
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display of any kind.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TORVELA_BIN), QStringList{QStringLiteral("export")} + args);
        CliResult result;
        // After 180 s the result comes back with exitCode -1 and empty outputs, which the callers'
        // checks then reject.
        if (!process.waitForFinished(180000))
            return result;
        // A crash has no meaningful exit code, so it is reported as -1 as well.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // Valid credentials for the headless command; cli_failures builds its own argument list
    // instead, to replace or drop single options.
    QStringList signInArgs() const
    {
        return {QStringLiteral("--server"),        m_server->url(), QStringLiteral("--email"), m_pusat.email,
                QStringLiteral("--password-file"), m_passwordFile};
    }

    // Runs one export through the runner of the export buttons, on a widget
    // of its own; answers the exporting flags it was given.
    QList<bool> runExport(QWidget *context, bool rekap, int year)
    {
        // Each call of the setter is appended in order, so a run that switches exporting on and
        // then off yields {true, false}.
        QList<bool> flags;
        ReportExportRunner::SetExporting setExporting = [&flags](bool on) { flags << on; };
        // awaitTask blocks until the export task ends, so the file, snack bar and opened URL can
        // be checked right after.
        awaitTask(rekap ? ReportExportRunner::exportToRekapUPT(context, setExporting, year)
                        : ReportExportRunner::exportToExcel(context, setExporting, year));
        return flags;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The server is started with its --no-regions option.
        m_server = std::make_unique<TestServer>(TestServer::Options{{QStringLiteral("--no-regions")}});
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        m_pusat = m_server->createAccount(Roles::Pusat);
        m_upt = m_server->createAccount(Roles::Upt);
        // The edge records get their `created` written straight into the server's database, so
        // they land at exact instants of 2027 and 2028.
        m_edges = ReportsFixture::createYearEdges(*m_server, m_upt);

        // The user's documents folder, the way the desktop names it.
        QVERIFY(m_home.isValid());
        // The documents folder is named "Dokumen"; ReportExportService must find it through
        // user-dirs.dirs, which the check below confirms.
        m_documents = m_home.filePath(QStringLiteral("Dokumen"));
        QVERIFY(QDir().mkpath(m_documents));
        QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("config"))));
        QFile dirs(m_home.filePath(QStringLiteral("config/user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(m_documents) + "\"\n");
        dirs.close();
        // Points the XDG lookup at this private config, so the export folder never resolves to the
        // real user's documents.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        // Every later path built from m_documents relies on this: the export service writes there.
        QCOMPARE(ReportExportService::_getExportDirectory(), m_documents);

        m_passwordFile = m_home.filePath(QStringLiteral("password"));
        QFile password(m_passwordFile);
        QVERIFY(password.open(QIODevice::WriteOnly));
        // The trailing newline is part of the file the command reads.
        password.write(m_pusat.password.toUtf8() + "\n");
        password.close();

        // Every file URL handed to QDesktopServices::openUrl now reaches recordOpened by name,
        // which works because it is Q_INVOKABLE; no real opener starts.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "recordOpened");
    }

    void cleanupTestCase()
    {
        // The handler names this object, so it is removed before the object goes away.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        sl.reset();
    }

    // The cell texts of the spreadsheet rules, one row per rule.
    void cellTexts_data()
    {
        QTest::addColumn<QJsonObject>("record");
        // A positive column c is read from reportCells, which leaves out the row-number column A,
        // so column 20 lands at index 18; a negative column -c is read from rekapCells the same
        // way, so -4 lands at index 2.
        QTest::addColumn<int>("column"); // 1-based, of the full report (r) or the recap (k: negative)
        QTest::addColumn<QString>("expected");
        const QJsonObject none;
        QTest::newRow("hasil_cek absent: Negatif") << none << 20 << "Negatif";
        QTest::newRow("hasil_cek true: Positif") << QJsonObject{{"hasil_cek", true}} << 20 << "Positif";
        // Only a JSON true counts as positive; the text "true" gives Negatif like an absent field.
        QTest::newRow("hasil_cek text true: Negatif") << QJsonObject{{"hasil_cek", "true"}} << 20 << "Negatif";
        QTest::newRow("is_konfirmasi absent: Tidak") << none << 31 << "Tidak";
        QTest::newRow("absent text: dash") << none << 3 << "-";
        // Null is treated like an absent field: a dash.
        QTest::newRow("null text: dash") << QJsonObject{{"nama_user", QJsonValue::Null}} << 3 << "-";
        // A whole-valued double prints without a fraction: 80.0 gives "80".
        QTest::newRow("whole number: digits") << QJsonObject{{"kelembaban", 80.0}} << 17 << "80";
        QTest::newRow("fraction: shortest") << QJsonObject{{"suhu", 28.1}} << 16 << "28.1";
        QTest::newRow("negative coordinate") << QJsonObject{{"latitude", -6.9175}} << 7 << "-6.9175";
        // A boolean in a text column keeps its JSON spelling.
        QTest::newRow("boolean as text") << QJsonObject{{"alasan", false}} << 32 << "false";
        // The recap's status column is derived from golongan_optk: the A2 values gain an "OPTK "
        // prefix, a value containing A1 stays as written, and anything else, absent included,
        // becomes "OPT".
        QTest::newRow("recap: A2 luar") << QJsonObject{{"golongan_optk", "A2 luar daerah sebar"}} << -4
                                        << "OPTK A2 luar daerah sebar";
        QTest::newRow("recap: contains A1") << QJsonObject{{"golongan_optk", "OPTK A1"}} << -4 << "OPTK A1";
        QTest::newRow("recap: A2 dalam") << QJsonObject{{"golongan_optk", "A2 dalam daerah sebar"}} << -4
                                         << "OPTK A2 dalam daerah sebar";
        QTest::newRow("recap: absent status") << none << -4 << "OPT";
        QTest::newRow("recap: other status") << QJsonObject{{"golongan_optk", "Bukan OPTK"}} << -4 << "OPT";
        QTest::newRow("recap: province only") << QJsonObject{{"nama_provinsi", "Aceh"}} << -6 << "Aceh";
        // Location parts run from village up to province, joined by ", "; the empty kecamatan is
        // dropped instead of leaving ", ,".
        QTest::newRow("recap: village first, empty dropped") << QJsonObject{{"nama_kelurahan", "Latiung"},
                                                                            {"nama_kecamatan", ""},
                                                                            {"nama_kabupaten", "Simeulue"},
                                                                            {"nama_provinsi", "Aceh"}}
                                                             << -6 << "Latiung, Simeulue, Aceh";
        QTest::newRow("recap: no place: dash") << none << -6 << "-";
        // A non-empty method name wins over the method code; an empty name falls back to the code,
        // and an empty code gives a dash.
        QTest::newRow("recap: method name first")
            << QJsonObject{{"nama_metode_uji", "PCR Konvensional"}, {"metode_uji", "PCR"}} << -7 << "PCR Konvensional";
        QTest::newRow("recap: method code otherwise")
            << QJsonObject{{"nama_metode_uji", ""}, {"metode_uji", "PCR"}} << -7 << "PCR";
        QTest::newRow("recap: empty method: dash") << QJsonObject{{"metode_uji", ""}} << -7 << "-";
        // Unlike the recap's dash for an empty method, an empty text in the full report stays an
        // empty cell.
        QTest::newRow("report: empty text stays empty") << QJsonObject{{"kode_lab", ""}} << 19 << "";
        QTest::newRow("recap: konfirmasi true") << QJsonObject{{"is_konfirmasi", true}} << -8 << "Ya";
    }

    void cellTexts()
    {
        QFETCH(QJsonObject, record);
        QFETCH(int, column);
        QFETCH(QString, expected);
        const QStringList cells =
            column > 0 ? ReportExportService::reportCells(record) : ReportExportService::rekapCells(record);
        // The sizes pin the layouts: 31 cells for the report and 7 for the recap, each one short
        // of its sheet's width because of the number column.
        QCOMPARE(cells.size(), column > 0 ? 31 : 7);
        // Example: column 3 reads at(1), and -6 reads rekapCells at(4).
        QCOMPARE(cells.at(std::abs(column) - 2), expected);
    }

    // Numbers as cell texts, from tiny to huge, whole and not, both through
    // cellText and through a full report row: whole numbers below 2^53 as
    // digits, every other number as Qt writes its shortest form.
    void numberCells_ofEveryMagnitude()
    {
        // Edge values: -0.0 is whole and prints "0"; 9007199254740991 is the largest whole value
        // below the bound and prints as digits; 9007199254740992 is not below it and takes the
        // shortest form; infinity and NaN go through cellText only.
        QList<double> values = {0.0,
                                -0.0,
                                1e-4,
                                -1e-4,
                                9.999999999999999e-5,
                                1.5e-4,
                                0.1 + 0.2,
                                1e15 - 0.5,
                                1e15 + 0.5,
                                999999999999999.9,
                                9007199254740991.0,
                                9007199254740992.0,
                                -9007199254740993.0,
                                1e300,
                                5e-324,
                                std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
        // Seeded: digits of every length at every power of ten.
        QRandomGenerator rng(7);
        // 32 exponents times 300 values: mantissas from 1 to 10 scaled by 10^exponent, every third
        // rounded to three decimals and every odd one negated, so whole, tiny, zero after rounding
        // and huge values all occur.
        for (int exponent = -9; exponent <= 22; ++exponent) {
            for (int i = 0; i < 300; ++i) {
                double d = (1 + rng.generateDouble() * 9) * std::pow(10.0, exponent);
                if (i % 3 == 0)
                    d = std::round(d * 1000) / 1000;
                values << (i % 2 ? -d : d);
            }
        }
        for (const double d : values) {
            // The whole-number rule: finite, equal to its floor and below 2^53 in size. For
            // example 80.0 gives "80", while 28.1 gives its shortest form "28.1".
            const bool whole = std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9007199254740992.0;
            const QString expected =
                whole ? QString::number(qint64(d)) : QString::number(d, 'g', QLocale::FloatingPointShortest);
            QCOMPARE(ReportExportService::cellText(d), expected);
            // Only finite values are also checked through a record's suhu, which reportCells
            // places at index 14.
            if (std::isfinite(d))
                QCOMPARE(ReportExportService::reportCells(QJsonObject{{"suhu", d}}).at(14), expected);
        }
    }

    // Records whose keys differ from one to the next, filled into one sheet:
    // every row holds what reading each column's field by name gives, with
    // the same field names, the same count of keys and other keys between,
    // fields that come and go, and more key layouts than are kept at once.
    void reportRows_ofRecordsWithDifferingKeys()
    {
        // Fourteen kinds of values: texts including empty, accented, an emoji and a lone high
        // surrogate, numbers, 2^60, booleans, null, a list and an object; fields receive them in
        // rotation.
        const QJsonValue kinds[] = {
            QStringLiteral("Padi - lokal"),
            QString(),
            QStringLiteral("Kab. Bandung Barat \u00e9\u00e8"),
            QStringLiteral("\U0001F33E sawah"),
            QString(QChar(0xD83C)) + QStringLiteral(" lone"),
            28.1,
            80.0,
            -6.9175,
            qint64(1) << 60,
            true,
            false,
            QJsonValue::Null,
            QJsonArray{1, QStringLiteral("a")},
            QJsonObject{{QStringLiteral("k"), 2}},
        };
        // Keys that are no column, sorting before, between and after the
        // fields, one of them not ASCII.
        const QStringList others = {
            QStringLiteral("collectionId"), QStringLiteral("id"),          QStringLiteral("id_user"),
            QStringLiteral("is_a"),         QStringLiteral("lab_created"), QStringLiteral("nama_tanaman_x"),
            QStringLiteral("suhu_"),        QStringLiteral("\u00f1ame"),   QStringLiteral("zz")};

        // The records are kept in order so row r can be compared with record r.
        QList<QJsonObject> records;
        // A full record, the same again, and with each field missing in turn
        // or replaced by another key (the same count of keys).
        QJsonObject full;
        // Field f receives kinds[f % 14], so fields 0 and 14 both get "Padi - lokal".
        for (int f = 0; f < 31; ++f)
            full.insert(QLatin1StringView(reportFields[f]), kinds[f % std::size(kinds)]);
        for (const QString &key : others)
            full.insert(key, QStringLiteral("x"));
        // The same layout twice in a row.
        records << full << full;
        // For each field the order missing, full, replaced, missing, replaced alternates two
        // layouts of equal key count with the full one.
        for (int f = 0; f < 31; ++f) {
            QJsonObject missing = full;
            missing.remove(QLatin1StringView(reportFields[f]));
            QJsonObject replaced = missing;
            // The replacement key is the field's name plus "_", so the record keeps its key count
            // but no longer has the field.
            replaced.insert(QStringLiteral("%1_").arg(QLatin1StringView(reportFields[f])), 1);
            records << missing << full << replaced << missing << replaced;
        }
        // Random key sets and values, seeded: many layouts, often the same
        // count of keys.
        QRandomGenerator rng(29);
        // 400 seeded records: each field present with chance 3 in 4, each other key with chance 1
        // in 2, and with chance 1 in 3 an earlier record repeated.
        for (int i = 0; i < 400; ++i) {
            QJsonObject record;
            for (const char *field : reportFields) {
                if (rng.bounded(4) != 0)
                    record.insert(QLatin1StringView(field), kinds[rng.bounded(int(std::size(kinds)))]);
            }
            for (const QString &key : others) {
                if (rng.bounded(2) == 0)
                    record.insert(key, 0);
            }
            records << record;
            if (rng.bounded(3) == 0)
                records << records.at(rng.bounded(records.size()));
        }

        ReportSheet sheet;
        for (const QJsonObject &record : records)
            sheet.addRecord(record);
        // One row per record, with no merging of repeats.
        QCOMPARE(sheet.rows.size(), records.size());
        for (int r = 0; r < records.size(); ++r) {
            // The stored bytes must equal the packed cells read by name, for every layout.
            const QByteArray utf8 = expectedRow(records[r]);
            QCOMPARE(sheet.rows[r], utf8);
            // Read back: what UTF-8 holds of the texts (a lone surrogate
            // becomes "?").
            QStringList readBack = QString::fromUtf8(utf8).split(QChar(0));
            readBack.removeLast();
            QCOMPARE(sheet.cells(r), readBack);
            // reportCells must agree with the UTF-8 round trip too, so a lone surrogate compares
            // as "?" on both sides.
            QCOMPARE(ReportExportService::reportCells(records[r]), readBack);
        }
    }

    // A page of the yearly view read from its text gives the rows the JSON
    // parser's records give. Texts that hold only what the server writes
    // are read straight; anything else goes through the parser, also after
    // records of the page were read, and a text that is no list is refused
    // with the parser's words.
    void pageText_givesTheParsersRows_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Whether addPage is expected to read the text itself (pagesReadStraight becomes 1) or
        // hand it to the JSON parser.
        QTest::addColumn<bool>("straight");

        const QJsonValue kinds[] = {QStringLiteral("Padi - lokal"),
                                    QString(),
                                    QStringLiteral("Kab. Bandung Barat \u00e9\u00e8 & <b>"),
                                    QStringLiteral("\U0001F33E \"sawah\"\\ \n\t"),
                                    28.1,
                                    80.0,
                                    -6.9175,
                                    qint64(1) << 60,
                                    1e-7,
                                    1e21,
                                    true,
                                    false,
                                    QJsonValue::Null};
        QJsonArray items;
        QRandomGenerator rng(31);
        for (int i = 0; i < 60; ++i) {
            // Every record carries a nested object and an empty list outside the columns, which
            // must not stop a straight read.
            QJsonObject record{{QStringLiteral("expand"), QJsonObject{{QStringLiteral("a"), QJsonArray{1, "x"}}}},
                               {QStringLiteral("zz"), QJsonArray{}}};
            for (const char *field : {"id_lab", "nama_user", "latitude", "suhu", "hasil_cek", "is_konfirmasi", "alasan",
                                      "nama_provinsi", "kode_lab", "golongan_optk"}) {
                if (rng.bounded(5) != 0)
                    record.insert(QLatin1StringView(field), kinds[rng.bounded(int(std::size(kinds)))]);
            }
            items.append(record);
        }
        // totalItems of -1 and the page fields sit beside items and are ignored by the rows.
        const QJsonObject list{{QStringLiteral("page"), 1},
                               {QStringLiteral("perPage"), 1000},
                               {QStringLiteral("totalItems"), -1},
                               {QStringLiteral("items"), items}};
        // Compact and indented forms of one page must both be read straight.
        QTest::newRow("records of many kinds") << QJsonDocument(list).toJson(QJsonDocument::Compact) << true;
        QTest::newRow("the same, indented") << QJsonDocument(list).toJson(QJsonDocument::Indented) << true;
        QTest::newRow("escapes and other scripts")
            << QByteArray("{\"items\":[{\"nama_user\":\"a\\\"b\\\\c\\/"
                          "d\\b\\f\\n\\r\\t\",\"nama_upt\":\"\\u00e9\\u0026\\u2028x\","
                          "\"nama_regional\":\"\\ud83c\\udf3e padi\",\"nama_provinsi\":\"Jawa Barat "
                          "\xc3\xa9 \xf0\x9f\x8c\xbe"
                          "\",\"alasan\":\"\"}]}")
            << true;
        // Numbers written as -0, 1.5e3, 1E-7, 24 digits and above 2^53, some of them in text
        // columns.
        QTest::newRow("numbers")
            << QByteArray(
                   "{\"items\":[{\"latitude\":-0,\"longitude\":1.5e3,\"suhu\":1E-7,\"kelembaban\":"
                   "123456789012345678901234,\"id_lab\":9007199254740993,\"kode_lab\":-6.9175,"
                   "\"tgl_periksa\":0.1,\"alasan\":-1e-300},{\"latitude\":12.50,\"longitude\":100.0,\"suhu\":0.0001,"
                   "\"kelembaban\":123456789012.345,\"id_lab\":1234567890123.456,\"kode_lab\":-0.0,"
                   "\"tgl_periksa\":999999999999999,\"alasan\":9999999999999999,\"nama_user\":-12.5,"
                   "\"nama_upt\":1e2,\"nama_regional\":0,\"nama_provinsi\":-0,\"golongan_optk\":100}]}")
            << true;
        QTest::newRow("nested values outside the columns, booleans in them")
            << QByteArray(
                   "{\"page\":1,\"expand\":{\"a\":[1,{\"b\":null}],\"c\":\"x\"},\"items\":[{\"id\":\"x\",\"n\":[[[]]],"
                   "\"hasil_cek\":true,\"is_konfirmasi\":true,\"id_lab\":null,\"nama_user\":true,"
                   "\"nama_upt\":false}, {}],\"totalItems\":-1} ")
            << true;
        QTest::newRow("no records") << QByteArray("{\"items\":[],\"page\":1}") << true;
        QTest::newRow("long texts, escapes and other scripts on every side of sixteen bytes")
            << QByteArray("{\"items\":[{\"nama_user\":\"0123456789abcde\\\"0123456789abcdef\\n\","
                          "\"nama_upt\":\"0123456789abcdef\xc3\xa9 0123456789abcde\xc3\xa9\","
                          "\"alasan\":\"0123456789abcdef0123456789abcdef\\u00e9\\ud83c\\udf3e0123456789abcd\"}]}")
            << true;
        // A raw control character is not valid in a JSON string, so the page goes to the parser,
        // which refuses it.
        QTest::newRow("a raw tab after sixteen bytes")
            << QByteArray("{\"items\":[{\"nama_user\":\"0123456789abcdefg\tb\"}]}") << false;
        QTest::newRow("no UTF-8 after sixteen bytes")
            << QByteArray("{\"items\":[{\"nama_user\":\"0123456789abcdefg\xc3(\"}]}") << false;

        // The first two records are valid; the page still yields no rows, because the parser's
        // result is compared with what addPage leaves.
        QTest::newRow("a list in a column")
            << QByteArray("{\"items\":[{\"nama_user\":\"a\"},{\"nama_user\":\"b\"},{\"nama_user\":[1,\"a\"]}]}")
            << false;
        QTest::newRow("an object in a column") << QByteArray("{\"items\":[{\"nama_upt\":{\"k\":2}}]}") << false;
        // A repeated field goes to the parser, whose object keeps one of the two.
        QTest::newRow("a field twice") << QByteArray("{\"items\":[{\"nama_user\":\"a\",\"nama_user\":\"b\"}]}")
                                       << false;
        // NUL is the separator of packed rows, so a text holding one is not read straight.
        QTest::newRow("a NUL character") << QByteArray("{\"items\":[{\"nama_user\":\"a\\u0000b\"}]}") << false;
        QTest::newRow("a lone surrogate") << QByteArray("{\"items\":[{\"nama_user\":\"\\ud800x\"}]}") << false;
        QTest::newRow("a number out of range") << QByteArray("{\"items\":[{\"suhu\":1e400}]}") << false;
        QTest::newRow("an escaped key") << QByteArray("{\"items\":[{\"nama\\u005fuser\":\"a\"}]}") << false;
        QTest::newRow("an item that is no record") << QByteArray("{\"items\":[{\"nama_user\":\"a\"},1]}") << false;
        QTest::newRow("items twice") << QByteArray("{\"items\":[],\"items\":[{\"nama_user\":\"a\"}]}") << false;
        QTest::newRow("a raw tab") << QByteArray("{\"items\":[{\"nama_user\":\"a\tb\"}]}") << false;
        QTest::newRow("bytes that are no UTF-8") << QByteArray("{\"items\":[{\"nama_user\":\"a\xff\"}]}") << false;
        // From here on the parser throws, and addPage must throw with the same message.
        QTest::newRow("not JSON") << QByteArray("<html>portal</html>") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("no items") << QByteArray("{\"page\":1}") << false;
        QTest::newRow("items that are no list") << QByteArray("{\"items\":3}") << false;
        QTest::newRow("cut short") << QByteArray("{\"items\":[{\"nama_user\":\"a\"},{\"nama_user\":\"b") << false;
        QTest::newRow("more after the end") << QByteArray("{\"items\":[]} x") << false;

        // Numbers the parser refuses wherever they stand, columns or not.
        QTest::newRow("a number too large outside the columns") << QByteArray("{\"items\":[],\"x\":1e400}") << false;
        QTest::newRow("a number that comes out as zero outside the columns")
            << QByteArray("{\"items\":[],\"x\":1e-400}") << false;
        QTest::newRow("a number too large in a record, outside the columns")
            << QByteArray("{\"items\":[{\"suhu\":2,\"zz\":[1,-1.8e308]}]}") << false;
        QTest::newRow("a number that comes out as zero in a column")
            << QByteArray("{\"items\":[{\"suhu\":-1e-400}]}") << false;
        QTest::newRow("a number written without exponent that comes out as zero")
            << (QByteArray("{\"items\":[],\"x\":0.") + QByteArray(400, '0') + QByteArray("1}")) << false;
        // ... and the ones it reads, however they are written.
        QTest::newRow("the smallest numbers and the largest")
            << QByteArray("{\"items\":[{\"suhu\":4.9e-324,\"kelembaban\":1.7976931348623157e308,\"zz\":1e-310}],"
                          "\"x\":0e-400}")
            << true;
        // A key spelled with escapes is the same key to the parser, which
        // keeps the last of two.
        QTest::newRow("items spelled with escapes after the items")
            << QByteArray("{\"items\":[{\"suhu\":2}],\"\\u0069tems\":[]}") << false;
        QTest::newRow("items spelled with escapes alone") << QByteArray("{\"\\u0069tems\":[{\"suhu\":2}]}") << false;
        // A byte order mark at the start of a key or text written without
        // escapes: the parser's text drops it, its look-up does not.
        QTest::newRow("a key of a byte order mark and a field's name")
            << QByteArray("{\"items\":[{\"\xEF\xBB\xBFtipe_pengujian\":\"x\",\"suhu\":1}]}") << true;
        QTest::newRow("the same beside a list in a column")
            << QByteArray("{\"items\":[{\"\xEF\xBB\xBFtipe_pengujian\":\"x\",\"nama_user\":[1]},"
                          "{\"\xEF\xBB\xBFtipe_pengujian\":\"y\",\"nama_user\":\"b\"},"
                          "{\"tipe_pengujian\":\"z\",\"nama_user\":{}}]}")
            << false;
        // The parser's text drops a leading byte order mark, so such texts go to the parser.
        QTest::newRow("a text starting with a byte order mark")
            << QByteArray("{\"items\":[{\"alasan\":\"\xEF\xBB\xBFx\"}]}") << false;
        QTest::newRow("a text of a byte order mark and an escape")
            << QByteArray("{\"items\":[{\"alasan\":\"\xEF\xBB\xBF\\n\",\"nama_user\":\"\\ufeffx\"}]}") << false;
        // A byte order mark that does not lead the text is kept by the parser, so this page is
        // read straight.
        QTest::newRow("a byte order mark inside a text")
            << QByteArray("{\"items\":[{\"alasan\":\"x\xEF\xBB\xBF\",\"nama_user\":\"\\ufeffx\"}]}") << true;
    }

    void pageText_givesTheParsersRows()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, straight);
        // The URL's port 9 is never contacted; only the text is parsed.
        const PbListText answer{text, QUrl(QStringLiteral("http://127.0.0.1:9/api/collections/v/records")), 200};
        // The parser's side: its records' fields read by name, and the rows
        // a sheet fills through addRecord, which must be the same.
        auto read = [&](bool parser) -> std::pair<QList<QByteArray>, QString> {
            ReportSheet sheet;
            // A row already present, so both paths are compared on appending after earlier rows.
            // On failure parseList throws before any addRecord, leaving only this row; addPage
            // must then leave no partial rows of the refused page.
            sheet.rows << QByteArray("earlier\0", 8);
            try {
                if (parser) {
                    QList<QByteArray> byName = sheet.rows;
                    for (const QJsonObject &record : PocketBaseClient::parseList(answer).items) {
                        sheet.addRecord(record);
                        byName << expectedRow(record);
                    }
                    if (sheet.rows != byName)
                        return {{}, QStringLiteral("addRecord differs from the fields read by name")};
                } else {
                    sheet.addPage(answer);
                    if (sheet.pagesReadStraight != (straight ? 1 : 0))
                        return {{}, QStringLiteral("read straight: %1").arg(sheet.pagesReadStraight)};
                }
            } catch (const std::exception &e) {
                // The rows reached so far come back with the message, so partial rows and wording
                // are both compared.
                return {sheet.rows, QString::fromUtf8(e.what())};
            }
            return {sheet.rows, QString()};
        };
        const auto expected = read(true);
        const auto [rows, failure] = read(false);
        // The same message, or none, on both paths.
        QCOMPARE(failure, expected.second);
        QCOMPARE(rows, expected.first);
        // Pages meant to be read straight must also parse without error.
        if (straight)
            QVERIFY(expected.second.isEmpty());
    }

    // An export of several pages numbers its rows on across the pages; a
    // read that fails part of the way leaves the earlier file as it was and
    // no new file behind.
    void exportPages_acrossPages_andAReadThatFails()
    {
        // PageSize is the number of records per page; a shorter page ends the export.
        constexpr int Size = ReportExportService::PageSize;
        auto pageText = [](int page, int count) {
            QJsonArray items;
            for (int i = 0; i < count; ++i) {
                // n numbers records across pages, so page 2 starts at PageSize.
                const int n = (page - 1) * Size + i;
                items.append(QJsonObject{{QStringLiteral("kode_sampel_lapangan"), QStringLiteral("K-%1").arg(n)},
                                         {QStringLiteral("suhu"), 20 + n % 10 / 10.0},
                                         {QStringLiteral("hasil_cek"), n % 2 == 0}});
            }
            return PbListText{QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson(), QUrl(), 200};
        };
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("report_torvela_2026.xlsx"));
        QList<int> asked;
        // Pages 1 and 2 are full and page 3 holds 3 records; asked must show exactly these three
        // requests.
        ReportExportService::PageSource threePages = [&](int page) -> QCoro::Task<PbListText> {
            asked << page;
            co_return pageText(page, page < 3 ? Size : 3);
        };
        awaitTask(ReportExportService::exportPages(ReportExportKind::report, path, std::move(threePages)));
        QCOMPARE(asked, (QList<int>{1, 2, 3}));
        const QJsonArray rows = rowsOf(ReportsFixture::readWorkbook(path));
        // 2 full pages plus 3 records plus the header row; with a page size of P that is 2P + 4
        // rows.
        QCOMPARE(rows.size(), 2 * Size + 3 + 1);
        QCOMPARE(rowTexts(rows[0].toArray()), ReportExportService::reportTitles());
        for (int r = 1; r < rows.size(); ++r) {
            const QStringList row = rowTexts(rows[r].toArray());
            // Row numbers continue across pages: the first row of page 2 is numbered P + 1 and
            // holds K-P.
            QCOMPARE(row.value(0), QString::number(r));
            QCOMPARE(row.value(5), QStringLiteral("K-%1").arg(r - 1));
            // hasil_cek is true for even n, so row 1 (n = 0) reads Positif.
            QCOMPARE(row.value(19), (r - 1) % 2 == 0 ? QStringLiteral("Positif") : QStringLiteral("Negatif"));
        }

        // The bytes of the finished workbook, to compare after the failing run.
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        const QByteArray before = kept.readAll();
        kept.close();
        bool thrown = false;
        try {
            // Page 1 succeeds and page 2 throws, so the failure comes part of the way through the
            // export.
            ReportExportService::PageSource cutAtTwo = [&](int page) -> QCoro::Task<PbListText> {
                if (page == 2)
                    throw PocketBaseException(QStringLiteral("connection closed"), 0);
                co_return pageText(page, Size);
            };
            awaitTask(ReportExportService::exportPages(ReportExportKind::report, path, std::move(cutAtTwo)));
        } catch (const PocketBaseException &e) {
            // The exception passes out of exportPages with its message intact.
            thrown = e.message() == QLatin1String("connection closed");
        }
        QVERIFY(thrown);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), before);
        // Hidden files are listed too, so no dot-named partial file may remain beside the
        // workbook.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("report_torvela_2026.xlsx")});
    }

    // The page's export of a seeded year, read back: one sheet "Sheet1",
    // the 32 titles, rows numbered 1..n as numbers in server order, and
    // every other cell text. The headless command writes the same cells.
    void fullReport_ofTheSeededYear_readBack()
    {
        DesktopEnv env(m_server->url(), m_pusat);
        // The reference rows for the exported workbook, in server order.
        const QList<QJsonObject> records = yearRecords(2026);
        QVERIFY2(records.size() > 100, "the demo year has records");

        ReportsDesktopPage page;
        page.resize(1366, 768);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QList<bool> flags;
        // Only changes of isExporting are recorded, so repeated change signals add nothing; the
        // expected sequence is false, then true, then false.
        connect(&page, &ReportsDesktopPage::changed, this, [&] {
            if (flags.isEmpty() || flags.last() != page.isExporting())
                flags << page.isExporting();
        });
        // The export button is checked only after the year's data has loaded.
        page._handleYearSelected(2026);
        QTRY_VERIFY_WITH_TIMEOUT(!page.isLoading(), 30000);
        auto *exportButton = page.findChild<QPushButton *>(QStringLiteral("exportButton"));
        QVERIFY(exportButton && exportButton->isVisible());
        m_opened.clear();
        exportButton->click();
        // Right after the click the page is already exporting: the button is disabled and the
        // progress message shows.
        QVERIFY(page.isExporting());
        QVERIFY(!exportButton->isEnabled());
        QCOMPARE(SnackBar::existingHost(&page)->currentText(), QStringLiteral("Mengekspor laporan 2026..."));
        QTRY_VERIFY_WITH_TIMEOUT(!page.isExporting(), 120000);
        QCOMPARE(flags, (QList<bool>{false, true, false}));
        QCOMPARE(SnackBar::existingHost(&page)->currentText(), QStringLiteral("Berhasil mengekspor laporan!"));
        QCOMPARE(SnackBar::existingHost(&page)->currentKind(), SnackBar::Success);

        const QString path = QDir(m_documents).filePath(QStringLiteral("report_torvela_2026.xlsx"));
        // A successful export opens the new workbook once, through the handler set in
        // initTestCase.
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(path)});
        const QJsonObject book = ReportsFixture::readWorkbook(path);
        QCOMPARE(book.value(QStringLiteral("sheets")).toArray(), QJsonArray{QStringLiteral("Sheet1")});
        const QJsonArray rows = rowsOf(book);
        QCOMPARE(rows.size(), records.size() + 1);
        QCOMPARE(rowTexts(rows[0].toArray()), ReportExportService::reportTitles());
        for (int r = 1; r < rows.size(); ++r) {
            const QJsonArray row = rows[r].toArray();
            const QJsonObject &record = records[r - 1];
            // Column A holds the row number and columns B to AF hold the 31 cells.
            QCOMPARE(row.size(), 32);
            const QJsonObject no = row[0].toObject();
            // Only the row number is stored as a number; every other cell is text or empty, which
            // the reader gives as null.
            QCOMPARE(no.value(QStringLiteral("t")).toString(), QStringLiteral("n"));
            QCOMPARE(no.value(QStringLiteral("v")).toInt(), r);
            for (int c = 1; c < 32; ++c) {
                const QJsonObject cell = row[c].toObject();
                QVERIFY2(cell.value(QStringLiteral("t")).toString() == QLatin1String("s") ||
                             cell.value(QStringLiteral("v")).isNull(),
                         qPrintable(QStringLiteral("row %1 column %2 is not text").arg(r).arg(c)));
            }
            // Server order, and the worded and numeric columns.
            QCOMPARE(row[5].toObject().value(QStringLiteral("v")).toString(),
                     record.value(QStringLiteral("kode_sampel_lapangan")).toString());
            // Latitude is compared as a number, because its text form need not match the JSON's
            // spelling.
            QCOMPARE(row[6].toObject().value(QStringLiteral("v")).toString().toDouble(),
                     record.value(QStringLiteral("latitude")).toDouble());
            QCOMPARE(row[19].toObject().value(QStringLiteral("v")).toString(),
                     record.value(QStringLiteral("hasil_cek")).toBool() ? QStringLiteral("Positif")
                                                                        : QStringLiteral("Negatif"));
            QCOMPARE(row[30].toObject().value(QStringLiteral("v")).toString(),
                     record.value(QStringLiteral("is_konfirmasi")).toBool() ? QStringLiteral("Ya")
                                                                            : QStringLiteral("Tidak"));
        }
        // Some records of the demo year have lab results and some do not
        // (the view sends an empty text for those: an empty cell).
        const QStringList kodeLab = columnOf(book, 18);
        QVERIFY(kodeLab.contains(QString()));
        QVERIFY(kodeLab.count(QString()) < kodeLab.size());

        // The headless command: nothing on the console, the same cells.
        const QString cliPath = m_home.filePath(QStringLiteral("cli_report_2026.xlsx"));
        const CliResult cli =
            runCli(QStringList{QStringLiteral("--year"), QStringLiteral("2026"), QStringLiteral("--kind"),
                               QStringLiteral("report"), QStringLiteral("--out"), cliPath} +
                   signInArgs());
        QVERIFY2(cli.exitCode == 0, cli.err.constData());
        QCOMPARE(cli.out, QByteArray());
        QCOMPARE(cli.err, QByteArray());
        // The headless command must write exactly the same cells as the page.
        QCOMPARE(rowsOf(ReportsFixture::readWorkbook(cliPath)), rows);

        // Exporting again replaces the file (dated an hour back first, so
        // that a new one shows whatever the clock's resolution).
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::ReadWrite));
            // An hour back, so a rewrite shows as newer whatever the timestamp resolution.
            QVERIFY(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        const QDateTime first = QFileInfo(path).lastModified();
        // runExport calls the runner directly rather than clicking; it writes to the same path.
        runExport(&page, false, 2026);
        QVERIFY(QFileInfo(path).lastModified() > first);
        // The file is replaced in place, with no second copy or leftover file beside it.
        QCOMPARE(QDir(m_documents).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("report_torvela_2026")),
                 QStringList{QStringLiteral("report_torvela_2026.xlsx")});
    }

    // The recap: 8 titles, bold, centred and filled #E0E0E0; one row per
    // record with the derived status and location.
    void rekap_headerIsStyled_readBack()
    {
        // Signed in as the owner of the 2027 edge records, which this export reads.
        DesktopEnv env(m_server->url(), m_upt);
        QWidget context;
        context.resize(800, 600);
        context.show();
        QVERIFY(QTest::qWaitForWindowExposed(&context));
        m_opened.clear();
        // The runner switches exporting on and then off.
        QCOMPARE(runExport(&context, true, 2027), (QList<bool>{true, false}));
        QCOMPARE(SnackBar::existingHost(&context)->currentText(), QStringLiteral("Berhasil mengekspor rekap!"));
        const QString path = QDir(m_documents).filePath(QStringLiteral("rekap_upt_2027.xlsx"));
        QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(path)});

        const QJsonObject book = ReportsFixture::readWorkbook(path);
        const QJsonArray rows = rowsOf(book);
        QCOMPARE(rowTexts(rows[0].toArray()), ReportExportService::rekapTitles());
        const QJsonArray header = book.value(QStringLiteral("header")).toArray();
        QCOMPARE(header.size(), 8);
        for (const QJsonValue &cell : header) {
            QCOMPARE(cell.toObject().value(QStringLiteral("bold")).toBool(), true);
            QCOMPARE(cell.toObject().value(QStringLiteral("align")).toString(), QStringLiteral("center"));
            // openpyxl reports the fill colour with an alpha byte in front.
            QCOMPARE(cell.toObject().value(QStringLiteral("fill")).toString(), QStringLiteral("FFE0E0E0"));
        }
        // The two records of 2027, oldest first; no lab result yet.
        QCOMPARE(rows.size(), 3);
        // Columns D to H of the older record: no lab result yet, so status OPT and method "-";
        // column E is compared with itself and so may hold anything; the place is "Kota Bandung,
        // Jawa Barat" as the fixture wrote it.
        QCOMPARE(
            rowTexts(rows[1].toArray()).mid(3),
            (QStringList{QStringLiteral("OPT"), rowTexts(rows[1].toArray()).at(4),
                         QStringLiteral("Kota Bandung, Jawa Barat"), QStringLiteral("-"), QStringLiteral("Tidak")}));
        // Row numbers still count from 1 on the second data row.
        QCOMPARE(rows[2].toArray()[0].toObject().value(QStringLiteral("v")).toInt(), 2);
    }

    // A record of 23:59:59.500 on 31 December belongs to its year's
    // workbook, one of 00:00:00.000 on 1 January to the next year's; a year
    // without records gives the header row only.
    void yearBounds_ofTheWorkbooks_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<QStringList>("kodes");
        // Column F follows server order: the first instant of 2027 before its last.
        QTest::newRow("2027") << 2027 << QStringList{m_edges.firstInstant.kode, m_edges.lastInstant.kode};
        QTest::newRow("2028") << 2028 << QStringList{m_edges.nextYear.kode};
        // A year with no records still gives a workbook with the title row.
        QTest::newRow("2025: no records") << 2025 << QStringList{};
    }

    void yearBounds_ofTheWorkbooks()
    {
        QFETCH(int, year);
        QFETCH(QStringList, kodes);
        // A file per year, so the data rows do not overwrite one another.
        const QString path = m_home.filePath(QStringLiteral("bounds_%1.xlsx").arg(year));
        const CliResult cli =
            runCli(QStringList{QStringLiteral("--year"), QString::number(year), QStringLiteral("--kind"),
                               QStringLiteral("report"), QStringLiteral("--out"), path} +
                   signInArgs());
        QVERIFY2(cli.exitCode == 0, cli.err.constData());
        const QJsonObject book = ReportsFixture::readWorkbook(path);
        QCOMPARE(rowTexts(rowsOf(book)[0].toArray()), ReportExportService::reportTitles());
        // Column F holds kode_sampel_lapangan.
        QCOMPARE(columnOf(book, 5), kodes);
    }

    // A write that fails leaves the earlier workbook as it was and nothing
    // else behind, and says so in red.
    void failedWrite_keepsThePreviousFile_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("read-only folder") << "readonly";
        QTest::newRow("write stops halfway (file size limit)") << "fsize";
    }

    void failedWrite_keepsThePreviousFile()
    {
        QFETCH(QString, fault);
        // Permissions do not stop root, so this row is skipped there.
        if (fault == QLatin1String("readonly") && ::geteuid() == 0)
            QSKIP("root writes into read-only folders; the file size row covers the failed write");
        DesktopEnv env(m_server->url(), m_pusat);
        QTemporaryDir folder;
        // The documents folder is pointed at a temporary folder, so the failure cannot touch
        // m_documents.
        QFile dirs(m_home.filePath(QStringLiteral("config/user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(folder.path()) + "\"\n");
        dirs.close();
        // Runs on every way out, including a failed QVERIFY, so later slots find the original
        // documents folder.
        auto restoreDocuments = qScopeGuard([&] {
            QFile back(m_home.filePath(QStringLiteral("config/user-dirs.dirs")));
            if (back.open(QIODevice::WriteOnly))
                back.write("XDG_DOCUMENTS_DIR=\"" + QFile::encodeName(m_documents) + "\"\n");
        });
        const QString path = folder.filePath(QStringLiteral("report_torvela_2026.xlsx"));
        // A recognisable earlier workbook, written before any fault is set up.
        const QByteArray previous(300000, 'p');
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(previous);
        }

        QWidget context;
        context.resize(800, 600);
        context.show();
        QVERIFY(QTest::qWaitForWindowExposed(&context));
        m_opened.clear();
        QList<bool> flags;
        if (fault == QLatin1String("readonly")) {
            // Read and search only, so no new file can be created in the folder.
            QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
            flags = runExport(&context, false, 2026);
            // Write access comes back so the temporary folder can be removed.
            QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        } else {
            // Every file of this process stops growing at 4 KB while the
            // workbook is written: the write fails part of the way through.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit old{};
            getrlimit(RLIMIT_FSIZE, &old);
            rlimit small = old;
            // Only the soft limit drops to 4096 bytes; the hard limit stays, so the old limit can
            // be set back below.
            small.rlim_cur = 4096;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
            flags = runExport(&context, false, 2026);
            setrlimit(RLIMIT_FSIZE, &old);
        }
        // Exporting is switched on and then off on failure as well.
        QCOMPARE(flags, (QList<bool>{true, false}));
        SnackBarHost *host = SnackBar::existingHost(&context);
        QVERIFY2(host->currentText().startsWith(QStringLiteral("Gagal mengekspor laporan: ")),
                 qPrintable(host->currentText()));
        QCOMPARE(host->currentKind(), SnackBar::Error);
        // A failed export opens nothing.
        QVERIFY(m_opened.isEmpty());
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        // The earlier workbook is unchanged byte for byte.
        QCOMPARE(old.readAll(), previous);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("report_torvela_2026.xlsx")});
    }

    // The headless command's failures: one line on standard error, a
    // non-zero end, nothing on standard output and no file.
    void cli_failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("line");
        const QString out = QStringLiteral("--out");
        // This row has no extra arguments; cli_failures picks the wrong password file by its data
        // tag.
        QTest::newRow("wrong password") << QStringList{} << 1 << "sign-in failed: wrong e-mail or password";
        // Nothing listens on port 9 of the local host.
        QTest::newRow("unreachable server")
            << QStringList{QStringLiteral("--server"), QStringLiteral("http://127.0.0.1:9")} << 1
            << "cannot reach the server at http://127.0.0.1:9";
        QTest::newRow("folder that does not exist")
            << QStringList{out, QStringLiteral("/nonexistent-torvela/report.xlsx")} << 1
            << "cannot write /nonexistent-torvela/report.xlsx";
        // Exit code 2 marks bad arguments, 1 a failure while running.
        QTest::newRow("unknown kind") << QStringList{QStringLiteral("--kind"), QStringLiteral("pdf")} << 2
                                      << "--kind must be report or rekap";
        // Empty values remove both options, so there is neither an e-mail nor a stored session.
        QTest::newRow("no e-mail and no stored session")
            << QStringList{QStringLiteral("--email"), QString(), QStringLiteral("--password-file"), QString()} << 1
            << "not signed in";
        // Only the password file is removed and the e-mail stays, so the two options no longer
        // come in a pair.
        QTest::newRow("e-mail without password file") << QStringList{QStringLiteral("--password-file"), QString()} << 2
                                                      << "--email and --password-file go together";
    }

    void cli_failures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, line);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("out.xlsx"));
        // A file holding a password that does not belong to the account.
        QFile wrong(dir.filePath(QStringLiteral("wrong")));
        QVERIFY(wrong.open(QIODevice::WriteOnly));
        wrong.write("not-the-password\n");
        wrong.close();
        // Defaults first; a later option of the same name wins.
        QHash<QString, QString> options{
            {QStringLiteral("--year"), QStringLiteral("2026")},
            {QStringLiteral("--kind"), QStringLiteral("report")},
            {QStringLiteral("--out"), target},
            {QStringLiteral("--server"), m_server->url()},
            {QStringLiteral("--email"), m_pusat.email},
            {QStringLiteral("--password-file"),
             QTest::currentDataTag() == QLatin1String("wrong password") ? wrong.fileName() : m_passwordFile}};
        // Data arguments come in name-value pairs and override the defaults.
        for (int i = 0; i + 1 < args.size(); i += 2)
            options.insert(args[i], args[i + 1]);
        QStringList argv;
        // An empty value leaves the option out.
        for (auto it = options.cbegin(); it != options.cend(); ++it) {
            if (!it.value().isEmpty())
                argv << it.key() << it.value();
        }
        const CliResult cli = runCli(argv);
        // The exit code, an empty standard output, and exactly one line on standard error.
        QCOMPARE(cli.exitCode, code);
        QCOMPARE(cli.out, QByteArray());
        const QString err = QString::fromLocal8Bit(cli.err);
        QCOMPARE(err.count(QLatin1Char('\n')), 1);
        // Each line starts with the command's own "export" prefix.
        QVERIFY2(err.startsWith(QStringLiteral("torvela export: ") + line), qPrintable(err));
        // No workbook may appear in the folder, not even a partial one.
        QVERIFY(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("xlsx")).isEmpty());
    }
};

// QTEST_MAIN builds the application object the page and widgets need, then runs every private
// slot.
QTEST_MAIN(ReportExportTest)
#include "test_report_export.moc"
