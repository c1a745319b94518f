#pragma once

#include <QByteArray>
#include <QSize>

#include <optional>

// The memory a picture's decode takes, read from its header before anything
// is decoded. A header costs nothing to write: a file of a few hundred bytes
// can claim 6324 x 6324 pixels as a progressive JPEG, whose decoder keeps
// the DCT coefficients of the whole picture (2 bytes per sample of each
// component) besides the image it produces, some 250 MB before it finds out
// that the data is not there. Every decode of a picture that came from a
// person or the server asks here first, and refuses what costs more than
// MaxDecodeBytes (the same bound the server puts on one picture check).
namespace PictureBudget
{

constexpr qint64 MaxDecodeBytes = qint64(160) * 1024 * 1024;

// The bytes that decoding `bytes` into an image of `output` pixels (the
// picture's own size when empty) needs by what its header claims: the
// decoder's output at 4 bytes a pixel (8 for a PNG of 16-bit samples), the
// scaled copy when the decoder cannot scale on its own, and for a JPEG that
// is progressive or has a scan without all its components, the coefficients
// of the whole picture at each component's sampling. None when no header
// names a size.
std::optional<qint64> decodeCost(const QByteArray &bytes, QSize output = QSize());

// True when the header names a size and decodeCost() is within
// MaxDecodeBytes.
bool allows(const QByteArray &bytes, QSize output = QSize());

} // namespace PictureBudget
