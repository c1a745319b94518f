#include "core/utils/image_processor.h"

#include "core/utils/app_exception.h"
#include "core/utils/picture_budget.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFile>
#include <QGlyphRun>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRawFont>
#include <QtConcurrent>

#include <cstring>
#include <mutex>
#include <optional>

// The font lives in the resource bundle of this (static) library; make sure
// its initialiser is linked in and run before the first look-up.
static void initAssetResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(assets); });
}

namespace
{

const QString fontResource = QStringLiteral(":/assets/fonts/DejaVuSans.ttf");

const QByteArray &fontData()
{
    static const QByteArray data = [] {
        initAssetResources();
        QFile file(fontResource);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("ImageProcessor: caption font missing from resources");
        return file.readAll();
    }();
    return data;
}

// The caption font at 24 pixels, without hinting so that advances and line
// height are the same on every machine. A QRawFont belongs to the thread
// that made it, so each stamping makes its own from the shared font data.
class CaptionFont
{
public:
    CaptionFont() : m_font(fontData(), ImageProcessor::captionPixelSize, QFont::PreferNoHinting)
    {
        if (!m_font.isValid())
            qFatal("ImageProcessor: caption font cannot be loaded");
    }

    int lineHeight() const { return qRound(m_font.ascent() + m_font.descent()); }
    int ascent() const { return qRound(m_font.ascent()); }

    // Whole-pixel advance of one character. `glyph` is set to the glyph to
    // draw, or to 0 when the font lacks the character (fixed advance, nothing drawn).
    int advance(char32_t ch, quint32 *glyph) const
    {
        *glyph = 0;
        if (!m_font.supportsCharacter(ch))
            return ImageProcessor::missingGlyphAdvance;
        const QList<quint32> glyphs = m_font.glyphIndexesForString(QString::fromUcs4(&ch, 1));
        if (glyphs.size() != 1 || glyphs.first() == 0)
            return ImageProcessor::missingGlyphAdvance;
        *glyph = glyphs.first();
        const QList<QPointF> adv = m_font.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
        return adv.isEmpty() ? ImageProcessor::missingGlyphAdvance : qRound(adv.first().x());
    }

    int textWidth(const QString &text) const
    {
        int width = 0;
        quint32 glyph = 0;
        for (char32_t ch : text.toUcs4())
            width += advance(ch, &glyph);
        return width;
    }

    // Draws `text` from x = `left` with the top of its line at `top`.
    void draw(QPainter &painter, const QString &text, int left, int top) const
    {
        QList<quint32> glyphs;
        QList<QPointF> positions;
        const qreal baseline = top + ascent();
        int x = left;
        for (char32_t ch : text.toUcs4()) {
            quint32 glyph = 0;
            const int a = advance(ch, &glyph);
            if (glyph != 0) {
                glyphs.append(glyph);
                positions.append(QPointF(x, baseline));
            }
            x += a;
        }
        if (glyphs.isEmpty())
            return;
        QGlyphRun run;
        run.setRawFont(m_font);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        painter.drawGlyphRun(QPointF(0, 0), run);
    }

private:
    QRawFont m_font;
};

// A JPEG that stops before its end-of-image marker still "decodes" in
// libjpeg (the missing rows come out grey, with only a warning). Such an
// upload is a broken picture, so the marker structure is walked first: every
// segment must be complete and the stream must reach EOI. Bytes after EOI
// (some cameras append data) are ignored.
bool isJpeg(const QByteArray &bytes)
{
    return bytes.size() >= 3 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8 && uchar(bytes[2]) == 0xFF;
}

bool jpegIsComplete(const QByteArray &bytes)
{
    const auto *d = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype pos = 2;
    while (true) {
        // Find the next marker; libjpeg tolerates stray bytes between segments.
        const void *ff = pos < n ? std::memchr(d + pos, 0xFF, size_t(n - pos)) : nullptr;
        if (!ff)
            return false;
        pos = static_cast<const uchar *>(ff) - d;
        while (pos < n && d[pos] == 0xFF)
            ++pos;
        if (pos >= n)
            return false;
        const uchar marker = d[pos++];
        if (marker == 0xD9) // EOI
            return true;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length field
        if (pos + 2 > n)
            return false;
        const int length = (d[pos] << 8) | d[pos + 1];
        if (length < 2 || pos + length > n)
            return false;
        pos += length;
        if (marker != 0xDA) // SOS: entropy-coded data follows
            continue;
        // Skip entropy-coded data up to the next real marker: 0xFF followed
        // by neither a stuffed zero nor a restart marker.
        while (true) {
            const void *next = pos < n ? std::memchr(d + pos, 0xFF, size_t(n - pos)) : nullptr;
            if (!next)
                return false;
            pos = static_cast<const uchar *>(next) - d;
            if (pos + 1 >= n)
                return false;
            const uchar b = d[pos + 1];
            if (b == 0x00 || (b >= 0xD0 && b <= 0xD7)) {
                pos += 2;
                continue;
            }
            if (b == 0xFF) {
                ++pos; // fill byte before a marker
                continue;
            }
            break; // pos points at the 0xFF of the next marker
        }
    }
}

QByteArray encodeJpeg(const QImage &image, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.write(image);
    return out;
}

std::optional<QByteArray> runJob(const QByteArray &bytes, const QDateTime &time, double latitude, double longitude)
{
    const std::optional<QImage> decoded = ImageProcessor::_decodeScaled(bytes);
    if (!decoded)
        return std::nullopt;
    const QImage stamped = ImageProcessor::_addWatermark(*decoded, time, latitude, longitude);

    QByteArray out;
    for (int quality = ImageProcessor::firstQuality; quality >= ImageProcessor::lowestQuality;
         quality -= ImageProcessor::qualityStep) {
        out = encodeJpeg(stamped, quality);
        if (out.size() <= ImageProcessor::targetBytes)
            return out;
    }
    for (int divisor : ImageProcessor::rescaleDivisors) {
        const QSize size(stamped.width() / divisor, stamped.height() / divisor);
        if (size.isEmpty())
            break;
        out = encodeJpeg(stamped.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                         ImageProcessor::rescaleQuality);
        if (out.size() <= ImageProcessor::targetBytes)
            return out;
    }
    return out;
}

} // namespace

