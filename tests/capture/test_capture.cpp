// The capture form against a real server: creating, editing and refused
// saves through the form, its rules, the sample code, the target pest
// selector, the position button, the master data refresh, record photos,
// and the dashboard's quick action that opens the form.
#include "capture_env.h"
#include "support/file_dialog_driver.h"
#include "support/loopback_proxy.h"

#include "core/network/pb_filter.h"
#include "core/utils/image_processor.h"
#include "ui/desktop/pages/dashboard_desktop_page.h"
#include "ui/desktop/shell/desktop_shell.h"
#include "ui/desktop/widgets/desktop_elided_label.h"
#include "ui/screens/create_fit_data_lapangan_controller.h"
#include "ui/screens/create_fit_data_lapangan_screen.h"
#include "ui/screens/fit_data_lapangan_detail_screen.h"
#include "ui/widgets/common/dropdown_field.h"
#include "ui/widgets/common/file_dialogs.h"
#include "ui/widgets/common/image_view.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/common/modal_overlay.h"
#include "ui/widgets/common/progress_ring.h"
#include "ui/widgets/lapangan/create_fit_data_action_buttons.h"
#include "ui/widgets/lapangan/create_fit_data_admin_region_card.h"
#include "ui/widgets/lapangan/create_fit_data_environmental_card.h"
#include "ui/widgets/lapangan/create_fit_data_sample_card.h"
#include "ui/widgets/lapangan/fit_data_lapangan_detail_photo_widget.h"
#include "ui/widgets/lapangan/optk_target_selector_bottom_sheet.h"
#include "ui/widgets/lapangan/photo_picker.h"
#include "ui/widgets/lapangan/sync_button_widget.h"

#include <QBuffer>
#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>

