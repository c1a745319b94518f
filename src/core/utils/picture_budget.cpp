#include "core/utils/picture_budget.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PictureBudget
{

namespace
{

struct Component {
    int h = 0; // sampling factors, 1 to 4
    int v = 0;
};

// What a JPEG's header claims, from its frame header and its first scan
// header.
struct JpegClaim {
    qint64 width = 0;
    qint64 height = 0;
    bool progressive = false;
    QList<Component> components;
    int firstScanComponents = 0; // 0 when no scan header was found
};

qint64 divUp(qint64 a, qint64 b)
{
    return (a + b - 1) / b;
}

// Reads markers as the decoder does: bytes between segments are skipped up
// to the next 0xFF, so that no frame header the decoder would find is
// missed. Stops at the first scan header.
std::optional<JpegClaim> readJpegClaim(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return std::nullopt;
    std::optional<JpegClaim> claim;
    qsizetype at = 2;
    for (;;) {
        const void *ff = at < n ? std::memchr(p + at, 0xFF, size_t(n - at)) : nullptr;
        if (!ff)
            return claim;
        at = static_cast<const uchar *>(ff) - p;
        while (at < n && p[at] == 0xFF)
            ++at;
        if (at >= n)
            return claim;
        const int marker = p[at++];
        if (marker == 0xD9) // end of image
            return claim;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            continue; // no length field
        if (at + 2 > n)
            return claim;
        const int length = (p[at] << 8) | p[at + 1];
        if (length < 2 || at + length > n)
            return claim;
        const uchar *segment = p + at + 2;
        const int size = length - 2;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && !claim) {
            if (size < 6)
                return std::nullopt;
            JpegClaim c;
            c.height = (segment[1] << 8) | segment[2];
            c.width = (segment[3] << 8) | segment[4];
            c.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            const int count = segment[5];
            if (count < 1 || size < 6 + 3 * count)
                return std::nullopt;
            for (int i = 0; i < count; ++i) {
                const uchar factors = segment[6 + 3 * i + 1];
                const Component component{factors >> 4, factors & 0x0F};
                if (component.h < 1 || component.h > 4 || component.v < 1 || component.v > 4)
                    return std::nullopt; // the decoder refuses these
                c.components << component;
            }
            claim = c;
        } else if (marker == 0xDA) { // the first scan
            if (claim && size >= 1)
                claim->firstScanComponents = segment[0];
            return claim;
        }
        at += length;
    }
}

// The coefficients a JPEG decoder keeps for the whole picture when it
// cannot finish each block as it reads it: a block of 64 two-byte
// coefficients per 8 x 8 samples of every component, rounded up to whole
// units of its sampling factors.
qint64 coefficientBytes(const JpegClaim &claim)
{
    int hMax = 1;
    int vMax = 1;
    for (const Component &c : claim.components) {
        hMax = std::max(hMax, c.h);
        vMax = std::max(vMax, c.v);
    }
    qint64 bytes = 0;
    for (const Component &c : claim.components) {
        const qint64 across = divUp(divUp(claim.width * c.h, qint64(hMax) * 8), c.h) * c.h;
        const qint64 down = divUp(divUp(claim.height * c.v, qint64(vMax) * 8), c.v) * c.v;
        bytes += across * down * 64 * 2;
    }
    return bytes;
}

std::optional<qint64> jpegCost(const JpegClaim &claim, QSize output)
{
    if (claim.width <= 0 || claim.height <= 0)
        return std::nullopt;
    qint64 bytes = 0;
    if (claim.progressive || claim.firstScanComponents < claim.components.size())
        bytes += coefficientBytes(claim);
    // Qt's JPEG reader lets the decoder scale by M/8 (M from 1 to 8), the
    // smallest M whose result is at least as large as asked; the rest is a
    // scaled copy.
    qint64 eighths = 8;
    if (output.isValid()) {
        const double factor = std::min(double(claim.width) / output.width(), double(claim.height) / output.height());
        eighths = std::clamp(qint64(std::ceil(8 / factor)), qint64(1), qint64(8));
    }
    const qint64 decodedWidth = divUp(claim.width * eighths, 8);
    const qint64 decodedHeight = divUp(claim.height * eighths, 8);
    bytes += decodedWidth * decodedHeight * 4;
    if (output.isValid() && (output.width() != decodedWidth || output.height() != decodedHeight))
        bytes += qint64(output.width()) * output.height() * 4;
    return bytes;
}

quint32 be32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

} // namespace

std::optional<qint64> decodeCost(const QByteArray &bytes, QSize output)
{
    if (output.isValid() && output.isEmpty())
        output = QSize();
    if (bytes.size() >= 2 && uchar(bytes[0]) == 0xFF && uchar(bytes[1]) == 0xD8) {
        const std::optional<JpegClaim> claim = readJpegClaim(bytes);
        if (!claim)
            return std::nullopt;
        return jpegCost(*claim, output);
    }

    qint64 width = 0;
    qint64 height = 0;
    qint64 bytesPerPixel = 4;
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    if (bytes.size() >= 26 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(p + 12, "IHDR", 4) == 0) {
        width = be32(p + 16);
        height = be32(p + 20);
        if (p[24] == 16)
            bytesPerPixel = 8;
    } else {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setDecideFormatFromContent(true);
        const QSize size = reader.size();
        width = size.width();
        height = size.height();
    }
    if (width <= 0 || height <= 0)
        return std::nullopt;
    qint64 cost = width * height * bytesPerPixel;
    if (output.isValid() && (output.width() != width || output.height() != height))
        cost += qint64(output.width()) * output.height() * 4;
    return cost;
}

bool allows(const QByteArray &bytes, QSize output)
{
    const std::optional<qint64> cost = decodeCost(bytes, output);
    return cost && *cost <= MaxDecodeBytes;
}

} // namespace PictureBudget
