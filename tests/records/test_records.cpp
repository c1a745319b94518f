// Field records against a real torvela-server: the record detail screen
// (and the guard that keeps a record whose lab results stay), the sample PDF
// report read back with poppler, the "My Sampling" page (filters, paging,
// detail panel) and the headless `torvela pdf` verb.
#include "records_env.h"
#include "repo_test_support.h"
#include "support/file_dialog_driver.h"

#include "core/network/pb_filter.h"
#include "data/repositories/view_report_service.h"
#include "data/services/jpeg_passthrough.h"
#include "data/services/pdf_export_service.h"
#include "data/services/pdf_report_document.h"
#include "ui/desktop/layout/desktop_slide_panel.h"
#include "ui/desktop/pages/my_sampling_desktop_page.h"
#include "ui/desktop/widgets/desktop_data_table.h"
#include "ui/screens/create_fit_data_lapangan_screen.h"
#include "ui/screens/fit_data_lapangan_detail_screen.h"
#include "ui/screens/fit_data_lapangan_list_screen.h"
#include "ui/widgets/common/alert_dialog.h"
#include "ui/widgets/common/navigator.h"
#include "ui/widgets/common/snack_bar.h"
#include "ui/widgets/lapangan/opt_targets_section_widget.h"
#include "ui/widgets/lapangan/sampling_filter_bar.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>

