#include "data/services/pdf_report_document.h"

#include "core/utils/picture_budget.h"
#include "data/services/jpeg_passthrough.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QHash>
#include <QImageReader>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{

const QColor kDarkGreen(0x1B, 0x5E, 0x20);
const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kBulletGreen(0x38, 0x8E, 0x3C);
const QColor kPaleGreen(0xE8, 0xF5, 0xE9);
const QColor kGrey616(0x61, 0x61, 0x61);
const QColor kGrey757(0x75, 0x75, 0x75);
const QColor kGrey9E(0x9E, 0x9E, 0x9E);
const QColor kGreyBD(0xBD, 0xBD, 0xBD);
const QColor kGreyE0(0xE0, 0xE0, 0xE0);

// The width between the left and right margins; column positions in layout are offsets from Margin
// within it.
constexpr double kContentWidth = PdfReportDocument::PageWidth - 2 * PdfReportDocument::Margin;

// One piece of a column: its height for the column width, and how it draws
// itself at a place.
struct Item {
    // Includes the piece's own padding above and below; Flow advances by exactly this amount.
    double height = 0;
    // The closures made below capture the Flow by reference, so an Item must not outlive the Flow
    // it was made with.
    std::function<void(double x, double y)> draw;
};

// The page flow: a cursor running down the body of the current page, a new
// page (with header and footer) when the next piece does not fit. The first
// pass only measures (pages unknown); the second draws with the page count.
class Flow
{
public:
    Flow(QPainter &painter, QPagedPaintDevice &device, const QDateTime &at, int pages)
        : m_painter(painter), m_device(device), m_stamp(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))),
          m_pages(pages)
    {
        m_dpi = device.logicalDpiY();
        // Header: the name line plus the subtitle line, then an 8-point gap, a 2-point rule and 20
        // points before the body. Footer: 20 points, a 0.5-point rule, 8 points and one text line.
        // These sums must match what decoratePage draws, or body text would overlap them.
        const double headerHeight =
            std::max(lineHeight(font(20, true)) + lineHeight(font(8)), lineHeight(font(8))) + 8 + 2 + 20;
        m_footerHeight = 20 + 0.5 + 8 + std::max(lineHeight(font(7, false, true)), lineHeight(font(8)));
        m_top = PdfReportDocument::Margin + headerHeight;
        m_bottom = PdfReportDocument::PageHeight - PdfReportDocument::Margin - m_footerHeight;
        m_y = m_top;
        // Decorates page 1 here, since newPage only decorates the pages after it.
        decoratePage();
    }

    // A page count of zero marks the measuring pass. In that pass text, fill, place and newPage
    // record only heights and page numbers, and draw nothing.
    bool drawing() const { return m_pages > 0; }
    int page() const { return m_page; }
    double y() const { return m_y; }
    double bodyHeight() const { return m_bottom - m_top; }
    QPainter &painter() { return m_painter; }

    QFont font(double pt, bool bold = false, bool italic = false) const
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setStyleHint(QFont::SansSerif);
        f.setHintingPreference(QFont::PreferNoHinting);
        // No ligatures: "fi" stays two letters for search and copy.
        f.setStyleStrategy(QFont::PreferNoShaping);
        // Divides by the device DPI because paint has already scaled the painter by dpi/72. At 300
        // dpi a 10 pt font is set to 2.4 pt, which the device renders as 10 pixels; the 300/72
        // scale makes those 10 user units, that is 10 points.
        f.setPointSizeF(pt * 72.0 / m_dpi);
        f.setBold(bold);
        f.setItalic(italic);
        return f;
    }
    // Measured against the device, and both passes use the same device, so the heights agree
    // between passes.
    double lineHeight(const QFont &f) const { return QFontMetricsF(f, &m_device).height(); }
    double textHeight(const QString &text, const QFont &f, double width)
    {
        m_painter.setFont(f);
        // Wraps within `width` inside a very tall rectangle, so the result is the height the
        // wrapped text needs. It sets the painter's font even in the measuring pass.
        return m_painter.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height();
    }
    void text(const QRectF &rect, int flags, const QString &text, const QFont &f, const QColor &color)
    {
        if (!drawing())
            return;
        m_painter.setFont(f);
        m_painter.setPen(color);
        m_painter.drawText(rect, flags | Qt::TextWordWrap, text);
    }
    void fill(const QRectF &rect, const QColor &color)
    {
        if (drawing())
            m_painter.fillRect(rect, color);
    }

    // Clamped at the body bottom, so spacing can never push the cursor off the page; it never
    // starts a new page itself.
    void space(double points) { m_y = std::min(m_y + points, m_bottom); }
    // Room for `height` on this page, else a new page (unless the page is
    // still empty: a piece taller than a page is drawn where it is).
    void ensure(double height)
    {
        // The 0.01 slack keeps rounding from forcing a break when a piece fits exactly. With the
        // body at 100 to 700, a piece of 60 at y 650 reaches 710 and moves to a new page; the
        // second test keeps a piece taller than the body from starting empty page after empty
        // page.
        if (m_y + height > m_bottom + 0.01 && m_y > m_top + 0.01)
            newPage();
    }
    void place(const Item &item, double x)
    {
        ensure(item.height);
        if (drawing())
            item.draw(x, m_y);
        // The cursor advances in the measuring pass too, so both passes break pages at the same
        // places.
        m_y += item.height;
    }
    void newPage()
    {
        if (drawing())
            m_device.newPage();
        // Counts in both passes; after the measuring pass, page() is the total.
        ++m_page;
        m_y = m_top;
        decoratePage();
    }