QCoro::Task<QByteArray> ImageProcessor::processImage(QByteArray bytes, QDateTime time, double latitude,
                                                     double longitude)
{
    fontData(); // load the font once, before any worker needs it
    // The worker gets its own (implicitly shared) copies of the input. The
    // future is a named local on purpose: with g++ 12, a capturing lambda
    // written inside a co_await operand lost a reference to the captured
    // QByteArray (the caller's buffer was freed early).
    QFuture<std::optional<QByteArray>> future = QtConcurrent::run(&runJob, bytes, time, latitude, longitude);
    const std::optional<QByteArray> result = co_await future;
    if (!result)
        throw AppException(QString::fromLatin1(decodeFailedMessage));
    co_return *result;
}

std::optional<QImage> ImageProcessor::_decodeScaled(const QByteArray &bytes)
{
    if (bytes.isEmpty() || (isJpeg(bytes) && !jpegIsComplete(bytes)))
        return std::nullopt;

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);

    // Knowing the size up front lets the JPEG decoder scale while it decodes
    // (DCT scaling), which is much cheaper than decoding every pixel.
    const QSize original = reader.size();
    QSize scaled;
    if (original.isValid()) {
        const QSize target = ImageProcessor::_scaledSize(original);
        if (target != original)
            scaled = target;
    }
    // What the header claims decides whether the decode may run at all.
    if (!PictureBudget::allows(bytes, scaled))
        return std::nullopt;
    if (scaled.isValid())
        reader.setScaledSize(scaled);
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    const QSize target = ImageProcessor::_scaledSize(image.size());
    if (target != image.size())
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QSize ImageProcessor::_scaledSize(QSize original)
{
    const qint64 w = original.width();
    const qint64 h = original.height();
    if (w <= maxSide && h <= maxSide)
        return original;
    if (w > h)
        return QSize(maxSide, int(h * maxSide / w));
    if (h > w)
        return QSize(int(w * maxSide / h), maxSide);
    return QSize(maxSide, maxSide);
}

QStringList ImageProcessor::_captionLines(const QDateTime &time, double latitude, double longitude)
{
    // The capture time's ISO 8601 date, and its time of day to the second.
    return {
        QStringLiteral("-    TORVELA by marseta -"),
        QStringLiteral("geotag : %1, %2").arg(QString::number(latitude, 'f', 6), QString::number(longitude, 'f', 6)),
        QStringLiteral("timestamp : %1 %2")
            .arg(time.date().toString(Qt::ISODate), time.time().toString(QStringLiteral("HH:mm:ss"))),
    };
}

QImage ImageProcessor::_addWatermark(const QImage &image, const QDateTime &time, double latitude, double longitude)
{
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    if (out.isNull())
        return out;
    const CaptionFont font;
    const QStringList lines = _captionLines(time, latitude, longitude);

    int widest = 0;
    for (const QString &line : lines)
        widest = qMax(widest, font.textWidth(line));
    const int lineHeight = font.lineHeight();
    const int n = int(lines.size());

    const int left = captionMargin;
    const int right = widest + captionMargin + 2 * captionPadding; // exclusive edge of the fill
    const int bottom = out.height() - 2 * captionMargin;           // exclusive edge of the fill
    const int top = out.height() - 2 * captionMargin - 2 * captionPadding - n * lineHeight - (n - 1) * captionLineGap;

    QPainter painter(&out);
    // The filled box [left, right) x [top, bottom) plus its one-pixel outline
    // through (left, top) and (right, bottom) cover the closed rectangle;
    // the painter clips whatever lies outside the image.
    painter.fillRect(QRect(QPoint(left, top), QPoint(right, bottom)), QColor::fromRgba(captionBoxColor));

    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(QColor::fromRgba(captionTextColor));
    int y = top + captionPadding;
    for (const QString &line : lines) {
        font.draw(painter, line, left + captionPadding, y);
        y += lineHeight + captionLineGap;
    }
    painter.end();
    return out;
}

int ImageProcessor::captionLineHeight()
{
    return CaptionFont().lineHeight();
}

int ImageProcessor::captionTextWidth(const QString &text)
{
    return CaptionFont().textWidth(text);
}
