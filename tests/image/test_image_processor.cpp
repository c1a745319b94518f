// Photo preparation before upload: scaling, the caption stamp, the size goal
// and refusal of anything that is not a complete picture.
#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryFile>
#include <QtTest>

#include "core/utils/app_exception.h"
#include "core/utils/image_processor.h"
#include "core/utils/picture_budget.h"

#include <sys/resource.h>

#include <cstdio>

namespace
{

// A picture with smooth colour areas and some edges, so that JPEG sizes are
// those of an ordinary photo. Its lower left corner is light yellow, far from
// the caption box colour.
QImage makePicture(QSize size, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(40, 120, 200));
    g.setColorAt(0.5, QColor(250, 250, 160));
    g.setColorAt(1, QColor(240, 230, 150));
    p.fillRect(image.rect(), g);
    p.setPen(QPen(QColor(20, 90, 20), qMax(2, size.width() / 200)));
    for (int i = 0; i < 12; ++i)
        p.drawEllipse(QPoint(size.width() * (i + 1) / 14, size.height() / 3), size.width() / 30, size.height() / 20);
    p.end();
    return image.convertToFormat(format);
}

QByteArray encode(const QImage &image, const char *format, bool progressive = false)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(92);
    writer.setProgressiveScanWrite(progressive);
    if (!writer.write(image))
        qFatal("cannot encode test picture: %s", qPrintable(writer.errorString()));
    return out;
}

QImage decode(const QByteArray &bytes, QByteArray *format = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (format)
        *format = reader.format();
    return reader.read();
}

struct Outcome {
    QByteArray bytes;
    QString error; // message of the AppException, if one came
};

QCoro::Task<Outcome> capture(QByteArray input, QDateTime time, double lat, double lon)
{
    Outcome out;
    try {
        out.bytes = co_await ImageProcessor::processImage(input, time, lat, lon);
    } catch (const AppException &e) {
        out.error = e.message();
    }
    co_return out;
}

Outcome process(const QByteArray &input)
{
    const QDateTime time(QDate(2024, 5, 1), QTime(14, 3, 7, 123));
    return QCoro::waitFor(capture(input, time, -6.2, 106.8));
}

// The quality a libjpeg-style encoder used, read back from the first
// quantisation table: the standard luminance table scaled for quality q must
// give the same 64 values (compared sorted, so the zigzag order does not
// matter). 0 when no quality matches.
int jpegQuality(const QByteArray &jpeg)
{
    static const int standard[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                     14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                     18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                     49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    const qsizetype dqt = jpeg.indexOf(QByteArray("\xFF\xDB", 2));
    if (dqt < 0 || dqt + 5 + 64 > jpeg.size() || (uchar(jpeg[dqt + 4]) >> 4) != 0)
        return 0;
    QList<int> found;
    for (int i = 0; i < 64; ++i)
        found.append(uchar(jpeg[dqt + 5 + i]));
    std::sort(found.begin(), found.end());
    for (int q = 1; q <= 100; ++q) {
        const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
        QList<int> expected;
        for (int v : standard)
            expected.append(qBound(1, (v * scale + 50) / 100, 255));
        std::sort(expected.begin(), expected.end());
        if (expected == found)
            return q;
    }
    return 0;
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

QString rgb(QRgb c)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

constexpr QRgb box = ImageProcessor::captionBoxColor;

// The frame header of a JPEG: its offset, or -1.
qsizetype frameHeader(const QByteArray &jpeg)
{
    for (qsizetype at = 2; at + 9 < jpeg.size(); ++at) {
        if (uchar(jpeg[at]) == 0xFF && uchar(jpeg[at + 1]) >= 0xC0 && uchar(jpeg[at + 1]) <= 0xC2)
            return at;
    }
    return -1;
}

// `jpeg` with every component at full sampling (4:4:4) in its frame
// header: the same scans then decode to other colours, but they decode.
QByteArray fullSampling(QByteArray jpeg)
{
    const qsizetype at = frameHeader(jpeg);
    for (int c = 0; c < uchar(jpeg[at + 9]); ++c)
        jpeg[at + 11 + 3 * c] = char(0x11);
    return jpeg;
}

// `jpeg` with its frame header claiming `size`.
QByteArray claimingSize(QByteArray jpeg, QSize size)
{
    const qsizetype at = frameHeader(jpeg);
    jpeg[at + 5] = char(size.height() >> 8);
    jpeg[at + 6] = char(size.height() & 0xFF);
    jpeg[at + 7] = char(size.width() >> 8);
    jpeg[at + 8] = char(size.width() & 0xFF);
    return jpeg;
}

// Set in the process peakOfDecodeInChild() starts: the file to decode.
constexpr const char *decodeChildVariable = "TORVELA_TEST_DECODE_PEAK_OF";

// The most memory (KiB) a fresh run of this program gains while
// ImageProcessor::_decodeScaled decodes `bytes`: the process's peak
// resident size after the decode less the one before it.
qint64 peakOfDecodeInChild(const QByteArray &bytes)
{
    QTemporaryFile file;
    if (!file.open() || file.write(bytes) != bytes.size())
        qFatal("cannot write the picture");
    file.close();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(decodeChildVariable), file.fileName());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(120000) || child.exitCode() != 0)
        qFatal("the decoding process failed: %s", child.readAllStandardError().constData());
    bool ok = false;
    const qint64 gained = child.readAllStandardOutput().trimmed().toLongLong(&ok);
    if (!ok)
        qFatal("the decoding process printed no number");
    return gained;
}

