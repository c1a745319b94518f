#include "data/services/jpeg_passthrough.h"

#include "core/utils/picture_budget.h"

#include <QBuffer>
#include <QImageReader>
#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace JpegPassthrough
{

namespace
{

quint16 be16(const uchar *p)
{
    return quint16((p[0] << 8) | p[1]);
}

// The EXIF orientation of an APP1 segment's payload (1 when it has none).
int exifOrientation(const uchar *data, int length)
{
    if (length < 14 || memcmp(data, "Exif\0\0", 6) != 0)
        return 1;
    const uchar *tiff = data + 6;
    const int size = length - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    auto u16 = [&](int at) -> int {
        if (at < 0 || at + 2 > size)
            return -1;
        return little ? (tiff[at] | (tiff[at + 1] << 8)) : ((tiff[at] << 8) | tiff[at + 1]);
    };
    auto u32 = [&](int at) -> qint64 {
        if (at < 0 || at + 4 > size)
            return -1;
        const quint32 v = little ? (quint32(tiff[at]) | (quint32(tiff[at + 1]) << 8) | (quint32(tiff[at + 2]) << 16) |
                                    (quint32(tiff[at + 3]) << 24))
                                 : ((quint32(tiff[at]) << 24) | (quint32(tiff[at + 1]) << 16) |
                                    (quint32(tiff[at + 2]) << 8) | quint32(tiff[at + 3]));
        return v;
    };
    const qint64 ifd = u32(4);
    if (ifd < 8 || ifd >= size)
        return 1;
    const int count = u16(int(ifd));
    for (int i = 0; i < count; ++i) {
        const int entry = int(ifd) + 2 + i * 12;
        if (entry + 12 > size)
            break;
        if (u16(entry) == 0x0112)
            return u16(entry + 8);
    }
    return 1;
}

} // namespace

std::optional<JpegInfo> probe(const QByteArray &bytes)
{
    // The whole structure is walked: the start marker, one frame header,
    // then scans, each a header followed by entropy-coded data, until the
    // end marker; every segment complete. Bytes after the end marker (some
    // cameras append data) are ignored.
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return std::nullopt;
    int orientation = 1;
    std::optional<JpegInfo> frame;
    bool scanned = false;
    qsizetype at = 2;
    for (;;) {
        // A marker: 0xFF, any fill bytes, the marker's code.
        if (at >= n || p[at] != 0xFF)
            return std::nullopt;
        while (at < n && p[at] == 0xFF)
            ++at;
        if (at >= n)
            return std::nullopt;
        const int marker = p[at++];
        if (marker == 0xD9) { // end of image
            if (!frame || !scanned)
                return std::nullopt;
            break;
        }
        if (marker == 0x00 || marker == 0xD8)
            return std::nullopt;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length field
        if (at + 2 > n)
            return std::nullopt;
        const int length = be16(p + at);
        if (length < 2 || at + length > n)
            return std::nullopt;
        const uchar *segment = p + at + 2;
        const int size = length - 2;
        if (marker == 0xE1 && !frame)
            orientation = std::max(orientation, exifOrientation(segment, size));
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // Only one frame, Huffman baseline, extended or progressive.
            if (frame || (marker != 0xC0 && marker != 0xC1 && marker != 0xC2))
                return std::nullopt;
            if (size < 6 || segment[0] != 8)
                return std::nullopt;
            JpegInfo info;
            info.size = QSize(be16(segment + 3), be16(segment + 1));
            info.components = segment[5];
            if (info.size.isEmpty() || (info.components != 1 && info.components != 3) ||
                size != 6 + 3 * info.components)
                return std::nullopt;
            // Orientation is only known from segments before the frame,
            // which is where cameras put it.
            if (orientation != 1 && orientation != 0)
                return std::nullopt;
            frame = info;
        } else if (marker == 0xDA) {
            // A scan: its header after the frame's, then entropy-coded data
            // up to the next marker that is neither a stuffed 0xFF00 nor a
            // restart marker.
            if (!frame || size < 1 || segment[0] < 1 || segment[0] > frame->components ||
                size != 1 + 2 * segment[0] + 3)
                return std::nullopt;
            at += length;
            for (;;) {
                const void *ff = at < n ? std::memchr(p + at, 0xFF, size_t(n - at)) : nullptr;
                if (!ff)
                    return std::nullopt;
                at = static_cast<const uchar *>(ff) - p;
                if (at + 1 >= n)
                    return std::nullopt;
                const uchar next = p[at + 1];
                if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                    at += 2;
                    continue;
                }
                break;
            }
            scanned = true;
            continue;
        }
        at += length;
    }

    // A structure can be whole and its content still refused by a decoder
    // (a table it names is missing, a sampling it does not support), and a
    // PDF reader decodes it the same way: it goes in unchanged only when Qt's
    // reader decodes it, at an eighth of its size (the same reading of every
    // coefficient for far less work), and when the decode's memory is within
    // the budget of one picture.
    const QSize eighth((frame->size.width() + 7) / 8, (frame->size.height() + 7) / 8);
    if (!PictureBudget::allows(bytes, eighth))
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setAutoTransform(false);
    reader.setScaledSize(eighth);
    if (reader.read().isNull())
        return std::nullopt;
    return frame;
}

