#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPair>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

class QPagedPaintDevice;
class QPainter;

// Label and value pairs in the order they are shown.
using PdfEntries = QList<QPair<QString, QString>>;

// Everything the sample report shows: texts and encoded photos. A plain
// value, copied into the worker that draws the document.
struct PdfReportInput {
    QString title;
    QString kodeSampel;
    PdfEntries info;
    QStringList optTargets;
    QList<QByteArray> images; // encoded photos (JPEG or PNG), in order
    std::optional<QList<PdfEntries>> labInfos;
};

// One photo as the report draws it: `image` is drawn so that a picture of
// `sourceSize` covers the photo box (centred, cut at the box edges).
struct PdfReportPhoto {
    QImage image;
    QSizeF sourceSize;
};

// The A4 sample report: a header and a footer with "Halaman {page} dari
// {pages}" on every page, the title, the sample information beside the
// target pests, one section per lab result, and the photos on pages of their
// own. Coordinates are points; the page has 32 points of margin on every
// side.
class PdfReportDocument
{
public:
    static constexpr double PageWidth = 595.28;
    static constexpr double PageHeight = 841.89;
    static constexpr double Margin = 32.0;
    static constexpr double PhotoWidth = 230.0;
    static constexpr double PhotoHeight = 180.0;
    static constexpr double PhotoGap = 16.0;
    // Decoded photos are kept at this many pixels per point of their box.
    static constexpr double PhotoPixelsPerPoint = 3.0;

    static const QString &subtitle();

    // Draws the report on `painter`, which is active on `device` (a PDF
    // writer or a printer whose page is A4 with no margins). `photos` are the
    // photos to draw, in order. `generatedAt`: the time in the header.
    // Returns the number of pages.
    static int paint(QPainter &painter, QPagedPaintDevice &device, const PdfReportInput &input,
                     const QList<PdfReportPhoto> &photos, const QDateTime &generatedAt);

    // The document's bytes. Runs in a background worker (it touches no
    // widget): photos whose JPEG bytes a PDF can hold as they are go in
    // unchanged, others are decoded, cut to the photo box and re-encoded.
    // Photos that cannot be decoded are left out.
    static QByteArray generate(const PdfReportInput &input, const QDateTime &generatedAt);

    // A decoded photo cut to the box's proportions and scaled to at most
    // PhotoPixelsPerPoint pixels per point (for the print preview and for
    // photos that cannot go in unchanged); null when it cannot be decoded.
    static QImage decodeForBox(const QByteArray &bytes);
    // The photos of `images` decoded with decodeForBox, leaving out those
    // that cannot be decoded.
    static QList<PdfReportPhoto> decodedPhotos(const QList<QByteArray> &images);

private:
    static std::optional<QByteArray> render(const PdfReportInput &input, const QList<PdfReportPhoto> &photos,
                                            const QDateTime &generatedAt);
};
