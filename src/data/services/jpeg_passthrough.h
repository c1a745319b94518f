#pragma once

#include <QByteArray>
#include <QHash>
#include <QSize>

#include <optional>

// Keeping photos as they are inside a PDF written by QPdfWriter.
//
// Qt's PDF engine re-encodes every image it is given as a JPEG of quality
// 94 at its full pixel size, so a report with twenty photos would carry
// twenty fresh, larger encodings. A baseline or progressive JPEG can go
// into a PDF unchanged (the DCTDecode filter), so the report draws a tiny
// stand-in image for each such photo and swaps the stand-in's image object
// for the original bytes once the document is complete.
namespace JpegPassthrough
{

struct JpegInfo {
    QSize size;         // pixels
    int components = 0; // 1 grey, 3 colour
};

// The header of a JPEG that a PDF reader can show unchanged: baseline or
// progressive Huffman coding, 8 bits per sample, grey or colour (three
// components), no EXIF rotation, a complete structure (a frame, scans whose
// data ends in markers, the end marker), which Qt's reader decodes within
// the memory budget of one picture. nullopt for anything else (PNG, CMYK,
// arithmetic coding, a rotated camera picture, a file cut short or damaged).
std::optional<JpegInfo> probe(const QByteArray &bytes);

// The width of every stand-in image, and the height of stand-in `index`.
constexpr int StandInWidth = 1;
constexpr int standInHeight(int index)
{
    return 7919 + index;
}

// Replaces the image object of each stand-in (width StandInWidth, height
// standInHeight(index)) in `pdf` by the JPEG `jpegs[index]` and rewrites the
// cross-reference table. nullopt when the document does not have the form
// QPdfWriter gives it or a stand-in is not found exactly once.
std::optional<QByteArray> splice(const QByteArray &pdf, const QHash<int, QByteArray> &jpegs);

} // namespace JpegPassthrough
