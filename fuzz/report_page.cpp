// The full report's page reader against the JSON parser. A page of the
// yearly view (any bytes, as an answer's text) fills a sheet through
// ReportSheet::addPage, which reads the text straight where it can; the
// parser's side is QJsonDocument's records with each column's field read by
// name. Both refuse, or both give the same rows; and the parser's records
// filled in through addRecord give those rows too.
#include "fuzz_check.h"
#include "support/report_cells.h"

#include "core/network/pocketbase_client.h"
#include "data/services/report_export_service.h"

#include <QJsonObject>
#include <QStringList>
#include <QUrl>

#include <exception>

namespace
{

QByteArray rowByName(const QJsonObject &record)
{
    const QStringList cells = expectedCells(record);
    return cells.join(QChar(0)).toUtf8() + QByteArray(1, '\0');
}

struct Outcome {
    QList<QByteArray> rows;
    QString refusal; // empty when the page was read
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const PbListText answer{fuzzBytes(data, size), QUrl(QStringLiteral("http://127.0.0.1:9/api/collections/v/records")),
                            200};
    const QByteArray earlier("earlier\0", 8);

    Outcome parser;
    parser.rows << earlier;
    QList<QByteArray> added = parser.rows;
    try {
        ReportSheet sheet;
        sheet.rows << earlier;
        for (const QJsonObject &record : PocketBaseClient::parseList(answer).items) {
            parser.rows << rowByName(record);
            sheet.addRecord(record);
        }
        added = sheet.rows;
    } catch (const std::exception &e) {
        parser.refusal = QString::fromUtf8(e.what());
    }
    if (parser.refusal.isEmpty())
        FUZZ_CHECK(added == parser.rows, QStringLiteral("addRecord's rows differ from the fields read by name"));

    Outcome page;
    ReportSheet sheet;
    sheet.rows << earlier;
    QJsonObject first;
    qsizetype count = -1;
    try {
        count = sheet.addPage(answer, &first);
    } catch (const std::exception &e) {
        page.refusal = QString::fromUtf8(e.what());
    }
    page.rows = sheet.rows;

    FUZZ_CHECK(page.refusal == parser.refusal,
               QStringLiteral("refusals differ: page \"%1\", parser \"%2\"").arg(page.refusal, parser.refusal));
    if (parser.refusal.isEmpty()) {
        FUZZ_CHECK(count == parser.rows.size() - 1, QStringLiteral("addPage counted %1 records").arg(count));
        for (qsizetype r = 0; r < parser.rows.size() && r < page.rows.size(); ++r)
            FUZZ_CHECK(page.rows[r] == parser.rows[r], QStringLiteral("row %1 differs: page \"%2\", parser \"%3\"")
                                                           .arg(r)
                                                           .arg(QString::fromUtf8(page.rows[r].toPercentEncoding()),
                                                                QString::fromUtf8(parser.rows[r].toPercentEncoding())));
        FUZZ_CHECK(page.rows.size() == parser.rows.size(),
                   QStringLiteral("%1 rows against the parser's %2").arg(page.rows.size()).arg(parser.rows.size()));
        if (count > 0)
            FUZZ_CHECK(rowByName(first) == parser.rows[1], QStringLiteral("the first record differs"));
    }
    return 0;
}
