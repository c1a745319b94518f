#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// Prepares a photo for upload: decodes it, scales it down to at most 1024
// pixels on its longer side, stamps a caption box (system name, position,
// capture time) into its lower left corner and encodes it as a JPEG of at
// most 200 KiB when that can be reached. Works on memory only; holds no state.
class ImageProcessor
{
public:
    static constexpr int maxSide = 1024;
    static constexpr qsizetype targetBytes = 204800; // a result of exactly this size is accepted
    static constexpr int firstQuality = 90;
    static constexpr int qualityStep = 10;
    static constexpr int lowestQuality = 20;
    static constexpr int rescaleQuality = 50;
    static constexpr int rescaleDivisors[] = {2, 3, 4};

    static constexpr int captionMargin = 20;  // from the left and bottom edges
    static constexpr int captionPadding = 12; // inside the box, every side
    static constexpr int captionLineGap = 6;
    static constexpr int missingGlyphAdvance = 12;
    static constexpr int captionPixelSize = 24;
    static constexpr QRgb captionBoxColor = 0xff003b46; // red 0, green 59, blue 70
    static constexpr QRgb captionTextColor = 0xffffffff;

    static constexpr const char *decodeFailedMessage = "Failed to decode image";

    // Decodes `bytes` (format taken from the content), scales, stamps and
    // encodes it. The work runs in a background worker on a copy of the
    // input. Throws AppException("Failed to decode image") when the bytes
    // are not a complete picture.
    static QCoro::Task<QByteArray> processImage(QByteArray bytes, QDateTime time, double latitude, double longitude);

    // Internal steps, public so that their geometry can be checked directly.

    // The picture of `bytes` decoded and scaled to _scaledSize(); none when
    // it is not a complete picture or its decode would take more memory
    // than PictureBudget allows.
    static std::optional<QImage> _decodeScaled(const QByteArray &bytes);
    // A stamped copy of `image` (converted to RGB32).
    static QImage _addWatermark(const QImage &image, const QDateTime &time, double latitude, double longitude);
    // The three caption lines, top to bottom.
    static QStringList _captionLines(const QDateTime &time, double latitude, double longitude);
    // Size of the image after the first scaling step.
    static QSize _scaledSize(QSize original);

    // Metrics of the bundled caption font: one line height, and the width of
    // a text as the sum of its characters' whole-pixel advances.
    static int captionLineHeight();
    static int captionTextWidth(const QString &text);
};
