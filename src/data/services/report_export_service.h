#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>
#include <QFuture>

#include <functional>
#include <memory>

class PocketBaseClient;
class ReportRecordReader;
struct PbListText;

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
    // Adds every record of a list answer (one page of the yearly view), the
    // same rows addRecord gives, and answers how many there were. The full
    // report's records are read straight from the text where it holds
    // nothing unusual; any other text goes through the JSON parser. Throws
    // as PocketBaseClient::parseList when the text is not a list. `first`,
    // when given, receives the first record.
    qsizetype addPage(const PbListText &text, QJsonObject *first = nullptr);
    // How many pages addPage read straight from their text.
    qsizetype pagesReadStraight = 0;
    // The text cells of row `row` (without the running number).
    QStringList cells(int row) const;

private:
    // Reads the full report's fields, remembering where they sit among the
    // keys of the records added so far. Only the side that fills the sheet
    // uses it; a copy of the sheet shares it.
    std::shared_ptr<ReportRecordReader> m_reader;
};

// A workbook written while its rows still arrive: the rows of each page go
// to a background worker that writes them behind the pages still being
// read, into a new file beside `path` that takes the place of `path` once
// complete. At most two pages wait for the worker; append() waits for room.
// Failures throw AppException with the failure text. A writer left without
// finish() or abandon() removes its new file once its writes are done.
class ReportWorkbookWriter
{
public:
    ReportWorkbookWriter(ReportExportKind kind, QString path);
    ~ReportWorkbookWriter();
    ReportWorkbookWriter(const ReportWorkbookWriter &) = delete;
    ReportWorkbookWriter &operator=(const ReportWorkbookWriter &) = delete;

    // Creates the new file and writes the header row.
    QCoro::Task<void> open();
    // Rows as ReportSheet holds them, numbered on from the rows before.
    QCoro::Task<void> append(QList<QByteArray> rows);
    // Completes the workbook, puts it on disk and in the place of `path`.
    QCoro::Task<void> finish();
    // Drops the new file; `path` stays as it was.
    QCoro::Task<void> abandon();

    struct State;

private:
    void queue(std::function<void()> step);
    void throwIfFailed() const;

    std::shared_ptr<State> m_state;
    QFuture<void> m_tail;
    QList<QFuture<void>> m_waiting;
    bool m_done = false;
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

    // One page of the yearly view as the server answered it (pages from 1).
    using PageSource = std::function<QCoro::Task<PbListText>(int page)>;
    // A whole export without any screen: reads the pages of `source` until
    // one holds fewer than PageSize records, writing each page's rows while
    // the next one is read, and puts the workbook at `path`. Throws the
    // read's failure as it came, or AppException for a failed write; either
    // way `path` stays as it was and no new file is left behind.
    static QCoro::Task<void> exportPages(ReportExportKind kind, QString path, PageSource source);
    // The same for the year's view on the server.
    static QCoro::Task<void> exportYear(PocketBaseClient &client, ReportExportKind kind, int year, QString path);
};
