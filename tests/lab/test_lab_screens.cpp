// The laboratory screens against a real torvela-server: the result form's
// request data and reports, saving a result, verification by role and
// category, the lab results page and its detail panel, and opening a lab
// result notification.
#include "desktop/desktop_env.h"
#include "provider_fixtures.h"
#include "support/file_dialog_driver.h"
#include "support/log_capture.h"

#include "core/services/vandra_notification_service.h"
#include "providers/permissions.h"
#include "providers/role_rules.h"
#include "ui/app_routes.h"
#include "ui/desktop/layout/desktop_slide_panel.h"
#include "ui/desktop/pages/data_hasil_lab_desktop_page.h"
#include "ui/desktop/pages/lab_detail_panel.h"
#include "ui/desktop/widgets/desktop_data_table.h"
#include "ui/screens/lab/create_uji_lab_screen.h"
#include "ui/screens/lab/lab_detail_screen.h"
#include "ui/screens/lab/uji_lab_screen.h"
#include "ui/widgets/common/alert_dialog.h"
#include "ui/widgets/common/chip_row.h"
#include "ui/widgets/common/dropdown_field.h"
#include "ui/widgets/common/file_dialogs.h"
#include "ui/widgets/common/link_opener.h"
#include "ui/widgets/common/snack_bar.h"
#include "ui/widgets/lab/lab_form_content.h"
#include "ui/widgets/lab/lab_list_table_model.h"
#include "ui/widgets/lab/lab_text_field.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollArea>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QToolButton>

namespace
{

// Category texts of golongan_optk; the filter and the server checks compare them exactly as
// written.
const QString kA1 = QStringLiteral("A1");
const QString kA2Dalam = QStringLiteral("A2 dalam daerah sebar");
const QString kA2Luar = QStringLiteral("A2 luar daerah sebar");
const QString kOpt = QStringLiteral("OPT");

// Encodes the image as JPEG in memory at the given quality; if saving fails, the returned array is
// empty.
QByteArray jpegOf(const QImage &image, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return out;
}

// A photograph-like picture of about `bytes` bytes: noise does not compress.
QByteArray noisyJpeg(int width, int height, qsizetype atLeast)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed makes the noise, and with it the file size, the same on every run, so the size
    // checks stay repeatable.
    QRandomGenerator rng(7);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x + rng.bounded(80)) & 0xff, (y + rng.bounded(80)) & 0xff, rng.bounded(256));
    }
    // Tries quality 95 first. If the result is shorter than atLeast, it re-encodes at 100 and
    // returns that, whether or not it reaches atLeast; callers check the size themselves.
    QByteArray bytes = jpegOf(image, 95);
    if (bytes.size() < atLeast)
        bytes = jpegOf(image, 100);
    return bytes;
}

QString snackText(QWidget *any)
{
    // Empty when the window has no snack bar host yet or nothing is showing, so comparing with
    // QString() means no message is on screen.
    SnackBarHost *host = SnackBar::existingHost(any);
    return host && host->isShowing() ? host->currentText() : QString();
}

// Every snack bar text of the window, the one shown and those queued.
QStringList snackTexts(QWidget *any)
{
    SnackBarHost *host = SnackBar::existingHost(any);
    if (!host)
        return {};
    QStringList texts = host->pendingTexts();
    // The text on screen is put in front of the queued ones, so first() is the visible message
    // whenever one is showing.
    if (host->isShowing())
        texts.prepend(host->currentText());
    return texts;
}

// The child named `name` that is on screen (a screen that rebuilds its
// content keeps the old one hidden until it is deleted).
template <typename T> T *shownChild(QWidget *root, const QString &name)
{
    // Returns the first match in findChildren order that is visible relative to root, or nullptr
    // if none is visible.
    for (T *child : root->findChildren<T *>(name))
        if (child->isVisibleTo(root))
            return child;
    return nullptr;
}

AlertDialog *openDialog(QWidget *any)
{
    // Searches the whole window of the given widget, so a dialog with any parent in that window is
    // found; it returns the first one not yet finished.
    for (AlertDialog *d : any->window()->findChildren<AlertDialog *>())
        if (!d->isFinished())
            return d;
    return nullptr;
}

} // namespace

class LabScreensTest : public QObject
{
    Q_OBJECT

private:
    // Started once in initTestCase and shared by every test, so records a test creates sit beside
    // those of earlier tests; each test finds its own records by id or code.
    std::unique_ptr<TestServer> m_server;
    QHash<QString, TestServer::Account> m_accounts; // by role, UPT and User in one unit
    FieldMasters m_masters;
    // sample() links target A unless told otherwise; B is used where a test expects its name on
    // screen.
    QString m_targetA;
    QString m_targetB;
    // Grows by one on each sample() call, which makes field codes unique; labResult and
    // savingAResult reuse its current value in lab codes.
    int m_counter = 0;

    // A field record of the lab user with one target-pest link; returns the
    // field record id and the link's target id.
    QPair<QString, QString> sample(const QString &target = {})
    {
        // The 7th call, for example, gives 14122026-BGR-TAN-007: the counter is padded to three
        // digits with zeros.
        const QString kode = QStringLiteral("14122026-BGR-TAN-%1").arg(++m_counter, 3, 10, QLatin1Char('0'));
        const QJsonObject lapangan = createFieldRecord(*m_server, m_accounts.value(Roles::User), m_masters, kode);
        const QString idTarget = target.isEmpty() ? m_targetA : target;
        // The target link is created as superuser, whatever the User account itself may create.
        m_server->createRecordAsSuperuser(
            QStringLiteral("fit_data_opt_target"),
            {{QStringLiteral("id_data_lapangan"), recordId(lapangan)}, {QStringLiteral("id_opt_target"), idTarget}});
        return {recordId(lapangan), idTarget};
    }

    // A pending lab result of the lab user for a new sample.
    QString labResult(const QString &golongan, const QPair<QString, QString> &s)
    {
        const TestServer::Account &user = m_accounts.value(Roles::User);
        // Written straight to the server as superuser with status Pending and no verifier, so a
        // test starts from an unverified result without going through the form; only golongan
        // changes between calls.
        return recordId(
            m_server->createRecordAsSuperuser(QStringLiteral("fit_data_laboratorium"),
                                              {{QStringLiteral("id_user"), user.id},
                                               {QStringLiteral("id_upt"), user.idUpt},
                                               {QStringLiteral("id_regional"), user.idRegional},
                                               {QStringLiteral("id_data_lapangan"), s.first},
                                               {QStringLiteral("id_opt_target"), s.second},
                                               {QStringLiteral("kode_lab"), QStringLiteral("LAB-%1").arg(m_counter)},
                                               {QStringLiteral("hasil_cek"), true},
                                               {QStringLiteral("optk"), true},
                                               {QStringLiteral("nama_optk"), QStringLiteral("Bactrocera papayae")},
                                               {QStringLiteral("golongan_optk"), golongan},
                                               {QStringLiteral("metode_uji"), QStringLiteral("PCR (Convent)")},
                                               {QStringLiteral("tipe_pengujian"), QStringLiteral("Mandiri")},
                                               {QStringLiteral("status_verifikasi"), QStringLiteral("Pending")}}));
    }

    QJsonObject serverRecord(const QString &collection, const QString &id)
    {
        // Reads as superuser rather than as the signed-in account, so the checks see what is
        // actually stored.
        return m_server
            ->request("GET", QStringLiteral("/api/collections/%1/records/%2").arg(collection, id), {},
                      m_server->superuserToken())
            .json;
    }

