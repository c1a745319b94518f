#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>

class PocketBaseClient;
class ReportRecordReader;

// The two workbooks of a year.
enum class ReportExportKind {
    report, // full report: "report_torvela_{year}.xlsx", 32 columns
    rekap,  // unit recap: "rekap_upt_{year}.xlsx", 8 columns
};

// The text cells of one sheet, one entry per record in server order. Each
// entry holds the row's text cells (every column after the running number)
// in UTF-8, each cell followed by a NUL byte: a year of records stays a few
// bytes per cell instead of a JSON map per record, and the writer hands the
// cells to libxlsxwriter without copying them again.
struct ReportSheet {
    ReportExportKind kind = ReportExportKind::report;
    QList<QByteArray> rows;

    // Adds one record as the kind's cells.
    void addRecord(const QJsonObject &record);
    // The text cells of row `row` (without the running number).
    QStringList cells(int row) const;

private:
    // Reads the full report's fields, remembering where they sit among the
    // keys of the records added so far. Only the side that fills the sheet
    // uses it; a copy of the sheet shares it.
    std::shared_ptr<ReportRecordReader> m_reader;
};

// The spreadsheet exports of a year's report view (`view_report_{year}`).
// Everything here runs without widgets: the reports page and the headless
// `torvela export` command share it, so both write the same workbook.
class ReportExportService
{
public:
    // Records asked for per request while reading the yearly view.
    static constexpr int PageSize = 1000;

    static const QStringList &reportTitles(); // 32 titles, "No" first
    static const QStringList &rekapTitles();  // 8 titles, "No" first

    // A value's plain text: texts unchanged; whole numbers as digits only;
    // other numbers in the shortest form that reads back to the same value;
    // booleans "true"/"false"; "-" for an absent or null value.
    static QString cellText(const QJsonValue &value);
    // The recap's regulation status from `golongan_optk`.
    static QString regulationStatus(const QJsonValue &golonganOptk);
    // Village, district, regency and province names that are not empty,
    // joined with ", "; "-" when none is.
    static QString locationLine(const QJsonObject &record);
    // The text cells of one record (every column after the running number).
    // The full report writes each value as text ("-" for absent or null);
    // the recap also writes "-" for an empty text, which is what the report
    // view sends for a value a record does not have.
    static QStringList reportCells(const QJsonObject &record);
    static QStringList rekapCells(const QJsonObject &record);

    static QString fileName(ReportExportKind kind, int year);
    static QString yearlyView(int year); // "view_report_{year}"

    // The folder that receives the files: the user's documents folder
    // (created when missing); else $HOME or $USERPROFILE followed by
    // "/Documents" when that folder exists; else the temporary folder.
    static QString _getExportDirectory();

    // Reads every record of the year's view, PageSize at a time, turning
    // each page into cells as it arrives. Fails towards the caller.
    static QCoro::Task<ReportSheet> fetchSheet(PocketBaseClient &client, ReportExportKind kind, int year);

    // Writes the workbook of `sheet` to `path`: into a new file beside it
    // first, renamed over `path` only when the workbook is complete, so a
    // failure leaves any earlier file as it was and no partial file behind.
    // Runs on any thread; answers the failure text, or an empty text.
    static QString _generateWorkbook(const ReportSheet &sheet, const QString &path);
    // The same in a background worker, on a copy of the sheet. Throws
    // AppException with the failure text.
    static QCoro::Task<void> writeWorkbook(ReportSheet sheet, QString path);

    // A whole export without any screen: fetch, build and write to `path`.
    static QCoro::Task<void> exportYear(PocketBaseClient &client, ReportExportKind kind, int year, QString path);
};