// The child's side: decodes the file named by decodeChildVariable and
// prints the peak resident size it gained, in KiB.
int decodeChild()
{
    QFile file(qEnvironmentVariable(decodeChildVariable));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray bytes = file.readAll();
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    ImageProcessor::_decodeScaled(bytes);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    std::printf("%ld\n", after.ru_maxrss - before.ru_maxrss);
    return 0;
}

} // namespace

class TestImageProcessor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scalesStampsAndEncodes_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QSize>("expected");

        const auto jpeg = [](QSize s) { return encode(makePicture(s), "jpeg"); };
        const auto png = [](QSize s) { return encode(makePicture(s), "png"); };
        QTest::newRow("camera 4000x3000 jpeg") << jpeg({4000, 3000}) << QSize(1024, 768);
        QTest::newRow("portrait 3000x4000 jpeg") << jpeg({3000, 4000}) << QSize(768, 1024);
        QTest::newRow("800x600 keeps its size") << jpeg({800, 600}) << QSize(800, 600);
        QTest::newRow("1024x1024 keeps its size") << jpeg({1024, 1024}) << QSize(1024, 1024);
        QTest::newRow("1024x1025 png rounds down") << png({1024, 1025}) << QSize(1023, 1024);
        QTest::newRow("square 2000 png") << png({2000, 2000}) << QSize(1024, 1024);
        QTest::newRow("grey jpeg 1500x1000")
            << encode(makePicture({1500, 1000}, QImage::Format_Grayscale8), "jpeg") << QSize(1024, 682);
        QTest::newRow("progressive jpeg") << encode(makePicture({1600, 1200}), "jpeg", true) << QSize(1024, 768);
        QTest::newRow("jpeg with bytes after its end")
            << jpeg({1200, 900}) + QByteArray("trailing camera data") << QSize(1024, 768);
    }
    void scalesStampsAndEncodes()
    {
        QFETCH(QByteArray, input);
        QFETCH(QSize, expected);

        const Outcome out = process(input);
        QVERIFY2(out.error.isEmpty(), qPrintable(out.error));
        QByteArray format;
        const QImage image = decode(out.bytes, &format);
        QCOMPARE(format, QByteArray("jpeg"));
        QCOMPARE(image.size(), expected);
        QVERIFY2(out.bytes.size() <= ImageProcessor::targetBytes, QByteArray::number(out.bytes.size()));
        QCOMPARE(jpegQuality(out.bytes), 90); // ordinary pictures fit at the first quality

        // The caption box sits in the lower left corner: inside its padding,
        // 2 px above its bottom edge, the box colour; left of it the picture.
        const int h = image.height();
        const QRgb inBox = image.pixel(24, h - 42);
        const QRgb leftOfBox = image.pixel(10, h - 42);
        QVERIFY2(near(inBox, box, 10), qPrintable(rgb(inBox)));
        QVERIFY2(!near(leftOfBox, box, 60), qPrintable(rgb(leftOfBox)));
        const QRgb belowBox = image.pixel(24, h - 20);
        QVERIFY2(!near(belowBox, box, 60), qPrintable(rgb(belowBox)));
    }

    void refusesWhatIsNotACompletePicture_data()
    {
        QTest::addColumn<QByteArray>("input");

        const QByteArray jpeg = encode(makePicture({1200, 900}), "jpeg");
        const QByteArray progressive = encode(makePicture({1200, 900}), "jpeg", true);
        const QByteArray png = encode(makePicture({600, 400}), "png");
        QByteArray noise(4096, Qt::Uninitialized);
        QRandomGenerator rng(7);
        for (char &c : noise)
            c = char(rng.bounded(256));

        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("this is not a picture");
        QTest::newRow("random bytes") << noise;
        QTest::newRow("jpeg magic then noise") << QByteArray("\xFF\xD8\xFF\xE0", 4) + noise;
        QTest::newRow("jpeg header only") << jpeg.left(400);
        QTest::newRow("jpeg cut in half") << jpeg.left(jpeg.size() / 2);
        QTest::newRow("jpeg without end marker") << jpeg.chopped(2);
        QTest::newRow("progressive jpeg cut") << progressive.left(progressive.size() * 3 / 4);
        QTest::newRow("png cut in half") << png.left(png.size() / 2);
    }
    void refusesWhatIsNotACompletePicture()
    {
        QFETCH(QByteArray, input);
        const Outcome out = process(input);
        QCOMPARE(out.error, QStringLiteral("Failed to decode image"));
        QVERIFY(out.bytes.isEmpty());
    }

    // A progressive JPEG keeps the coefficients of its whole picture while
    // it decodes: a picture of a few hundred bytes whose header claims
    // 6324 x 6324 pixels at full colour sampling would take some 240 MB
    // before its missing data came out grey. It is refused from its header,
    // and a decode in a fresh process shows the memory it took stays low;
    // the same picture claiming a size whose decode fits is still decoded.
    void boundsTheMemoryOfADecodeByItsHeader()
    {
        const QByteArray small = fullSampling(encode(makePicture({64, 48}), "jpeg", true));
        QVERIFY(!decode(small).isNull());
        const QByteArray huge = claimingSize(small, {6324, 6324});
        const std::optional<qint64> cost = PictureBudget::decodeCost(huge, {1024, 1024});
        QVERIFY(cost && *cost > PictureBudget::MaxDecodeBytes);

        const Outcome out = process(huge);
        QCOMPARE(out.error, QStringLiteral("Failed to decode image"));
        QVERIFY2(peakOfDecodeInChild(huge) < 48 * 1024, "the refused decode took memory");

        const QByteArray fits = claimingSize(small, {2000, 1500});
        QVERIFY(PictureBudget::allows(fits, ImageProcessor::_scaledSize({2000, 1500})));
        QVERIFY(ImageProcessor::_decodeScaled(fits).has_value());
    }

    void captionLines_data()
    {
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("geotag");
        QTest::addColumn<QString>("timestamp");

        QTest::newRow("south and east, milliseconds cut")
            << -6.2 << 106.8 << QDateTime(QDate(2024, 5, 1), QTime(14, 3, 7, 123)) << "geotag : -6.200000, 106.800000"
            << "timestamp : 2024-05-01 14:03:07";
        QTest::newRow("zeroes, midnight")
            << 0.0 << 0.0 << QDateTime(QDate(2024, 1, 2), QTime(0, 0)) << "geotag : 0.000000, 0.000000"
            << "timestamp : 2024-01-02 00:00:00";
        QTest::newRow("rounded to six decimals, west")
            << 1.23456789 << -106.8 << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999))
            << "geotag : 1.234568, -106.800000"
            << "timestamp : 2026-12-31 23:59:59";
    }
    void captionLines()
    {
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(QDateTime, time);
        QFETCH(QString, geotag);
        QFETCH(QString, timestamp);
        const QStringList lines = ImageProcessor::_captionLines(time, latitude, longitude);
        QCOMPARE(lines, QStringList({"-    TORVELA by marseta -", geotag, timestamp}));
    }

    void captionBoxGeometry()
    {
        const QRgb magenta = qRgb(255, 0, 255);
        QImage source(1024, 768, QImage::Format_RGB32);
        source.fill(magenta);
        const QDateTime time(QDate(2024, 5, 1), QTime(14, 3, 7));
        const QImage out = ImageProcessor::_addWatermark(source, time, -6.2, 106.8);
        QCOMPARE(out.size(), source.size());
        QCOMPARE(source.pixel(500, 700), magenta); // the input is left alone

        const QStringList lines = ImageProcessor::_captionLines(time, -6.2, 106.8);
        int widest = 0;
        for (const QString &l : lines)
            widest = qMax(widest, ImageProcessor::captionTextWidth(l));
        const int lh = ImageProcessor::captionLineHeight();
        QVERIFY2(lh >= 24 && lh <= 32, QByteArray::number(lh));
        QVERIFY2(widest > 200 && widest < 600, QByteArray::number(widest));

        const int left = 20, right = widest + 44, bottom = 768 - 40, top = 768 - 64 - 3 * lh - 12;
        struct Probe {
            int x, y;
            QRgb colour;
        };
        const Probe probes[] = {
            {left, top, box},          {right, top, box},           {left, bottom, box},
            {right, bottom, box},      {left - 1, top, magenta},    {right + 1, bottom, magenta},
            {left, top - 1, magenta},  {left, bottom + 1, magenta}, {right, bottom + 1, magenta},
            {right + 1, top, magenta}, {0, 767, magenta},           {1023, 0, magenta},
        };
        for (const Probe &p : probes)
            QVERIFY2(out.pixel(p.x, p.y) == p.colour,
                     qPrintable(QStringLiteral("(%1,%2) is %3").arg(p.x).arg(p.y).arg(rgb(out.pixel(p.x, p.y)))));

        // Padding rows above the first line and below the last stay plain box.
        for (int y : {top, top + 11, bottom - 11, bottom})
            for (int x = left; x <= right; ++x)
                QVERIFY2(out.pixel(x, y) == box, qPrintable(QStringLiteral("padding (%1,%2)").arg(x).arg(y)));

        // Each line is drawn in white in its own band, starting at x = 32 and
        // no wider than its measured width.
        for (int i = 0; i < 3; ++i) {
            const int y0 = top + 12 + i * (lh + 6);
            const int width = ImageProcessor::captionTextWidth(lines[i]);
            int white = 0, firstX = 1 << 30, lastX = -1;
            for (int y = y0; y < y0 + lh; ++y)
                for (int x = left; x <= right; ++x)
                    if (near(out.pixel(x, y), qRgb(255, 255, 255), 40)) {
                        ++white;
                        firstX = qMin(firstX, x);
                        lastX = qMax(lastX, x);
                    }
            QVERIFY2(white > 100, qPrintable(QStringLiteral("line %1: %2 white pixels").arg(i).arg(white)));
            QVERIFY2(firstX >= 32 && firstX <= 36,
                     qPrintable(QStringLiteral("line %1 starts at %2").arg(i).arg(firstX)));
            QVERIFY2(lastX < 32 + width, qPrintable(QStringLiteral("line %1 ends at %2").arg(i).arg(lastX)));
        }
    }

    void captionOnAPictureSmallerThanTheBox()
    {
        QImage source(120, 90, QImage::Format_RGB32);
        source.fill(Qt::black);
        const QImage out = ImageProcessor::_addWatermark(source, QDateTime::currentDateTime(), 1, 2);
        QCOMPARE(out.size(), QSize(120, 90));
        QCOMPARE(out.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(out.pixel(19, 40), qRgb(0, 0, 0));
        QCOMPARE(out.pixel(20, 0), box);   // the box runs above the top edge
        QCOMPARE(out.pixel(119, 50), box); // and beyond the right one
        QCOMPARE(out.pixel(20, 51), qRgb(0, 0, 0));
    }

    void meetsTheSizeGoalForNoise()
    {
        // Per-pixel colour noise barely compresses: at 1024 x 900 it is far
        // above 200 KiB at quality 90 and fits only at the lowest quality
        // (about 180 KB there, against about 250 KB at quality 30).
        QImage noise(1024, 900, QImage::Format_RGB32);
        QRandomGenerator rng(42);
        for (int y = 0; y < noise.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x)
                line[x] = 0xff000000 | rng.bounded(0x1000000u);
        }
        QByteArray atNinety;
        {
            QBuffer buffer(&atNinety);
            buffer.open(QIODevice::WriteOnly);
            noise.save(&buffer, "jpeg", 90);
        }
        QVERIFY(atNinety.size() > 4 * ImageProcessor::targetBytes);

        const Outcome out = process(encode(noise, "png"));
        QVERIFY2(out.error.isEmpty(), qPrintable(out.error));
        QVERIFY2(out.bytes.size() <= ImageProcessor::targetBytes, QByteArray::number(out.bytes.size()));
        QCOMPARE(jpegQuality(out.bytes), 20);
        const QImage image = decode(out.bytes);
        QCOMPARE(image.size(), QSize(1024, 900));
        // Next to noise at quality 20 single pixels wander; the mean of the
        // padding band under the last caption line still is the box colour.
        int r = 0, g = 0, b = 0, n = 0;
        for (int y = 900 - 50; y < 900 - 42; ++y)
            for (int x = 40; x < 300; ++x, ++n) {
                const QRgb c = image.pixel(x, y);
                r += qRed(c), g += qGreen(c), b += qBlue(c);
            }
        const QRgb mean = qRgb(r / n, g / n, b / n);
        QVERIFY2(near(mean, box, 10), qPrintable(rgb(mean)));
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(decodeChildVariable))
        return decodeChild();
    TestImageProcessor test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_image_processor.moc"