    // The lab work list row of a field record, as the view gives it.
    LabListItemModel listItem(const QString &idLapangan)
    {
        // The filter holds quotes and an equals sign, so it is percent-encoded before it goes into
        // the query.
        const QString filter =
            QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral("id_lapangan=\"%1\"").arg(idLapangan)));
        const TestServer::Reply reply =
            m_server->request("GET", QStringLiteral("/api/collections/view_lab_list/records?filter=") + filter, {},
                              m_server->superuserToken());
        const QJsonArray items = reply.json.value(QStringLiteral("items")).toArray();
        // Without a row in the view, a default item comes back.
        if (items.isEmpty())
            return {};
        return LabListItemModel::fromJson(items.first().toObject());
    }

    static LabDetailScreen *openDetail(DesktopEnv &env, const LabListItemModel &item)
    {
        // Returns the screen only once the window is exposed and the screen's first load has
        // ended, and nullptr if either wait times out (20 seconds for the load).
        auto *screen = new LabDetailScreen(item);
        env.app->navigator()->push(screen);
        // A fixed window size keeps layouts and screenshots the same between runs.
        env.app->resize(1366, 768);
        env.app->show();
        if (!QTest::qWaitForWindowExposed(env.app.get()))
            return nullptr;
        if (!QTest::qWaitFor([&] { return !screen->isLoading(); }, 20000))
            return nullptr;
        return screen;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<TestServer>();
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        // The User account takes the UPT account's unit and regional ids, so results the User
        // enters belong to the UPT account's unit.
        const TestServer::Account upt = m_server->createAccount(Roles::Upt);
        m_accounts.insert(Roles::Upt, upt);
        m_accounts.insert(Roles::User, m_server->createAccount(Roles::User, upt.idUpt, upt.idRegional));
        // The other roles are created with only their role given.
        for (const QString &role : {Roles::Superuser, Roles::Pusat, Roles::Regional})
            m_accounts.insert(role, m_server->createAccount(role));
        m_masters = FieldMasters::create(*m_server, QStringLiteral("lab"));
        m_targetA = recordId(m_server->createRecordAsSuperuser(
            QStringLiteral("fit_opt_target"), {{QStringLiteral("name"), QStringLiteral("Ralstonia solanacearum")}}));
        m_targetB = recordId(m_server->createRecordAsSuperuser(
            QStringLiteral("fit_opt_target"), {{QStringLiteral("name"), QStringLiteral("Bactrocera dorsalis")}}));
    }

    void cleanupTestCase()
    {
        // Clears the file chooser, which is static and shared by every LabFormContent, so one left
        // by a test does not outlive the test case.
        LabFormContent::setFileChooser(nullptr);
        sl.reset();
    }

    // ---- the result form on its own ----

    void buildRequestData_data()
    {
        QTest::addColumn<QString>("tipe");
        QTest::addColumn<bool>("optk");
        QTest::addColumn<QString>("golongan");
        QTest::addColumn<bool>("konfirmasi");
        QTest::addColumn<QString>("kodeLab");
        QTest::addColumn<QString>("idUpt");
        QTest::addColumn<QString>("reportName"); // "-": no report; "": a picture without a name
        QTest::addColumn<QString>("konfirmasiReportName");
        QTest::addColumn<QStringList>("extraKeys"); // beyond the keys every request has
        // Keys whose values must match exactly in the built request; the other keys are only
        // checked for presence.
        QTest::addColumn<QJsonObject>("values");
        QTest::addColumn<QStringList>("files"); // "field=name"

        // A JSON null, for values the form must send as null rather than as an empty string.
        const QJsonValue null(QJsonValue::Null);
        // Without OPTK the category goes out as OPT whatever was chosen, the empty lab code and
        // UPT id go out as null, and only the testing lab id is added to the common keys.
        QTest::newRow("Mandiri, no OPTK: sent as OPT, empty texts as null")
            << "Mandiri" << false << kA1 << true << ""
            << ""
            << "-"
            << "-" << QStringList{"id_lab_mandiri_rujukan"}
            << QJsonObject{{"golongan_optk", kOpt},
                           {"kode_lab", null},
                           {"id_upt", null},
                           {"optk", false},
                           {"id_lab_mandiri_rujukan", "labmandiri00001"}}
            << QStringList{};
        // A2 dalam has no confirmation section, so no confirmation keys appear; the PDF is sent
        // under the name it was given.
        QTest::newRow("Rujukan, A2 dalam: no confirmation keys") << "Rujukan" << true << kA2Dalam << false << "L-1"
                                                                 << "upt000000000001"
                                                                 << "laporan.pdf"
                                                                 << "-" << QStringList{"id_lab_mandiri_rujukan"}
                                                                 << QJsonObject{{"golongan_optk", kA2Dalam},
                                                                                {"kode_lab", "L-1"},
                                                                                {"id_upt", "upt000000000001"},
                                                                                {"tipe_pengujian", "Rujukan"}}
                                                                 << QStringList{"lhu_mandiri_rujukan=laporan.pdf"};
        // A test report is set, but for Konfirmasi no file is sent and no testing lab key appears.
        QTest::newRow("Konfirmasi: no test report, no testing laboratory")
            << "Konfirmasi" << true << kOpt << false << "L-2"
            << ""
            << "laporan.pdf"
            << "-" << QStringList{} << QJsonObject{{"tipe_pengujian", "Konfirmasi"}, {"golongan_optk", kOpt}}
            << QStringList{};
        // Mandiri A1 with confirmation: both reports are sent, test report first, and
        // is_konfirmasi and the confirmation lab id are added.
        QTest::newRow("A1 with confirmation and both reports")
            << "Mandiri" << true << kA1 << true << "L-3"
            << ""
            << "lhu-a.pdf"
            << "konf.pdf" << QStringList{"id_lab_mandiri_rujukan", "is_konfirmasi", "id_lab_konfirmasi"}
            << QJsonObject{{"is_konfirmasi", true}, {"id_lab_konfirmasi", "y9nmnp72pi00v62"}, {"golongan_optk", kA1}}
            << QStringList{"lhu_mandiri_rujukan=lhu-a.pdf", "lhu_konfirmasi=konf.pdf"};
        // A2 luar without confirmation sends the reason instead of a confirmation lab; the
        // confirmation report that was set is not sent.
        QTest::newRow("A2 luar without confirmation: a reason, no confirmation report")
            << "Mandiri" << true << kA2Luar << false << "L-4"
            << ""
            << "-"
            << "konf.pdf" << QStringList{"id_lab_mandiri_rujukan", "is_konfirmasi", "alasan"}
            << QJsonObject{{"is_konfirmasi", false}, {"alasan", "Sampel rusak"}} << QStringList{};
        // Both reports are pictures with empty names, and each file is named after its field with
        // a .jpg ending.
        QTest::newRow("pictures without a name are named by their content")
            << "Rujukan" << true << kA1 << true << "L-5"
            << ""
            << ""
            << "" << QStringList{"id_lab_mandiri_rujukan", "is_konfirmasi", "id_lab_konfirmasi"} << QJsonObject{}
            << QStringList{"lhu_mandiri_rujukan=lhu.jpg", "lhu_konfirmasi=lhu_konfirmasi.jpg"};
    }

    void buildRequestData()
    {
        QFETCH(QString, tipe);
        QFETCH(bool, optk);
        QFETCH(QString, golongan);
        QFETCH(bool, konfirmasi);
        QFETCH(QString, kodeLab);
        QFETCH(QString, idUpt);
        QFETCH(QString, reportName);
        QFETCH(QString, konfirmasiReportName);
        QFETCH(QStringList, extraKeys);
        QFETCH(QJsonObject, values);
        QFETCH(QStringList, files);

        sl.reset();
        // Fixed field record and target ids and an empty laboratory list; the tests below only
        // read what the form builds.
        LabFormContent form(QStringLiteral("lapangan0000001"), QStringLiteral("target000000001"), {});
        const QDateTime examined(QDate(2026, 12, 1), QTime(9, 30));
        form.setTglPeriksa(examined);
        form.setTipePengujian(tipe);
        form.setGolonganOptk(golongan);
        form.setOptk(optk);
        form.setKonfirmasi(konfirmasi);
        form.setIdLabMandiriRujukan(QStringLiteral("labmandiri00001"));
        form.kodeLabController()->setText(kodeLab);
        // The spaces around the name are there because nama_optk is expected trimmed below.
        form.namaOptkController()->setText(QStringLiteral("  Bactrocera papayae "));
        // A reason is filled in on every row, but only the row without confirmation expects the
        // alasan key.
        form.alasanController()->setText(QStringLiteral("Sampel rusak"));
        form.verifikatorController()->setText(QStringLiteral("Dr. Sari"));
        // A 20 by 20 JPEG is used when the name column is empty, and the short PDF bytes when a
        // name is given.
        const QByteArray picture = jpegOf(QImage(20, 20, QImage::Format_RGB32), 80);
        const QByteArray pdf("%PDF-1.4\n%%EOF\n");
        if (reportName != QLatin1String("-"))
            form.setTestReport(reportName.isEmpty() ? picture : pdf, reportName);
        if (konfirmasiReportName != QLatin1String("-"))
            form.setConfirmationReport(konfirmasiReportName.isEmpty() ? picture : pdf, konfirmasiReportName);

        // The regional id passed is an empty QString and is expected back as null; the UPT id is
        // the row's and may be empty.
        const QJsonObject data = form.buildRequestData(QStringLiteral("user00000000001"), idUpt, QString());
        // The fourteen keys every request carries in any state. The row's extra keys are added and
        // both lists are sorted, so key order does not matter.
        QStringList expectedKeys{"id_user",       "id_upt",      "id_regional", "id_data_lapangan",
                                 "id_opt_target", "tgl_periksa", "kode_lab",    "tipe_pengujian",
                                 "hasil_cek",     "optk",        "nama_optk",   "status_verifikasi",
                                 "golongan_optk", "metode_uji"};
        expectedKeys << extraKeys;
        QStringList keys = data.keys();
        keys.sort();
        expectedKeys.sort();
        QCOMPARE(keys, expectedKeys);
        // Common values: the owner, the sample, a pending status, no verifier.
        QCOMPARE(data.value("id_user").toString(), QStringLiteral("user00000000001"));
        QVERIFY(data.value("id_regional").isNull());
        QCOMPARE(data.value("id_data_lapangan").toString(), QStringLiteral("lapangan0000001"));
        QCOMPARE(data.value("id_opt_target").toString(), QStringLiteral("target000000001"));
        QCOMPARE(data.value("status_verifikasi").toString(), QStringLiteral("Pending"));
        QCOMPARE(data.value("nama_optk").toString(), QStringLiteral("Bactrocera papayae"));
        // Morfologi is expected although no method was set, so it is the form's own default.
        QCOMPARE(data.value("metode_uji").toString(), QStringLiteral("Morfologi"));
        // The time is sent as ISO text with milliseconds and must parse back to the same moment.
        QCOMPARE(QDateTime::fromString(data.value("tgl_periksa").toString(), Qt::ISODateWithMs), examined);
        // A new result carries no verification fields.
        QVERIFY(!data.contains("verified_by") && !data.contains("verified_at"));
        // Each value is compared exactly, so a null must be a JSON null and not an empty string.
        for (auto it = values.begin(); it != values.end(); ++it)
            QVERIFY2(data.value(it.key()) == it.value(), qPrintable(it.key()));

        QStringList sent;
        // Files are compared in order as field=name, so the test report has to come before the
        // confirmation report, and each file must have bytes.
        for (const LabFormContent::Attachment &file : form.buildFiles()) {
            sent << file.field + QLatin1Char('=') + file.fileName;
            QVERIFY(!file.bytes.isEmpty());
        }
        QCOMPARE(sent, files);
    }

    void formShowsItsPartsByState()
    {
        sl.reset();
        LabFormContent form(QStringLiteral("a"), QStringLiteral("b"), {});
        form.resize(700, 1200);
        form.show();
        // Every name looked up must exist in the form; visibility is judged relative to the form.
        auto shown = [&](const char *name) { return form.findChild<QWidget *>(name)->isVisibleTo(&form); };
        // Start state, without OPTK: no category field and no confirmation section, while the lab
        // picker, report button and verifier field are shown.
        QVERIFY(shown("labPengujiField") && shown("pickLhuButton") && !shown("golonganOptkField"));
        QVERIFY(!shown("labConfirmationSection") && shown("verifikatorField"));
        form.setOptk(true);
        QVERIFY(shown("golonganOptkField") && shown("labConfirmationSection")); // A1 by default
        form.setKonfirmasi(true);
        // Turning confirmation on sets the fixed confirmation lab id and hides the reason; turning
        // it off clears the id and shows the reason again.
        QCOMPARE(form.idLabKonfirmasi().value_or(QString()), LabFormContent::ConfirmationLabId);
        QVERIFY(!form.alasanController()->isVisibleTo(&form));
        form.setKonfirmasi(false);
        QVERIFY(!form.idLabKonfirmasi());
        QVERIFY(form.alasanController()->isVisibleTo(&form));
        // A2 dalam removes the confirmation section; the Konfirmasi type then hides the report
        // button and the testing lab field.
        form.setGolonganOptk(kA2Dalam);
        QVERIFY(!shown("labConfirmationSection"));
        form.setTipePengujian(QStringLiteral("Konfirmasi"));
        QVERIFY(!shown("pickLhuButton") && !shown("labPengujiField"));

        // Required fields and the laboratory: no laboratory list, no pass.
        QVERIFY(!form.validate());
        form.setTipePengujian(QStringLiteral("Mandiri"));
        form.namaOptkController()->setText(QStringLiteral("X"));
        form.verifikatorController()->setText(QStringLiteral("Y"));
        // With name and verifier filled in, validation still fails, now on the testing lab,
        // because no laboratory list is set.
        QVERIFY(!form.validate());
        QCOMPARE(form.findChild<DropdownField *>("labPengujiField")->errorText(),
                 QStringLiteral("Lab penguji wajib diisi"));
        // Once the list holds the chosen id, the form passes.
        form.setLaboratories({QJsonObject{{"id", "labmandiri00001"}, {"name", "Lab Bogor"}}});
        form.setIdLabMandiriRujukan(QStringLiteral("labmandiri00001"));
        QVERIFY(form.validate());
    }

    void reportPicturesAreReducedAndLargePdfsRefused()
    {
        sl.reset();
        QTemporaryDir dir;
        LabFormContent form(QStringLiteral("a"), QStringLiteral("b"), {});
        form.resize(700, 900);
        form.show();

        // A 3 MB photograph comes down to at most 400 KiB, as a JPEG.
        const QByteArray photo = noisyJpeg(3000, 2250, 3 * 1024 * 1024);
        // The noisy JPEG has to be larger than 3,000,000 bytes, or the reduction path would not
        // run.
        QVERIFY2(photo.size() >= 3 * 1000 * 1000, qPrintable(QString::number(photo.size())));
        // The file is named .png but holds JPEG bytes; the result is named foto_lhu.jpg, so the
        // new name's ending follows the output format.
        const QString photoPath = dir.filePath(QStringLiteral("foto_lhu.png"));
        {
            QFile f(photoPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(photo);
        }
        // The static chooser replaces the file dialog and returns the path without asking.
        LabFormContent::setFileChooser([photoPath](QWidget *) { return photoPath; });
        QTest::mouseClick(form.findChild<QPushButton *>("pickLhuButton"), Qt::LeftButton);
        // The form shows this message and reduces the picture without blocking; the bytes appear
        // only when that ends, hence the wait of up to 20 seconds.
        QTRY_VERIFY(snackTexts(&form).contains(QStringLiteral("File terlalu besar, sedang mengecilkan...")));
        QTRY_VERIFY_WITH_TIMEOUT(form.testReportBytes().has_value(), 20000);
        // The reduced picture has to fit PictureLimitBytes; savingAResult checks the stored file
        // against 400 KiB.
        QVERIFY(form.testReportBytes()->size() <= LabFormContent::PictureLimitBytes);
        QCOMPARE(LabFormContent::_contentType(*form.testReportBytes()), QStringLiteral("image/jpeg"));
        QCOMPARE(form.testReportName(), QStringLiteral("foto_lhu.jpg"));
        const QImage reduced = QImage::fromData(*form.testReportBytes());
        // The longer side is brought to 1000 pixels, so the 3000 by 2250 source shrinks to a third
        // along that side.
        QCOMPARE(qMax(reduced.width(), reduced.height()), 1000);
        QCOMPARE(form.findChild<QPushButton *>("pickLhuButton")->text(), QStringLiteral("Terpilih: foto_lhu.jpg"));

        // A 9 MB PDF cannot be reduced: refused, the earlier choice stays.
        const QString pdfPath = dir.filePath(QStringLiteral("lhu_besar.pdf"));
        {
            QFile f(pdfPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("%PDF-1.4\n");
            f.write(QByteArray(9 * 1024 * 1024, 'x'));
        }
        SnackBar::host(&form)->clearAll();
        // awaitTask waits for the returned task. false selects the confirmation report, which is
        // still unset after the refusal.
        awaitTask(form._useReportFile(pdfPath, false));
        // 9 * 1024 * 1024 bytes plus a 9-byte header shows as 9.0 MB, so sizes are given in units
        // of 1024 * 1024 with one decimal.
        QCOMPARE(snackText(&form),
                 QStringLiteral("File PDF terlalu besar (9.0 MB). Maksimal 5 MB, silakan pilih file lain."));
        QCOMPARE(SnackBar::existingHost(&form)->currentKind(), SnackBar::Error);
        QVERIFY(!form.confirmationReportBytes());

        // A picture exactly at the limit is taken as it is; not a picture at all is refused.
        const QByteArray exact =
            QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(LabFormContent::PictureLimitBytes - 4, '\0');
        const QString exactPath = dir.filePath(QStringLiteral("exact.jpg"));
        {
            QFile f(exactPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(exact);
        }
        awaitTask(form._useReportFile(exactPath, true));
        QCOMPARE(form.testReportBytes()->size(), LabFormContent::PictureLimitBytes);
        // For bytes that do not decode as a picture, _resizeImage gives nothing.
        QVERIFY(!LabFormContent::_resizeImage(QByteArray("not a picture")));
        LabFormContent::setFileChooser(nullptr);
    }

    // The report button through the program's own file dialog: cancelling
    // keeps nothing, a PDF typed in is taken, a file that is no picture and
    // one that is gone when read are refused in red.
    void reportFileThroughTheFileDialog()
    {
        sl.reset();
        // With no chooser set, the button opens the real file dialog, which FileDialogDriver
        // answers.
        LabFormContent::setFileChooser(nullptr);
        QTemporaryDir dir;
        auto write = [&dir](const QString &name, const QByteArray &bytes) {
            QFile f(dir.filePath(name));
            // Returns the file's full name only if every byte was written, otherwise an empty
            // string, which is checked below.
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? f.fileName() : QString();
        };
        const QString pdf = write(QStringLiteral("lhu.pdf"), QByteArray("%PDF-1.4\n%%EOF\n"));
        // Larger than a picture may be, so it goes to the reduction, where it
        // does not decode.
        const QString notPicture = write(QStringLiteral("scan.jpg"), QByteArray(600 * 1024, 'x'));
        QVERIFY(!pdf.isEmpty() && !notPicture.isEmpty());
        QWidget window;
        window.resize(700, 900);
        auto *form = new LabFormContent(QStringLiteral("a"), QStringLiteral("b"), {}, &window);
        form->resize(700, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *pick = form->findChild<QPushButton *>("pickLhuButton");
        // The button text before any choice, to show that cancelling leaves it unchanged.
        const QString idle = pick->text();

        QTest::mouseClick(pick, Qt::LeftButton);
        const FileDialogDriver::Shown shown = FileDialogDriver::cancel();
        QVERIFY(shown.found);
        // The dialog opens in FileDialogs::startFolder with no file name filled in.
        QCOMPARE(shown.directory, QDir(FileDialogs::startFolder()).absolutePath());
        QCOMPARE(shown.fileName, QString());
        QVERIFY(FileDialogDriver::closed());
        // A short wait, so a late reaction to the cancel would show up before the checks.
        QTest::qWait(50);
        QVERIFY(!form->testReportBytes());
        QCOMPARE(pick->text(), idle);

        QTest::mouseClick(pick, Qt::LeftButton);
        QVERIFY(FileDialogDriver::choose(pdf).found);
        // A small PDF is taken as it is, and the button shows its name.
        QTRY_COMPARE(pick->text(), QStringLiteral("Terpilih: lhu.pdf"));
        QCOMPARE(form->testReportName(), QStringLiteral("lhu.pdf"));

        // Clearing first lets the wait below see only messages from this choice.
        SnackBar::host(form)->clearAll();
        QTest::mouseClick(pick, Qt::LeftButton);
        QVERIFY(FileDialogDriver::choose(notPicture).found);
        // After "File terlalu besar, sedang mengecilkan..." has had its turn.
        QTRY_COMPARE_WITH_TIMEOUT(snackText(form), QStringLiteral("Gagal memilih file: bukan PDF atau gambar"), 20000);
        QCOMPARE(SnackBar::existingHost(form)->currentKind(), SnackBar::Error);
        QVERIFY(!form->testReportBytes());

        // This file exists when the dialog returns but is removed before the form reads it, so the
        // read fails with the common message prefix.
        const QString gone = write(QStringLiteral("gone.png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
        SnackBar::host(form)->clearAll();
        QTest::mouseClick(pick, Qt::LeftButton);
        QVERIFY(FileDialogDriver::choose(gone).found);
        QVERIFY(QFile::remove(gone));
        QTRY_VERIFY_WITH_TIMEOUT(!snackTexts(form).isEmpty(), 20000);
        QVERIFY2(snackTexts(form).first().startsWith(QStringLiteral("Gagal memilih file: ")),
                 qPrintable(snackTexts(form).first()));
        QCOMPARE(SnackBar::existingHost(form)->currentKind(), SnackBar::Error);
        QVERIFY(!form->testReportBytes());
    }

    void labListRowsAndCategoryFilter()
    {
        // Builds list rows that differ only in id, lab id, category, OPTK name and status; the
        // other fields are fixed.
        auto item = [](const char *id, std::optional<QString> idLab, std::optional<QString> golongan,
                       std::optional<QString> nama, std::optional<QString> status) {
            LabListItemModel m;
            m.id = QString::fromLatin1(id);
            m.kodeSampelLapangan = QStringLiteral("K-") + m.id;
            m.namaKabupaten = QStringLiteral("KABUPATEN BOGOR");
            m.tanggalSampling = QDateTime(QDate(2026, 3, 4), QTime(23, 30), Qt::UTC);
            m.namaOptTarget = QStringLiteral("Ralstonia");
            m.idLab = idLab;
            m.golonganOptk = golongan;
            m.namaOptk = nama;
            m.statusVerifikasi = status;
            return m;
        };
        // a has no lab result; b is a verified A1; c is a pending OPT with an empty name; d has a
        // lowercase a1, which the exact filter must not count as A1.
        const QList<LabListItemModel> items{
            item("a", QString(), std::nullopt, std::nullopt, std::nullopt),
            item("b", QStringLiteral("lab1"), kA1, QStringLiteral("Bactrocera"), QStringLiteral("Verified")),
            item("c", QStringLiteral("lab2"), kOpt, QString(), QStringLiteral("Pending")),
            item("d", QStringLiteral("lab3"), QStringLiteral("a1"), QStringLiteral("X"), std::nullopt),
        };
        LabListTableModel model;
        // The tester checks the model's consistency after every change and reports failures
        // through QtTest.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setItems(items);
        QCOMPARE(model.rowCount(), 4);
        auto cell = [&](int row, int column) { return model.index(row, column).data().toString(); };
        // The date cell uses the item's own displayTanggal, so its format lives in one place.
        QCOMPARE(cell(0, LabListTableModel::Tanggal), items.at(0).displayTanggal());
        QCOMPARE(cell(0, LabListTableModel::NamaOptk), QStringLiteral("-"));
        QCOMPARE(cell(0, LabListTableModel::HasilAnalisa), QStringLiteral("-"));
        // A row without a result offers "Input Hasil" only to an account
        // that may enter results; a row with one always offers "Detail".
        QCOMPARE(cell(0, LabListTableModel::Aksi), QString());
        QVERIFY(!model.offersAction(0) && model.offersAction(1));
        model.setCanEnterResults(true);
        // Row a's idLab is an empty string rather than absent, and it still counts as without a
        // result.
        QCOMPARE(cell(0, LabListTableModel::Aksi), QStringLiteral("Input Hasil")); // empty id_lab
        QCOMPARE(cell(1, LabListTableModel::Aksi), QStringLiteral("Detail"));
        QVERIFY(model.offersAction(0));
        // An empty OPTK name shows as -, like a missing one.
        QCOMPARE(cell(2, LabListTableModel::NamaOptk), QStringLiteral("-"));
        // b, with status Verified, counts as verified; c (Pending) and a (no status) do not.
        QVERIFY(LabListTableModel::isVerified(items.at(1)));
        QVERIFY(!LabListTableModel::isVerified(items.at(2)) && !LabListTableModel::isVerified(items.at(0)));

        // Exact category text only; "Semua" keeps every loaded row.
        QCOMPARE(LabListTableModel::filtered(items, QStringLiteral("Semua")).size(), 4);
        // d's lowercase a1 does not match, so only b remains.
        const QList<LabListItemModel> a1 = LabListTableModel::filtered(items, kA1);
        QCOMPARE(a1.size(), 1);
        QCOMPARE(a1.first().id, QStringLiteral("b"));
        QVERIFY(LabListTableModel::filtered(items, kA2Dalam).isEmpty());
        model.setItems(a1);
        QCOMPARE(model.rowCount(), 1);

        // A further page is inserted below the rows shown, not reset.
        model.setItems(items.mid(0, 2));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setItems(items);
        QCOMPARE(model.rowCount(), 4);
        QCOMPARE(inserted.size(), 1);
        // Going from two rows to all four sends one insert starting at row 2, for rows 2 and 3,
        // and no reset.
        QCOMPARE(inserted.first().at(1).toInt(), 2);
        QCOMPARE(reset.size(), 0);
        model.setItems(items); // the same rows: nothing happens
        QCOMPARE(inserted.size() + reset.size(), 1);
        LabListItemModel changed = items.at(1);
        changed.statusVerifikasi = QStringLiteral("Need Revised");
        QList<LabListItemModel> updated = items;
        updated[1] = changed;
        model.setItems(updated); // a changed row: shown anew
        QCOMPARE(reset.size(), 1);
        // ItemRole gives the row's index in the item list, 1 here.
        QCOMPARE(model.index(1, 0).data(LabListTableModel::ItemRole).toInt(), 1);
    }

    // ---- saving through the result screen ----

    void savingAResult_data()
    {
        QTest::addColumn<bool>("optk");
        QTest::addColumn<QString>("golongan");
        QTest::addColumn<bool>("alertsPusat");
        // alertsPusat says whether saving logs a critical-result alert for central staff: A1 and
        // A2 luar do, A2 dalam and a result without OPTK do not.
        QTest::newRow("A1 alerts central staff") << true << kA1 << true;
        QTest::newRow("A2 luar alerts central staff") << true << kA2Luar << true;
        QTest::newRow("A2 dalam does not") << true << kA2Dalam << false;
        QTest::newRow("no OPTK (sent as OPT) does not") << false << kA1 << false;
    }

    void savingAResult()
    {
        QFETCH(bool, optk);
        QFETCH(QString, golongan);
        QFETCH(bool, alertsPusat);

        const TestServer::Account &user = m_accounts.value(Roles::User);
        const auto s = sample();
        DesktopEnv env(m_server->url(), user);
        VandraNotificationService notifications;
        // The notification service is registered with sl for this test, and LogCapture collects
        // the log lines the alert check reads.
        sl.registerSingleton<VandraNotificationService>(&notifications);
        LogCapture log;

        QTemporaryDir dir;
        const QString photoPath = dir.filePath(QStringLiteral("lhu.jpg"));
        {
            QFile f(photoPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A photograph of about 3 MB, so saving goes through the reduction.
            f.write(noisyJpeg(3000, 2250, 3 * 1024 * 1024));
        }

        auto *screen = new CreateUjiLabScreen(s.first, s.second);
        env.app->navigator()->push(screen);
        env.app->show();
        QVERIFY(QTest::qWaitForWindowExposed(env.app.get()));
        LabFormContent *form = screen->form();
        // The screen loads the laboratory list from the server, and the lab chosen below has to be
        // in it.
        QTRY_VERIFY(!form->laboratories().isEmpty());
        form->setTipePengujian(QStringLiteral("Mandiri"));
        // The testing lab is set to ConfirmationLabId; validation passes only when the chosen id
        // is among the loaded laboratories.
        form->setIdLabMandiriRujukan(LabFormContent::ConfirmationLabId);
        form->setOptk(optk);
        form->setGolonganOptk(golongan);
        form->setHasilCek(true);
        const QString kode = QStringLiteral("LAB-SAVE-%1").arg(m_counter);
        form->kodeLabController()->setText(kode);
        form->namaOptkController()->setText(QStringLiteral("Ralstonia solanacearum"));
        form->verifikatorController()->setText(QStringLiteral("Dr. Sari"));
        // The confirmation block shows only for OPTK A1 and A2 luar here, where no confirmation is
        // chosen, so the reason is filled in just then.
        if (form->showKonfirmasiBlock())
            form->alasanController()->setText(QStringLiteral("Tidak perlu"));
        awaitTask(form->_useReportFile(photoPath, true));
        QVERIFY(form->testReportBytes());

        QSignalSpy closed(screen, &CreateUjiLabScreen::closed);
        QTest::mouseClick(form->findChild<QPushButton *>("simpanButton"), Qt::LeftButton);
        // closed carries true when the screen closes after a save; up to 30 seconds are allowed
        // for the upload and the write.
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 30000);
        QCOMPARE(closed.first().first().toBool(), true);
        QVERIFY(snackTexts(env.app.get()).contains(QStringLiteral("Hasil lab tersimpan")));

        // Stored as sent: owned by the lab user, pending, no verifier yet,
        // the reduced picture as the report.
        const QJsonObject list =
            m_server
                ->request("GET",
                          QStringLiteral("/api/collections/fit_data_laboratorium/records?filter=") +
                              QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("kode_lab=\"%1\"").arg(kode))),
                          {}, m_server->superuserToken())
                .json;
        const QJsonArray items = list.value(QStringLiteral("items")).toArray();
        QCOMPARE(items.size(), 1);
        const QJsonObject record = items.first().toObject();
        QCOMPARE(record.value("id_user").toString(), user.id);
        QCOMPARE(record.value("status_verifikasi").toString(), QStringLiteral("Pending"));
        // Without OPTK the stored category is OPT, whatever was chosen.
        QCOMPARE(record.value("golongan_optk").toString(), optk ? golongan : kOpt);
        QCOMPARE(record.value("verified_by").toString(), QString());
        QCOMPARE(record.value("verified_at").toString(), QString());
        const QString file = record.value("lhu_mandiri_rujukan").toString();
        QVERIFY(!file.isEmpty());
        // A protected report file is downloaded with a file token in the query, from m_fileToken,
        // as well as the superuser token.
        const TestServer::Reply download = m_server->request(
            "GET",
            QStringLiteral("/api/files/fit_data_laboratorium/%1/%2?token=").arg(record.value("id").toString(), file) +
                m_fileToken(),
            {}, m_server->superuserToken());
        QCOMPARE(download.status, 200);
        // The stored report must be at most 400 KiB, the size the form reduced the picture to.
        QVERIFY2(download.body.size() <= 400 * 1024, qPrintable(QString::number(download.body.size())));

        const QString alert = QStringLiteral("Title: Hasil Lab Kritis: ") + kode;
        // The captured log holds the alert title exactly when the category needs central staff.
        QCOMPARE(log.contains(alert), alertsPusat);
        if (alertsPusat)
            QVERIFY(log.contains(QStringLiteral("Body: Hasil Lab %1 terdeteksi di luar wilayah.").arg(golongan)));
        // Waits until the env has nothing outstanding, so no request outlives the test's objects.
        QTRY_VERIFY(env.isIdle());
    }

    // ---- verification by role and category ----

    void verificationByRoleAndCategory_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("golongan");
        // Every pair of five roles and four categories, twenty rows in all.
        for (const QString &role : {Roles::Superuser, Roles::Pusat, Roles::Regional, Roles::Upt, Roles::User})
            for (const QString &golongan : {kA1, kA2Dalam, kA2Luar, kOpt})
                QTest::addRow("%s on %s", qPrintable(role), qPrintable(golongan)) << role << golongan;
    }

    void verificationByRoleAndCategory()
    {
        QFETCH(QString, role);
        QFETCH(QString, golongan);
        const auto s = sample();
        const QString idLab = labResult(golongan, s);
        const LabListItemModel item = listItem(s.first);
        // The new result has to be the one that the view row points to.
        QCOMPARE(item.idLab.value_or(QString()), idLab);

        const TestServer::Account &account = m_accounts.value(role);
        DesktopEnv env(m_server->url(), account);
        LabDetailScreen *screen = openDetail(env, item);
        QVERIFY(screen);
        QVERIFY(screen->labResult());

        // The table of the signed-in account for this result (its sample is
        // of the UPT account's unit, the User entered it); the server has the
        // last word below.
        const bool allowed = Permissions::of(env.auth.get()).canVerifyLabResult(screen->resultAccess());
        // Critical categories also offer sending back for revision; the others offer only
        // verification.
        const bool critical = golongan == kA1 || golongan == kA2Luar;
        QStringList offered;
        for (const char *name : {"needsRevisionButton", "verifyButton"})
            if (auto *b = shownChild<QPushButton>(screen, QString::fromLatin1(name)))
                offered << b->text();
        const QStringList expected = !allowed   ? QStringList{}
                                     : critical ? QStringList{"Perlu Perbaikan", "Verifikasi"}
                                                : QStringList{"Verifikasi"};
        QCOMPARE(offered, expected);

        // Verifying, through the button when offered, forced through the
        // screen's own step otherwise: the server has the last word.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-2);
        if (allowed)
            QTest::mouseClick(shownChild<QPushButton>(screen, "verifyButton"), Qt::LeftButton);
        else
            screen->_verifyResult(idLab, QStringLiteral("Verified"));
        AlertDialog *dialog = nullptr;
        // Waits for an unfinished dialog and keeps it; the extra parentheses mark the assignment
        // in the condition as intended.
        QTRY_VERIFY((dialog = openDialog(screen)));
        QCOMPARE(dialog->title(), QStringLiteral("Verifikasi Hasil Lab?"));
        QTest::mouseClick(dialog->findChild<QPushButton *>("alertAction_Verifikasi"), Qt::LeftButton);

        // Some message, success or refusal, must show before the stored record is read.
        QTRY_VERIFY_WITH_TIMEOUT(!snackTexts(screen).isEmpty(), 20000);
        const QJsonObject stored = serverRecord(QStringLiteral("fit_data_laboratorium"), idLab);
        if (allowed) {
            QTRY_VERIFY(snackTexts(screen).contains(QStringLiteral("Berhasil diverifikasi")));
            QCOMPARE(stored.value("status_verifikasi").toString(), QStringLiteral("Verified"));
            QCOMPARE(stored.value("verified_by").toString(), account.id);
            const QDateTime at =
                QDateTime::fromString(stored.value("verified_at").toString().replace(' ', 'T'), Qt::ISODateWithMs);
            QVERIFY2(at >= before && at <= QDateTime::currentDateTimeUtc().addSecs(2),
                     qPrintable(stored.value("verified_at").toString()));
            QTRY_VERIFY(!screen->isLoading());
            QVERIFY(screen->hasChanges());
            QVERIFY(!shownChild<QPushButton>(screen, "verifyButton"));
            // After verifying, neither the verify button nor the result sheet button is shown.
            QVERIFY(!screen->findChild<QPushButton *>("isiHasilLabButton")->isVisibleTo(screen));
            QCOMPARE(shownChild<QLabel>(screen, "statusChip")->text(), QStringLiteral("VERIFIED"));
        } else {
            // Refused by the rules: said in words, not as an exception.
            const QString shown = snackText(screen);
            QVERIFY2(shown.startsWith(QStringLiteral("Anda tidak berhak memverifikasi hasil lab ini")),
                     qPrintable(shown));
            QCOMPARE(SnackBar::existingHost(screen)->currentKind(), SnackBar::Error);
            // A refused verification leaves the record pending, with no verifier.
            QCOMPARE(stored.value("status_verifikasi").toString(), QStringLiteral("Pending"));
            QCOMPARE(stored.value("verified_by").toString(), QString());
            QVERIFY(!screen->hasChanges());
            QCOMPARE(shownChild<QLabel>(screen, "statusChip")->text(), QStringLiteral("PENDING"));
        }
        QTRY_VERIFY(env.isIdle());
    }

    void sendingBackForRevisionKeepsTheButtons()
    {
        const auto s = sample();
        const QString idLab = labResult(kA1, s);
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Pusat));
        LabDetailScreen *screen = openDetail(env, listItem(s.first));
        QVERIFY(screen);
        QTest::mouseClick(shownChild<QPushButton>(screen, "needsRevisionButton"), Qt::LeftButton);
        AlertDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog(screen)));
        QCOMPARE(dialog->title(), QStringLiteral("Tandai Perlu Perbaikan?"));
        QTest::mouseClick(dialog->findChild<QPushButton *>("alertAction_Perlu Perbaikan"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(snackTexts(screen).contains(QStringLiteral("Ditandai perlu perbaikan")), 20000);
        QTRY_VERIFY(!screen->isLoading());
        QCOMPARE(serverRecord(QStringLiteral("fit_data_laboratorium"), idLab).value("status_verifikasi").toString(),
                 QStringLiteral("Need Revised"));
        QCOMPARE(shownChild<QLabel>(screen, "statusChip")->text(), QStringLiteral("NEED REVISED"));
        // After sending back, the verify button stays, so the result can still be verified.
        QVERIFY(shownChild<QPushButton>(screen, "verifyButton"));

        // Only web addresses go to the system; the rest gets a red message.
        QStringList opened;
        // The system opener is replaced by one that records each URL and reports success, so
        // nothing is really opened.
        LinkOpener::setSystemOpener([&opened](const QUrl &url) {
            opened << url.toString();
            return true;
        });
        SnackBar::host(screen)->clearAll();
        awaitTask(screen->_launch(QStringLiteral("https://drive.example.org/lhu.pdf")));
        QCOMPARE(opened, QStringList{"https://drive.example.org/lhu.pdf"});
        QCOMPARE(snackText(screen), QString());
        // Four refused inputs: a local file URL, a script URL, a bare path and an empty string;
        // each gets the same message and none reaches the opener.
        for (const QString &bad : {QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)"),
                                   QStringLiteral("/usr/bin/xterm"), QString()}) {
            SnackBar::host(screen)->clearAll();
            awaitTask(screen->_launch(bad));
            QCOMPARE(snackText(screen), QStringLiteral("Tidak dapat membuka link"));
        }
        QCOMPARE(opened.size(), 1);
        // An empty function removes the replacement.
        LinkOpener::setSystemOpener({});
        QTRY_VERIFY(env.isIdle());
    }

    void detailWithoutResultOffersTheResultSheet()
    {
        // Target B, so the form's target line can be checked by name.
        const auto s = sample(m_targetB);
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::User));
        LabDetailScreen *screen = openDetail(env, listItem(s.first));
        QVERIFY(screen);
        // No result yet, so the empty result block and the button for entering one are shown.
        QVERIFY(screen->findChild<QWidget *>("noResult"));
        QPushButton *isi = screen->findChild<QPushButton *>("isiHasilLabButton");
        QVERIFY(isi->isVisibleTo(screen));
        QCOMPARE(screen->findChild<QLabel *>("noPhotos")->text(), QStringLiteral("Belum ada foto lapangan"));
        QTest::mouseClick(isi, Qt::LeftButton);
        QWidget *form = nullptr;
        QTRY_VERIFY((form = env.app->findChild<QWidget *>("labResultForm")));
        QCOMPARE(form->findChild<QLabel *>("targetText")->text(), QStringLiteral("Target OPT: Bactrocera dorsalis"));
        // A short wait so the layout settles before the screenshot.
        QTest::qWait(300);
        QVERIFY(env.app->grab().save(DesktopEnv::screenshotPath(QStringLiteral("lab_result_sheet.png"))));
        // A lab code of spaces is refused before anything is sent.
        form->findChild<LabeledTextField *>("kodeHasilField")->setText(QStringLiteral("   "));
        QTest::mouseClick(form->findChild<QPushButton *>("simpanHasilButton"), Qt::LeftButton);
        QTRY_COMPARE(snackText(screen), QStringLiteral("Kode lab wajib diisi"));
        // A real code saves, and the screen then holds the new result.
        form->findChild<LabeledTextField *>("kodeHasilField")->setText(QStringLiteral("L-2024-001"));
        QTest::mouseClick(form->findChild<QPushButton *>("simpanHasilButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(screen->labResult().has_value(), 20000);
        QVERIFY(screen->hasChanges());
        // The typed code is stored as kode_sampel_lab in the result the screen holds.
        QCOMPARE(screen->labResult()->value("kode_sampel_lab").toString(), QStringLiteral("L-2024-001"));
        QVERIFY(!isi->isVisibleTo(screen));
        QTRY_VERIFY(env.isIdle());
    }

    // ---- the lab results page and the work list ----

    void labResultsPage()
    {
        // Rows with and without a result; one verified A1 finding.
        const auto withResult = sample();
        const QString idLab = labResult(kA1, withResult);
        // Marked verified directly on the server as superuser, not through the screen.
        m_server->request("PATCH", QStringLiteral("/api/collections/fit_data_laboratorium/records/") + idLab,
                          {{"status_verifikasi", "Verified"}}, m_server->superuserToken());
        // A second sample, with target B and no result, so the page also has rows without a
        // result.
        sample(m_targetB);

        // A UPT account: it may enter results, so rows without one offer
        // "Input Hasil".
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Upt));
        DesktopShell *shell = env.openShell();
        QVERIFY(shell);
        // Selects the page the way a menu click would.
        shell->_onRouteSelected(DesktopMenuRoute::dataHasilLab);
        auto *page = shell->findChild<DataHasilLabDesktopPage *>();
        QVERIFY(page);
        QTRY_VERIFY_WITH_TIMEOUT(page->tableModel()->rowCount() > 0, 20000);
        UjiLabProvider &lab = *env.ujiLab;
        // The status line gives loaded rows out of the server's total; with 20 loaded of 57 it
        // reads Menampilkan 20 dari 57 data.
        QCOMPARE(page->findChild<QLabel *>("labStatusLine")->text(),
                 QStringLiteral("Menampilkan %1 dari %2 data").arg(lab.labItems().size()).arg(lab.totalItems()));

        // The chip filters the loaded rows; the count stays that of the loaded ones.
        page->findChild<ChipRow *>("labChips")->chip(1)->click();
        // Chip 1 is the A1 category.
        QCOMPARE(page->selectedCategory(), kA1);
        for (const LabListItemModel &item : page->tableModel()->items())
            QCOMPARE(item.golonganOptk.value_or(QString()), kA1);
        // At least the verified A1 result made above is shown.
        QVERIFY(page->tableModel()->rowCount() >= 1);
        // The filter does not change the counts, which stay those of the loaded rows.
        QCOMPARE(page->findChild<QLabel *>("labStatusLine")->text(),
                 QStringLiteral("Menampilkan %1 dari %2 data").arg(lab.labItems().size()).arg(lab.totalItems()));
        // Back to every row, so the search below sees all loaded rows.
        page->setSelectedCategory(QStringLiteral("Semua"));

        // A row without a result opens nothing on a click outside its action.
        QTableView *view = page->table()->view();
        // Finds the first row without a result and the row of the verified result; rows of earlier
        // tests are there too.
        int emptyRow = -1, resultRow = -1;
        for (int r = 0; r < page->tableModel()->rowCount(); ++r) {
            const LabListItemModel &item = page->tableModel()->item(r);
            if (item.needsResult() && emptyRow < 0)
                emptyRow = r;
            if (item.idLab == idLab)
                resultRow = r;
        }
        QVERIFY(emptyRow >= 0 && resultRow >= 0);
        // Maps a source cell through the table's proxy to a point on screen, scrolling first so
        // the point lies inside the viewport.
        auto cell = [&](int row, int column) {
            const QModelIndex index =
                page->table()->proxyModel()->mapFromSource(page->tableModel()->index(row, column));
            view->scrollTo(index);
            return view->visualRect(index).center();
        };
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell(emptyRow, 0));
        // A click outside the action cell of a row without a result opens no slide panel at all.
        QVERIFY(!DesktopSlidePanel::of(page) && !env.app->findChild<DesktopSlidePanel *>());
        QCOMPARE(page->table()->proxyModel()->index(emptyRow, LabListTableModel::Aksi).data().toString(),
                 QStringLiteral("Input Hasil"));

        // A row with a result opens the detail panel.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell(resultRow, 1));
        DesktopSlidePanel *panel = nullptr;
        QTRY_VERIFY((panel = env.app->findChild<DesktopSlidePanel *>()));
        QCOMPARE(panel->title(), QStringLiteral("Detail Hasil Lab"));
        // The detail panel opens 560 pixels wide.
        QCOMPARE(panel->panelWidth(), 560);
        auto *detail = qobject_cast<LabDetailPanel *>(panel->child());
        QVERIFY(detail);
        QCOMPARE(detail->value(QStringLiteral("ID Lab")), idLab);
        QCOMPARE(detail->value(QStringLiteral("Status Verifikasi")), QStringLiteral("VERIFIED"));
        QVERIFY(detail->findChild<QWidget *>("labPanelVerified"));
        // Waits for the slide animation to end before the screenshot.
        QTest::qWait(DesktopSlidePanel::AnimationMs + 100);
        QVERIFY(env.app->grab().save(DesktopEnv::screenshotPath(QStringLiteral("data_hasil_lab.png"))));
        panel->done();

        // "Input Hasil" opens the result screen inside the page area.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell(emptyRow, LabListTableModel::Aksi));
        CreateUjiLabScreen *create = nullptr;
        // The result screen is pushed on the shell's page navigator, not on the app's own.
        QTRY_VERIFY((create = qobject_cast<CreateUjiLabScreen *>(shell->pageNavigator()->top())));
        // Its own read of the laboratories ends before the client goes.
        QTRY_VERIFY_WITH_TIMEOUT(!create->form()->laboratories().isEmpty(), 20000);
        QTRY_VERIFY(env.isIdle());
    }

    // From the "Data Hasil Lab" page on to the lab detail screen of a row:
    // the accounts the rules entitle verify there (the UPT head of the
    // sample's unit for OPT and A2 within its spread area, Pusat for A1 and
    // A2 outside it); the page reloads its list when the screen closes
    // having verified. Others only look.
    void labResultsPageLeadsToVerification_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("golongan");
        QTest::addColumn<bool>("entitled");
        QTest::newRow("UPT verifies OPT") << Roles::Upt << kOpt << true;
        QTest::newRow("UPT verifies A2 dalam") << Roles::Upt << kA2Dalam << true;
        QTest::newRow("Pusat verifies A1") << Roles::Pusat << kA1 << true;
        QTest::newRow("Regional only looks at OPT") << Roles::Regional << kOpt << false;
    }

    void labResultsPageLeadsToVerification()
    {
        QFETCH(QString, role);
        QFETCH(QString, golongan);
        QFETCH(bool, entitled);
        const auto s = sample();
        const QString idLab = labResult(golongan, s);

        DesktopEnv env(m_server->url(), m_accounts.value(role));
        DesktopShell *shell = env.openShell();
        QVERIFY(shell);
        shell->_onRouteSelected(DesktopMenuRoute::dataHasilLab);
        auto *page = shell->findChild<DataHasilLabDesktopPage *>();
        QVERIFY(page);
        UjiLabProvider &lab = *env.ujiLab;
        // Returns this test's result row, or -1; it is searched afresh each time because loading
        // pages can move rows.
        auto rowOf = [&] {
            for (int r = 0; r < page->tableModel()->rowCount(); ++r)
                if (page->tableModel()->item(r).idLab == idLab)
                    return r;
            return -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(!lab.isLoadingList() && page->tableModel()->rowCount() > 0, 20000);
        // The new result may lie beyond the first page, so pages are loaded until it appears or
        // none remain; processEvents lets the model take each page in.
        while (rowOf() < 0 && lab.hasMore()) {
            awaitTask(lab.loadMoreLabList());
            QCoreApplication::processEvents();
        }
        const int row = rowOf();
        QVERIFY(row >= 0);
        QTableView *view = page->table()->view();
        const QModelIndex index = page->table()->proxyModel()->mapFromSource(page->tableModel()->index(row, 1));
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        DesktopSlidePanel *panel = nullptr;
        QTRY_VERIFY((panel = env.app->findChild<DesktopSlidePanel *>()));
        auto *open = panel->findChild<QPushButton *>("labPanelOpenDetail");
        QVERIFY(open && open->isVisibleTo(panel));
        // The panel reads the result (its author, its sample's unit) first.
        auto *content = qobject_cast<LabDetailPanel *>(panel->child());
        QVERIFY(content);
        // The open button's text is only settled once the panel has worked out whether this
        // account may verify.
        QTRY_VERIFY_WITH_TIMEOUT(!content->isCheckingVerification(), 20000);
        QCOMPARE(open->text(), entitled ? QStringLiteral("Verifikasi Hasil") : QStringLiteral("Lihat Detail Lengkap"));
        // The screenshots are taken for one row only.
        if (role == Roles::Upt && golongan == kOpt) {
            QTest::qWait(DesktopSlidePanel::AnimationMs + 100);
            QVERIFY(env.app->grab().save(DesktopEnv::screenshotPath(QStringLiteral("data_hasil_lab_panel_upt.png"))));
        }
        QTest::mouseClick(open, Qt::LeftButton);

        // The detail screen of that row, in the page area.
        LabDetailScreen *screen = nullptr;
        QTRY_VERIFY((screen = qobject_cast<LabDetailScreen *>(shell->pageNavigator()->top())));
        QCOMPARE(screen->item().idLab.value_or(QString()), idLab);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 20000);
        // By the time the detail screen is open, the panel is gone or closing.
        QVERIFY(!env.app->findChild<DesktopSlidePanel *>() || env.app->findChild<DesktopSlidePanel *>()->isFinished());
        QPushButton *verify = shownChild<QPushButton>(screen, "verifyButton");
        QCOMPARE(verify != nullptr, entitled);
        // The row is still unverified in the table before anything is done.
        QVERIFY(!LabListTableModel::isVerified(page->tableModel()->item(row)));
        if (entitled) {
            if (role == Roles::Upt && golongan == kOpt) {
                QTest::qWait(200);
                QVERIFY(env.app->grab().save(DesktopEnv::screenshotPath(QStringLiteral("lab_detail_upt.png"))));
            }
            QTest::mouseClick(verify, Qt::LeftButton);
            AlertDialog *dialog = nullptr;
            QTRY_VERIFY((dialog = openDialog(screen)));
            QTest::mouseClick(dialog->findChild<QPushButton *>("alertAction_Verifikasi"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(snackTexts(screen).contains(QStringLiteral("Berhasil diverifikasi")), 20000);
            QTRY_VERIFY(!screen->isLoading());
            QCOMPARE(serverRecord(QStringLiteral("fit_data_laboratorium"), idLab).value("status_verifikasi").toString(),
                     QStringLiteral("Verified"));
        }

        // Back on the page: after a verification the list is read again and
        // the row reads verified.
        screen->findChild<QToolButton *>("appBarBack")->click();
        QTRY_COMPARE(shell->pageNavigator()->top(), static_cast<QWidget *>(page));
        if (entitled) {
            // After a verification the page reads its list again; the row is searched anew because
            // reloading can move it.
            QTRY_VERIFY_WITH_TIMEOUT(!lab.isLoadingList() && rowOf() >= 0 &&
                                         LabListTableModel::isVerified(page->tableModel()->item(rowOf())),
                                     20000);
        } else {
            QTRY_VERIFY(!lab.isLoadingList());
            // Without a verification the row stays unverified.
            QVERIFY(!LabListTableModel::isVerified(page->tableModel()->item(rowOf())));
        }
        QTRY_VERIFY(env.isIdle());
    }

    void workListScreenshotsAndForm()
    {
        const auto s = sample();
        labResult(kA2Luar, s);
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::User));
        auto *list = new UjiLabScreen;
        env.app->navigator()->push(list);
        env.app->resize(1366, 768);
        env.app->show();
        QVERIFY(QTest::qWaitForWindowExposed(env.app.get()));
        QTRY_VERIFY_WITH_TIMEOUT(list->tableModel()->rowCount() > 0, 20000);
        QTest::qWait(200);
        QVERIFY(env.app->grab().save(DesktopEnv::screenshotPath(QStringLiteral("lab_list.png"))));

        // "Input Hasil" opens the form; the confirmation block for A1.
        int row = -1;
        // Takes the first row without a result; the loop stops there.
        for (int r = 0; r < list->tableModel()->rowCount() && row < 0; ++r)
            if (list->tableModel()->item(r).needsResult())
                row = r;
        QVERIFY(row >= 0);
        // _openItem opens the row the way its Input Hasil action would.
        list->_openItem(list->tableModel()->item(row));
        CreateUjiLabScreen *create = nullptr;
        QTRY_VERIFY((create = qobject_cast<CreateUjiLabScreen *>(env.app->navigator()->top())));
        LabFormContent *form = create->form();
        QTRY_VERIFY(!form->laboratories().isEmpty());
        form->setOptk(true);
        form->setGolonganOptk(kA1);
        form->setKonfirmasi(true);
        form->kodeLabController()->setText(QStringLiteral("LAB-2026-00042"));
        QTest::qWait(150);
        QWidget *section = form->findChild<QWidget *>("labConfirmationSection");
        QVERIFY(section->isVisible());
        // Walks up from the form to the nearest scroll area and scrolls the confirmation section
        // into view with a 200-pixel vertical margin.
        for (QWidget *w = form; w; w = w->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(w)) {
                scroll->ensureWidgetVisible(section, 0, 200);
                break;
            }
        QTest::qWait(50);
        QVERIFY(env.app->grab().save(DesktopEnv::screenshotPath(QStringLiteral("lab_form.png"))));
        // Back without saving: no reload asked for.
        create->findChild<QToolButton *>("appBarBack")->click();
        QTRY_COMPARE(env.app->navigator()->top(), static_cast<QWidget *>(list));
        QTRY_VERIFY(env.isIdle());
    }

    void detailScreenshotAsPusat()
    {
        const auto s = sample();
        labResult(kA1, s);
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Pusat));
        LabDetailScreen *screen = openDetail(env, listItem(s.first));
        QVERIFY(screen);
        // For A1 the Pusat account is offered verification.
        QVERIFY(shownChild<QPushButton>(screen, "verifyButton"));
        QTest::qWait(200);
        QVERIFY(env.app->grab().save(DesktopEnv::screenshotPath(QStringLiteral("lab_detail_pusat.png"))));
        QTRY_VERIFY(env.isIdle());
    }

    // ---- a tapped lab result notification ----

    void openingALabResultNotificationShowsItsDetail()
    {
        const auto s = sample();
        const QString idLab = labResult(kA2Dalam, s);
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Pusat));
        VandraNotificationService service;
        sl.registerSingleton<VandraNotificationService>(&service);
        // The lab detail opener is installed on the notification host, so an opened lab_result
        // message can open the detail screen.
        AppRoutes::installLabDetailOpener(notificationHost());
        env.openShell();

        RemoteMessage message;
        message.messageId = QStringLiteral("push-lab-1");
        message.data = {{"type", "lab_result"}, {"id_lab", idLab}};
        // The message is handled as if it had been tapped; type lab_result with an id_lab leads to
        // that result's detail screen.
        service._handleMessageOpenedApp(message);
        LabDetailScreen *screen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((screen = qobject_cast<LabDetailScreen *>(env.app->navigator()->top())), 20000);
        QCOMPARE(screen->item().idLab.value_or(QString()), idLab);
        // The screen's item is found from the lab id alone, with its field record id filled in.
        QCOMPARE(screen->item().idLapangan, s.first);
        QTRY_VERIFY(!screen->isLoading());
        QCOMPARE(screen->labResult()->value("golongan_optk").toString(), kA2Dalam);
        // Leaving returns to the workspace.
        screen->findChild<QToolButton *>("appBarBack")->click();
        QTRY_VERIFY(qobject_cast<DesktopShell *>(env.app->navigator()->top()));

        // A result that is not among the loaded rows (entered after the list
        // was read, as one further down a long list would be) is read on its own.
        const auto later = sample();
        // The list is read before the later result exists, so the later id is not among the loaded
        // rows.
        awaitTask(env.ujiLab->fetchLabList(std::nullopt, true));
        const QString laterLab = labResult(kOpt, later);
        for (const LabListItemModel &item : env.ujiLab->labItems())
            QVERIFY(item.idLab != laterLab);
        LogCapture log;
        message.messageId = QStringLiteral("push-lab-2");
        message.data = {{"type", "lab_result"}, {"id_lab", laterLab}};
        service._handleMessageOpenedApp(message);
        QTRY_VERIFY_WITH_TIMEOUT((screen = qobject_cast<LabDetailScreen *>(env.app->navigator()->top())), 20000);
        QCOMPARE(screen->item().idLab.value_or(QString()), laterLab);
        // That result is read on its own, so the not-found line is not logged.
        QVERIFY(!log.contains(QStringLiteral("Item not found in list after fetch")));
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 20000);

        // A result that does not exist opens nothing.
        screen->findChild<QToolButton *>("appBarBack")->click();
        // An id that no record has.
        message.data = {{"type", "lab_result"}, {"id_lab", "zzzzzzzzzzzzzzz"}};
        service._handleMessageOpenedApp(message);
        // The not-found line is logged and the shell stays on top.
        QTRY_VERIFY(log.contains(QStringLiteral("Item not found in list after fetch")));
        QVERIFY(qobject_cast<DesktopShell *>(env.app->navigator()->top()));
        QTRY_VERIFY(env.isIdle());
    }

private:
    // A file token of the superuser for protected report files.
    QString m_fileToken()
    {
        // Asks the server for a file token as superuser; the token goes into the query of a
        // protected file download.
        return m_server->request("POST", QStringLiteral("/api/files/token"), {}, m_server->superuserToken())
            .json.value(QStringLiteral("token"))
            .toString();
    }
};

// Generates a main that creates the application object and runs every private slot in turn.
QTEST_MAIN(LabScreensTest)
#include "test_lab_screens.moc"
