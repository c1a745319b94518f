// The pass-through probe of the PDF report: any bytes. A JPEG the probe
// accepts goes into a PDF unchanged, so it must be one that Qt's reader
// reads as the probe describes it (size and components), complete: the
// same bytes cut right before the end marker it stopped at are refused.
#include "fuzz_check.h"

#include "data/services/jpeg_passthrough.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    const std::optional<JpegPassthrough::JpegInfo> info = JpegPassthrough::probe(bytes);
    if (!info)
        return 0;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    FUZZ_CHECK(reader.format() == "jpeg", QStringLiteral("accepted as %1").arg(QString::fromLatin1(reader.format())));
    FUZZ_CHECK(reader.size() == info->size, QStringLiteral("the probe's size differs from the reader's"));
    FUZZ_CHECK(info->components == 1 || info->components == 3, QStringLiteral("%1 components").arg(info->components));
    // The end marker it stopped at is the first 0xFFD9 whose prefix is
    // accepted (others may stand inside a segment, and bytes after the end
    // are ignored); cut right before it, the picture is no longer complete.
    qsizetype end = bytes.indexOf("\xFF\xD9");
    while (end >= 0 && !JpegPassthrough::probe(bytes.left(end + 2)))
        end = bytes.indexOf("\xFF\xD9", end + 1);
    FUZZ_CHECK(end > 0, QStringLiteral("accepted without an end marker"));
    FUZZ_CHECK(!JpegPassthrough::probe(bytes.left(end)), QStringLiteral("accepted when cut before its end marker"));
    return 0;
}
