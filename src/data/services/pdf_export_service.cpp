/*
 * Turns either a field record or the report-view rows of one sample into a PdfReportInput of
 * labelled entries, then fetches the photo bytes and has PdfReportDocument draw the document on a
 * background worker. Both public entry points build their input first and hand it to build, which
 * awaits _prepareImages and then _generatePdfBytes in that order, so the fetched bytes are inside
 * the input before it goes to the worker. Missing text becomes a dash, and names absent from a
 * record are looked up by id through the PdfNameLookup given at construction. An exception raised
 * while building is logged and rethrown as AppException with the prefix "Failed to export PDF: ".
 */
#include "data/services/pdf_export_service.h"

#include "core/network/pocketbase_service.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"
#include "core/utils/whole_number.h"
#include "data/repositories/error_text.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <cmath>

namespace
{

// The text shown for every missing or empty value, so no grid row is left blank.
const QString kDash = QStringLiteral("-");

// An unset optional and an empty string both count as missing.
QString orDash(const std::optional<QString> &value)
{
    return value && !value->isEmpty() ? *value : kDash;
}

// Accepts a JSON boolean or the exact string "true"; any other string, number or null counts as
// false, so "True" or 1 does not add the OPTK or confirmation rows.
bool isTrue(const QJsonValue &value)
{
    return value.isBool() ? value.toBool() : value.toString() == QLatin1String("true");
}

bool sameServer(const QUrl &url, const QUrl &base)
{
    return url.scheme() == base.scheme() && url.host().compare(base.host(), Qt::CaseInsensitive) == 0 &&
           url.port(url.scheme() == QLatin1String("https") ? 443 : 80) ==
               base.port(base.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

// The service is held by reference and must outlive this object; the lookups are kept by value.
PdfExportService::PdfExportService(PocketBaseService &service, PdfNameLookup names)
    : m_service(service), m_names(std::move(names))
{
}

QString PdfExportService::numberText(double value)
{
    // Whole finite values below 1e21 get ".0", so 28 gives "28.0" and -3 gives "-3.0"; anything
    // else, such as 106.8, 1e21 or an infinity, takes the shortest round-tripping 'g' form with no
    // suffix, which may carry an exponent.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e21) {
        // Digits without an exponent; past what a qint64 holds, the
        // shortest digits that read back, padded with zeros.
        if (const std::optional<qint64> whole = WholeNumber::fromDouble(value))
            return QString::number(*whole) + QStringLiteral(".0");
        return QString::number(value, 'f', QLocale::FloatingPointShortest) + QStringLiteral(".0");
    }
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString PdfExportService::standardDateTime(const QDateTime &time)
{
    // Milliseconds always have three digits; only a time whose spec is Qt::UTC gets the "Z", so
    // local times and fixed offsets carry no zone mark.
    QString text = time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (time.timeSpec() == Qt::UTC)
        text += QLatin1Char('Z');
    return text;
}

// The record's own name wins; otherwise the id is looked up, and an unset lookup, an empty id, an
// unknown id or an empty found name all give the dash.
QString PdfExportService::nameOr(const QString &own, const QString &id,
                                 const std::function<std::optional<QString>(const QString &)> &lookup) const
{
    if (!own.isEmpty())
        return own;
    if (lookup && !id.isEmpty()) {
        const std::optional<QString> found = lookup(id);
        if (found && !found->isEmpty())
            return *found;
    }
    return kDash;
}

PdfEntries PdfExportService::labInfo(const FitViewReportModel &r)
{
    // Seven entries always come first in this order. Hasil Cek reads Positif or Negatif only for a
    // JSON boolean, and an empty or missing status reads "Pending" rather than the dash.
    PdfEntries entries{
        {QStringLiteral("Kode Lab"), orDash(r.kodeLab)},
        {QStringLiteral("Tanggal Periksa"), orDash(r.tglPeriksa)},
        {QStringLiteral("Tipe Pengujian"), orDash(r.tipePengujian)},
        {QStringLiteral("Lab Penguji"), orDash(r.labPengujian)},
        {QStringLiteral("Metode Uji"), orDash(r.metodeUji)},
        {QStringLiteral("Hasil Cek"),
         r.hasilCek.isBool() ? (r.hasilCek.toBool() ? QStringLiteral("Positif") : QStringLiteral("Negatif")) : kDash},
        {QStringLiteral("Status"),
         r.statusVerifikasi && !r.statusVerifikasi->isEmpty() ? *r.statusVerifikasi : QStringLiteral("Pending")},
    };
    // A true optk adds two entries and a true isKonfirmasi adds one, so a lab result has seven to
    // ten entries.
    if (isTrue(r.optk)) {
        entries.append({QStringLiteral("Nama OPTK"), orDash(r.namaOptk)});
        entries.append({QStringLiteral("Golongan"), orDash(r.golonganOptk)});
    }
    if (isTrue(r.isKonfirmasi))
        entries.append({QStringLiteral("Lab Konfirmasi"), orDash(r.labKonfirmasi)});
    return entries;
}

PdfReportInput PdfExportService::viewReportInput(const QStringList &optTargets,
                                                 const QList<FitViewReportModel> &reports) const
{
    // Throws before any photo is fetched; exportFromViewReport turns this into the export failure.
    if (reports.isEmpty())
        throw AppException(QStringLiteral("no report rows"));
    // Every sample field comes from the first row; the other rows contribute only their lab
    // sections.
    const FitViewReportModel &first = reports.first();
    PdfReportInput input;
    input.title = QStringLiteral("Field Surveillance & Lab Report");
    input.kodeSampel = first.kodeSampelLapangan.value_or(QString());
    // Each coordinate falls back to its own dash, so a row with only a latitude gives something
    // like "-6.2, -".
    const QString coordinates = (first.latitude ? numberText(*first.latitude) : kDash) + QStringLiteral(", ") +
                                (first.longitude ? numberText(*first.longitude) : kDash);
    input.info = {
        {QStringLiteral("Kode Sampel"), orDash(first.kodeSampelLapangan)},
        {QStringLiteral("Koordinat"), coordinates},
        {QStringLiteral("Waktu Input"), orDash(first.lapanganCreated)},
        {QStringLiteral("Provinsi"), orDash(first.namaProvinsi)},
        {QStringLiteral("Kabupaten"), orDash(first.namaKabupaten)},
        {QStringLiteral("Kecamatan"), orDash(first.namaKecamatan)},
        {QStringLiteral("Kelurahan"), orDash(first.namaKelurahan)},
        {QStringLiteral("Ekosistem"),
         nameOr(first.namaEkosistem.value_or(QString()), first.idEkosistem.value_or(QString()), m_names.ekosistem)},
        {QStringLiteral("Tanaman"),
         nameOr(first.namaTanaman.value_or(QString()), first.idTanaman.value_or(QString()), m_names.tanaman)},
        {QStringLiteral("Bagian Sampel"), nameOr(first.namaBagianSampel.value_or(QString()),
                                                 first.idBagianSampel.value_or(QString()), m_names.bagianSampel)},
    };
    input.optTargets = optTargets;
    QList<PdfEntries> labs;
    // Rows with no lab id, or an empty one, give no section. labInfos is still set when no row has
    // a lab, whereas sampleDetailInput leaves it at its default.
    for (const FitViewReportModel &report : reports) {
        TLOG << "PDF Export: Checking Lab Info for report.idLab=" << report.idLab.value_or(QStringLiteral("null"));
        if (report.idLab && !report.idLab->isEmpty())
            labs.append(labInfo(report));
    }
    TLOG << "PDF Export: " << labs.size() << " labInfos prepared";
    input.labInfos = labs;
    return input;
}

PdfReportInput PdfExportService::sampleDetailInput(const QStringList &optTargets,
                                                   const FitDataLapanganModel &record) const
{
    PdfReportInput input;
    input.title = QStringLiteral("LAPORAN DETAIL SAMPEL");
    input.kodeSampel = record.kodeSampelLapangan;
    // The record's fields are plain strings, so only emptiness counts as missing.
    auto text = [](const QString &value) { return value.isEmpty() ? kDash : value; };
    input.info = {
        {QStringLiteral("Kode Sampel"), text(record.kodeSampelLapangan)},
        {QStringLiteral("Koordinat"),
         numberText(record.latitude) + QStringLiteral(", ") + numberText(record.longitude)},
        {QStringLiteral("Waktu Input"), record.created.isValid() ? standardDateTime(record.created) : kDash},
        {QStringLiteral("Provinsi"), text(record.namaProvinsi)},
        {QStringLiteral("Kabupaten"), text(record.namaKabupaten)},
        {QStringLiteral("Kecamatan"), text(record.namaKecamatan)},
        {QStringLiteral("Kelurahan"), text(record.namaKelurahan)},
        {QStringLiteral("Ekosistem"), nameOr(record.namaEkosistem, record.idEkosistem, m_names.ekosistem)},
        {QStringLiteral("Tanaman"), nameOr(record.namaTanaman, record.idTanaman, m_names.tanaman)},
        {QStringLiteral("Bagian Sampel"), nameOr(record.namaBagianSampel, record.idBagianSampel, m_names.bagianSampel)},
    };
    input.optTargets = optTargets;
    return input;
}

QCoro::Task<QList<QByteArray>> PdfExportService::_prepareImages(QList<FitFotoModel> photos)
{
    QList<QByteArray> images;
    // Photos are fetched one after another in the given order. The result has one entry per photo
    // that worked, so its indices need not match those of `photos`.
    for (const FitFotoModel &photo : photos) {
        std::optional<QString> failure;
        try {
            // A local photo is read from disk. A file that does not exist is skipped without a log
            // line, while one that cannot be opened is logged.
            if (photo.isLocal()) {
                QFile file(photo.fileName);
                if (!file.exists())
                    continue;
                if (!file.open(QIODevice::ReadOnly))
                    throw AppException(file.errorString());
                images.append(file.readAll());
                continue;
            }
            PocketBaseClient *client = m_service.client();
            const QUrl base = m_service.baseUrl();
            const QUrl url(photo.getImageUrl(base.toString()));
            // The signed-in token goes with the request: only to our server.
            if (!url.isValid() || !sameServer(url, base))
                throw AppException(QStringLiteral("not a file of this server: %1").arg(url.toString()));
            // Awaited inside the try, so a failed request drops only this photo.
            const QByteArray bytes = co_await client->getBytes(url);
            images.append(bytes);
        } catch (const std::exception &e) {
            // The message is taken in the catch and logged after it, and the loop goes on with the
            // next photo.
            failure = errorText(e);
        }
        if (failure)
            TLOG << "Error preparing image for PDF: " << *failure;
    }
    co_return images;
}

QCoro::Task<QByteArray> PdfExportService::_generatePdfBytes(PdfReportInput input)
{
    // The time is taken on the calling thread and passed to PdfReportDocument::generate on a
    // QtConcurrent worker. Awaiting the future resumes here with the bytes, which are empty when
    // drawing failed.
    const QDateTime now = QDateTime::currentDateTime();
    QByteArray bytes = co_await QtConcurrent::run(&PdfReportDocument::generate, input, now);
    co_return bytes;
}

QCoro::Task<PdfReport> PdfExportService::build(PdfReportInput input, QList<FitFotoModel> photos, QString documentName,
                                               QString failureLog)
{
    QString failure;
    try {
        // The fetched bytes go into the input itself, so the returned report carries them along
        // with the document.
        input.images = co_await _prepareImages(photos);
        QByteArray bytes = co_await _generatePdfBytes(input);
        // generate returns an empty array when the painter cannot start or the fallback render
        // fails, so an empty result counts as a failure.
        if (bytes.isEmpty())
            throw AppException(QStringLiteral("the document could not be drawn"));
        co_return PdfReport{documentName, input, bytes};
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    // The throw comes after the catch block, so every failure, the empty document included, ends
    // in the same log line and message prefix.
    TLOG << failureLog << failure;
    throw AppException(QStringLiteral("Failed to export PDF: ") + failure);
}

QCoro::Task<PdfReport> PdfExportService::exportFromViewReport(QStringList optTargets, QList<FitFotoModel> photos,
                                                              QList<FitViewReportModel> reports)
{
    const QString failureLog = QStringLiteral("Error exporting PDF from view: ");
    PdfReportInput input;
    // The input is built before any coroutine step, so an empty `reports` fails before any photo
    // is fetched, with the same log and prefix that build uses.
    try {
        input = viewReportInput(optTargets, reports);
    } catch (const std::exception &e) {
        TLOG << failureLog << errorText(e);
        throw AppException(QStringLiteral("Failed to export PDF: ") + errorText(e));
    }
    // An empty sample code in the first row gives "report_.pdf".
    const QString name = QStringLiteral("report_%1.pdf").arg(input.kodeSampel);
    co_return co_await build(input, photos, name, failureLog);
}

QCoro::Task<PdfReport> PdfExportService::exportSampleDetail(QStringList optTargets, QList<FitFotoModel> photos,
                                                            FitDataLapanganModel record)
{
    const PdfReportInput input = sampleDetailInput(optTargets, record);
    // An empty record code gives "sample_.pdf".
    const QString name = QStringLiteral("sample_%1.pdf").arg(input.kodeSampel);
    const QString failureLog = QStringLiteral("Error exporting PDF: ");
    co_return co_await build(input, photos, name, failureLog);
}
