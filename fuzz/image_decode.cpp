// The picture decodes of the client: any bytes, through the photo
// reduction (ImageProcessor::_decodeScaled), the report's photo box
// (PdfReportDocument::decodeForBox) and the budget they ask first. What
// the budget allows decodes within it: in the fuzzing build every
// allocation is counted while a decode runs, and the most held at once
// must stay under PictureBudget::MaxDecodeBytes (with room for the
// decoders' own tables and the caller's copies).
#include "fuzz_check.h"

#include "core/utils/image_processor.h"
#include "core/utils/picture_budget.h"
#include "data/services/pdf_report_document.h"

#include <QGuiApplication>

#include <atomic>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TORVELA_COUNT_ALLOCATIONS 1
#endif
#endif

#ifdef TORVELA_COUNT_ALLOCATIONS
#include <sanitizer/allocator_interface.h>

namespace
{

std::atomic<qint64> held{0};
std::atomic<qint64> mostHeld{0};

void counted(const volatile void *, size_t size)
{
    const qint64 now = held.fetch_add(qint64(size)) + qint64(size);
    qint64 most = mostHeld.load();
    while (now > most && !mostHeld.compare_exchange_weak(most, now)) {
    }
}

void released(const volatile void *pointer)
{
    held.fetch_sub(qint64(__sanitizer_get_allocated_size(const_cast<const void *>(pointer))));
}

// The most bytes held at once while `decode` runs, beyond what was held
// before.
template <typename Decode> qint64 peakOf(Decode decode)
{
    const qint64 before = held.load();
    mostHeld.store(before);
    decode();
    return mostHeld.load() - before;
}

} // namespace
#else
template <typename Decode> qint64 peakOf(Decode decode)
{
    decode();
    return 0;
}
#endif

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
#ifdef TORVELA_COUNT_ALLOCATIONS
    __sanitizer_install_malloc_and_free_hooks(counted, released);
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzBytes(data, size);
    constexpr qint64 room = 32 * 1024 * 1024;
    const qint64 photo = peakOf([&] {
        if (const std::optional<QImage> image = ImageProcessor::_decodeScaled(bytes)) {
            FUZZ_CHECK(!image->isNull(), QStringLiteral("a null picture"));
            FUZZ_CHECK(image->width() <= ImageProcessor::maxSide && image->height() <= ImageProcessor::maxSide,
                       QStringLiteral("not scaled down"));
        }
    });
    FUZZ_CHECK(photo <= PictureBudget::MaxDecodeBytes + room,
               QStringLiteral("the photo's decode held %1 MB").arg(photo >> 20));
    const qint64 box = peakOf([&] { PdfReportDocument::decodeForBox(bytes); });
    FUZZ_CHECK(box <= PictureBudget::MaxDecodeBytes + room,
               QStringLiteral("the photo box's decode held %1 MB").arg(box >> 20));
    return 0;
}
