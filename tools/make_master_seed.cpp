// Builds assets/database/master_seed.db, the region and unit master data that
// a brand-new offline database is filled with on its first open.
//
//   make_master_seed --regions DIR --units FILE --output FILE [--timestamp TEXT]
//
// DIR holds provinces.csv, regencies.csv, districts.csv and villages.csv of
// the npm package idn-area-data; FILE is server/seed/units.json (the
// regionals and units with the same ids the server uses). Region ids are the
// official codes without dots ("11", "1101", "110101", "1101012001").
//
// Every row carries the same `created`/`updated` text (the server's own date
// form). The offline database copies `updated` into `last_sync`, so the
// first incremental master pull asks only for rows changed after it.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <stdexcept>

namespace
{

// Every error path goes through here: the exception carries the message up to main, which prints
// it and returns exit code 1; nothing is cleaned up on the way, so a failure after the .part file
// is created never touches the existing output file.
[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// One CSV record: fields separated by commas, optionally in double quotes
// with "" standing for one quote. Returns false at the end of the input.
bool readCsvRecord(const QString &text, qsizetype &pos, QStringList &fields)
{
    // Cleared first because readCsv reuses one list for every record, so no fields of the previous
    // record can linger.
    fields.clear();
    // Once pos reaches the end there are no more records; a file ending in a line break therefore
    // yields no empty trailing record.
    if (pos >= text.size())
        return false;
    QString field;
    bool quoted = false;
    while (pos < text.size()) {
        const QChar c = text.at(pos);
        // Inside quotes, commas and line breaks are ordinary characters, so a quoted field may
        // span several lines.
        if (quoted) {
            if (c == u'"') {
                // A doubled quote inside quotes appends one quote and skips both characters; a
                // single quote ends the quoting and is itself dropped.
                if (pos + 1 < text.size() && text.at(pos + 1) == u'"') {
                    field.append(u'"');
                    pos += 2;
                    continue;
                }
                quoted = false;
            } else {
                field.append(c);
            }
            ++pos;
            continue;
        }
        // The opening quote is not kept and may stand anywhere in a field, so ab"c,d" reads as the
        // single field abc,d.
        if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields.append(field);
            field.clear();
        } else if (c == u'\n' || c == u'\r') {
            ++pos;
            if (c == u'\r' && pos < text.size() && text.at(pos) == u'\n')
                ++pos;
            fields.append(field);
            return true;
        } else {
            field.append(c);
        }
        ++pos;
    }
    // A last record without a line break after it ends here, with whatever was gathered as its
    // final field.
    fields.append(field);
    return true;
}

// Header names in file order; readCsv checks that every stored row has exactly as many fields as
// the header.
struct CsvTable {
    QStringList header;
    QList<QStringList> rows;
};

CsvTable readCsv(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // The whole file is read and decoded as UTF-8 up front; readCsvRecord then walks it through
    // the shared pos.
    const QString text = QString::fromUtf8(file.readAll());
    CsvTable table;
    qsizetype pos = 0;
    QStringList fields;
    if (!readCsvRecord(text, pos, table.header))
        fail(QStringLiteral("%1 is empty").arg(path));
    while (readCsvRecord(text, pos, fields)) {
        // A blank line parses as one empty field and is skipped rather than checked against the
        // header.
        if (fields.size() == 1 && fields.first().isEmpty())
            continue; // blank line
        // A count mismatch aborts the whole build rather than dropping the record, e.g. a 4-field
        // record under a 3-column header fails with "a record has 4 fields, the header 3".
        if (fields.size() != table.header.size())
            fail(QStringLiteral("%1: a record has %2 fields, the header %3")
                     .arg(path)
                     .arg(fields.size())
                     .arg(table.header.size()));
        table.rows.append(fields);
    }
    return table;
}

// Columns are looked up by header name, so their order in the CSV does not matter; a missing
// column aborts.
int column(const CsvTable &table, const QString &name, const QString &path)
{
    const int i = int(table.header.indexOf(name));
    if (i < 0)
        fail(QStringLiteral("%1 has no column %2").arg(path, name));
    return i;
}

// Taken by value so remove() can edit the copy; "11.01.01" becomes "110101".
QString stripDots(QString code)
{
    return code.remove(u'.');
}

// For statements with no bound values; any SQL error aborts with the statement text and the
// driver's message.
void exec(QSqlQuery &q, const QString &sql)
{
    if (!q.exec(sql))
        fail(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
}

// Writes one region level: `parentColumn` empty for provinces.
int writeRegions(QSqlDatabase &db, const QString &csvPath, const QString &table, const QString &parentCsvColumn,
                 const QString &parentColumn, const QString &timestamp)
{
    const CsvTable csv = readCsv(csvPath);
    const int code = column(csv, QStringLiteral("code"), csvPath);
    const int name = column(csv, QStringLiteral("name"), csvPath);
    // -1 marks the top level, so no parent value is bound in the loop below.
    const int parent = parentCsvColumn.isEmpty() ? -1 : column(csv, parentCsvColumn, csvPath);

    QSqlQuery q(db);
    // The parent id sits second in the column list, matching the bind order in the loop: id,
    // parent, name, created, updated.
    const QString sql =
        parentColumn.isEmpty()
            ? QStringLiteral("INSERT INTO %1 (id, name, created, updated) VALUES (?, ?, ?, ?)").arg(table)
            : QStringLiteral("INSERT INTO %1 (id, %2, name, created, updated) VALUES (?, ?, ?, ?, ?)")
                  .arg(table, parentColumn);
    // Prepared once and reused for every row; addBindValue fills placeholders by position, so each
    // row must bind exactly as many values as the statement has.
    if (!q.prepare(sql))
        fail(QStringLiteral("%1: %2").arg(sql, q.lastError().text()));
    for (const QStringList &row : csv.rows) {
        // Both the row's code and its parent code lose their dots, so a child's parent id matches
        // the parent table's id, e.g. regency "11.01" under province "11" stores id "1101" and
        // id_provinsi "11".
        q.addBindValue(stripDots(row.at(code)));
        if (parent >= 0)
            q.addBindValue(stripDots(row.at(parent)));
        // Names are trimmed; codes are stored as given apart from the dots.
        q.addBindValue(row.at(name).trimmed());
        q.addBindValue(timestamp);
        q.addBindValue(timestamp);
        // With id as primary key, a duplicate code fails here and aborts the build.
        if (!q.exec())
            fail(QStringLiteral("%1 row %2: %3").arg(table, row.join(u','), q.lastError().text()));
    }
    // Returned for the summary line printed at the end of run.
    return int(csv.rows.size());
}

// An absent key or a non-array value aborts; an empty array is accepted.
QJsonArray jsonArray(const QJsonObject &root, const QString &key, const QString &path)
{
    const QJsonValue v = root.value(key);
    if (!v.isArray())
        fail(QStringLiteral("%1 has no array \"%2\"").arg(path, key));
    return v.toArray();
}

// Only a non-empty JSON string passes, so a numeric id is rejected as well.
QString requiredText(const QJsonObject &o, const QString &key, const QString &what)
{
    const QJsonValue v = o.value(key);
    if (!v.isString() || v.toString().isEmpty())
        fail(QStringLiteral("%1 without text \"%2\"").arg(what, key));
    return v.toString();
}

void run(const QString &regionsDir, const QString &unitsPath, const QString &outputPath, const QString &timestamp)
{
    QFile unitsFile(unitsPath);
    if (!unitsFile.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(unitsPath, unitsFile.errorString()));
    QJsonParseError parseError;
    const QJsonDocument units = QJsonDocument::fromJson(unitsFile.readAll(), &parseError);
    // Anything but a top-level object fails, including a well-formed array.
    if (!units.isObject())
        fail(QStringLiteral("%1 is not a JSON object: %2").arg(unitsPath, parseError.errorString()));

    // Creates the output's folder if needed, so the .part file beside it can be created.
    QDir().mkpath(QFileInfo(outputPath).absolutePath());
    // Written beside the target and renamed at the end, so an interrupted
    // build never leaves a half-written seed behind.
    const QString partPath = outputPath + QStringLiteral(".part");
    // Clears a leftover from an interrupted run; otherwise SQLite would open the old file and the
    // CREATE TABLE statements would fail on existing tables.
    QFile::remove(partPath);

    {
        // A named connection, so it can be removed by that name once the block below has ended.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
        db.setDatabaseName(partPath);
        if (!db.open())
            fail(QStringLiteral("cannot create %1: %2").arg(partPath, db.lastError().text()));
        QSqlQuery q(db);
        // No rollback journal and no syncing: durability is not needed because the file only
        // counts once it has been renamed.
        exec(q, QStringLiteral("PRAGMA journal_mode = OFF"));
        exec(q, QStringLiteral("PRAGMA synchronous = OFF"));
        // One transaction around all inserts, so SQLite does not commit after every row.
        db.transaction();
        exec(q, QStringLiteral(
                    "CREATE TABLE mst_provinsi (id TEXT PRIMARY KEY, name TEXT NOT NULL, created TEXT, updated TEXT)"));
        exec(q, QStringLiteral("CREATE TABLE mst_kabupaten (id TEXT PRIMARY KEY, id_provinsi TEXT NOT NULL, name TEXT "
                               "NOT NULL, created TEXT, updated TEXT)"));
        exec(q, QStringLiteral("CREATE TABLE mst_kecamatan (id TEXT PRIMARY KEY, id_kabupaten TEXT NOT NULL, name TEXT "
                               "NOT NULL, created TEXT, updated TEXT)"));
        exec(q, QStringLiteral("CREATE TABLE mst_kelurahan (id TEXT PRIMARY KEY, id_kecamatan TEXT NOT NULL, name TEXT "
                               "NOT NULL, created TEXT, updated TEXT)"));
        exec(q, QStringLiteral("CREATE TABLE fit_regional (id TEXT PRIMARY KEY, name TEXT NOT NULL, deskripsi TEXT, "
                               "created TEXT, updated TEXT)"));
        exec(q, QStringLiteral("CREATE TABLE fit_upt (id TEXT PRIMARY KEY, id_regional TEXT NOT NULL, name TEXT NOT "
                               "NULL, deskripsi TEXT, created TEXT, updated TEXT)"));
        exec(q, QStringLiteral(
                    "CREATE TABLE mst_tahun (id TEXT PRIMARY KEY, name TEXT NOT NULL, created TEXT, updated TEXT)"));

        const QDir dir(regionsDir);
        // Per-level row counts in the order provinces, regencies, districts, villages, for the
        // summary line.
        int counts[4] = {};
        // Levels are written parent before child; the schema declares no foreign keys, so SQLite
        // itself does not enforce the links.
        counts[0] = writeRegions(db, dir.filePath(QStringLiteral("provinces.csv")), QStringLiteral("mst_provinsi"), {},
                                 {}, timestamp);
        counts[1] = writeRegions(db, dir.filePath(QStringLiteral("regencies.csv")), QStringLiteral("mst_kabupaten"),
                                 QStringLiteral("province_code"), QStringLiteral("id_provinsi"), timestamp);
        counts[2] = writeRegions(db, dir.filePath(QStringLiteral("districts.csv")), QStringLiteral("mst_kecamatan"),
                                 QStringLiteral("regency_code"), QStringLiteral("id_kabupaten"), timestamp);
        counts[3] = writeRegions(db, dir.filePath(QStringLiteral("villages.csv")), QStringLiteral("mst_kelurahan"),
                                 QStringLiteral("district_code"), QStringLiteral("id_kecamatan"), timestamp);

        const QJsonObject root = units.object();
        // One query object serves three tables; each prepare replaces the previous statement.
        QSqlQuery ins(db);
        ins.prepare(
            QStringLiteral("INSERT INTO fit_regional (id, name, deskripsi, created, updated) VALUES (?, ?, ?, ?, ?)"));
        const QJsonArray regionals = jsonArray(root, QStringLiteral("regionals"), unitsPath);
        for (const QJsonValue &v : regionals) {
            const QJsonObject o = v.toObject();
            ins.addBindValue(requiredText(o, QStringLiteral("id"), QStringLiteral("a regional")));
            ins.addBindValue(requiredText(o, QStringLiteral("name"), QStringLiteral("a regional")));
            // deskripsi is optional and unchecked, unlike the required id and name.
            ins.addBindValue(o.value(QStringLiteral("deskripsi")).toString());
            ins.addBindValue(timestamp);
            ins.addBindValue(timestamp);
            if (!ins.exec())
                fail(QStringLiteral("fit_regional: %1").arg(ins.lastError().text()));
        }
        ins.prepare(QStringLiteral(
            "INSERT INTO fit_upt (id, id_regional, name, deskripsi, created, updated) VALUES (?, ?, ?, ?, ?, ?)"));
        const QJsonArray upts = jsonArray(root, QStringLiteral("upts"), unitsPath);
        for (const QJsonValue &v : upts) {
            const QJsonObject o = v.toObject();
            ins.addBindValue(requiredText(o, QStringLiteral("id"), QStringLiteral("a unit")));
            // The unit's regional id is copied as given; nothing checks that it exists in
            // fit_regional.
            ins.addBindValue(requiredText(o, QStringLiteral("id_regional"), QStringLiteral("a unit")));
            ins.addBindValue(requiredText(o, QStringLiteral("name"), QStringLiteral("a unit")));
            ins.addBindValue(o.value(QStringLiteral("deskripsi")).toString());
            ins.addBindValue(timestamp);
            ins.addBindValue(timestamp);
            if (!ins.exec())
                fail(QStringLiteral("fit_upt: %1").arg(ins.lastError().text()));
        }

        // The years the programme reports on.
        ins.prepare(QStringLiteral("INSERT INTO mst_tahun (id, name, created, updated) VALUES (?, ?, ?, ?)"));
        // id and name are both the year's digits, e.g. "2020"; the loop writes sixteen rows.
        for (int year = 2020; year <= 2035; ++year) {
            ins.addBindValue(QString::number(year));
            ins.addBindValue(QString::number(year));
            ins.addBindValue(timestamp);
            ins.addBindValue(timestamp);
            if (!ins.exec())
                fail(QStringLiteral("mst_tahun: %1").arg(ins.lastError().text()));
        }

        // Committed before VACUUM, since SQLite refuses to VACUUM inside a transaction.
        if (!db.commit())
            fail(QStringLiteral("commit: %1").arg(db.lastError().text()));
        // Rebuilds the file after the bulk load so the seed carries no free pages.
        exec(q, QStringLiteral("VACUUM"));
        // Both queries are finished and the connection closed before the block ends, so nothing
        // still uses the "seed" connection when it is removed.
        q.finish();
        ins.finish();
        db.close();

        QTextStream(stdout) << "master_seed: " << counts[0] << " provinces, " << counts[1] << " regencies, "
                            << counts[2] << " districts, " << counts[3] << " villages, " << regionals.size()
                            << " regionals, " << upts.size() << " units\n";
    }
    // Only after the block, once db and both queries are destroyed; Qt warns when a connection
    // that is still in use is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("seed"));

    // QFile::rename does not overwrite an existing file, so the old seed is removed first.
    QFile::remove(outputPath);
    if (!QFile::rename(partPath, outputPath))
        fail(QStringLiteral("cannot move %1 to %2").arg(partPath, outputPath));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Builds the offline seed database master_seed.db"));
    parser.addHelpOption();
    const QCommandLineOption regions(QStringLiteral("regions"), QStringLiteral("idn-area-data CSV folder"),
                                     QStringLiteral("dir"));
    const QCommandLineOption units(QStringLiteral("units"), QStringLiteral("server/seed/units.json"),
                                   QStringLiteral("file"));
    const QCommandLineOption output(QStringLiteral("output"), QStringLiteral("database to write"),
                                    QStringLiteral("file"));
    const QCommandLineOption timestamp(QStringLiteral("timestamp"), QStringLiteral("created/updated of every row"),
                                       QStringLiteral("text"), QStringLiteral("2025-01-01 00:00:00.000Z"));
    parser.addOptions({regions, units, output, timestamp});
    // process() handles --help and unknown options itself and ends the program in those cases.
    parser.process(app);
    // Missing required options give exit code 2, kept apart from 1 for a failed build.
    if (!parser.isSet(regions) || !parser.isSet(units) || !parser.isSet(output)) {
        std::fputs("make_master_seed: --regions, --units and --output are required\n", stderr);
        return 2;
    }
    try {
        run(parser.value(regions), parser.value(units), parser.value(output), parser.value(timestamp));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_master_seed: %s\n", e.what());
        return 1;
    }
    return 0;
}