private:
    void decoratePage()
    {
        if (!drawing())
            return;
        const double left = PdfReportDocument::Margin;
        const double width = kContentWidth;
        // Header: the name and subtitle at the left, the time at the right,
        // both resting on the bottom of the row.
        const QFont name = font(20, true);
        const QFont small = font(8);
        const double nameH = lineHeight(name);
        const double smallH = lineHeight(small);
        // The name sits above the subtitle, and the time stamp at the right shares the subtitle's
        // line.
        const double rowH = std::max(nameH + smallH, smallH);
        const double top = PdfReportDocument::Margin;
        const double leftW = width * 3 / 5;
        text(QRectF(left, top + rowH - nameH - smallH, leftW, nameH), Qt::AlignLeft, QStringLiteral("TORVELA"), name,
             kDarkGreen);
        text(QRectF(left, top + rowH - smallH, leftW, smallH), Qt::AlignLeft, PdfReportDocument::subtitle(), small,
             kGrey616);
        text(QRectF(left + leftW, top + rowH - smallH, width - leftW, smallH), Qt::AlignRight,
             QStringLiteral("Laporan Digital: %1").arg(m_stamp), small, kGrey757);
        fill(QRectF(left, top + rowH + 8, width, 2), kDarkGreen);

        // Footer.
        const double footerTop = PdfReportDocument::PageHeight - PdfReportDocument::Margin - m_footerHeight;
        fill(QRectF(left, footerTop + 20, width, 0.5), kGreyE0);
        const double rowTop = footerTop + 20 + 0.5 + 8;
        // 28.5 is the 20 + 0.5 + 8 above the text row, so footH is the text line height reserved
        // in the constructor.
        const double footH = m_footerHeight - 28.5;
        text(QRectF(left, rowTop, width * 0.75, footH), Qt::AlignLeft | Qt::AlignBottom,
             QStringLiteral("Laporan ini di-generate secara otomatis oleh Sistem TORVELA by MARSETA"),
             font(7, false, true), kGrey9E);
        // m_pages comes from the measuring pass, so the last page of three reads "Halaman 3 dari
        // 3".
        text(QRectF(left + width * 0.75, rowTop, width * 0.25, footH), Qt::AlignRight | Qt::AlignBottom,
             QStringLiteral("Halaman %1 dari %2").arg(m_page).arg(m_pages), small, kGrey757);
    }

    QPainter &m_painter;
    QPagedPaintDevice &m_device;
    QString m_stamp;
    int m_pages;
    int m_page = 1;
    double m_dpi = 72;
    double m_top = 0;
    double m_bottom = 0;
    double m_footerHeight = 0;
    double m_y = 0;
};