namespace
{

// Runs program for up to a minute and returns its standard output only. On timeout it returns a
// marker text instead and leaves *exitCode untouched, so a caller that set it to -1 still sees -1.
QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000))
        return QStringLiteral("<%1 did not finish>").arg(program);
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of a PDF, one entry per page.
QStringList pdfPages(const QString &path)
{
    // -layout keeps text columns in place and "-" writes to standard output. pdftotext ends every
    // page with a form feed, so the split yields one entry per page plus an empty tail.
    QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    QStringList pages = text.split(QLatin1Char('\f'));
    // Drops that empty tail and any blank pages at the end, so pages.size() is the page count the
    // tests compare.
    while (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Writes bytes to name under dir. It stops the whole run with qFatal if the file cannot be opened
// or is written short, since every later check would read a broken file.
QString writeTemp(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Links a field record to an OPT target as superuser and returns the new link id, or an empty
// string when the response carries no id.
QString createLink(const QString &idLapangan, const QString &idOpt)
{
    return TestServer::shared()
        .createRecordAsSuperuser(QStringLiteral("fit_data_opt_target"),
                                 {{"id_data_lapangan", idLapangan}, {"id_opt_target", idOpt}})
        .value("id")
        .toString();
}

// A lab result of `officer` (written as superuser, so any state can be set).
QString createLabResult(const TestServer::Account &officer, const QString &idLapangan, const QString &idOpt,
                        QJsonObject fields)
{
    // These fields are inserted after the caller's, so they replace any owner, unit, record or
    // target the caller put in fields.
    fields.insert("id_user", officer.id);
    fields.insert("id_upt", officer.idUpt);
    fields.insert("id_regional", officer.idRegional);
    fields.insert("id_data_lapangan", idLapangan);
    fields.insert("id_opt_target", idOpt);
    return TestServer::shared()
        .createRecordAsSuperuser(QStringLiteral("fit_data_laboratorium"), fields)
        .value("id")
        .toString();
}

// Filter text for the child collections of one field record; pbFilter fills {:id} from the map.
QString byRecord(const QString &id)
{
    return pbFilter(QStringLiteral("id_data_lapangan = {:id}"), {{QStringLiteral("id"), id}});
}

// Goes through the repository's own conversion from server JSON, so tests hold a record exactly as
// the app would build it.
FitDataLapanganModel recordOf(const QJsonObject &json)
{
    return FitDataLapanganModel::fromJson(FitDataLapanganRepositoryRemote::_recordToJson(json));
}

// Quality 85; with progressive true the writer uses progressive scans, which gives the
// progressive-frame rows of jpegProbe_data.
QByteArray jpeg(const QImage &image, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(85);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// Every pixel's colour is derived from its coordinates, so the picture is not a flat fill; the
// format argument lets callers pick another pixel format.
QImage picture(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
    return image;
}

// `bytes` with an EXIF segment saying "rotate 90 degrees" right after SOI.
QByteArray withExifRotation(const QByteArray &bytes)
{
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                                          // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00", 12); // orientation 6
    tiff += QByteArray("\x00\x00\x00\x00", 4);
    const QByteArray payload = QByteArray("Exif\x00\x00", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // A JPEG segment length counts its own two length bytes but not the marker. Here the payload
    // is 6 + 26 = 32 bytes, so the length is 34, written high byte first.
    const int length = int(payload.size()) + 2;
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += payload;
    // The new segment is placed right after the 2-byte start marker, ahead of every segment the
    // encoder wrote.
    return bytes.left(2) + segment + bytes.mid(2);
}

// Searches all descendants by object name and returns null when there is none.
QLabel *label(QWidget *root, const QString &name)
{
    return root->findChild<QLabel *>(name);
}

// Polls for up to 5 s for a dialog named alertDialog anywhere under window. The result of qWaitFor
// is dropped because found already tells the caller; it is null on timeout.
AlertDialog *confirmDialog(QWidget *window)
{
    AlertDialog *found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = window->findChild<AlertDialog *>(QStringLiteral("alertDialog"))); },
                          5000);
    return found;
}

// Checks the queued texts as well as the one on screen, so a message still waiting behind another
// counts too. It matches on the start only, writes the full text to shown when asked, and gives up
// after 30 s.
bool waitForSnack(QWidget *window, const QString &start, QString *shown = nullptr)
{
    SnackBarHost *host = SnackBar::host(window);
    return QTest::qWaitFor(
        [&] {
            QStringList texts = host->pendingTexts();
            texts << host->currentText();
            for (const QString &t : texts) {
                if (t.startsWith(start)) {
                    if (shown)
                        *shown = t;
                    return true;
                }
            }
            return false;
        },
        30000);
}

// Sample codes of the rows in the page's table. Tests intersect this with their own codes because
// the shared server also holds other tests' records.
QSet<QString> tableKodes(MySamplingDesktopPage *page)
{
    QSet<QString> kodes;
    for (const FitDataLapanganModel &r : page->tableModel()->records())
        kodes.insert(r.kodeSampelLapangan);
    return kodes;
}

} // namespace

// Tests that drive the app each build their own RecordsEnv. m_officer, created once in
// initTestCase, owns most of the seeded records.
class RecordsTest : public QObject
{
    Q_OBJECT
private:
    TestServer::Account m_officer;

private Q_SLOTS:
    // Fails at once when pdftotext is missing, since many checks read PDFs through it. The shared
    // server and master fixture are touched here so they are ready before the first test.
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "poppler-utils is needed (scripts/setup installs it)");
        TestServer::shared();
        MasterFixture::get();
        m_officer = TestServer::shared().createAccount(QStringLiteral("UPT"));
    }

    // -- the document on its own ------------------------------------------

    void jpegProbe_data()
    {
        // An invalid QSize marks a row the probe must reject; components is not checked for those
        // rows.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("components");
        const QImage colour = picture(64, 48);
        QTest::newRow("baseline colour") << jpeg(colour) << QSize(64, 48) << 3;
        QTest::newRow("progressive") << jpeg(colour, true) << QSize(64, 48) << 3;
        QTest::newRow("grey") << jpeg(colour.convertToFormat(QImage::Format_Grayscale8)) << QSize(64, 48) << 1;
        // A rejected probe means the picture does not go in as it is: it is redrawn from its
        // pixels or left out, as document_keepsJpegBytesAndRedrawsTheRest shows.
        QTest::newRow("rotated by EXIF") << withExifRotation(jpeg(colour)) << QSize() << 0;
        QTest::newRow("png") << pngImage(64, 48) << QSize() << 0;
        QTest::newRow("cut after the header") << jpeg(colour).left(20) << QSize() << 0;
        QTest::newRow("not an image") << QByteArray("hello, world") << QSize() << 0;
        // Damaged: the start marker and a frame header only (21 bytes),
        // and pictures cut inside their scan data (Qt draws the missing rows
        // grey; the bytes would go into the PDF as they are).
        const QByteArray whole = jpeg(colour);
        // frame is the offset of the frame header marker. The two bytes after it hold the header
        // length, high byte first, counting itself but not the marker. For a three-component
        // picture that is 17, so frameOnly is 2 + 2 + 17 = 21 bytes.
        const qsizetype frame = whole.indexOf("\xFF\xC0");
        const QByteArray frameOnly =
            whole.left(2) + whole.mid(frame, 2 + ((uchar(whole[frame + 2]) << 8) | uchar(whole[frame + 3])));
        QTest::newRow("the start and a frame header only") << frameOnly << QSize() << 0;
        // Keeps 40 bytes from the scan marker on, which ends inside the first scan's data.
        QTest::newRow("cut inside the scan data") << whole.left(whole.indexOf("\xFF\xDA") + 40) << QSize() << 0;
        const QByteArray progressive = jpeg(colour, true);
        // Drops the last 12 bytes: the 2-byte end marker and 10 bytes of the final scan.
        QTest::newRow("progressive, cut inside the last scan")
            << progressive.left(progressive.size() - 12) << QSize() << 0;
        // A picture that is whole except for its 2-byte end marker.
        QTest::newRow("without its end marker") << whole.chopped(2) << QSize() << 0;
        // whole.mid(frame).left(19) is the marker plus the 17-byte header, so the result has an
        // identical frame header directly before the original one.
        QTest::newRow("a second frame header")
            << whole.left(frame) + whole.mid(frame).left(19) + whole.mid(frame) << QSize() << 0;
        // Whole pictures: a camera-sized one, one with bytes after its end
        // (some cameras append data).
        QTest::newRow("a camera photo") << jpeg(picture(1600, 1200)) << QSize(1600, 1200) << 3;
        // 64 bytes follow the end marker; the probe must still report 64 x 48 with 3 components.
        QTest::newRow("bytes after the end") << whole + QByteArray(64, 'x') << QSize(64, 48) << 3;
        // Within the size limits of a frame header, too large to decode
        // within the memory of one picture: progressive at full colour
        // sampling (4:4:4), whose decoder keeps 2 bytes per sample.
        QByteArray huge = progressive;
        // In the progressive frame header, each component's sampling byte sits at offset 11 + 3c.
        // Offsets 5-6 hold the height and 7-8 the width, high byte first. All three sampling bytes
        // become 0x11, the 4:4:4 sampling named above.
        const qsizetype progressiveFrame = huge.indexOf("\xFF\xC2");
        for (int c = 0; c < 3; ++c)
            huge[progressiveFrame + 11 + 3 * c] = char(0x11);
        huge[progressiveFrame + 5] = char(6324 >> 8);
        huge[progressiveFrame + 6] = char(6324 & 0xFF);
        huge[progressiveFrame + 7] = char(6324 >> 8);
        huge[progressiveFrame + 8] = char(6324 & 0xFF);
        QTest::newRow("progressive, claiming 6324 x 6324") << huge << QSize() << 0;
    }

    // The probe must succeed exactly when a size is expected. When it does, Qt's decoder must read
    // the same size, so bytes that go into a PDF unchanged display as probed.
    void jpegProbe()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, size);
        QFETCH(int, components);
        const auto info = JpegPassthrough::probe(bytes);
        QCOMPARE(info.has_value(), size.isValid());
        if (info) {
            QCOMPARE(info->size, size);
            QCOMPARE(info->components, components);
            // What goes in unchanged is what Qt's reader reads.
            const QImage decoded = QImage::fromData(bytes, "jpeg");
            QCOMPARE(decoded.size(), size);
        }
    }

    // JPEGs go in as they are; a PNG and a rotated camera JPEG are drawn
    // from their pixels; bytes that are no picture are left out.
    void document_keepsJpegBytesAndRedrawsTheRest()
    {
        // plain and grey must pass the probe and appear byte for byte inside the PDF. The PNG, the
        // EXIF-rotated JPEG and the junk bytes take the other paths.
        const QByteArray plain = jpeg(picture(640, 480));
        const QByteArray grey = jpeg(picture(300, 400).convertToFormat(QImage::Format_Grayscale8));
        PdfReportInput input;
        input.title = QStringLiteral("LAPORAN DETAIL SAMPEL");
        input.kodeSampel = QStringLiteral("K-1");
        input.info = {{QStringLiteral("Kode Sampel"), QStringLiteral("K-1")}};
        input.images = {plain, pngImage(200, 100), withExifRotation(jpeg(picture(80, 60))), QByteArray("junk"), grey};
        const QByteArray pdf = PdfReportDocument::generate(input, QDateTime::currentDateTime());
        QVERIFY(pdf.startsWith("%PDF"));
        QVERIFY(pdf.contains(plain));
        QVERIFY(pdf.contains(grey));

        QTemporaryDir dir;
        const QString path = writeTemp(dir, QStringLiteral("doc.pdf"), pdf);
        // pdfimages -list prints two header lines before one line per image, hence mid(2). Fields
        // 3 and 4 of each line are width and height.
        const QString images = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path});
        const QStringList lines = images.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        // Four images out of five inputs: the junk bytes are left out.
        QCOMPARE(lines.size(), 4);
        QSet<QString> sizes;
        for (const QString &line : lines) {
            const QStringList f = line.simplified().split(QLatin1Char(' '));
            sizes << f.value(3) + QLatin1Char('x') + f.value(4);
        }
        // The two JPEGs at their own size; the PNG and the rotated picture
        // (turned upright first, 60 x 80) cut to the box's proportions.
        QCOMPARE(sizes, (QSet<QString>{QStringLiteral("640x480"), QStringLiteral("300x400"), QStringLiteral("128x100"),
                                       QStringLiteral("60x47")}));
        // Two pages: the photo section is on the last page and counts the four pictures that went
        // in, not the five given.
        const QStringList pages = pdfPages(path);
        QCOMPARE(pages.size(), 2);
        QVERIFY(pages.last().contains(QStringLiteral("Dokumentasi Foto (4)")));
    }

    // A long report: every page has its own "Halaman k dari N".
    void document_numbersEveryPage()
    {
        PdfReportInput input;
        input.title = QStringLiteral("Field Surveillance & Lab Report");
        input.kodeSampel = QStringLiteral("K-2");
        input.info = {{QStringLiteral("Kode Sampel"), QStringLiteral("K-2")}};
        QList<PdfEntries> labs;
        // Nine lab sections of seven entries each, plus seven photos, give enough content for
        // several pages.
        for (int i = 1; i <= 9; ++i) {
            PdfEntries lab{{QStringLiteral("Kode Lab"), QStringLiteral("LB-%1").arg(i)}};
            for (const char *key :
                 {"Tanggal Periksa", "Tipe Pengujian", "Lab Penguji", "Metode Uji", "Hasil Cek", "Status"})
                lab.append({QString::fromLatin1(key), QStringLiteral("-")});
            labs << lab;
        }
        input.labInfos = labs;
        for (int i = 0; i < 7; ++i)
            input.images << jpeg(picture(120, 90));
        QTemporaryDir dir;
        const QString path = writeTemp(dir, QStringLiteral("long.pdf"),
                                       PdfReportDocument::generate(input, QDateTime::currentDateTime()));
        const QStringList pages = pdfPages(path);
        // At least three pages. Each page k must then read "Halaman k dari N", with N being the
        // page count pdftotext found.
        QVERIFY2(pages.size() >= 3, qPrintable(QString::number(pages.size())));
        for (int k = 0; k < pages.size(); ++k)
            QVERIFY2(pages[k].contains(QStringLiteral("Halaman %1 dari %2").arg(k + 1).arg(pages.size())),
                     qPrintable(pages[k]));
        const QString all = pages.join(QLatin1Char('\n'));
        // Each lab section heading carries its running number and its Kode Lab; both come from i
        // here, so section #3 must name LB-3.
        for (int i = 1; i <= 9; ++i)
            QVERIFY(all.contains(QStringLiteral("Hasil Pengujian Laboratorium #%1 (LB-%1)").arg(i)));
    }

    // -- the report of a seeded sample ------------------------------------

    void pdfReport_ofASampleWithLabResultsAndPhotos()
    {
        // Seeds a record with two target links, one detailed lab result, one bare one and two
        // uploaded photos. The report is then built from the server's report view.
        RecordsEnv env(TestServer::shared().url(), m_officer);
        const MasterFixture &m = MasterFixture::get();
        const FitDataLapanganModel record = recordOf(createFieldRecordRaw(m_officer));
        createLink(record.id, m.optTargetIds[0]);
        createLink(record.id, m.optTargetIds[1]);
        createLabResult(m_officer, record.id, m.optTargetIds[0],
                        {{"kode_lab", "LAB-A1"},
                         {"hasil_cek", true},
                         {"optk", true},
                         {"nama_optk", "Fusarium"},
                         {"golongan_optk", "A1"},
                         {"status_verifikasi", "Verified"},
                         {"metode_uji", "PCR"}});
        // This result has hasil_cek false and no verification status; it supplies Negatif and
        // Pending in the text checks below.
        createLabResult(m_officer, record.id, m.optTargetIds[1], {{"kode_lab", "LAB-B2"}, {"hasil_cek", false}});
        QList<FitFotoModel> photos;
        for (int i = 0; i < 2; ++i)
            photos << awaitTask(env.repository->createPhotoRecord(pngImage(1600, 1200), QStringLiteral("p.png"),
                                                                  record.id, record.latitude, record.longitude));
        // A third photo entry, placed between the real two, points at a file name the server does
        // not have. The section title still says 2, so the export leaves that entry out.
        FitFotoModel missing = photos.first();
        missing.fileName = env.service->client()
                               ->fileUrl(QStringLiteral("fit_foto"), photos.first().id, QStringLiteral("gone.jpg"))
                               .toString();
        photos.insert(1, missing);
        // The server lists only the two real photos. Their bytes, fetched back below, must appear
        // unchanged inside the PDF.
        const QList<FitFotoModel> served = awaitTask(env.repository->getPhotosByDataId(record.id));
        QCOMPARE(served.size(), 2);

        ViewReportService reports(*env.service);
        const QList<FitViewReportModel> rows = awaitTask(reports.getReportByLapanganId(record.id));
        // Two report rows, one for each target that has a lab result.
        QCOMPARE(rows.size(), 2);
        const QStringList targets = awaitTask(env.repository->getOPTTargetNamesByDataId(record.id));
        PdfExportService service(*env.service);
        const PdfReport report = awaitTask(service.exportFromViewReport(targets, photos, rows));
        QCOMPARE(report.documentName, QStringLiteral("report_%1.pdf").arg(record.kodeSampelLapangan));
        for (const FitFotoModel &photo : served)
            QVERIFY(report.bytes.contains(awaitTask(env.service->client()->getBytes(QUrl(photo.fileName)))));

        QTemporaryDir dir;
        const QString path = writeTemp(dir, report.documentName, report.bytes);
        const QStringList pages = pdfPages(path);
        QVERIFY(pages.size() >= 2);
        const QString all = pages.join(QLatin1Char('\n'));
        QVERIFY(pages.first().contains(QStringLiteral("FIELD SURVEILLANCE & LAB REPORT")));
        QVERIFY(pages.first().contains(QStringLiteral("Informasi Sampel")));
        QVERIFY(pages.first().contains(QStringLiteral("Target OPT")));
        QVERIFY(all.contains(record.kodeSampelLapangan));
        QVERIFY(all.contains(m.optTargetNames[0]));
        // Collects every lab section number and Kode Lab across the whole text, so only the sets
        // matter, not the order of the two sections.
        static const QRegularExpression section(QStringLiteral(R"(Hasil Pengujian Laboratorium #(\d+) \(([^)]*)\))"));
        QSet<QString> numbers, kodes;
        for (auto it = section.globalMatch(all); it.hasNext();) {
            const auto match = it.next();
            numbers << match.captured(1);
            kodes << match.captured(2);
        }
        QCOMPARE(numbers, (QSet<QString>{QStringLiteral("1"), QStringLiteral("2")}));
        QCOMPARE(kodes, (QSet<QString>{QStringLiteral("LAB-A1"), QStringLiteral("LAB-B2")}));
        // Positif and Negatif come from hasil_cek true and false, Pending from the result without
        // a verification status. Nama OPTK, Fusarium and PCR come from the detailed result.
        for (const char *text : {"Positif", "Negatif", "Pending", "Verified", "Nama OPTK", "Fusarium", "PCR"})
            QVERIFY2(all.contains(QString::fromLatin1(text)), text);
        // Photos start on a later page, never on page 1, and every page carries its own number.
        QVERIFY(pages.last().contains(QStringLiteral("Dokumentasi Foto (2)")));
        QVERIFY(!pages.first().contains(QStringLiteral("Dokumentasi Foto")));
        for (int k = 0; k < pages.size(); ++k)
            QVERIFY(pages[k].contains(QStringLiteral("Halaman %1 dari %2").arg(k + 1).arg(pages.size())));

        // Page 1 as a picture, for people to look at.
        const QString png = RecordsEnv::screenshotPath(QStringLiteral("pdf_page1"));
        int code = -1;
        // -f 1 -l 1 renders only page 1, at 110 dpi. With -singlefile, pdftoppm adds .png to the
        // given prefix, which is why the existence check appends it.
        run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("110"), QStringLiteral("-f"),
             QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), path, png},
            &code);
        QCOMPARE(code, 0);
        QVERIFY(QFile::exists(png + QStringLiteral(".png")));

        // The record alone, without photos: one page, no photo section.
        const PdfReport plain = awaitTask(service.exportSampleDetail(targets, {}, record));
        QCOMPARE(plain.documentName, QStringLiteral("sample_%1.pdf").arg(record.kodeSampelLapangan));
        const QStringList plainPages = pdfPages(writeTemp(dir, plain.documentName, plain.bytes));
        // A single page without photo or lab sections, numbered 1 of 1.
        QCOMPARE(plainPages.size(), 1);
        QVERIFY(plainPages.first().contains(QStringLiteral("LAPORAN DETAIL SAMPEL")));
        QVERIFY(plainPages.first().contains(QStringLiteral("Halaman 1 dari 1")));
        QVERIFY(!plainPages.first().contains(QStringLiteral("Dokumentasi Foto")));
        QVERIFY(!plainPages.first().contains(QStringLiteral("Hasil Pengujian")));
    }

    void labInfo_entries_data()
    {
        // expected holds label=value pairs in the order labInfo returns them. An unknown value
        // shows as "-" and a missing verification status as Pending.
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QStringList>("expected");
        const QJsonObject base{{"id", "r1"}, {"id_user", "u1"}, {"id_lab", "l1"}, {"kode_lab", "KL"}};
        QTest::newRow("nothing known") << base << QStringList{"Kode Lab=KL",   "Tanggal Periksa=-", "Tipe Pengujian=-",
                                                              "Lab Penguji=-", "Metode Uji=-",      "Hasil Cek=-",
                                                              "Status=Pending"};
        // With optk given as the text "true" and is_konfirmasi set, three entries follow Status:
        // Nama OPTK, Golongan and Lab Konfirmasi. Each shows "-" since no values are given.
        QJsonObject optk = base;
        optk.insert("optk", "true");
        optk.insert("hasil_cek", true);
        optk.insert("status_verifikasi", "Verified");
        optk.insert("is_konfirmasi", true);
        QTest::newRow("optk as text, confirmation")
            << optk << QStringList{"Kode Lab=KL",  "Tanggal Periksa=-", "Tipe Pengujian=-", "Lab Penguji=-",
                                   "Metode Uji=-", "Hasil Cek=Positif", "Status=Verified",  "Nama OPTK=-",
                                   "Golongan=-",   "Lab Konfirmasi=-"};
    }

    void labInfo_entries()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QStringList, expected);
        QStringList got;
        // Each entry becomes label=value, so the whole row compares as one list, order included.
        for (const auto &entry : PdfExportService::labInfo(FitViewReportModel::fromJson(row)))
            got << entry.first + QLatin1Char('=') + entry.second;
        QCOMPARE(got, expected);
    }

    // -- the record detail screen -----------------------------------------

    void detailScreen_showsTheRecord()
    {
        RecordsEnv env(TestServer::shared().url(), m_officer);
        const MasterFixture &m = MasterFixture::get();
        QJsonObject body = createFieldRecordRaw(m_officer);
        const FitDataLapanganModel record = recordOf(body);
        createLink(record.id, m.optTargetIds[0]);
        createLink(record.id, m.optTargetIds[2]);
        awaitTask(env.repository->createPhotoRecord(pngImage(1200, 900), QStringLiteral("a.png"), record.id,
                                                    record.latitude, record.longitude));
        // Seeds two target links and one photo, then waits for the screen's load to finish before
        // reading any label.
        auto *screen = new FitDataLapanganDetailScreen(record, env.app->navigator());
        QVERIFY(env.show(screen));
        QVERIFY(QTest::qWaitFor([&] { return !screen->isLoading(); }, 30000));
        QStringList names = screen->optTargets();
        names.sort();
        QCOMPARE(names, (QStringList{m.optTargetNames[0], m.optTargetNames[2]}));
        QCOMPARE(screen->photos().size(), 1);
        // The coordinate line shows latitude first, then longitude, each with 14 decimals.
        QCOMPARE(label(screen, QStringLiteral("detailHeaderCoordinates"))->text(),
                 QStringLiteral("%1, %2").arg(QString::number(record.latitude, 'f', 14),
                                              QString::number(record.longitude, 'f', 14)));
        QCOMPARE(label(screen, QStringLiteral("infoValue_Kelurahan"))->text(), record.namaKelurahan);
        QCOMPARE(label(screen, QStringLiteral("infoValue_Tanaman"))->text(), record.namaTanaman);
        QCOMPARE(screen->findChildren<QLabel *>(QStringLiteral("optTargetChip")).size(), 2);
        // A short wait lets layout and painting settle before the screenshot.
        QTest::qWait(300);
        QVERIFY(env.app->grab().save(RecordsEnv::screenshotPath(QStringLiteral("record_detail.png"))));

        // The PDF action: the report form (the record has report rows, one
        // per target pest) in the print preview; closing it ends the export.
        QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("pdfAction")), Qt::LeftButton);
        // The export is marked as running right after the click. The PDF button stays disabled
        // until the preview is closed.
        QVERIFY(screen->isExporting());
        QPrintPreviewDialog *preview = nullptr;
        // The preview is a top-level window found by its object name; its title is the report file
        // name.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->objectName() == QLatin1String("pdfPreview") && w->isVisible())
                        preview = qobject_cast<QPrintPreviewDialog *>(w);
                return preview != nullptr;
            },
            30000));
        QCOMPARE(preview->windowTitle(), QStringLiteral("report_%1.pdf").arg(record.kodeSampelLapangan));
        QVERIFY(screen->findChild<QPushButton *>(QStringLiteral("pdfAction"))->isEnabled() == false);
        preview->reject();
        // Rejecting the preview must end the export within 5 s and enable the button again.
        QVERIFY(QTest::qWaitFor([&] { return !screen->isExporting(); }, 5000));
        QVERIFY(screen->findChild<QPushButton *>(QStringLiteral("pdfAction"))->isEnabled());

        // Edit opens the capture screen for this record; leaving it without
        // saving changes nothing and loads nothing again.
        QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("detailEdit")), Qt::LeftButton);
        // Edit pushes the capture screen on top of the navigator.
        auto *capture = qobject_cast<CreateFitDataLapanganScreen *>(env.app->navigator()->top());
        QVERIFY(capture);
        QPointer<CreateFitDataLapanganScreen> captureGuard(capture);
        // The loading view's parent is the stack that switches between loading and content. Any
        // switch counted from here on would mean the detail screen reloaded.
        auto *stack = qobject_cast<QStackedWidget *>(
            screen->findChild<QWidget *>(QStringLiteral("detailLoading"))->parentWidget());
        QVERIFY(stack);
        QSignalSpy stackSwitches(stack, &QStackedWidget::currentChanged); // a reload shows the loading view
        QTest::mouseClick(capture->findChild<QPushButton *>(QStringLiteral("captureBack")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return env.app->navigator()->top() == screen; }, 5000));
        // The capture screen is deleted after it handed back its result: a
        // reload asked for with that result would have begun by then.
        QVERIFY(QTest::qWaitFor([&] { return captureGuard.isNull(); }, 5000));
        // No switch happened and the record shown is unchanged, so leaving the capture screen
        // without saving triggered no reload.
        QCOMPARE(stackSwitches.count(), 0);
        QVERIFY(!screen->isLoading());
        QCOMPARE(screen->currentRecord().kodeSampelLapangan, record.kodeSampelLapangan);
    }

    // Verified lab results cannot be removed, so they keep the record: the
    // delete is refused before anything goes.
    void detailScreen_deleteRefusedWhileLabResultsStay()
    {
        RecordsEnv env(TestServer::shared().url(), m_officer);
        const MasterFixture &m = MasterFixture::get();
        const FitDataLapanganModel record = recordOf(createFieldRecordRaw(m_officer));
        const QString link = createLink(record.id, m.optTargetIds[0]);
        // A verified lab result, written as superuser, which the officer cannot remove.
        const QString lab = createLabResult(m_officer, record.id, m.optTargetIds[0],
                                            {{"kode_lab", "LAB-V"}, {"status_verifikasi", "Verified"}});
        const FitFotoModel photo = awaitTask(env.repository->createPhotoRecord(
            pngImage(400, 300), QStringLiteral("v.png"), record.id, record.latitude, record.longitude));
        // localPhotoPath is the repository's local copy of the photo; it must survive the refused
        // delete.
        const QString copy = env.repository->localPhotoPath(photo.id);
        QVERIFY(QFile::exists(copy));

        auto *screen = new FitDataLapanganDetailScreen(record, env.app->navigator());
        QVERIFY(env.show(screen));
        QVERIFY(QTest::qWaitFor([&] { return !screen->isLoading(); }, 30000));
        QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("detailDelete")), Qt::LeftButton);
        AlertDialog *dialog = confirmDialog(env.app.get());
        QVERIFY(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("alertAction_Delete")), Qt::LeftButton);
        // A refusal: the sentence alone, in words, not behind "Error".
        QString shown;
        QVERIFY(waitForSnack(env.app.get(), QStringLiteral("Data lapangan ini memiliki "), &shown));
        // The shown text must equal the repository's message for one lab result exactly.
        QCOMPARE(shown, FitDataLapanganRepositoryRemote::labResultsKeepRecordMessage(1));
        QVERIFY(QTest::qWaitFor([&] { return !screen->isLoading(); }, 5000));
        QCOMPARE(env.app->navigator()->top(), screen);
        // The record, the link, the lab result, the photo and its local copy must all remain.
        QVERIFY(recordExists(QStringLiteral("fit_data_lapangan"), record.id));
        QVERIFY(recordExists(QStringLiteral("fit_data_opt_target"), link));
        QVERIFY(recordExists(QStringLiteral("fit_data_laboratorium"), lab));
        QVERIFY(recordExists(QStringLiteral("fit_foto"), photo.id));
        QVERIFY(QFile::exists(copy));
    }

    void detailScreen_deleteRemovesEverything()
    {
        RecordsEnv env(TestServer::shared().url(), m_officer);
        const MasterFixture &m = MasterFixture::get();
        const FitDataLapanganModel record = recordOf(createFieldRecordRaw(m_officer));
        createLink(record.id, m.optTargetIds[0]);
        createLink(record.id, m.optTargetIds[1]);
        // This lab result has no verification status, so it does not block the delete, unlike the
        // verified one in the test above.
        createLabResult(m_officer, record.id, m.optTargetIds[0], {{"kode_lab", "LAB-P"}});
        QStringList copies;
        for (int i = 0; i < 2; ++i) {
            const FitFotoModel photo = awaitTask(env.repository->createPhotoRecord(
                pngImage(400, 300), QStringLiteral("d.png"), record.id, record.latitude, record.longitude));
            copies << env.repository->localPhotoPath(photo.id);
            QVERIFY(QFile::exists(copies.last()));
        }
        // Puts the record into the provider's list, so its removal from that list can be checked
        // at the end.
        env.records->addRecord(record);

        auto *screen = new FitDataLapanganDetailScreen(record, env.app->navigator());
        QVERIFY(env.show(screen));
        QVERIFY(QTest::qWaitFor([&] { return !screen->isLoading(); }, 30000));
        // The guard turns null once the detail screen is deleted after a successful delete.
        QPointer<FitDataLapanganDetailScreen> guard(screen);
        QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("detailDelete")), Qt::LeftButton);
        AlertDialog *dialog = confirmDialog(env.app.get());
        QVERIFY(dialog);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("alertAction_Delete")), Qt::LeftButton);
        QVERIFY(waitForSnack(env.app.get(), QStringLiteral("Sample record deleted successfully")));
        QVERIFY(QTest::qWaitFor([&] { return guard.isNull(); }, 5000));
        QVERIFY(!recordExists(QStringLiteral("fit_data_lapangan"), record.id));
        // No row of the three child collections points at the record any more.
        for (const char *collection : {"fit_data_opt_target", "fit_foto", "fit_data_laboratorium"})
            QCOMPARE(countRecords(QString::fromLatin1(collection), byRecord(record.id)), 0);
        // The local photo copies are deleted too, and the provider's list no longer holds the
        // record.
        for (const QString &copy : copies)
            QVERIFY(!QFile::exists(copy));
        for (const FitDataLapanganModel &r : env.records->records())
            QVERIFY(r.id != record.id);
    }

    // -- the "My Sampling" page -------------------------------------------

    void mySampling_filtersNarrowTheTable()
    {
        // Two fresh UPT accounts seed records coded FLT-name-suffix, e.g. FLT-a1-suffix. suffix
        // keeps these codes apart from any other test's records.
        TestServer &server = TestServer::shared();
        const TestServer::Account a = server.createAccount(QStringLiteral("UPT"));
        const TestServer::Account b = server.createAccount(QStringLiteral("UPT"));
        const QString suffix = uniqueSuffix();
        auto make = [&](const TestServer::Account &who, const QString &name) {
            return createFieldRecordRaw(who, QStringLiteral("FLT-%1-%2").arg(name, suffix)).value("id").toString();
        };
        make(a, QStringLiteral("a1"));
        make(a, QStringLiteral("a2"));
        // a3's created date is written straight into the database as 2027, so the year filter has
        // something to separate.
        setCreatedInDatabase(QStringLiteral("fit_data_lapangan"), make(a, QStringLiteral("a3")),
                             QStringLiteral("2027-03-01 10:00:00.000Z"));
        make(b, QStringLiteral("b1"));
        auto kode = [&](const QString &name) { return QStringLiteral("FLT-%1-%2").arg(name, suffix); };
        const QSet<QString> ours{kode("a1"), kode("a2"), kode("a3"), kode("b1")};

        // The page is opened as m_officer, and the cases expect records of both a and b to appear.
        RecordsEnv env(server.url(), m_officer);
        auto *page = new MySamplingDesktopPage(env.app->navigator());
        QVERIFY(env.show(page));
        SamplingFilterBar *bar = page->filterBar();
        QVERIFY(QTest::qWaitFor([&] { return !env.sync->isSyncing() && !env.records->isLoading(); }, 60000));
        // findData > 0 because index 0 is the every-regional entry. The UPT box stays disabled
        // until a regional is chosen.
        QVERIFY(QTest::qWaitFor([&] { return bar->regionalBox()->findData(a.idRegional) > 0; }, 30000));
        QVERIFY(!bar->uptBox()->isEnabled());

        // An invalid value picks index 0, the "every" entry. activated, which setCurrentIndex does
        // not emit, is sent by hand as a user's pick would send it.
        auto choose = [&](QComboBox *box, const QVariant &value) {
            const int index = value.isValid() ? box->findData(value) : 0;
            QVERIFY2(index >= 0, qPrintable(value.toString()));
            box->setCurrentIndex(index);
            Q_EMIT box->activated(index);
        };
        struct Case {
            const char *name;
            int year;
            QString regional;
            QString upt;
            QSet<QString> expected;
        };
        // Worked case: 2026 across every regional finds a1, a2 and b1 but not a3, dated 2027. b's
        // regional leaves only b1, and 2028 leaves nothing.
        const QList<Case> cases{
            {"2026, every regional", 2026, {}, {}, {kode("a1"), kode("a2"), kode("b1")}},
            {"2027, every regional", 2027, {}, {}, {kode("a3")}},
            {"2026, regional of a", 2026, a.idRegional, {}, {kode("a1"), kode("a2")}},
            {"2026, regional and UPT of a", 2026, a.idRegional, a.idUpt, {kode("a1"), kode("a2")}},
            {"2026, regional of b", 2026, b.idRegional, {}, {kode("b1")}},
            {"2028, regional of a", 2028, a.idRegional, {}, {}},
        };
        for (const Case &c : cases) {
            choose(bar->yearBox(), c.year);
            choose(bar->regionalBox(), c.regional.isEmpty() ? QVariant() : QVariant(c.regional));
            // Choosing a regional enables the UPT box with no UPT selected yet.
            if (!c.regional.isEmpty()) {
                QVERIFY(bar->uptBox()->isEnabled());
                QCOMPARE(bar->selectedUpt(), std::nullopt);
            }
            if (!c.upt.isEmpty()) {
                // The UPT list fills asynchronously after the regional is chosen, so the test
                // waits for a's UPT to appear.
                QVERIFY(QTest::qWaitFor([&] { return bar->uptBox()->findData(c.upt) > 0; }, 30000));
                choose(bar->uptBox(), c.upt);
            }
            QVERIFY(QTest::qWaitFor([&] { return !env.records->isLoading(); }, 30000));
            // The provider must hold exactly the chosen year, regional and UPT; an absent filter
            // compares as an empty string.
            QCOMPARE(env.records->selectedYear(), std::optional<int>(c.year));
            QCOMPARE(env.records->regionalFilter().value_or(QString()), c.regional);
            QCOMPARE(env.records->uptFilter().value_or(QString()), c.upt);
            // Only this test's codes are compared, so other tests' records do not matter.
            QSet<QString> shown = tableKodes(page) & ours;
            auto *body = page->findChild<QStackedWidget *>(QStringLiteral("samplingBody"));
            // For an empty case, the provider must hold no record at all and the page must show
            // its empty view. shown is then cleared, so only those two checks decide.
            if (c.expected.isEmpty()) {
                QVERIFY2(env.records->records().isEmpty(), c.name);
                QCOMPARE(body->currentWidget()->objectName(), QStringLiteral("samplingEmpty"));
                shown.clear();
            }
            QVERIFY2(shown == c.expected, c.name);
        }

        // Reset: 2026, every regional, no UPT, the UPT list emptied.
        QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("resetFilters")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !env.records->isLoading(); }, 30000));
        QCOMPARE(env.records->selectedYear(), std::optional<int>(2026));
        QCOMPARE(env.records->regionalFilter(), std::nullopt);
        // A count of 1 means only the every-UPT entry is left.
        QCOMPARE(bar->uptBox()->count(), 1);
        QVERIFY(!bar->uptBox()->isEnabled());
        QCOMPARE(tableKodes(page) & ours, (QSet<QString>{kode("a1"), kode("a2"), kode("b1")}));
    }

    void mySampling_pagingAndDetailPanel()
    {
        TestServer &server = TestServer::shared();
        const TestServer::Account c = server.createAccount(QStringLiteral("UPT"));
        const QString token = server.signIn(c.email, c.password);
        // Seeds PageSize + 5 records as the new account, so the first page fills and a second page
        // holds exactly 5. The index is padded to two digits, e.g. PG-07-suffix.
        for (int i = 0; i < FitDataLapanganProvider::PageSize + 5; ++i) {
            const auto r = server.request(
                "POST", QStringLiteral("/api/collections/fit_data_lapangan/records"),
                fieldBody(c, QStringLiteral("PG-%1-%2").arg(i, 2, 10, QLatin1Char('0')).arg(uniqueSuffix())), token);
            QCOMPARE(r.status, 200);
        }
        const MasterFixture &m = MasterFixture::get();
        RecordsEnv env(server.url(), c);
        // Records are synced before the page opens, and the filters narrow the list to the
        // account's regional and 2026.
        awaitTask(env.records->syncRecords());
        env.records->setFilters(c.idRegional, std::nullopt, 2026);
        auto *page = new MySamplingDesktopPage(env.app->navigator());
        QVERIFY(env.show(page));
        QVERIFY(QTest::qWaitFor([&] { return !env.sync->isSyncing() && !env.records->isLoading(); }, 60000));
        // The first page holds exactly PageSize rows, and the Load More button is showing.
        QVERIFY(QTest::qWaitFor([&] { return page->tableModel()->rowCount() == FitDataLapanganProvider::PageSize; },
                                30000));
        auto *more = page->findChild<QPushButton *>(QStringLiteral("loadMore"));
        QVERIFY(more && more->isVisible());
        QTest::qWait(200);
        QVERIFY(env.app->grab().save(RecordsEnv::screenshotPath(QStringLiteral("my_sampling.png"))));
        QTest::mouseClick(more, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return page->tableModel()->rowCount() == FitDataLapanganProvider::PageSize + 5; },
                                30000));
        // After the second page, hasMore turns false and the Load More button hides.
        QVERIFY(QTest::qWaitFor([&] { return !env.records->hasMore() && !more->isVisible(); }, 30000));

        // The detail panel opens on a row and shows that record.
        const FitDataLapanganModel record = page->tableModel()->records().at(3);
        createLink(record.id, m.optTargetIds[1]);
        awaitTask(env.repository->createPhotoRecord(pngImage(800, 600), QStringLiteral("r.png"), record.id,
                                                    record.latitude, record.longitude));
        QTableView *view = page->table()->view();
        const QModelIndex cell = view->model()->index(3, 0);
        view->scrollTo(cell);
        // The row is clicked at its cell's centre in the viewport, after scrolling it into view.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
        SamplingDetailPanel *panel = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (panel = env.app->findChild<SamplingDetailPanel *>()) && !panel->isLoading(); }, 30000));
        auto *slide = DesktopSlidePanel::of(panel);
        QVERIFY(slide);
        QCOMPARE(slide->title(), QStringLiteral("Detail Sampling"));
        QCOMPARE(slide->panelWidth(), 560);
        QCOMPARE(label(panel, QStringLiteral("panelKode"))->text(), record.kodeSampelLapangan);
        QCOMPARE(panel->targetNames(), QStringList{m.optTargetNames[1]});
        QCOMPARE(panel->photos().size(), 1);
        QCOMPARE(panel->reportRows().size(), 1);
        QCOMPARE(label(panel, QStringLiteral("panelValue_Suhu"))->text(), QStringLiteral("28.5°C"));
        // Latitude shows 6 decimals here, against 14 on the detail screen.
        QCOMPARE(label(panel, QStringLiteral("panelValue_Latitude"))->text(), QString::number(record.latitude, 'f', 6));
        QVERIFY(!label(panel, QStringLiteral("panelNotSynced")));
        QTest::qWait(400);
        QVERIFY(env.app->grab().save(RecordsEnv::screenshotPath(QStringLiteral("my_sampling_detail.png"))));

        // "Upload Photo" through the program's own file dialog: cancelled,
        // nothing; a picture typed in goes up; one that does not decode is
        // refused in red; the button is never left busy.
        QTemporaryDir dir;
        // good is a real PNG. bad starts with the JPEG start marker followed by text, so it looks
        // like a JPEG but cannot decode.
        const QString good = dir.filePath(QStringLiteral("lahan.png"));
        const QString bad = dir.filePath(QStringLiteral("rusak.jpg"));
        for (const auto &[path, bytes] :
             {std::pair{good, pngImage(1600, 1200)}, std::pair{bad, QByteArray("\xff\xd8 not a picture")}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        // Old snack messages are cleared first, so later checks on the snack host refer to this
        // upload only.
        auto *upload = panel->findChild<QPushButton *>(QStringLiteral("panelUploadPhoto"));
        QVERIFY(upload && upload->isEnabled());
        SnackBar::host(panel)->clearAll();
        QTest::mouseClick(upload, Qt::LeftButton);
        // The file dialog is the program's own widget, driven by FileDialogDriver. found reports
        // that a dialog was there to drive.
        QVERIFY(FileDialogDriver::cancel().found);
        QVERIFY(FileDialogDriver::closed());
        // A cancel must leave the button usable and the photo count at 1.
        QTRY_VERIFY(!panel->isUploading() && upload->isEnabled());
        QCOMPARE(panel->photos().size(), 1);

        QTest::mouseClick(upload, Qt::LeftButton);
        QVERIFY(FileDialogDriver::choose(good).found);
        // The chosen picture goes up: the panel and then the server both list two photos.
        QTRY_VERIFY_WITH_TIMEOUT(panel->photos().size() == 2, 30000);
        QTRY_VERIFY(!panel->isUploading() && upload->isEnabled());
        QCOMPARE(awaitTask(env.repository->getPhotosByDataId(record.id)).size(), 2);

        SnackBar::host(panel)->clearAll();
        QTest::mouseClick(upload, Qt::LeftButton);
        QVERIFY(FileDialogDriver::choose(bad).found);
        QTRY_VERIFY_WITH_TIMEOUT(SnackBar::host(panel)->isShowing(), 30000);
        // The failure shows this exact text as an Error snack. Afterwards the button is usable
        // again and the photo count stays at 2.
        QCOMPARE(SnackBar::host(panel)->currentText(), QStringLiteral("Error uploading photo: Failed to decode image"));
        QCOMPARE(SnackBar::host(panel)->currentKind(), SnackBar::Error);
        QTRY_VERIFY(!panel->isUploading() && upload->isEnabled());
        QCOMPARE(panel->photos().size(), 2);
        // Closes the slide panel before the environment is torn down.
        slide->done();
    }

    // -- the record list screen -------------------------------------------

    void listScreen_filtersAndOpensARecord()
    {
        TestServer &server = TestServer::shared();
        const TestServer::Account d = server.createAccount(QStringLiteral("UPT"));
        // A fresh account whose single record is the only one the 2026 filter on its regional must
        // show.
        const FitDataLapanganModel record = recordOf(createFieldRecordRaw(d));
        RecordsEnv env(server.url(), d);
        env.records->setFilters(d.idRegional, std::nullopt, 2026);
        auto *screen = new FitDataLapanganListScreen(env.app->navigator());
        QVERIFY(env.show(screen));
        QVERIFY(QTest::qWaitFor([&] { return !env.sync->isSyncing() && !env.records->isLoading(); }, 60000));
        QVERIFY(QTest::qWaitFor([&] { return screen->listModel()->rowCount() == 1; }, 30000));
        // The card shows the code, "kabupaten, province" and the created time as yyyy-MM-dd
        // HH:mm:ss.
        const QModelIndex first = screen->listModel()->index(0, 0);
        QCOMPARE(first.data().toString(), record.kodeSampelLapangan);
        QCOMPARE(first.data(FitDataLapanganListModel::PlaceRole).toString(),
                 QStringLiteral("%1, %2").arg(record.namaKabupaten, record.namaProvinsi));
        QCOMPARE(first.data(FitDataLapanganListModel::CreatedRole).toString(),
                 record.created.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));

        // Another year: nothing, and "Reset Filter" goes back to 2026.
        QComboBox *year = screen->filterBar()->yearBox();
        // 2028 has no record for this account. The reset button is looked for only after the empty
        // list appears.
        year->setCurrentIndex(year->findData(2028));
        Q_EMIT year->activated(year->currentIndex());
        QVERIFY(
            QTest::qWaitFor([&] { return !env.records->isLoading() && screen->listModel()->rowCount() == 0; }, 30000));
        auto *reset = screen->findChild<QPushButton *>(QStringLiteral("resetFilter"));
        QVERIFY(QTest::qWaitFor([&] { return reset->isVisible(); }, 5000));
        QTest::mouseClick(reset, Qt::LeftButton);
        // Reset takes effect at once: year 2026 and no regional are checked right after the click,
        // without waiting.
        QCOMPARE(env.records->selectedYear(), std::optional<int>(2026));
        QCOMPARE(env.records->regionalFilter(), std::nullopt);

        // A card opens the record's detail screen.
        env.records->setFilters(d.idRegional, std::nullopt, 2026);
        // The filters are set again so the list narrows back to the one record before its card is
        // clicked.
        QVERIFY(
            QTest::qWaitFor([&] { return !env.records->isLoading() && screen->listModel()->rowCount() == 1; }, 30000));
        QListView *list = screen->listView();
        // first was taken from the same list model before the filters changed, and still refers to
        // row 0.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
        auto *detail = qobject_cast<FitDataLapanganDetailScreen *>(env.app->navigator()->top());
        QVERIFY(detail);
        QCOMPARE(detail->currentRecord().id, record.id);
        // The officer who captured it edits and deletes it there.
        QVERIFY(QTest::qWaitFor([&] { return !detail->isLoading(); }, 30000));
        // isVisibleTo(detail) checks that the buttons would show along with the screen, whatever
        // the window's own state.
        for (const char *action : {"detailEdit", "detailDelete"})
            QVERIFY2(detail->findChild<QPushButton *>(QLatin1String(action))->isVisibleTo(detail), action);
    }

    // -- the headless verb ------------------------------------------------

    void pdfCommand_data()
    {
        // variant names what is broken in a run: the password, the sample code, the server address
        // or the output folder; "ok" breaks nothing. error is the start of the single line
        // expected on failure.
        QTest::addColumn<QString>("variant");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        QTest::newRow("written") << "ok" << 0 << QString();
        QTest::newRow("wrong password") << "password" << 1 << QStringLiteral("torvela pdf: sign-in failed for ");
        QTest::newRow("unknown sample") << "sample" << 1 << QStringLiteral("torvela pdf: unknown sample code: ");
        QTest::newRow("server unreachable")
            << "server" << 1 << QStringLiteral("torvela pdf: cannot reach the server at ");
        QTest::newRow("folder missing") << "path" << 1 << QStringLiteral("torvela pdf: cannot write ");
    }

    void pdfCommand()
    {
        QFETCH(QString, variant);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        // A function-local static runs its initializer only on the first row, so all rows share
        // one seeded record.
        static const QString kode = [this] {
            const QJsonObject r = createFieldRecordRaw(m_officer);
            return r.value("kode_sampel_lapangan").toString();
        }();
        QTemporaryDir dir;
        // The password file holds the password plus a newline; the password row writes a wrong
        // one.
        const QString passwordFile = writeTemp(
            dir, QStringLiteral("pw"),
            (variant == QLatin1String("password") ? QStringLiteral("not-it") : m_officer.password).toUtf8() + "\n");
        QTemporaryDir outDir;
        // The path row writes into a subfolder that does not exist.
        const QString out = variant == QLatin1String("path") ? outDir.filePath(QStringLiteral("missing/r.pdf"))
                                                             : outDir.filePath(QStringLiteral("r.pdf"));
        // The server row points at closedPortUrl() instead of the test server.
        const QString url =
            variant == QLatin1String("server") ? closedPortUrl().toString() : TestServer::shared().url();
        QProcess process;
        // Display variables are removed, so the verb must work without any display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process.setProcessEnvironment(environment);
        // The verb gets every option on the command line except the password, which it reads from
        // the file.
        process.start(QStringLiteral(TORVELA_BIN),
                      {QStringLiteral("pdf"), QStringLiteral("--sample"),
                       variant == QLatin1String("sample") ? QStringLiteral("NO-SUCH-CODE") : kode,
                       QStringLiteral("--out"), out, QStringLiteral("--server"), url, QStringLiteral("--email"),
                       m_officer.email, QStringLiteral("--password-file"), passwordFile});
        QVERIFY(process.waitForFinished(120000));
        const QString stderrText = QString::fromUtf8(process.readAllStandardError());
        // Standard output stays empty in every case. On success standard error does too, and the
        // PDF is one page with the code and the title.
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), QString());
        QCOMPARE(process.exitCode(), exitCode);
        if (exitCode == 0) {
            QCOMPARE(stderrText, QString());
            const QStringList pages = pdfPages(out);
            QCOMPARE(pages.size(), 1);
            QVERIFY(pages.first().contains(kode));
            QVERIFY(pages.first().contains(QStringLiteral("LAPORAN DETAIL SAMPEL")));
        } else {
            // A failure prints exactly one line starting with the row's error and leaves no output
            // file.
            QCOMPARE(stderrText.count(QLatin1Char('\n')), 1);
            QVERIFY2(stderrText.startsWith(error), qPrintable(stderrText));
            QVERIFY(!QFile::exists(out));
        }
        // Nothing else was left in the folder (no temporary file).
        const QStringList left = QDir(outDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QCOMPARE(left, exitCode == 0 ? QStringList{QStringLiteral("r.pdf")} : QStringList{});
    }
};

// QTEST_MAIN creates a QApplication, which these tests need because they show widgets.
QTEST_MAIN(RecordsTest)
#include "test_records.moc"
