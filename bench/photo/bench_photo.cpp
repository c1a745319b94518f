// Photo preparation speed: ImageProcessor::processImage on a 4000 x 3000
// camera-like JPEG, against ImageMagick's `convert` doing the same steps
// (decode, scale to 1024, caption box, three text lines, JPEG quality 90)
// in the same run. Prints the median times, their ratio (goal <= 1.0), our
// output size (goal <= 204,800 bytes) and our peak memory (VmHWM of a
// process doing nothing but the processing).
//
//   bench_photo [--iterations N]
//
// Our side runs in a child process (this program with --worker) so that its
// peak memory is not inflated by making the test picture. convert is timed
// as a whole process; its start-up cost is printed separately.
#include "core/utils/image_processor.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace
{

const QDateTime captureTime(QDate(2024, 5, 1), QTime(14, 3, 7, 123));
constexpr double latitude = -6.2;
constexpr double longitude = 106.8;

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Smooth blobs of colour at several scales (value noise made by scaling
// small random pictures up), a sky-to-ground gradient, some dark strokes as
// edges and a fine sensor grain: compresses like a real outdoor photo.
QImage cameraLikePicture(QSize size)
{
    QRandomGenerator rng(20240501);
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(110, 160, 220));
    sky.setColorAt(0.45, QColor(200, 215, 225));
    sky.setColorAt(0.55, QColor(90, 120, 60));
    sky.setColorAt(1, QColor(60, 80, 40));
    p.fillRect(image.rect(), sky);

    const QSize octaves[] = {{8, 6}, {32, 24}, {128, 96}, {512, 384}};
    const qreal opacity[] = {0.35, 0.3, 0.25, 0.2};
    for (int o = 0; o < 4; ++o) {
        QImage layer(octaves[o], QImage::Format_RGB32);
        for (int y = 0; y < layer.height(); ++y)
            for (int x = 0; x < layer.width(); ++x) {
                const int g = int(rng.bounded(60, 200));
                layer.setPixel(x, y, qRgb(g + int(rng.bounded(-30, 30)), g, g - int(rng.bounded(0, 40))));
            }
        p.setOpacity(opacity[o]);
        p.drawImage(image.rect(), layer.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    p.setOpacity(1);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 60; ++i) {
        p.setPen(QPen(QColor(30, 40 + int(rng.bounded(40)), 20), 4 + rng.bounded(20)));
        const QPointF a(rng.bounded(size.width()), size.height() * 0.5 + rng.bounded(size.height() / 2));
        p.drawLine(a, a + QPointF(rng.bounded(-400, 400), rng.bounded(-600, 0)));
    }
    p.end();

    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int n = int(rng.bounded(13)) - 6;
            const QRgb c = line[x];
            line[x] = qRgb(qBound(0, qRed(c) + n, 255), qBound(0, qGreen(c) + n, 255), qBound(0, qBlue(c) + n, 255));
        }
    }
    return image;
}

qint64 peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QString text = QString::fromLatin1(status.readAll());
    const auto m = QRegularExpression(QStringLiteral("VmHWM:\\s+(\\d+) kB")).match(text);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

// Child process: processes the picture `iterations` times after one
// warm-up run; prints "ms <t>" per run, "bytes <n>" and "peak_kb <n>".
int runWorker(const QString &input, int iterations, const QString &output)
{
    QFile in(input);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(input));
        return 2;
    }
    const QByteArray bytes = in.readAll();
    in.close();

    QByteArray result = QCoro::waitFor(ImageProcessor::processImage(bytes, captureTime, latitude, longitude));
    for (int i = 0; i < iterations; ++i) {
        QElapsedTimer t;
        t.start();
        result = QCoro::waitFor(ImageProcessor::processImage(bytes, captureTime, latitude, longitude));
        std::printf("ms %.3f\n", t.nsecsElapsed() / 1e6);
    }
    QFile out(output);
    if (out.open(QIODevice::WriteOnly))
        out.write(result);
    std::printf("bytes %lld\npeak_kb %lld\n", qint64(result.size()), peakKb());
    return 0;
}

struct Timed {
    QList<double> ms;
    bool ok = true;
    QString error;
};