Item sectionTitle(Flow &flow, const QString &title, double width)
{
    const QFont f = flow.font(13, true);
    // The text starts 11 points in, after the 3-point green bar and 8 points of space, and keeps 8
    // points free at the right.
    const double textW = width - 3 - 16;
    const double textH = flow.textHeight(title, f, textW);
    const double box = 4 + textH + 4;
    // 8 above the box, 4 padding on each side of the wrapped title, 12 below: a one-line title 17
    // points high gives 8 + 25 + 12 = 45.
    return {8 + box + 12, [&flow, title, f, width, textW, textH, box](double x, double y) {
                flow.fill(QRectF(x, y + 8, width, box), kPaleGreen);
                flow.fill(QRectF(x, y + 8, 3, box), kGreen);
                flow.text(QRectF(x + 3 + 8, y + 8 + 4, textW, textH), Qt::AlignLeft, title, f, kDarkGreen);
            }};
}

// One row of an information grid: the label in a column of 100 points and
// ": {value}" in the rest.
Item gridRow(Flow &flow, const QString &label, const QString &value, double width)
{
    const QFont bold = flow.font(10, true);
    const QFont plain = flow.font(10);
    const double labelW = 100;
    // The value column is the remaining width, kept between 40 and 180: a width of 280 gives 180,
    // and 240 gives 140.
    const double valueW = std::max(40.0, std::min(180.0, width - labelW));
    const QString shown = QStringLiteral(": ") + value;
    // As tall as the taller of the wrapped label (4 points narrower than its column) and the
    // wrapped value.
    const double h = std::max(flow.textHeight(label, bold, labelW - 4), flow.textHeight(shown, plain, valueW));
    return {4 + h + 4, [&flow, label, shown, bold, plain, labelW, valueW, h](double x, double y) {
                flow.text(QRectF(x, y + 4, labelW - 4, h), Qt::AlignLeft, label, bold, kGrey616);
                flow.text(QRectF(x + labelW, y + 4, valueW, h), Qt::AlignLeft, shown, plain, Qt::black);
            }};
}

QList<Item> grid(Flow &flow, const PdfEntries &entries, double width)
{
    QList<Item> items;
    for (const auto &entry : entries)
        items << gridRow(flow, entry.first, entry.second, width);
    return items;
}

Item bullet(Flow &flow, const QString &name, double width)
{
    const QFont bold = flow.font(10, true);
    const QFont plain = flow.font(10);
    const QString mark = QStringLiteral("• ");
    const double markW = QFontMetricsF(bold, flow.painter().device()).horizontalAdvance(mark);
    // The name wraps beside the mark, starting 8 points in, and each bullet adds 6 points below
    // its text.
    const double nameW = width - 8 - markW;
    const double h = flow.textHeight(name, plain, nameW);
    return {h + 6, [&flow, name, mark, bold, plain, markW, nameW, h](double x, double y) {
                flow.text(QRectF(x + 8, y, markW + 1, h), Qt::AlignLeft, mark, bold, kBulletGreen);
                flow.text(QRectF(x + 8 + markW, y, nameW, h), Qt::AlignLeft, name, plain, Qt::black);
            }};
}

double total(const QList<Item> &items)
{
    double sum = 0;
    for (const Item &item : items)
        sum += item.height;
    return sum;
}