std::optional<QByteArray> splice(const QByteArray &pdf, const QHash<int, QByteArray> &jpegs)
{
    // The cross-reference table: "xref\n0 N\n" then N entries of 20 bytes.
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    if (startxref < 0)
        return std::nullopt;
    bool ok = false;
    const qsizetype xrefPos = pdf.mid(startxref + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok || xrefPos <= 0 || xrefPos >= startxref || !pdf.mid(xrefPos).startsWith("xref\n0 "))
        return std::nullopt;
    const qsizetype countEnd = pdf.indexOf('\n', xrefPos + 7);
    const int count = pdf.mid(xrefPos + 7, countEnd - xrefPos - 7).toInt(&ok);
    if (!ok || count < 2)
        return std::nullopt;
    const qsizetype entries = countEnd + 1;
    const qsizetype trailer = pdf.indexOf("trailer", entries);
    if (trailer != entries + qsizetype(count) * 20)
        return std::nullopt;

    struct Object {
        int number;
        qsizetype offset;
        qsizetype end = 0;
    };
    QList<Object> objects;
    objects.reserve(count);
    for (int i = 1; i < count; ++i) {
        const QByteArray entry = pdf.mid(entries + qsizetype(i) * 20, 20);
        if (entry.size() != 20 || entry.at(17) != 'n')
            return std::nullopt;
        const qsizetype offset = entry.left(10).toLongLong(&ok);
        if (!ok || offset <= 0 || offset >= xrefPos)
            return std::nullopt;
        objects.append({i, offset});
    }
    std::sort(objects.begin(), objects.end(), [](const Object &a, const Object &b) { return a.offset < b.offset; });
    for (int i = 0; i < objects.size(); ++i)
        objects[i].end = i + 1 < objects.size() ? objects[i + 1].offset : xrefPos;

    static const QRegularExpression standIn(QStringLiteral(R"(^\d+ 0 obj\n<<\n/Type /XObject\n/Subtype /Image\n)"
                                                           R"(/Width (\d+)\n/Height (\d+)\n)"));
    QByteArray out;
    out.reserve(pdf.size() + [&] {
        qsizetype total = 0;
        for (const QByteArray &jpeg : jpegs)
            total += jpeg.size();
        return total;
    }());
    out.append(pdf.constData(), objects.first().offset);
    QList<qsizetype> newOffsets(count, 0);
    QHash<int, int> found;
    for (const Object &object : objects) {
        newOffsets[object.number] = out.size();
        const QByteArray head = pdf.mid(object.offset, 120);
        const QRegularExpressionMatch match = standIn.match(QString::fromLatin1(head));
        const int index = match.hasMatch() && match.captured(1).toInt() == StandInWidth
                              ? match.captured(2).toInt() - standInHeight(0)
                              : -1;
        if (index >= 0 && jpegs.contains(index)) {
            const QByteArray &jpeg = jpegs[index];
            const std::optional<JpegInfo> info = probe(jpeg);
            if (!info)
                return std::nullopt;
            out += QByteArray::number(object.number) + " 0 obj\n<<\n/Type /XObject\n/Subtype /Image\n/Width " +
                   QByteArray::number(info->size.width()) + "\n/Height " + QByteArray::number(info->size.height()) +
                   "\n/BitsPerComponent 8\n/ColorSpace " +
                   (info->components == 1 ? QByteArray("/DeviceGray") : QByteArray("/DeviceRGB")) + "\n/Length " +
                   QByteArray::number(jpeg.size()) + "\n/Filter /DCTDecode\n>>\nstream\n";
            out += jpeg;
            out += "\nendstream\nendobj\n";
            ++found[index];
        } else {
            out.append(pdf.constData() + object.offset, object.end - object.offset);
        }
    }
    for (auto it = jpegs.cbegin(); it != jpegs.cend(); ++it) {
        if (found.value(it.key()) != 1)
            return std::nullopt;
    }

    const qsizetype newXref = out.size();
    out += "xref\n0 " + QByteArray::number(count) + "\n";
    out.append(pdf.constData() + entries, 20); // the free entry as it was
    for (int i = 1; i < count; ++i)
        out += QByteArray::number(newOffsets[i]).rightJustified(10, '0') + " 00000 n \n";
    out.append(pdf.constData() + trailer, startxref - trailer);
    out += "startxref\n" + QByteArray::number(newXref) + "\n%%EOF\n";
    return out;
}

} // namespace JpegPassthrough