Timed timeProcess(const QString &program, const QStringList &args, int iterations)
{
    Timed r;
    for (int i = 0; i < iterations + 1; ++i) { // first run warms the caches, not counted
        QProcess proc;
        QElapsedTimer t;
        t.start();
        proc.start(program, args);
        if (!proc.waitForFinished(120000) || proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
            r.ok = false;
            r.error = QString::fromLocal8Bit(proc.readAllStandardError()).trimmed();
            if (r.error.isEmpty())
                r.error = proc.errorString();
            return r;
        }
        if (i > 0)
            r.ms.append(t.nsecsElapsed() / 1e6);
    }
    return r;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addOption({QStringLiteral("iterations"), QStringLiteral("timed runs per side"), QStringLiteral("n"),
                      QStringLiteral("7")});
    parser.addOption({QStringLiteral("worker"), QStringLiteral("internal: process <input> <output>")});
    parser.process(app);
    const int iterations = qMax(1, parser.value(QStringLiteral("iterations")).toInt());

    if (parser.isSet(QStringLiteral("worker"))) {
        const QStringList args = parser.positionalArguments();
        if (args.size() != 2)
            return 2;
        return runWorker(args[0], iterations, args[1]);
    }

    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty()) {
        std::fprintf(stderr, "ImageMagick's convert is not installed\n");
        return 1;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    // The picture, and the caption font as a file for convert.
    const QString input = dir.filePath(QStringLiteral("camera.jpg"));
    {
        QImageWriter writer(input, "jpeg");
        writer.setQuality(92);
        if (!writer.write(cameraLikePicture({4000, 3000}))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(input));
            return 1;
        }
    }
    const int lineHeight = ImageProcessor::captionLineHeight(); // also loads the bundled font
    const QString font = dir.filePath(QStringLiteral("caption.ttf"));
    QFile::copy(QStringLiteral(":/assets/fonts/DejaVuSans.ttf"), font);
    std::printf("input: 4000x3000 JPEG q92, %lld bytes\n", QFileInfo(input).size());

    // Ours.
    QProcess worker;
    worker.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--worker"), QStringLiteral("--iterations"), QString::number(iterations), input,
                  dir.filePath(QStringLiteral("ours.jpg"))});
    if (!worker.waitForFinished(600000) || worker.exitCode() != 0) {
        std::fprintf(stderr, "worker failed: %s\n", worker.readAllStandardError().constData());
        return 1;
    }
    QList<double> ours;
    qint64 bytes = -1, peak = -1;
    for (const QByteArray &line : worker.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() != 2)
            continue;
        if (f[0] == "ms")
            ours.append(f[1].toDouble());
        else if (f[0] == "bytes")
            bytes = f[1].toLongLong();
        else if (f[0] == "peak_kb")
            peak = f[1].toLongLong();
    }

    // convert, same steps and geometry: 1024 x 768, the box at the lower left.
    const QStringList lines = ImageProcessor::_captionLines(captureTime, latitude, longitude);
    int widest = 0;
    for (const QString &l : lines)
        widest = qMax(widest, ImageProcessor::captionTextWidth(l));
    const int h = 768;
    const int top = h - 64 - 3 * lineHeight - 12;
    const int ascent = qRound(lineHeight * 0.8);
    QStringList drawArgs = {
        QStringLiteral("-fill"),      QStringLiteral("rgb(0,59,70)"),
        QStringLiteral("-draw"),      QStringLiteral("rectangle 20,%1 %2,%3").arg(top).arg(widest + 44).arg(h - 40),
        QStringLiteral("-fill"),      QStringLiteral("white"),
        QStringLiteral("-font"),      font,
        QStringLiteral("-pointsize"), QStringLiteral("24")};
    for (int i = 0; i < 3; ++i)
        drawArgs << QStringLiteral("-annotate")
                 << QStringLiteral("+32+%1").arg(top + 12 + ascent + i * (lineHeight + 6)) << lines[i];
    const QString theirs = dir.filePath(QStringLiteral("convert.jpg"));
    // The decoder hint lets libjpeg scale while decoding, as ours does.
    const QStringList hinted = QStringList{QStringLiteral("-define"), QStringLiteral("jpeg:size=1024x768"), input,
                                           QStringLiteral("-resize"), QStringLiteral("1024x1024")} +
                               drawArgs + QStringList{QStringLiteral("-quality"), QStringLiteral("90"), theirs};
    const QStringList plain = QStringList{input, QStringLiteral("-resize"), QStringLiteral("1024x1024")} + drawArgs +
                              QStringList{QStringLiteral("-quality"), QStringLiteral("90"), theirs};

    const Timed hintedRun = timeProcess(convert, hinted, iterations);
    const Timed plainRun = timeProcess(convert, plain, iterations);
    const Timed startup = timeProcess(convert, {QStringLiteral("xc:white"), QStringLiteral("null:")}, iterations);
    if (!hintedRun.ok || !plainRun.ok) {
        std::fprintf(stderr, "convert failed: %s\n", qPrintable(hintedRun.ok ? plainRun.error : hintedRun.error));
        return 1;
    }

    const double oursMs = median(ours);
    const double convertMs = median(hintedRun.ms);
    const double plainMs = median(plainRun.ms);
    std::printf("ours (processImage, in process): median %.1f ms over %lld runs\n", oursMs, qint64(ours.size()));
    std::printf("convert with -define jpeg:size (same decode as ours): median %.1f ms\n", convertMs);
    std::printf("convert without decoder hint: median %.1f ms (ratio %.3f)\n", plainMs, oursMs / plainMs);
    std::printf("convert process start alone: median %.1f ms\n", median(startup.ms));
    std::printf("convert output: %lld bytes\n", QFileInfo(theirs).size());
    std::printf("photo ratio=%.3f bytes=%lld peak_mb=%lld\n", oursMs / convertMs, bytes, (peak + 1023) / 1024);
    return 0;
}