// Two columns side by side. When they fit on the page (this one or an empty
// next one) each column runs on its own; a block taller than a page goes
// row by row, the two columns' n-th pieces side by side.
void columns(Flow &flow, const QList<Item> &left, double leftX, const QList<Item> &right, double rightX)
{
    const double height = std::max(total(left), total(right));
    // When both columns fit in one body, ensure starts a new page at most once. Both columns then
    // start at the same top, and the cursor moves down by the taller one.
    if (height <= flow.bodyHeight()) {
        flow.ensure(height);
        const double top = flow.y();
        double y = top;
        for (const Item &item : left) {
            if (flow.drawing())
                item.draw(leftX, y);
            y += item.height;
        }
        y = top;
        for (const Item &item : right) {
            if (flow.drawing())
                item.draw(rightX, y);
            y += item.height;
        }
        flow.space(height);
        return;
    }
    // Otherwise row i holds the i-th piece of each column, with an empty Item and no draw standing
    // for a missing piece, and each row breaks pages as one piece.
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const Item l = i < left.size() ? left[i] : Item{};
        const Item r = i < right.size() ? right[i] : Item{};
        Item pair{std::max(l.height, r.height), [l, r, leftX, rightX](double, double y) {
                      if (l.draw)
                          l.draw(leftX, y);
                      if (r.draw)
                          r.draw(rightX, y);
                  }};
        // The x given here is ignored; the pair draws at the column x values it captured.
        flow.place(pair, 0);
    }
}