namespace
{

// A picker that hands over the picture the test chose.
class FakePhotoPicker : public PhotoPicker
{
public:
    // Reports no camera and answers a camera request with no photo, so pickFile is the only way
    // this picker hands a picture over.
    bool hasCamera() const override { return false; }
    QCoro::Task<std::optional<PickedPhoto>> takePicture(QWidget *) override { co_return std::nullopt; }
    // Counts every call and returns a copy of next without clearing it, so the same picture comes
    // back on each pick until the test changes next; an empty next reads as a cancelled pick, and
    // picks lets a test see that the picker was asked at all.
    QCoro::Task<std::optional<PickedPhoto>> pickFile(QWidget *) override
    {
        ++picks;
        std::optional<PickedPhoto> copy = next;
        co_return copy;
    }
    // The picture the next pick returns; std::nullopt makes the pick behave as cancelled.
    std::optional<PickedPhoto> next;
    // Number of pickFile calls so far; the photos test compares it before and after a cancelled
    // pick.
    int picks = 0;
};

// A camera-sized JPEG with detail enough that it does not compress to
// nothing.
QByteArray largeJpeg(int width, int height)
{
    // Fills the image with 4 x 4 blocks of random colours; for 4000 x 3000 that is 1000 x 750
    // blocks, noise that keeps the JPEG above the 1,000,000 bytes the photos test checks.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    // A fixed seed gives the same picture, and so the same byte size, on every run.
    QRandomGenerator rng(42);
    for (int y = 0; y < height; y += 4) {
        for (int x = 0; x < width; x += 4)
            painter.fillRect(x, y, 4, 4, QColor::fromRgb(rng.generate() | 0xff000000));
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 95 keeps the encoded size large, so the upload path has to shrink the picture.
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// Asks for one record per page, with the filter percent-encoded into the query and the superuser
// token, and reads only totalItems; a reply without an integer totalItems gives -1, which never
// equals an expected count such as 0 or 1.
int countRecords(const QString &collection, const QString &filter)
{
    TestServer &server = TestServer::shared();
    const QString path = QStringLiteral("/api/collections/%1/records?perPage=1&filter=%2")
                             .arg(collection, QString::fromUtf8(QUrl::toPercentEncoding(filter)));
    const TestServer::Reply reply = server.request("GET", path, {}, server.superuserToken());
    return reply.json.value(QStringLiteral("totalItems")).toInt(-1);
}

// Returns the JSON body of one record, read with the superuser token so the officer's access plays
// no part.
QJsonObject fetchRecord(const QString &collection, const QString &id)
{
    TestServer &server = TestServer::shared();
    return server
        .request("GET", QStringLiteral("/api/collections/%1/records/%2").arg(collection, id), {},
                 server.superuserToken())
        .json;
}

// Builds the filter through pbFilter with the code bound to the {:c} placeholder, for counting
// rows of fit_data_lapangan by sample code.
QString byCode(const QString &code)
{
    return pbFilter(QStringLiteral("kode_sampel_lapangan = {:c}"), {{QStringLiteral("c"), code}});
}

// Same pattern as byCode, matching link and photo rows on id_data_lapangan, the record they belong
// to.
QString byRecord(const QString &id)
{
    return pbFilter(QStringLiteral("id_data_lapangan = {:id}"), {{QStringLiteral("id"), id}});
}

// The last eight digits of the current millisecond time plus a per-process counter, giving codes
// such as "T12345678-1"; the time part separates runs and the counter separates calls within one
// run.
QString uniqueCode()
{
    static int n = 0;
    return QStringLiteral("T%1-%2").arg(QDateTime::currentMSecsSinceEpoch() % 100000000).arg(++n);
}

// A field picture of sky, hills and a plot, for the screenshot.
QByteArray fieldJpeg(int width, int height)
{
    // Unlike largeJpeg this is a smooth scene: a sky gradient over the top 55 %, a hill ellipse,
    // ground from 62 % down and eight darker stripes. For height 1200 the first stripe starts at y
    // 792, is 18 px tall, and the next begins 54 px lower.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, height * 0.55);
    sky.setColorAt(0, QColor(0x6f, 0xa8, 0xdc));
    sky.setColorAt(1, QColor(0xd8, 0xec, 0xf6));
    painter.fillRect(0, 0, width, height, sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x4c, 0x8c, 0x3f));
    painter.drawEllipse(QPointF(width * 0.3, height * 0.75), width * 0.6, height * 0.3);
    painter.setBrush(QColor(0x7c, 0xb3, 0x42));
    painter.drawRect(0, int(height * 0.62), width, height);
    painter.setBrush(QColor(0x55, 0x8b, 0x2f));
    // Each stripe starts 4.5 % of the height below the previous one, from 66 % down; eight stripes
    // end near 97.5 %.
    for (int row = 0; row < 8; ++row)
        painter.drawRect(0, int(height * (0.66 + row * 0.045)), width, int(height * 0.015));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 90; this picture also goes through the photo upload path, under a .png name in one
    // test.
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

} // namespace

// Runs against the shared TestServer: initTestCase creates one officer and installs the picker
// once, and init and cleanup build and drop a fresh CaptureEnv around each test, so navigator,
// snacks and services start empty each time.
class TestCapture : public QObject
{
    Q_OBJECT

private:
    // Created once and shared by every test, so the officer's records pile up across tests; checks
    // therefore count by unique code or compare before and after.
    TestServer::Account m_officer;
    // Rebuilt by init and dropped by cleanup; the proxy tests replace it themselves so the client
    // talks through a LoopbackProxy.
    std::unique_ptr<CaptureEnv> m_env;
    // Installed as the PhotoPicker instance for the whole run; it outlives every CaptureEnv.
    FakePhotoPicker m_picker;

    // Valid only while m_env is set, that is between init and cleanup or after a test rebuilds it.
    CaptureEnv &env() { return *m_env; }

    // The capture screen pushed onto the root navigator, started.
    CreateFitDataLapanganScreen *openScreen(std::optional<FitDataLapanganModel> record = std::nullopt)
    {
        // Built in the navigator it stays in, so that it is styled once.
        auto *screen = new CreateFitDataLapanganScreen(std::move(record), env().navigator);
        // Pushed onto the root navigator, then waited on twice: first until the controller has
        // started, then until the environment is idle, each for up to 30 s; a time-out returns
        // nullptr, so callers fail on QVERIFY(screen) rather than driving a half-loaded form.
        env().navigator->push(screen);
        if (!QTest::qWaitFor([&] { return screen->controller()->hasStarted(); }, 30000))
            return nullptr;
        if (!QTest::qWaitFor([&] { return env().isIdle(); }, 30000))
            return nullptr;
        return screen;
    }

    // Everything a valid new record needs, set through the form.
    void fillForm(CreateFitDataLapanganController *c, const QString &code, const QStringList &targets)
    {
        // Temperature 29.5 and humidity 78 are typed as text; createFromDashboard and editRecord
        // later read 29.5 back from the server.
        c->suhuController()->setText(QStringLiteral("29.5"));
        c->kelembabanController()->setText(QStringLiteral("78"));
        // The rest, including the sample code and target names, is set by CaptureMasters; callers
        // pass an empty code when they want the form to generate one.
        CaptureMasters::get().fillForm(c, code, targets);
    }

private Q_SLOTS:
    // CaptureMasters::get() runs before any test, so the master data it holds is ready when the
    // first form opens.
    void initTestCase()
    {
        TestServer &server = TestServer::shared();
        CaptureMasters::get();
        m_officer = server.createAccount(QStringLiteral("UPT"));
        // Every test but photosThroughTheFileDialog picks photos through m_picker.
        PhotoPicker::setInstance(&m_picker);
    }

    // Each test gets a CaptureEnv pointed at the server and logged in as the shared officer.
    void init() { m_env = std::make_unique<CaptureEnv>(TestServer::shared().url(), m_officer); }
    void cleanup() { m_env.reset(); }
    // Removes the pointer to m_picker before the test object, which owns it, goes away.
    void cleanupTestCase() { PhotoPicker::setInstance(nullptr); }

    // Every row is fed to generateSampleCode with 5 March 2026; the expected codes show a date,
    // regency and plant prefix and a number one above the highest matching suffix, in at least
    // three digits.
    void sampleCode_data()
    {
        QTest::addColumn<QString>("kabupaten");
        QTest::addColumn<QString>("tanaman");
        QTest::addColumn<QStringList>("loaded");
        QTest::addColumn<QString>("expected");
        // Prefix for that date, KOTA SUKAMAJU and Padi - Oryza sativa: date as ddMMyyyy, "KS",
        // "PAD".
        const QString p = QStringLiteral("05032026-KS-PAD-");
        // One code has another regency part (KB) and one another date, so neither counts and
        // numbering starts at 001.
        QTest::newRow("no match") << "KOTA SUKAMAJU"
                                  << "Padi - Oryza sativa"
                                  << QStringList{QStringLiteral("05032026-KB-PAD-004"),
                                                 QStringLiteral("04032026-KS-PAD-009")}
                                  << p + "001";
        // Gaps are not filled: with 001 and 007 loaded the next is 008, the highest plus one.
        QTest::newRow("001 and 007 loaded") << "KOTA SUKAMAJU"
                                            << "Padi - Oryza sativa" << QStringList{p + "001", p + "007"} << p + "008";
        // Past 999 the number grows to four digits, 1000, rather than wrapping.
        QTest::newRow("999 loaded") << "KOTA SUKAMAJU"
                                    << "Padi - Oryza sativa" << QStringList{p + "999"} << p + "1000";
        // Suffixes "12a", empty and "x-" are skipped; only 003 counts, so the result is 004.
        QTest::newRow("malformed ignored")
            << "KOTA SUKAMAJU"
            << "Padi - Oryza sativa" << QStringList{p + "12a", p, p + "x-", p + "003"} << p + "004";
        // With nothing usable among the loaded codes, numbering starts at 001.
        QTest::newRow("only malformed") << "KOTA SUKAMAJU"
                                        << "Padi - Oryza sativa" << QStringList{p + "abc"} << p + "001";
        // KOTA SUKA MAJU, three words, still gives "KS", as the two-word name does.
        QTest::newRow("three-word regency") << "KOTA SUKA MAJU"
                                            << "Padi - Oryza sativa" << QStringList{} << p + "001";
        // A one-word regency gives its first three letters, SUK; the two-letter plant "Jo" is
        // padded with X to "JOX".
        QTest::newRow("one-word regency") << "SUKAMAJU"
                                          << "Jo" << QStringList{} << QStringLiteral("05032026-SUK-JOX-001");
        // A lower-case two-letter regency comes out upper-cased and padded, "ab" to "ABX"; "Jagung
        // - Zea mays" gives "JAG".
        QTest::newRow("short regency") << "ab"
                                       << "Jagung - Zea mays" << QStringList{}
                                       << QStringLiteral("05032026-ABX-JAG-001");
        // An empty regency or an empty plant gives an empty code, even with a matching code
        // loaded.
        QTest::newRow("empty regency") << ""
                                       << "Padi - Oryza sativa" << QStringList{p + "001"} << QString();
        QTest::newRow("empty plant") << "KOTA SUKAMAJU"
                                     << "" << QStringList{p + "001"} << QString();
    }
    // Each loaded code becomes a record with only kodeSampelLapangan set, which is all
    // generateSampleCode reads from it here.
    void sampleCode()
    {
        QFETCH(QString, kabupaten);
        QFETCH(QString, tanaman);
        QFETCH(QStringList, loaded);
        QFETCH(QString, expected);
        QList<FitDataLapanganModel> records;
        for (const QString &code : loaded) {
            FitDataLapanganModel r;
            r.kodeSampelLapangan = code;
            records << r;
        }
        // The fixed date matches the prefix p built in the data rows.
        const QDate date(2026, 3, 5);
        // Calling twice with the same list checks that generation has no memory of codes it handed
        // out before.
        QCOMPARE(CreateFitDataSampleCard::generateSampleCode(kabupaten, tanaman, date, records), expected);
        // The same day with nothing new loaded gives the same code again.
        QCOMPARE(CreateFitDataSampleCard::generateSampleCode(kabupaten, tanaman, date, records), expected);
    }

    // The field rules and the "Please fill all fields" cases: each row is
    // refused before anything reaches the server.
    void validation_data()
    {
        // Each row fills the whole form, then breaks the coordinates, the manual code or one
        // required field, and lists the error text expected under each field.
        QTest::addColumn<QString>("lat");
        QTest::addColumn<QString>("lon");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("kode");
        QTest::addColumn<QString>("drop"); // what the form lacks: provinsi, kelurahan, targets or nothing
        QTest::addColumn<QString>("latError");
        QTest::addColumn<QString>("lonError");
        QTest::addColumn<QString>("kodeError");
        QTest::addColumn<bool>("fillAll"); // "Please fill all fields" shown
        // An empty string, meaning no error text under that field.
        const QString ok;
        // Both coordinates empty give "Required"; the form-wide "Please fill all fields" snack
        // does not appear.
        QTest::newRow("empty coordinates") << ""
                                           << "" << false << ""
                                           << ""
                                           << "Required"
                                           << "Required" << ok << false;
        // Text that does not parse as a number gives "Invalid number".
        QTest::newRow("letters") << "abc"
                                 << "12x" << false << ""
                                 << ""
                                 << "Invalid number"
                                 << "Invalid number" << ok << false;
        // Just past the range, latitude 90.0001 and longitude -180.5, gives "Invalid coordinate".
        QTest::newRow("just over the bounds") << "90.0001"
                                              << "-180.5" << false << ""
                                              << ""
                                              << "Invalid coordinate"
                                              << "Invalid coordinate" << ok << false;
        // -90 and 180 are accepted, so submit reaches the completeness check; with no target pest
        // that check fails and shows the snack.
        QTest::newRow("bounds pass, no target") << "-90"
                                                << "180" << false << ""
                                                << "targets" << ok << ok << ok << true;
        // The other ends, 90 and -180, are accepted too; the province is missing this time.
        QTest::newRow("other bounds pass, no province") << "90"
                                                        << "-180" << false << ""
                                                        << "provinsi" << ok << ok << ok << true;
        // Valid coordinates with the village level cleared.
        QTest::newRow("no village") << "-6.2"
                                    << "106.8" << false << ""
                                    << "kelurahan" << ok << ok << ok << true;
        // A manual code of two spaces counts as empty: the code field shows its error and the
        // form-wide snack stays away.
        QTest::newRow("manual code empty") << "-6.2"
                                           << "106.8" << true << "  "
                                           << "" << ok << ok << "Isi kode sampel lapangan" << false;
        // With generation on, the empty code raises no code error; targets are dropped only so the
        // submit still stops before saving.
        QTest::newRow("auto mode needs no code") << "-6.2"
                                                 << "106.8" << false << ""
                                                 << "targets" << ok << ok << ok << true;
    }
    // Counts the officer's records before submit and checks afterwards that the count, the saving
    // flag and the top screen are unchanged, so every row is refused without a record being
    // created.
    void validation()
    {
        QFETCH(QString, lat);
        QFETCH(QString, lon);
        QFETCH(bool, manual);
        QFETCH(QString, kode);
        QFETCH(QString, drop);
        QFETCH(QString, latError);
        QFETCH(QString, lonError);
        QFETCH(QString, kodeError);
        QFETCH(bool, fillAll);

        CreateFitDataLapanganScreen *screen = openScreen();
        QVERIFY(screen);
        CreateFitDataLapanganController *c = screen->controller();
        // Everything is filled first with one target, so each row breaks only what it names.
        fillForm(c, QString(), CaptureMasters::get().targetNames.mid(0, 1));
        // Manual rows switch code generation off; the code text is then set only in manual mode.
        screen->sampleCard()->setAutoGenerate(!manual);
        c->kodeSampelController()->setText(manual ? kode : QString());
        c->latitudeController()->setText(lat);
        c->longitudeController()->setText(lon);
        // An empty id and name clear that region level.
        if (drop == QLatin1String("provinsi"))
            c->setProvinsi(QString(), QString());
        else if (drop == QLatin1String("kelurahan"))
            c->setKelurahan(QString(), QString());
        else if (drop == QLatin1String("targets"))
            c->setOPTTargets({});
        const int before =
            countRecords(QStringLiteral("fit_data_lapangan"), QStringLiteral("id_user = '%1'").arg(m_officer.id));
        // Only messages raised by this submit are then looked at.
        env().clearSnacks();

        // awaitTask runs the submit coroutine to its end before the checks.
        awaitTask(c->submit());

        QCOMPARE(c->latitudeController()->errorText(), latError);
        QCOMPARE(c->longitudeController()->errorText(), lonError);
        QCOMPARE(c->kodeSampelController()->errorText(), kodeError);
        QCOMPARE(env().snackTexts().contains(QStringLiteral("Please fill all fields")), fillAll);
        QVERIFY(!c->isSaving());
        QCOMPARE(countRecords(QStringLiteral("fit_data_lapangan"), QStringLiteral("id_user = '%1'").arg(m_officer.id)),
                 before);
        QCOMPARE(env().navigator->top(), screen);
    }

    // The dashboard's "Entri Sampling" opens the form in the page area;
    // saving creates the record with its two links, puts it first in the
    // list and moves on to the record's detail screen.
    void createFromDashboard()
    {
        // The desktop shell becomes the root of the navigator, and the dashboard with its quick
        // actions is shown inside it.
        auto *shell = new DesktopShell;
        env().navigator->reset(shell);
        QPushButton *tile = nullptr;
        // The tile may appear only after the shell has built its pages, so QTRY_VERIFY polls until
        // findChild finds it.
        QTRY_VERIFY((tile = shell->findChild<QPushButton *>(QStringLiteral("quickAction_entriSampling"))));
        QTest::mouseClick(tile, Qt::LeftButton);
        // The form opens in the shell's own page navigator, not on the root navigator.
        Navigator *pages = shell->pageNavigator();
        auto *screen = qobject_cast<CreateFitDataLapanganScreen *>(pages->top());
        QVERIFY2(screen, "the quick action did not open the capture form in the page area");
        QVERIFY(QTest::qWaitFor([&] { return screen->controller()->hasStarted(); }, 30000));
        QVERIFY(QTest::qWaitFor([&] { return env().isIdle(); }, 30000));
        QCOMPARE(screen->findChild<QLabel *>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Formulir Data"));
        CreateFitDataLapanganController *c = screen->controller();
        const CaptureMasters &m = CaptureMasters::get();
        // Targets 0 and 2 are chosen so the link check below can tell two specific rows from any
        // two.
        fillForm(c, QString(), {m.targetNames[0], m.targetNames[2]});
        // The generated code follows the regency and the plant.
        const QString date = QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
        // The code must start with today's date in the same ddMMyyyy form and the KB and PAD
        // parts.
        QVERIFY2(c->kodeSampelController()->text().startsWith(date + QStringLiteral("-KB-PAD-")),
                 qPrintable(c->kodeSampelController()->text()));
        const QString code = c->kodeSampelController()->text();

        // The real submit button is clicked, so its enable state and signal wiring are part of the
        // test.
        QTest::mouseClick(screen->actionButtons()->submitButton(), Qt::LeftButton);
        // Leaving the top of the page navigator marks the end of the save.
        QVERIFY(QTest::qWaitFor([&] { return pages->top() != screen; }, 30000));

        // Exactly one server row carries the generated code.
        QCOMPARE(countRecords(QStringLiteral("fit_data_lapangan"), byCode(code)), 1);
        // The new record is the first entry of the client's list.
        const FitDataLapanganModel first = env().records->records().value(0);
        QCOMPARE(first.kodeSampelLapangan, code);
        const QJsonObject row = fetchRecord(QStringLiteral("fit_data_lapangan"), first.id);
        // The server row holds the officer's user and UPT ids, the village, the ids of the chosen
        // master records, and the temperature typed in fillForm.
        QCOMPARE(row.value(QStringLiteral("id_user")).toString(), m_officer.id);
        QCOMPARE(row.value(QStringLiteral("id_upt")).toString(), m_officer.idUpt);
        QCOMPARE(row.value(QStringLiteral("id_kelurahan")).toString(), QStringLiteral("3201011001"));
        QCOMPARE(row.value(QStringLiteral("id_ekosistem")).toString(), m.ekosistemId);
        QCOMPARE(row.value(QStringLiteral("id_tanaman")).toString(), m.tanamanId);
        QCOMPARE(row.value(QStringLiteral("id_bagian_sampel")).toString(), m.bagianId);
        QCOMPARE(row.value(QStringLiteral("suhu")).toDouble(), 29.5);
        QCOMPARE(row.value(QStringLiteral("latitude")).toDouble(), -6.595038);
        // Two link rows in fit_data_opt_target, then one per chosen target id, matched on both
        // record and target.
        QCOMPARE(countRecords(QStringLiteral("fit_data_opt_target"), byRecord(first.id)), 2);
        for (int i : {0, 2}) {
            QCOMPARE(countRecords(QStringLiteral("fit_data_opt_target"),
                                  byRecord(first.id) + QStringLiteral(" && id_opt_target = '%1'").arg(m.targetIds[i])),
                     1);
        }
        // The page that replaced the form carries the new record's id in its fitDataLapanganId
        // property.
        QCOMPARE(pages->top()->property("fitDataLapanganId").toString(), first.id);
        QCOMPARE(pages->depth(), 2); // the dashboard, then the detail in the form's place
    }

    // Editing keeps the record's code, shows its names and target pests,
    // changes the server row and replaces the list entry.
    void editRecord()
    {
        // A record with targets 1 and 3 is created first, so the edit form has links to load and
        // replace.
        const CaptureMasters &m = CaptureMasters::get();
        CreateFitDataLapanganScreen *screen = openScreen();
        QVERIFY(screen);
        const QString code = uniqueCode();
        fillForm(screen->controller(), code, {m.targetNames[1], m.targetNames[3]});
        awaitTask(screen->controller()->submit());
        QVERIFY(QTest::qWaitFor([&] { return env().navigator->top() != screen; }, 30000));
        const FitDataLapanganModel created = env().records->records().value(0);
        QCOMPARE(created.kodeSampelLapangan, code);
        // The list size is kept to show that editing replaces the entry rather than adding one.
        const qsizetype listSize = env().records->records().size();

        // Pops the detail screen the save opened before pushing the edit form.
        env().navigator->pop();
        // The edit screen gets the created record; pushForResult below puts it on the navigator.
        auto *edit = new CreateFitDataLapanganScreen(created);
        QVariant result;
        bool popped = false;
        // result receives what the edit screen hands back when it is popped, and popped turns true
        // right after, which the test later waits on.
        auto wait = [&]() -> QCoro::Task<void> {
            result = co_await env().navigator->pushForResult(edit);
            popped = true;
        };
        // The task is held in waiting while the test drives the form.
        auto waiting = wait();
        QVERIFY(QTest::qWaitFor([&] { return edit->controller()->hasStarted(); }, 30000));
        CreateFitDataLapanganController *c = edit->controller();
        // Target pests come from link rows loaded after start, so the test waits until both are
        // there.
        QVERIFY(QTest::qWaitFor([&] { return c->selectedOPTTargets().size() == 2; }, 30000));
        QCOMPARE(edit->findChild<QLabel *>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Edit Sample Data"));
        QCOMPARE(c->kodeSampelController()->text(), code);
        // An edited record keeps its stored code; generation is off.
        QVERIFY(!edit->sampleCard()->autoGenerate());
        QCOMPARE(c->selectedEkosistem(), m.ekosistemName);
        QCOMPARE(c->selectedTanaman(), m.tanamanDisplay);
        QCOMPARE(c->selectedKelurahanId(), QStringLiteral("3201011001"));
        const QStringList loadedTargets = c->selectedOPTTargets();
        // Compared as sets, because the order in which the links load is not fixed here.
        QCOMPARE(QSet<QString>(loadedTargets.begin(), loadedTargets.end()),
                 QSet<QString>({m.targetNames[1], m.targetNames[3]}));
        QCOMPARE(c->latitudeController()->text(), QStringLiteral("-6.595038"));
        QCOMPARE(c->suhuController()->text(), QStringLiteral("29.5"));

        // One valid change, one temperature that does not parse, a new ecosystem and a single
        // target in place of two.
        c->latitudeController()->setText(QStringLiteral("-7.25"));
        c->suhuController()->setText(QStringLiteral("not a number"));
        c->setEkosistem(QStringLiteral("Kebun"));
        c->setOPTTargets({m.targetNames[0]});
        QTest::mouseClick(edit->actionButtons()->submitButton(), Qt::LeftButton);
        // popped turns true only once pushForResult has returned, so result is set by then.
        QVERIFY(QTest::qWaitFor([&] { return popped; }, 30000));

        const QJsonObject row = fetchRecord(QStringLiteral("fit_data_lapangan"), created.id);
        QCOMPARE(row.value(QStringLiteral("latitude")).toDouble(), -7.25);
        QCOMPARE(row.value(QStringLiteral("nama_ekosistem")).toString(), QStringLiteral("Kebun"));
        QCOMPARE(row.value(QStringLiteral("kode_sampel_lapangan")).toString(), code);
        // A temperature that is not a number is left as it was.
        QCOMPARE(row.value(QStringLiteral("suhu")).toDouble(), 29.5);
        // Only one link row remains: the links to targets 1 and 3 are gone.
        QCOMPARE(countRecords(QStringLiteral("fit_data_opt_target"), byRecord(created.id)), 1);
        // Same list size, the edited record still first with the new latitude, and the same record
        // handed back as the result.
        QCOMPARE(env().records->records().size(), listSize);
        QCOMPARE(env().records->records().value(0).id, created.id);
        QCOMPARE(env().records->records().value(0).latitude, -7.25);
        QCOMPARE(result.value<FitDataLapanganModel>().id, created.id);
    }

    // A save the server refuses keeps every typed value and says why.
    void refusedSaveKeepsForm()
    {
        // Everything is valid except the cleared ecosystem, so the save goes through the client's
        // checks and the server refuses it.
        CreateFitDataLapanganScreen *screen = openScreen();
        QVERIFY(screen);
        CreateFitDataLapanganController *c = screen->controller();
        const QString code = uniqueCode();
        fillForm(c, code, CaptureMasters::get().targetNames.mid(0, 1));
        c->setEkosistem(QString()); // a required relation
        env().clearSnacks();
        awaitTask(c->submit());

        const QStringList snacks = env().snackTexts();
        // The snack must start with "Error: " and name id_ekosistem, showing the server's reason
        // and the field it concerns.
        QVERIFY2(!snacks.isEmpty() && snacks.first().startsWith(QStringLiteral("Error: ")),
                 qPrintable(snacks.join('|')));
        QVERIFY2(snacks.first().contains(QStringLiteral("id_ekosistem")), qPrintable(snacks.first()));
        QCOMPARE(env().snackBar()->currentKind(), SnackBar::Error);
        // After the refusal the form stays on top, is no longer saving, its button is enabled
        // again and every typed value remains.
        QCOMPARE(env().navigator->top(), screen);
        QVERIFY(!c->isSaving());
        QVERIFY(screen->actionButtons()->submitButton()->isEnabled());
        QCOMPARE(c->kodeSampelController()->text(), code);
        QCOMPARE(c->latitudeController()->text(), QStringLiteral("-6.595038"));
        QCOMPARE(c->selectedKelurahanId(), QStringLiteral("3201011001"));
        QCOMPARE(int(c->selectedOPTTargets().size()), 1);
        // No row carries the code, so the refused save left nothing on the server.
        QCOMPARE(countRecords(QStringLiteral("fit_data_lapangan"), byCode(code)), 0);
    }

    // Checks that two button clicks and a direct submit call together create one record.
    void doubleClickSavesOnce()
    {
        // The env built by init is dropped first, and a new one is built that reaches the server
        // through a LoopbackProxy, which records each request.
        m_env.reset();
        LoopbackProxy proxy{QUrl(TestServer::shared().url())};
        QVERIFY(proxy.listen());
        m_env = std::make_unique<CaptureEnv>(proxy.url(), m_officer);
        CreateFitDataLapanganScreen *screen = openScreen();
        QVERIFY(screen);
        const QString code = uniqueCode();
        fillForm(screen->controller(), code, CaptureMasters::get().targetNames.mid(0, 2));
        QPushButton *save = screen->actionButtons()->submitButton();
        // Two clicks and a direct submit call, all before the save can finish; the submit task is
        // not awaited.
        QTest::mouseClick(save, Qt::LeftButton);
        QTest::mouseClick(save, Qt::LeftButton);
        screen->controller()->submit(); // a third, straight through the form
        QVERIFY(QTest::qWaitFor([&] { return env().navigator->top() != screen; }, 30000));
        // Every request the client sent is answered: a second save, sent
        // with the clicks, is done by then.
        QTRY_COMPARE_WITH_TIMEOUT(proxy.answeredCount(), int(proxy.requests().size()), 30000);
        // Exactly one create request went out, whatever the extra clicks and calls sent.
        QCOMPARE(proxy.requestsContaining(QStringLiteral("POST /api/collections/fit_data_lapangan/records")).size(), 1);
        // And the server holds exactly one row with the code.
        QCOMPARE(countRecords(QStringLiteral("fit_data_lapangan"), byCode(code)), 1);
        // Dropping the env here ends it while the proxy, which lives until the function returns,
        // is still there.
        m_env.reset();
    }

    // The record was created but its links could not be stored: the next
    // "SIMPAN" completes that record rather than creating a second sample.
    void retryAfterLinkFailureCompletesRecord()
    {
        // Same proxy setup as doubleClickSavesOnce, so the proxy can fail requests on one path.
        m_env.reset();
        LoopbackProxy proxy{QUrl(TestServer::shared().url())};
        QVERIFY(proxy.listen());
        m_env = std::make_unique<CaptureEnv>(proxy.url(), m_officer);
        CreateFitDataLapanganScreen *screen = openScreen();
        QVERIFY(screen);
        CreateFitDataLapanganController *c = screen->controller();
        const CaptureMasters &m = CaptureMasters::get();
        const QString code = uniqueCode();
        fillForm(c, code, {m.targetNames[0], m.targetNames[1]});
        // Requests to the link collection are answered with a 500 error, so the record row is
        // created but its links fail.
        proxy.addRule({QStringLiteral("/collections/fit_data_opt_target/records"), 1, LoopbackProxy::Fault::Error500});
        env().clearSnacks();
        // This submit creates the record and then fails on the links.
        awaitTask(c->submit());
        QCOMPARE(env().navigator->top(), screen);
        QVERIFY(env().snackTexts().value(0).startsWith(QStringLiteral("Error: ")));
        // The controller keeps the record it created, and the server shows exactly one row for the
        // code.
        QVERIFY(c->pendingRecord().has_value());
        QCOMPARE(countRecords(QStringLiteral("fit_data_lapangan"), byCode(code)), 1);

        // With the rule cleared, the second submit has to store the links for the kept record.
        proxy.clearRules();
        awaitTask(c->submit());
        QVERIFY(QTest::qWaitFor([&] { return env().navigator->top() != screen; }, 30000));
        // Still one row for the code, and now both links, so the retry did not create a second
        // sample.
        QCOMPARE(countRecords(QStringLiteral("fit_data_lapangan"), byCode(code)), 1);
        const FitDataLapanganModel saved = env().records->records().value(0);
        QCOMPARE(saved.kodeSampelLapangan, code);
        QCOMPARE(countRecords(QStringLiteral("fit_data_opt_target"), byRecord(saved.id)), 2);
        // Ends the env while the proxy still exists, as in doubleClickSavesOnce.
        m_env.reset();
    }

    // Drives the selector sheet alone, with five targets: two share the name "Zeta" (t3, t5), and
    // case varies so the sort and the search show.
    void selector()
    {
        QList<OPTTargetModel> all;
        const QList<QPair<QString, QString>> rows{
            {"t1", "xAB virus"}, {"t2", "Abc beetle"}, {"t3", "Zeta"}, {"t4", "abd mite"}, {"t5", "Zeta"}};
        for (const auto &[id, name] : rows) {
            OPTTargetModel t;
            t.id = id;
            t.name = name;
            t.golongan = QStringLiteral("Serangga");
            all << t;
        }
        QStringList handed;
        int calls = 0;
        // The sheet starts from the names "Zeta" and "gone", and the callback stores every list
        // handed to it and counts calls.
        auto *sheet = new OPTKTargetSelectorBottomSheet(
            env().app.get(), all, {QStringLiteral("Zeta"), QStringLiteral("gone")}, [&](const QStringList &names) {
                handed = names;
                ++calls;
            });
        sheet->open();
        // Gives the sheet time to open before it is read.
        QTest::qWait(300);
        // Two targets named alike: only the first is ticked; unknown names drop.
        QCOMPARE(sheet->selectedIds(), QStringList{QStringLiteral("t3")});
        QCOMPARE(sheet->doneButton()->text(), QStringLiteral("Selesai (1 Terpilih)"));
        // Turns a list of targets into their names, for readable comparisons.
        auto names = [](const QList<OPTTargetModel> &list) {
            QStringList out;
            for (const OPTTargetModel &t : list)
                out << t.name;
            return out;
        };
        // Sorted by character code, capitals first.
        QCOMPARE(names(sheet->shownTargets()), (QStringList{"Abc beetle", "Zeta", "Zeta", "abd mite", "xAB virus"}));
        // Typing "ab" keeps the names that contain it in either case, anywhere in the name: Abc
        // beetle, abd mite, xAB virus.
        QTest::keyClicks(sheet->searchField(), QStringLiteral("ab"));
        QCOMPARE(names(sheet->shownTargets()), (QStringList{"Abc beetle", "abd mite", "xAB virus"}));
        QCOMPARE(sheet->listView()->model()->rowCount(), 3);
        // Ticking by clicking rows.
        QListView *list = sheet->listView();
        // Row 2 is xAB virus (t1) and row 0 is Abc beetle (t2) under the filter; selectedIds keeps
        // the order of ticking after the earlier t3.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(2, 0)).center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        QCOMPARE(sheet->selectedIds(), (QStringList{"t3", "t1", "t2"}));
        QCOMPARE(sheet->doneButton()->text(), QStringLiteral("Selesai (3 Terpilih)"));
        // Clicking a ticked row again unticks it, and the count drops to 2.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        QCOMPARE(sheet->doneButton()->text(), QStringLiteral("Selesai (2 Terpilih)"));
        // A query with no match shows the optkEmpty label.
        sheet->setSearchQuery(QStringLiteral("nothing like it"));
        QVERIFY(sheet->findChild<QLabel *>(QStringLiteral("optkEmpty"))->isVisible());
        // "ab" is restored before confirming, so Zeta is hidden while it stays ticked.
        sheet->setSearchQuery(QStringLiteral("ab"));
        // Confirming hands names in the list's order, hidden ticks included.
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        QCOMPARE(calls, 1);
        // The visible xAB virus comes before the hidden Zeta in the list handed over.
        QCOMPARE(handed, (QStringList{"xAB virus", "Zeta"}));

        // Reset, then Selesai: an empty list.
        auto *again = new OPTKTargetSelectorBottomSheet(env().app.get(), all, handed,
                                                        [&](const QStringList &n) { handed = n, ++calls; });
        again->open();
        QTest::qWait(300);
        // Both handed names are ticked when the sheet opens.
        QCOMPARE(int(again->selectedIds().size()), 2);
        QTest::mouseClick(again->findChild<QPushButton *>(QStringLiteral("optkResetButton")), Qt::LeftButton);
        QCOMPARE(again->doneButton()->text(), QStringLiteral("Selesai (0 Terpilih)"));
        // After Reset, Selesai hands an empty list.
        QTest::mouseClick(again->doneButton(), Qt::LeftButton);
        QCOMPARE(handed, QStringList());
        // Confirming closes the sheet, leaving no modal overlay.
        QVERIFY(QTest::qWaitFor([&] { return ModalOverlay::topmost(env().app.get()) == nullptr; }, 3000));
    }

    // Through the form: leaving the sheet without "Selesai" changes
    // nothing; "Selesai" sets the form's list.
    void selectorFromForm()
    {
        // The form starts with only target 3, which the card's label shows as "1 Terpilih: " and
        // the name.
        const CaptureMasters &m = CaptureMasters::get();
        CreateFitDataLapanganScreen *screen = openScreen();
        QVERIFY(screen);
        CreateFitDataLapanganController *c = screen->controller();
        c->setOPTTargets({m.targetNames[3]});
        CreateFitDataEnvironmentalCard *card = screen->environmentalCard();
        QCOMPARE(card->findChild<DesktopElidedLabel *>(QStringLiteral("optTargetText"))->fullText(),
                 QStringLiteral("1 Terpilih: ") + m.targetNames[3]);
        // Clicking the card's target box opens the sheet as the topmost modal overlay.
        QTest::mouseClick(card->targetBox(), Qt::LeftButton);
        auto *sheet = qobject_cast<OPTKTargetSelectorBottomSheet *>(ModalOverlay::topmost(env().app.get()));
        QVERIFY(sheet);
        // Typing "ra" is only for the screenshot below.
        QTest::keyClicks(sheet->searchField(), QStringLiteral("ra"));
        // Waits until the panel's top edge is within the upper fifth of the window, so the sheet
        // has finished sliding in before the grab.
        QVERIFY(QTest::qWaitFor([&] { return sheet->panel()->geometry().top() < env().app->height() * 0.2; }, 2000));
        QTest::qWait(100);
        QVERIFY(env().app->grab().save(CaptureEnv::screenshotPath(QStringLiteral("capture_selector.png"))));
        // Reset and a tick change only the sheet; Escape then closes it without Selesai, and the
        // form keeps target 3 alone.
        sheet->reset();
        sheet->toggle(m.targetIds[2]);
        QTest::keyClick(sheet->searchField(), Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return ModalOverlay::topmost(env().app.get()) == nullptr; }, 3000));
        QCOMPARE(c->selectedOPTTargets(), QStringList{m.targetNames[3]});

        QTest::mouseClick(card->targetBox(), Qt::LeftButton);
        sheet = qobject_cast<OPTKTargetSelectorBottomSheet *>(ModalOverlay::topmost(env().app.get()));
        QVERIFY(sheet);
        // Target 3 is not ticked here, so it comes from what the form held when the sheet opened,
        // plus target 0 from this tick.
        sheet->toggle(m.targetIds[0]);
        QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
        // The list's order (by name), not the order of ticking.
        QCOMPARE(c->selectedOPTTargets(), (QStringList{m.targetNames[3], m.targetNames[0]}));
        QVERIFY(QTest::qWaitFor([&] { return ModalOverlay::topmost(env().app.get()) == nullptr; }, 3000));
    }

    // failure goes to the env's location service (empty means a position comes back); message is
    // the expected snack, and lat the latitude text afterwards.
    void location_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("lat");
        // A position replaces the latitude with -6.595038; every failing row keeps the 1.5 typed
        // before.
        QTest::newRow("position") << QString() << QStringLiteral("Location retrieved successfully")
                                  << QStringLiteral("-6.595038");
        // A refusal and a missing position source both give the same access-denied message.
        QTest::newRow("refused") << QStringLiteral("AccessDenied: the system refused access to the position")
                                 << QStringLiteral("Akses lokasi ditolak. Aktifkan Layanan Lokasi di Pengaturan Linux "
                                                   "(GNOME Settings -> Privacy -> Location Services).")
                                 << QStringLiteral("1.5");
        QTest::newRow("no source") << QStringLiteral("Geolocation disabled: this system has no position source")
                                   << QStringLiteral("Akses lokasi ditolak. Aktifkan Layanan Lokasi di Pengaturan "
                                                     "Linux (GNOME Settings -> Privacy -> Location Services).")
                                   << QStringLiteral("1.5");
        // Any other failure gives "Gagal mengambil lokasi: " followed by the failure text as
        // given.
        QTest::newRow("timeout") << QStringLiteral("Timeout: no position within 30 s")
                                 << QStringLiteral("Gagal mengambil lokasi: Timeout: no position within 30 s")
                                 << QStringLiteral("1.5");
    }
    // 1.5 is typed first, so the row can tell whether the position replaced the latitude.
    void location()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        QFETCH(QString, lat);
        CreateFitDataLapanganScreen *screen = openScreen();
        QVERIFY(screen);
        CreateFitDataLapanganController *c = screen->controller();
        c->latitudeController()->setText(QStringLiteral("1.5"));
        env().location->failure = failure;
        // The 200 ms delay keeps the request open long enough to check the busy state right after
        // the click.
        env().location->delayMs = 200;
        env().clearSnacks();
        QTest::mouseClick(screen->findChild<QPushButton *>(QStringLiteral("locationButton")), Qt::LeftButton);
        // Right after the click the controller is getting the location while the save button is
        // still enabled.
        QVERIFY(c->isGettingLocation());
        // Reading the position never holds up saving.
        QVERIFY(screen->actionButtons()->submitButton()->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return !c->isGettingLocation(); }, 5000));
        QCOMPARE(c->latitudeController()->text(), lat);
        QCOMPARE(env().snackTexts().value(0), message);
        // Success and failure use different snack kinds.
        QCOMPARE(env().snackBar()->currentKind(), failure.isEmpty() ? SnackBar::Success : SnackBar::Error);
        // The location request was made with a positive time-out.
        QVERIFY(env().location->lastTimeoutMs > 0);
    }

    // A failing refresh first, then one that brings in a target created on the server meanwhile.
    void masterDataRefresh()
    {
        CreateFitDataLapanganScreen *screen = openScreen();
        QVERIFY(screen);
        SyncButtonWidget *sync = screen->syncButton();
        // Hosts under .invalid never resolve, so the connection check fails and the widget reports
        // no internet.
        ConnectionService::instance().setHost(QStringLiteral("no-such-host.invalid"));
        QTest::mouseClick(sync->button(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !sync->isRunning(); }, 30000));
        // The error text shows, the error panel is visible and the button is enabled again for a
        // retry.
        QCOMPARE(sync->errorText(), QStringLiteral("Tidak ada koneksi internet"));
        QVERIFY(sync->findChild<QWidget *>(QStringLiteral("syncMasterError"))->isVisible());
        QVERIFY(sync->button()->isEnabled());

        // The host goes back to localhost before the second refresh.
        ConnectionService::instance().setHost(QStringLiteral("localhost"));
        // A target pest added on the server arrives with the refresh.
        const QString name = QStringLiteral("Refreshed pest ") + uniqueCode();
        TestServer::shared().createRecordAsSuperuser(
            QStringLiteral("fit_opt_target"),
            {{QStringLiteral("name"), name}, {QStringLiteral("golongan"), QStringLiteral("Virus")}});
        // During the refresh the button shows "Menyinkronkan..." and is disabled.
        QTest::mouseClick(sync->button(), Qt::LeftButton);
        QVERIFY(sync->isRunning());
        QCOMPARE(sync->button()->text(), QStringLiteral("Menyinkronkan..."));
        QVERIFY(!sync->button()->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return !sync->isRunning(); }, 30000));
        QCOMPARE(sync->errorText(), QString());
        QVERIFY(!sync->findChild<QWidget *>(QStringLiteral("syncMasterError"))->isVisible());
        // The target created on the server meanwhile is now known to the env's target service by
        // its name.
        QVERIFY(env().optTargets->getOPTTargetIdByName(name).has_value());
    }

    // Photos: a camera-sized JPEG goes up reduced and stamped, with a local
    // copy; deleting removes both after the confirmation; a picture that
    // cannot be decoded is refused.
    void photos()
    {
        // A record is saved through the form first, so its detail screen with the photo grid is on
        // top.
        const CaptureMasters &m = CaptureMasters::get();
        CreateFitDataLapanganScreen *screen = openScreen();
        QVERIFY(screen);
        fillForm(screen->controller(), uniqueCode(), {m.targetNames[0]});
        awaitTask(screen->controller()->submit());
        QVERIFY(QTest::qWaitFor([&] { return env().navigator->top() != screen; }, 30000));
        QWidget *detail = env().navigator->top();
        auto *grid = detail->findChild<FitDataLapanganDetailPhotoWidget *>();
        QVERIFY(grid);
        const QString recordId = grid->record().id;
        QVERIFY(!recordId.isEmpty());
        // The detail screen shows its content once the record's data are in.
        QVERIFY(QTest::qWaitFor([&] { return grid->findChild<QWidget *>(QStringLiteral("photoEmpty"))->isVisible(); },
                                30000));
        QCOMPARE(grid->findChild<QLabel *>(QStringLiteral("photoCount"))->text(), QStringLiteral("0 photos"));

        // Cancelling the picker does nothing at all.
        m_picker.next.reset();
        const int picks = m_picker.picks;
        env().clearSnacks();
        // _addPhotoFromFile is called directly and awaited, so the checks run after the whole
        // pick.
        awaitTask(grid->_addPhotoFromFile());
        // The picker was asked once, yet nothing is processing, no message shows and no photo was
        // added.
        QCOMPARE(m_picker.picks, picks + 1);
        QVERIFY(!grid->isProcessing());
        QVERIFY(env().snackTexts().isEmpty());
        QCOMPARE(int(grid->photos().size()), 0);

        // A 4000 x 3000 noise JPEG over 1 MB, named as a camera would name it.
        m_picker.next = PickedPhoto{largeJpeg(4000, 3000), QStringLiteral("IMG_0001.JPG")};
        QVERIFY(m_picker.next->bytes.size() > 1000000);
        QTest::mouseClick(grid->findChild<QPushButton *>(QStringLiteral("addPhotoFile")), Qt::LeftButton);
        // Processing starts at the click and the upload runs on, so the test waits up to 60 s for
        // it.
        QVERIFY(grid->isProcessing());
        QVERIFY(QTest::qWaitFor([&] { return !grid->isProcessing(); }, 60000));
        QCOMPARE(int(grid->photos().size()), 1);
        QCOMPARE(grid->findChild<QLabel *>(QStringLiteral("photoCount"))->text(), QStringLiteral("1 photos"));
        QVERIFY(env().snackTexts().contains(QStringLiteral("Photo uploaded successfully!")));
        const FitFotoModel photo = grid->photos().first();
        QCOMPARE(countRecords(QStringLiteral("fit_foto"), byRecord(recordId)), 1);

        // The fit_foto row's file field names the stored file, which is then downloaded from the
        // files API without a token.
        const QJsonObject row = fetchRecord(QStringLiteral("fit_foto"), photo.id);
        const QString file = row.value(QStringLiteral("file")).toString();
        const TestServer::Reply download =
            TestServer::shared().request("GET", QStringLiteral("/api/files/fit_foto/%1/%2").arg(photo.id, file));
        QCOMPARE(download.status, 200);
        // The upload is no larger than ImageProcessor::targetBytes, starts with the JPEG start
        // marker and decodes to 1024 x 768, the 4:3 shape of the 4000 x 3000 source.
        QVERIFY2(download.body.size() <= ImageProcessor::targetBytes,
                 qPrintable(QString::number(download.body.size())));
        QVERIFY(download.body.startsWith("\xff\xd8"));
        const QImage uploaded = QImage::fromData(download.body);
        QCOMPARE(uploaded.size(), QSize(1024, 768));
        // The caption box in the lower left corner, in the brand colour.
        const QColor box = uploaded.pixelColor(24, uploaded.height() - 44);
        // Each channel may differ by up to 24 from the expected value, which allows for JPEG loss.
        QVERIFY2(qAbs(box.red() - 0) < 24 && qAbs(box.green() - 59) < 24 && qAbs(box.blue() - 70) < 24,
                 qPrintable(box.name()));
        // The local copy is named after the photo id and matches the uploaded bytes exactly.
        const QString local = QDir(env().photosDir()).filePath(photo.id + QStringLiteral(".jpg"));
        QVERIFY(QFile::exists(local));
        QFile localFile(local);
        QVERIFY(localFile.open(QIODevice::ReadOnly));
        QCOMPARE(localFile.readAll(), download.body);
        localFile.close();

        // JPEG bytes under a .png name still upload, making the second photo for the deletion
        // checks.
        m_picker.next = PickedPhoto{fieldJpeg(1600, 1200), QStringLiteral("second.png")};
        awaitTask(grid->_addPhotoFromFile());
        QCOMPARE(int(grid->photos().size()), 2);
        env().clearSnacks();
        // Scrolls the grid into view and waits for thumbnails before the screenshot.
        if (auto *scroll = detail->findChild<QScrollArea *>())
            scroll->ensureWidgetVisible(grid->findChild<QWidget *>(QStringLiteral("photoGrid")), 0, 0);
        QTest::qWait(500);
        QVERIFY(env().app->grab().save(CaptureEnv::screenshotPath(QStringLiteral("record_photos.png"))));

        // A corrupt picture: a red message, nothing uploaded.
        env().clearSnacks();
        // The JPEG start marker followed by text; the explicit 24 is the whole literal, 2 marker
        // bytes and 22 characters.
        m_picker.next = PickedPhoto{QByteArray("\xff\xd8 this is not a picture", 24), QStringLiteral("broken.jpg")};
        awaitTask(grid->_addPhotoFromFile());
        QCOMPARE(int(grid->photos().size()), 2);
        // Nothing uploaded: still two photos in the grid and on the server, and an error snack.
        QCOMPARE(countRecords(QStringLiteral("fit_foto"), byRecord(recordId)), 2);
        QCOMPARE(env().snackTexts().value(0), QStringLiteral("Error uploading photo: Failed to decode image"));
        QCOMPARE(env().snackBar()->currentKind(), SnackBar::Error);

        // Declining the confirmation keeps the photo.
        QPointer<QWidget> dialog;
        // Waits for the confirmation overlay, keeps a QPointer to it and clicks the button named
        // "alertAction_" plus the label.
        auto answer = [&](const QString &button) {
            QVERIFY(QTest::qWaitFor([&] { return ModalOverlay::topmost(env().app.get()) != nullptr; }, 3000));
            dialog = ModalOverlay::topmost(env().app.get());
            auto *b = dialog->findChild<QPushButton *>(QStringLiteral("alertAction_") + button);
            QVERIFY(b);
            QTest::mouseClick(b, Qt::LeftButton);
        };
        // The i-th photo cell, or null when there is none, since QList::value gives a default for
        // an index out of range.
        auto cell = [&](int i) { return grid->findChildren<QWidget *>(QStringLiteral("photoCell")).value(i); };
        QVERIFY(cell(0) && cell(1));
        // Ids are read from the cells before any deletion, so each photo can be tracked by id as
        // the grid changes.
        const QString firstId = cell(0)->property("photoId").toString();
        const QString secondId = cell(1)->property("photoId").toString();
        // The second cell's delete is cancelled; the QPointer shows when the dialog is gone.
        QTest::mouseClick(cell(1)->findChild<QToolButton *>(QStringLiteral("photoDelete")), Qt::LeftButton);
        answer(QStringLiteral("Cancel"));
        // The dialog is deleted after its answer went to the grid.
        QVERIFY(QTest::qWaitFor([&] { return dialog.isNull(); }, 3000));
        QCOMPARE(int(grid->photos().size()), 2);

        // The other photo goes; a deletion the "Cancel" had started, sent
        // before this one, would be done when this one is.
        QTest::mouseClick(cell(0)->findChild<QToolButton *>(QStringLiteral("photoDelete")), Qt::LeftButton);
        answer(QStringLiteral("Delete"));
        // True while a photo with that id is still in the grid.
        const auto stillListed = [&](const QString &id) {
            for (const FitFotoModel &p : grid->photos())
                if (p.id == id)
                    return true;
            return false;
        };
        // Once the photo leaves the grid, its server row, its local copy and nothing else are
        // gone, and "Photo deleted" is shown.
        QVERIFY(QTest::qWaitFor([&] { return !stillListed(firstId); }, 30000));
        QCOMPARE(countRecords(QStringLiteral("fit_foto"), QStringLiteral("id = '%1'").arg(firstId)), 0);
        QCOMPARE(countRecords(QStringLiteral("fit_foto"), byRecord(recordId)), 1);
        QCOMPARE(int(grid->photos().size()), 1);
        QVERIFY(stillListed(secondId));
        QVERIFY(!QFile::exists(QDir(env().photosDir()).filePath(firstId + QStringLiteral(".jpg"))));
        QVERIFY(env().snackTexts().contains(QStringLiteral("Photo deleted")));
    }

    // The photo buttons of the record detail through the program's own file
    // dialog (no picker stand-in): it opens in an existing folder with an
    // empty name; a camera-sized JPEG typed in goes up; cancelling, a file
    // that cannot be decoded and one that cannot be read leave no button
    // busy, the last two with a red message. Without a camera the round
    // "Add Photo" action falls back to the same dialog.
    void photosThroughTheFileDialog()
    {
        // Clearing the instance makes the program's own picker and its file dialog handle picks;
        // the scope guard puts m_picker back when the function returns.
        PhotoPicker::setInstance(nullptr);
        const auto restore = qScopeGuard([this] { PhotoPicker::setInstance(&m_picker); });
        // The temporary folder and its files are removed when the function returns.
        QTemporaryDir files;
        const QString big = files.filePath(QStringLiteral("IMG_4000x3000.jpg"));
        const QString broken = files.filePath(QStringLiteral("broken.jpg"));
        const QString vanishing = files.filePath(QStringLiteral("vanishing.jpg"));
        // True only when the file opens and every byte is written.
        auto write = [](const QString &path, const QByteArray &bytes) {
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(write(big, largeJpeg(4000, 3000)));
        QVERIFY(write(broken, QByteArray("\xff\xd8 this is not a picture", 24)));

        const CaptureMasters &m = CaptureMasters::get();
        CreateFitDataLapanganScreen *screen = openScreen();
        QVERIFY(screen);
        fillForm(screen->controller(), uniqueCode(), {m.targetNames[0]});
        awaitTask(screen->controller()->submit());
        QVERIFY(QTest::qWaitFor([&] { return env().navigator->top() != screen; }, 30000));
        // The save leaves the record's detail screen on top; the test waits until it has loaded.
        auto *detail = qobject_cast<FitDataLapanganDetailScreen *>(env().navigator->top());
        QVERIFY(detail);
        auto *grid = detail->findChild<FitDataLapanganDetailPhotoWidget *>();
        const QString recordId = grid->record().id;
        QVERIFY(QTest::qWaitFor([&] { return !detail->isLoading(); }, 30000));
        auto *file = grid->findChild<QPushButton *>(QStringLiteral("addPhotoFile"));
        auto *action = detail->findChild<QPushButton *>(QStringLiteral("addPhotoAction"));
        QVERIFY(file && action);
        // "Pilih File" keeps clear of the round actions at the lower right,
        // wherever the page is scrolled.
        QWidget *floating = detail->findChild<QWidget *>(QStringLiteral("detailFloatingActions"));
        QVERIFY(floating && floating->isVisible());
        // The file button's right edge, mapped into the detail screen, must lie left of the
        // floating actions.
        QVERIFY2(
            file->mapTo(detail, QPoint(file->width(), 0)).x() < floating->x(),
            qPrintable(
                QStringLiteral("%1 >= %2").arg(file->mapTo(detail, QPoint(file->width(), 0)).x()).arg(floating->x())));
        if (auto *scroll = detail->findChild<QScrollArea *>())
            scroll->ensureWidgetVisible(file, 0, 0);
        QTest::qWait(100);
        QVERIFY(env().app->grab().save(CaptureEnv::screenshotPath(QStringLiteral("record_detail_photo_buttons.png"))));
        // Idle means both processing flags are false, both buttons are enabled and the action's
        // progress ring is hidden.
        auto notBusy = [&] {
            return !grid->isProcessing() && !detail->isProcessing() && file->isEnabled() && action->isEnabled() &&
                   !action->findChild<ProgressRing *>()->isVisible();
        };

        // Cancelled: the dialog started in an existing folder with no name.
        env().clearSnacks();
        QTest::mouseClick(file, Qt::LeftButton);
        // cancel finds the open dialog, reports the folder and name it showed, and cancels it.
        const FileDialogDriver::Shown shown = FileDialogDriver::cancel();
        QVERIFY(shown.found);
        // The folder is FileDialogs::startFolder() made absolute, it exists, and the name box is
        // empty.
        QCOMPARE(shown.directory, QDir(FileDialogs::startFolder()).absolutePath());
        QVERIFY(QFileInfo(shown.directory).isDir());
        QCOMPARE(shown.fileName, QString());
        QVERIFY(FileDialogDriver::closed());
        // QTRY_VERIFY polls, because the busy state may clear only after the cancel has been
        // handled.
        QTRY_VERIFY(notBusy());
        QVERIFY(env().snackTexts().isEmpty());

        // The 4000 x 3000 JPEG, typed in and accepted.
        QTest::mouseClick(file, Qt::LeftButton);
        // choose enters the big file's path in the dialog and accepts it.
        QVERIFY(FileDialogDriver::choose(big).found);
        // Waits for both the new photo and an idle UI, up to 60 s for the large file.
        QVERIFY(QTest::qWaitFor([&] { return grid->photos().size() == 1 && notBusy(); }, 60000));
        QVERIFY(env().snackTexts().contains(QStringLiteral("Photo uploaded successfully!")));
        QCOMPARE(grid->findChild<QLabel *>(QStringLiteral("photoCount"))->text(), QStringLiteral("1 photos"));
        QCOMPARE(countRecords(QStringLiteral("fit_foto"), byRecord(recordId)), 1);
        const QJsonObject row = fetchRecord(QStringLiteral("fit_foto"), grid->photos().first().id);
        // The stored file name ends in .jpg.
        QVERIFY(row.value(QStringLiteral("file")).toString().endsWith(QStringLiteral(".jpg")));

        // The round action, without a camera: the same dialog; a picture
        // that does not decode is refused in red.
        if (!PhotoPicker::instance().hasCamera()) {
            env().clearSnacks();
            QTest::mouseClick(action, Qt::LeftButton);
            // The round action opens the file dialog and turns its ring while the dialog is open.
            QFileDialog *dialog = FileDialogDriver::waitForDialog();
            QVERIFY(dialog);
            QVERIFY(detail->isProcessing()); // its ring turns while the dialog is open
            QVERIFY(action->findChild<ProgressRing *>()->isVisible());
            // The undecodable file gives the same red message as through the picker, and every
            // button comes back.
            QVERIFY(FileDialogDriver::choose(broken).found);
            QTRY_VERIFY_WITH_TIMEOUT(!env().snackTexts().isEmpty(), 30000);
            QCOMPARE(env().snackTexts().value(0), QStringLiteral("Error uploading photo: Failed to decode image"));
            QCOMPARE(env().snackBar()->currentKind(), SnackBar::Error);
            QTRY_VERIFY(notBusy());

            // Cancelling from the round action leaves nothing busy either.
            QTest::mouseClick(action, Qt::LeftButton);
            QVERIFY(FileDialogDriver::cancel().found);
            QTRY_VERIFY(notBusy());
        }

        // A file that is gone by the time it is read.
        QVERIFY(write(vanishing, fieldJpeg(800, 600)));
        env().clearSnacks();
        QTest::mouseClick(file, Qt::LeftButton);
        QVERIFY(FileDialogDriver::choose(vanishing).found);
        // The file is removed right after it is chosen, so the upload fails reading it.
        QVERIFY(QFile::remove(vanishing));
        QTRY_VERIFY_WITH_TIMEOUT(!env().snackTexts().isEmpty(), 30000);
        // The message starts with the file name after the usual prefix, and the grid and server
        // keep one photo.
        QVERIFY2(env().snackTexts().value(0).startsWith(QStringLiteral("Error uploading photo: vanishing.jpg: ")),
                 qPrintable(env().snackTexts().value(0)));
        QCOMPARE(env().snackBar()->currentKind(), SnackBar::Error);
        QTRY_VERIFY(notBusy());
        QCOMPARE(int(grid->photos().size()), 1);
        QCOMPARE(countRecords(QStringLiteral("fit_foto"), byRecord(recordId)), 1);
    }

    // With the server gone, a photo uploaded from this machine is shown
    // from its local copy.
    void photoFallsBackToLocalCopy()
    {
        // The widget is built straight from a record with only an id, not through a save.
        FitDataLapanganModel record;
        record.id = QStringLiteral("abcdefghij12345");
        auto *widget = new FitDataLapanganDetailPhotoWidget(record);
        QDir().mkpath(env().photosDir());
        // A 64 x 48 local copy is saved under the id of the photo named gone.
        QImage(64, 48, QImage::Format_RGB32)
            .save(QDir(env().photosDir()).filePath(QStringLiteral("zyxwvutsrq54321.jpg")));
        FitFotoModel gone;
        gone.id = QStringLiteral("zyxwvutsrq54321");
        // The file URL points at port 1 on the loopback address, where the server does not run, so
        // loading it fails.
        gone.fileName = QStringLiteral("http://127.0.0.1:1/api/files/fit_foto/zyxwvutsrq54321/a.jpg");
        // A second photo with another id and no local copy.
        FitFotoModel missing = gone;
        missing.id = QStringLiteral("nolocalcopy0000");
        widget->setPhotos({gone, missing});
        env().navigator->push(widget);
        auto view = [&](int i) {
            return widget->findChildren<QWidget *>(QStringLiteral("photoCell")).value(i)->findChild<ImageView *>();
        };
        // The first cell shows the 64 x 48 local picture; the second, with nothing to fall back
        // on, ends Failed.
        QVERIFY(QTest::qWaitFor([&] { return view(0)->state() == ImageView::State::Loaded; }, 10000));
        QCOMPARE(view(0)->image().size(), QSize(64, 48));
        QVERIFY(QTest::qWaitFor([&] { return view(1)->state() == ImageView::State::Failed; }, 10000));
    }

    // Screenshots of the empty form and the filled one.
    void screenshots()
    {
        CreateFitDataLapanganScreen *screen = openScreen();
        QVERIFY(screen);
        // A short wait lets the form draw before the grab.
        QTest::qWait(200);
        QVERIFY(env().app->grab().save(CaptureEnv::screenshotPath(QStringLiteral("capture_new.png"))));
        const CaptureMasters &m = CaptureMasters::get();
        CreateFitDataLapanganController *c = screen->controller();
        fillForm(c, QString(), {m.targetNames[0], m.targetNames[2]});
        // Through the cards: the region lists of the chosen levels load.
        QVERIFY(QTest::qWaitFor([&] { return env().isIdle(); }, 10000));
        // Loads the region lists for province 32, regency 3201 and district 320101, so each
        // level's dropdown has entries to show.
        awaitTask(env().adminRegion->fetchKabupaten(QStringLiteral("32")));
        awaitTask(env().adminRegion->fetchKecamatan(QStringLiteral("3201")));
        awaitTask(env().adminRegion->fetchKelurahan(QStringLiteral("320101")));
        QTest::qWait(200);
        // The fourth region dropdown shows PAKANSARI, and the plant dropdown shows the master
        // plant's display name.
        QCOMPARE(screen->adminRegionCard()->dropdown(3)->currentText(), QStringLiteral("PAKANSARI"));
        QCOMPARE(
            screen->environmentalCard()->findChild<DropdownField *>(QStringLiteral("dropdownInang"))->currentText(),
            m.tanamanDisplay);
        QVERIFY(env().app->grab().save(CaptureEnv::screenshotPath(QStringLiteral("capture_filled.png"))));
    }
};

// QTEST_MAIN builds the application and runs the slots: initTestCase, then init, the test and
// cleanup for each test, then cleanupTestCase.
QTEST_MAIN(TestCapture)
#include "test_capture.moc"
