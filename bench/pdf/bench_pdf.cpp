// The sample PDF report of a sample with 20 camera photos (as the system
// keeps them: reduced and stamped by ImageProcessor, stored as local files).
//
//   bench_pdf [--iterations N] [--out FILE]   (FILE: keep the document)
//
// Prints, as medians over N runs (default 3):
//   ratio       time to build the document (PdfExportService::
//               exportSampleDetail: reading the photos and drawing the
//               document in its worker) over the time to decode the same 20
//               photos once with QImageReader, measured in the same run
//               (goal <= 2.0);
//   bytes_ratio the document's size over the photos' total size (goal <= 1.3);
//   stall_ms    the longest event-loop stall while the document is built
//               (goal <= 50).
#include "bench_util.h"

#include "core/network/pocketbase_service.h"
#include "core/utils/image_processor.h"
#include "data/services/pdf_export_service.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>

namespace
{

constexpr int PhotoCount = 20;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    // Works on its own sorted copy. An odd count takes the middle value ({3,1,2} gives 2), an even
    // count averages the two middle ones ({4,1,3,2} gives 2.5), and an empty list gives 0.
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// An outdoor-looking 12-megapixel picture: sky and ground gradients, soft
// blobs of foliage, some hard edges and sensor grain.
QImage cameraPicture(int seed)
{
    const QSize size(4000, 3000);
    // The seed gives each photo its own fixed pattern, so every run draws the same 20 pictures:
    // seed 0 starts the generator at 17, seed 1 at 7936.
    QRandomGenerator rng(quint32(seed * 7919 + 17));
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 0, size.height());
    // The seed nudges the sky's red and the ground's green so the photos differ; seed 19 reaches
    // 119 and 134, well inside 0..255.
    gradient.setColorAt(0, QColor(100 + seed, 150, 215));
    gradient.setColorAt(0.5, QColor(205, 210, 220));
    // The stops at 0.5 and 0.52 are close together, which makes a sharp horizon instead of a long
    // blend.
    gradient.setColorAt(0.52, QColor(80, 115 + seed, 55));
    gradient.setColorAt(1, QColor(45, 70, 30));
    p.fillRect(image.rect(), gradient);
    p.setPen(Qt::NoPen);
    // Draws 900 translucent ellipses (alpha 90) only in the lower half: y runs from height/2 to
    // height-1. Each is 20..239 px wide and two thirds as tall.
    for (int i = 0; i < 900; ++i) {
        const int r = 20 + int(rng.bounded(220));
        p.setBrush(QColor(int(rng.bounded(90)), 70 + int(rng.bounded(120)), int(rng.bounded(70)), 90));
        p.drawEllipse(QPoint(int(rng.bounded(size.width())), size.height() / 2 + int(rng.bounded(size.height() / 2))),
                      r, r * 2 / 3);
    }
    // 60 dark 6-px lines across the whole frame add the hard edges that cost JPEG the most bytes.
    p.setPen(QPen(QColor(30, 25, 20), 6));
    for (int i = 0; i < 60; ++i)
        p.drawLine(int(rng.bounded(size.width())), int(rng.bounded(size.height())), int(rng.bounded(size.width())),
                   int(rng.bounded(size.height())));
    // The painter must be finished before the pixels are changed directly through scanLine below.
    p.end();
    // Adds grain to every second row only: bounded(17) - 8 gives -8..+8 per pixel, and each
    // channel is clamped back into 0..255.
    for (int y = 0; y < size.height(); y += 2) {
        // The cast holds because Format_RGB32 keeps one 32-bit QRgb per pixel.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int n = int(rng.bounded(17)) - 8;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
        }
    }
    return image;
}