void drawPhoto(QPainter &painter, const QRectF &box, const PdfReportPhoto &photo)
{
    QPainterPath path;
    path.addRoundedRect(box, 4, 4);
    const QSizeF source = photo.sourceSize.isEmpty() ? QSizeF(photo.image.size()) : photo.sourceSize;
    // Cover scaling takes the larger ratio. A 4000×3000 source in a 200×100 box gets 0.05 and
    // 0.033, so 0.05 gives 200×150, which starts 25 above the box and is clipped evenly.
    const double scale = std::max(box.width() / source.width(), box.height() / source.height());
    const QSizeF covered = source * scale;
    const QRectF target(box.center().x() - covered.width() / 2, box.center().y() - covered.height() / 2,
                        covered.width(), covered.height());
    // Save and restore keep the rounded clip from reaching the border drawn next or any later
    // photo.
    painter.save();
    painter.setClipPath(path);
    painter.drawImage(target, photo.image);
    painter.restore();
    painter.save();
    painter.setPen(QPen(kGreyBD, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void layout(Flow &flow, const PdfReportInput &input, const QList<PdfReportPhoto> &photos)
{
    const double left = PdfReportDocument::Margin;

    // Title and rule.
    const QFont titleFont = flow.font(22, true);
    const QString title = input.title.toUpper();
    const double titleH = flow.textHeight(title, titleFont, kContentWidth);
    // The wrapped title, then 4 points and a 1-point rule 100 points wide centred under it.
    flow.place({titleH + 4 + 1,
                [&flow, title, titleFont, titleH, left](double, double y) {
                    flow.text(QRectF(left, y, kContentWidth, titleH), Qt::AlignHCenter, title, titleFont, Qt::black);
                    flow.fill(QRectF(left + (kContentWidth - 100) / 2, y + titleH + 4, 100, 1), kGreyBD);
                }},
               left);
    flow.space(24);

    // Sample information beside the target pests.
    QList<Item> info{sectionTitle(flow, QStringLiteral("Informasi Sampel"), 300)};
    info << grid(flow, input.info, 280);
    QList<Item> targets;
    if (!input.optTargets.isEmpty()) {
        targets << sectionTitle(flow, QStringLiteral("Target OPT"), 190);
        for (const QString &name : input.optTargets)
            targets << bullet(flow, name, 190);
        // A piece that draws nothing and adds 20 points to the height of the right column.
        targets << Item{20, [](double, double) {}};
    }
    columns(flow, info, left, targets, left + 300 + 20);

    // One section per lab result, its entries in two grids.
    if (input.labInfos) {
        int n = 0;
        for (const PdfEntries &lab : *input.labInfos) {
            ++n;
            flow.space(24);
            // The title shows the entry labelled "Kode Lab", the last one if there are several,
            // otherwise a dash.
            QString kode = QStringLiteral("-");
            for (const auto &entry : lab) {
                if (entry.first == QLatin1String("Kode Lab"))
                    kode = entry.second;
            }
            flow.place(sectionTitle(flow, QStringLiteral("Hasil Pengujian Laboratorium #%1 (%2)").arg(n).arg(kode),
                                    kContentWidth),
                       left);
            // Rounds up, so 7 entries split into 4 on the left and 3 on the right, and 10 split
            // into 5 and 5.
            const qsizetype half = (lab.size() + 1) / 2;
            columns(flow, grid(flow, lab.mid(0, half), 240), left, grid(flow, lab.mid(half), 240), left + 260);
        }
    }

    // The photos on pages of their own.
    if (!photos.isEmpty()) {
        // Photos always start on a new page, even when the last page has room.
        flow.newPage();
        flow.place(sectionTitle(flow, QStringLiteral("Dokumentasi Foto (%1)").arg(photos.size()), kContentWidth), left);
        // Counts boxes that fit the content width with gaps between them; adding one gap to the
        // width balances n boxes against n - 1 gaps. For a width of 500, boxes of 160 and gaps of
        // 10, (500 + 10) / 170 gives 3. The result is never below 1.
        const int perRow = std::max(1, int((kContentWidth + PdfReportDocument::PhotoGap) /
                                           (PdfReportDocument::PhotoWidth + PdfReportDocument::PhotoGap)));
        for (qsizetype i = 0; i < photos.size(); i += perRow) {
            // The gap goes only between rows, not above the first one.
            if (i > 0)
                flow.space(PdfReportDocument::PhotoGap);
            const QList<PdfReportPhoto> row = photos.mid(i, perRow);
            // Each row is placed as one piece of PhotoHeight, so a row never splits across pages.
            flow.place({PdfReportDocument::PhotoHeight,
                        [&flow, row, left](double, double y) {
                            for (int k = 0; k < row.size(); ++k) {
                                const QRectF box(left +
                                                     k * (PdfReportDocument::PhotoWidth + PdfReportDocument::PhotoGap),
                                                 y, PdfReportDocument::PhotoWidth, PdfReportDocument::PhotoHeight);
                                drawPhoto(flow.painter(), box, row[k]);
                            }
                        }},
                       left);
        }
    }
}

} // namespace

const QString &PdfReportDocument::subtitle()
{
    static const QString text = QStringLiteral("Sistem Surveilans Organisme Pengganggu Tumbuhan Karantina (OPTK)");
    return text;
}

int PdfReportDocument::paint(QPainter &painter, QPagedPaintDevice &device, const PdfReportInput &input,
                             const QList<PdfReportPhoto> &photos, const QDateTime &generatedAt)
{
    painter.save();
    // Scales the painter so that one unit is one point at any device resolution; render uses 72
    // dpi, which makes the factor 1.
    const double scale = device.logicalDpiX() / 72.0;
    painter.scale(scale, device.logicalDpiY() / 72.0);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    int pages = 0;
    {
        // The measuring Flow decorates nothing and never calls newPage on the device, so the
        // device is still on its first page when the drawing pass starts.
        Flow measure(painter, device, generatedAt, 0);
        layout(measure, input, photos);
        pages = measure.page();
    }
    Flow draw(painter, device, generatedAt, pages);
    layout(draw, input, photos);
    painter.restore();
    // The page count found by the measuring pass, which is also the count drawn.
    return pages;
}

QImage PdfReportDocument::decodeForBox(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Orientation metadata is applied on read. reader.size() gives the unrotated size, so a
    // quarter turn swaps the sides before they are compared with the box.
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    const QSizeF box(PhotoWidth * PhotoPixelsPerPoint, PhotoHeight * PhotoPixelsPerPoint);
    // Let the decoder scale down on its own (JPEG decodes at 1/2, 1/4, 1/8
    // for a fraction of the work) when the picture is far larger than needed.
    QSize scaled;
    if (size.isValid()) {
        // A 4000×3000 picture for a 400×300 box gives a cover of 0.1, so the decoder is asked for
        // 400×300. expandedTo keeps rounding from dropping below the box. With a quarter turn no
        // scaled size is requested, and the picture decodes at full size.
        const double cover = std::max(box.width() / size.width(), box.height() / size.height());
        if (cover < 1.0 && !(reader.transformation() & QImageIOHandler::TransformationRotate90))
            scaled = (QSizeF(size) * cover).toSize().expandedTo(box.toSize());
    }
    // What the header claims decides whether the decode may run at all.
    if (!PictureBudget::allows(bytes, scaled))
        return {};
    // An invalid size leaves the reader at the picture's own size.
    if (scaled.isValid())
        reader.setScaledSize(scaled);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // Cut to the box's proportions, centred, then scale down.
    const double aspect = PhotoWidth / PhotoHeight;
    QRect crop = image.rect();
    // A 400×200 image for a box of ratio 4:3 keeps width 267 (200 × 4/3, rounded) and height 200,
    // centred.
    if (double(image.width()) / image.height() > aspect)
        crop.setWidth(int(std::lround(image.height() * aspect)));
    else
        crop.setHeight(int(std::lround(image.width() / aspect)));
    crop.moveCenter(image.rect().center());
    image = image.copy(crop);
    // Only a crop wider than the box is scaled, to exactly the box size; smaller crops are never
    // enlarged.
    if (image.width() > box.width())
        image = image.scaled(box.toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // RGB32 carries no alpha, so each decoded photo reaches the writer in one opaque format.
    return image.convertToFormat(QImage::Format_RGB32);
}

QList<PdfReportPhoto> PdfReportDocument::decodedPhotos(const QList<QByteArray> &images)
{
    QList<PdfReportPhoto> photos;
    // Images that fail to decode are left out, so there can be fewer photos than input images.
    for (const QByteArray &bytes : images) {
        const QImage image = decodeForBox(bytes);
        if (!image.isNull())
            photos.append({image, QSizeF(image.size())});
    }
    return photos;
}

std::optional<QByteArray> PdfReportDocument::render(const PdfReportInput &input, const QList<PdfReportPhoto> &photos,
                                                    const QDateTime &generatedAt)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dpi device units equal points, matching the page constants.
        writer.setResolution(72);
        // No page margins, so Margin inside Flow is the only margin.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        writer.setTitle(input.title);
        writer.setCreator(QStringLiteral("TORVELA"));
        QPainter painter;
        // nullopt when the writer cannot be painted on.
        if (!painter.begin(&writer))
            return std::nullopt;
        paint(painter, writer, input, photos, generatedAt);
        painter.end();
    }
    // Returned after the block, once painter.end() has finished the document and the writer and
    // buffer are gone.
    return bytes;
}

QByteArray PdfReportDocument::generate(const PdfReportInput &input, const QDateTime &generatedAt)
{
    QList<PdfReportPhoto> photos;
    QHash<int, QByteArray> unchanged;
    for (const QByteArray &bytes : input.images) {
        if (const auto info = JpegPassthrough::probe(bytes)) {
            const int index = int(unchanged.size());
            QImage standIn(JpegPassthrough::StandInWidth, JpegPassthrough::standInHeight(index), QImage::Format_RGB32);
            standIn.fill(Qt::white);
            photos.append({standIn, QSizeF(info->size)});
            unchanged.insert(index, bytes);
            continue;
        }
        // Anything probe refuses is decoded, cropped and scaled here; bytes that cannot be decoded
        // are dropped.
        const QImage image = decodeForBox(bytes);
        if (!image.isNull())
            photos.append({image, QSizeF(image.size())});
    }
    const std::optional<QByteArray> pdf = render(input, photos, generatedAt);
    if (!pdf)
        return {};
    // Without passed-through JPEGs the rendered document is final.
    if (unchanged.isEmpty())
        return *pdf;
    if (const auto spliced = JpegPassthrough::splice(*pdf, unchanged))
        return *spliced;
    // The writer's output did not have the expected form: every photo is
    // decoded and drawn instead.
    return render(input, decodedPhotos(input.images), generatedAt).value_or(QByteArray());
}