QByteArray encode(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 92);
    return bytes;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption iterationsOption(QStringLiteral("iterations"), QStringLiteral("Runs."),
                                              QStringLiteral("N"), QStringLiteral("3"));
    parser.addOption(iterationsOption);
    const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("Keep the document."),
                                       QStringLiteral("FILE"));
    parser.addOption(outOption);
    parser.process(app);
    // A non-numeric or negative value makes toInt give 0 or less, and the floor turns it into one
    // run.
    const int iterations = std::max(1, parser.value(iterationsOption).toInt());

    // The sample's photos as the system stores them.
    QTemporaryDir dir;
    QList<FitFotoModel> photos;
    QList<QByteArray> stored;
    qint64 photoBytes = 0;
    // A fixed capture time and fixed coordinates make processImage stamp the same caption on every
    // photo.
    const QDateTime taken(QDate(2026, 5, 1), QTime(9, 30));
    for (int i = 0; i < PhotoCount; ++i) {
        const QByteArray camera = encode(cameraPicture(i));
        // The preparation runs before any timing starts; waitFor blocks until the processed bytes
        // are ready.
        const QByteArray kept = QCoro::waitFor(ImageProcessor::processImage(camera, taken, -6.595, 106.816));
        const QString path = dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
        QFile file(path);
        // A short write counts as a failure, so the exporter never reads a truncated photo.
        if (!file.open(QIODevice::WriteOnly) || file.write(kept) != kept.size()) {
            std::fprintf(stderr, "bench_pdf: cannot write %s\n", qPrintable(path));
            return 1;
        }
        FitFotoModel photo;
        photo.id = QStringLiteral("photo%1").arg(i);
        photo.fileName = path;
        photos << photo;
        // The kept bytes stay in memory, so the decode baseline times decoding alone, without
        // reading the disk.
        stored << kept;
        photoBytes += kept.size();
    }
    std::printf("photos: %d, %.1f KiB each on average\n", PhotoCount, photoBytes / 1024.0 / PhotoCount);

    FitDataLapanganModel record;
    record.id = QStringLiteral("benchrecord0001");
    record.kodeSampelLapangan = QStringLiteral("01052026-BGR-PAD-001");
    record.latitude = -6.595;
    record.longitude = 106.816;
    record.namaProvinsi = QStringLiteral("Jawa Barat");
    record.namaKabupaten = QStringLiteral("Kabupaten Bogor");
    record.namaKecamatan = QStringLiteral("Dramaga");
    record.namaKelurahan = QStringLiteral("Babakan");
    record.namaEkosistem = QStringLiteral("Sawah");
    record.namaTanaman = QStringLiteral("Padi - lokal");
    record.namaBagianSampel = QStringLiteral("Daun");
    record.created = QDateTime::currentDateTimeUtc();
    const QStringList targets{QStringLiteral("Fusarium oxysporum"), QStringLiteral("Xanthomonas oryzae")};

    PocketBaseService service; // local photos only: the server is never asked
    PdfExportService exporter(service);
    QList<double> decodeMs, buildMs, stalls, sizeRatios;
    // Each run measures the baseline first and then the document, so both figures come from the
    // same conditions.
    for (int run = 0; run < iterations; ++run) {
        QElapsedTimer clock;
        clock.start();
        for (const QByteArray &bytes : stored) {
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            // A photo that decodes to a null image ends the program, because the ratio would
            // otherwise compare against work that was never done.
            if (reader.read().isNull()) {
                std::fprintf(stderr, "bench_pdf: a photo does not decode\n");
                return 1;
            }
        }
        decodeMs << clock.nsecsElapsed() / 1e6;

        // The meter is started just before the export and stopped just after it, so the worst
        // stall covers only building the document.
        StallMeter meter;
        meter.start();
        clock.restart();
        const PdfReport report = QCoro::waitFor(exporter.exportSampleDetail(targets, photos, record));
        buildMs << clock.nsecsElapsed() / 1e6;
        meter.stop();
        stalls << meter.worstMs();
        // Compares against the total of the stored photos: for example, a 2,000,000-byte document
        // over 1,600,000 bytes of photos gives 1.25.
        sizeRatios << double(report.bytes.size()) / double(photoBytes);
        // Only the first run prints the sizes and writes --out. A failed write just warns and the
        // runs go on.
        if (run == 0) {
            std::printf("document: %lld bytes, photos: %lld bytes\n", qint64(report.bytes.size()), photoBytes);
            if (parser.isSet(outOption)) {
                QFile out(parser.value(outOption));
                if (!out.open(QIODevice::WriteOnly) || out.write(report.bytes) != report.bytes.size())
                    std::fprintf(stderr, "bench_pdf: cannot write %s\n", qPrintable(out.fileName()));
            }
        }
    }
    const double decode = median(decodeMs);
    const double build = median(buildMs);
    std::printf("decode 20 photos: %.1f ms, build document: %.1f ms (medians of %d)\n", decode, build, iterations);
    // The ratio divides the two medians, e.g. 900 ms over 500 ms gives 1.80. The stall is the
    // worst value across all runs, not a median.
    std::printf("pdf ratio=%.2f bytes_ratio=%.2f stall_ms=%.0f\n", build / decode, median(sizeRatios),
                *std::max_element(stalls.begin(), stalls.end()));
    return 0;
}
