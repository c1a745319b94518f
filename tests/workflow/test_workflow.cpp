// The surveillance workflow from sample to verified report, through the
// real screens of one running application against one real server with the
// demo data, one account after another:
//
//   1. a field officer captures a sample with two target pests and adds a
//      photo through the file dialog; it is listed in "My Sampling";
//   2. a laboratory account enters, from "Data Hasil Lab", an OPT result
//      for one pest and an A1 result for the other, each with a report file;
//   3. the UPT head verifies the OPT result and Pusat the A1 result, each
//      from the row's detail; Pusat receives the push message and its
//      notification card opens "Daftar Uji Lab";
//   4. the map pin, the dashboard figures, the monitoring row, the workbook
//      and the PDF report show the verified result;
//   5. the laboratory can no longer change it.
//
// The application starts as main() starts it (service registry, push over
// the server's realtime channel, splash, login screen). Only the position
// source is a stand-in; this machine has none. Each step checks what the
// window shows and what the server holds, and writes a screenshot
// (build/screenshots/workflow_*.png).
#include "workflow_user.h"

#include "support/await_task.h"
#include "support/fake_location.h"
#include "support/test_server.h"

#include "app/my_app.h"
#include "app/start_up.h"
#include "core/di/injection.h"
#include "core/network/pb_filter.h"
#include "core/services/push_messaging.h"
#include "core/services/realtime_push_messaging.h"
#include "core/utils/settings.h"
#include "providers/auth_provider.h"
#include "providers/notification_provider.h"
#include "providers/uji_lab_provider.h"
#include "ui/desktop/pages/dashboard_desktop_page.h"
#include "ui/desktop/pages/data_hasil_lab_desktop_page.h"
#include "ui/desktop/pages/lab_detail_panel.h"
#include "ui/desktop/pages/monitoring_pusat_desktop_page.h"
#include "ui/desktop/pages/my_sampling_desktop_page.h"
#include "ui/desktop/pages/peta_sebar_desktop_page.h"
#include "ui/desktop/shell/desktop_shell.h"
#include "ui/desktop/widgets/desktop_data_table.h"
#include "ui/screens/create_fit_data_lapangan_controller.h"
#include "ui/screens/create_fit_data_lapangan_screen.h"
#include "ui/screens/fit_data_lapangan_detail_screen.h"
#include "ui/screens/lab/create_uji_lab_screen.h"
#include "ui/screens/lab/lab_detail_screen.h"
#include "ui/screens/lab/uji_lab_screen.h"
#include "ui/screens/login_screen.h"
#include "ui/screens/notification_screen.h"
#include "ui/widgets/common/switch_row.h"
#include "ui/widgets/common/tile_map_view.h"
#include "ui/widgets/lab/lab_form_content.h"
#include "ui/widgets/lab/lab_list_table_model.h"
#include "ui/widgets/lab/lab_text_field.h"
#include "ui/widgets/lapangan/create_fit_data_action_buttons.h"
#include "ui/widgets/lapangan/create_fit_data_admin_region_card.h"
#include "ui/widgets/lapangan/create_fit_data_environmental_card.h"
#include "ui/widgets/lapangan/fit_data_lapangan_detail_photo_widget.h"
#include "ui/widgets/lapangan/optk_target_selector_bottom_sheet.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace WorkflowUser;

// Stops the running test function when a helper it called failed.
#define STEP(call)                                                                                                     \
    do {                                                                                                               \
        call;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

namespace
{

const QString OptPest = QStringLiteral("Aphelenchoides besseyi"); // found as "OPT"
const QString A1Pest = QStringLiteral("Trogoderma granarium");    // found as "A1"
const QString Laboratory = QStringLiteral("BBKHIT Jawa Barat");   // the demo unit's laboratory
// The button of a row's slide panel that leads to the lab detail screen.
const QString MayVerify = QStringLiteral("Verifikasi Hasil");
const QString ViewOnly = QStringLiteral("Lihat Detail Lengkap");
constexpr double SiteLatitude = -6.4731;
constexpr double SiteLongitude = 106.8712;

struct Person {
    QString role;
    QString email;
    QString password;
    QString name;
    QString id;
};

QString screenshotPath(const QString &name)
{
    const QString folder = QStringLiteral(TORVELA_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder + QStringLiteral("/workflow_") + name + QStringLiteral(".png");
}

// A field picture of a camera's size, sky over a rice field.
QByteArray fieldPhotoJpeg()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 1600);
    sky.setColorAt(0, QColor(0x6f, 0xa8, 0xdc));
    sky.setColorAt(1, QColor(0xd8, 0xec, 0xf6));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x7c, 0xb3, 0x42));
    painter.drawRect(0, 1800, 4000, 1200);
    painter.setBrush(QColor(0x55, 0x8b, 0x2f));
    for (int row = 0; row < 10; ++row)
        painter.drawRect(0, 1900 + row * 110, 4000, 40);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// A one-page laboratory report.
QByteArray reportPdf(const QString &title)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(title);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    painter.drawText(QRect(0, 0, writer.width(), 800), Qt::AlignLeft, title);
    painter.end();
    return bytes;
}

// A scanned laboratory report: a picture.
QByteArray reportJpeg(const QString &title)
{
    QImage image(1240, 1754, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 28));
    painter.drawText(QRect(80, 80, 1080, 200), Qt::AlignLeft, title);
    for (int line = 0; line < 30; ++line)
        painter.fillRect(80, 320 + line * 40, 900 - (line % 4) * 120, 8, QColor(0x60, 0x60, 0x60));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 92);
    return bytes;
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// The demo accounts the seed wrote, by e-mail address.
QHash<QString, Person> demoAccounts(const QString &dataDir)
{
    QHash<QString, Person> accounts;
    QFile file(dataDir + QStringLiteral("/demo-credentials.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return accounts;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('#')) || line.trimmed().isEmpty())
            continue;
        const QStringList parts = line.split(QLatin1Char('\t'));
        if (parts.size() >= 4)
            accounts.insert(parts[1], Person{parts[0], parts[1], parts[2], parts[3], {}});
    }
    return accounts;
}

QString run(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(120000))
        qWarning("%s did not finish", qPrintable(program));
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput()) + QString::fromUtf8(process.readAllStandardError());
}

} // namespace

class WorkflowTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestServer> m_server;
    FakeLocationService m_location;
    QPointer<MyApp> m_app;
    Person m_officer, m_lab, m_uptHead, m_pusat;
    QString m_home;
    bool m_stopped = false; // a step failed: the ones after it cannot run

    // What the scenario learns on the way.
    QString m_code;                      // the sample code the form generated
    QString m_recordId;                  // the field record on the server
    int m_a1Before = -1;                 // verified A1 findings before the scenario
    QHash<QString, QString> m_resultIds; // lab result id by pest name

    // -- the server, as the scenario's referee ---------------------------

    QList<QJsonObject> serverList(const QString &collection, const QString &filter)
    {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("filter"), filter);
        query.addQueryItem(QStringLiteral("perPage"), QStringLiteral("200"));
        const TestServer::Reply reply = m_server->request(
            "GET", QStringLiteral("/api/collections/%1/records?%2").arg(collection, query.toString(QUrl::FullyEncoded)),
            {}, m_server->superuserToken());
        QList<QJsonObject> items;
        for (const QJsonValue &v : reply.json.value(QStringLiteral("items")).toArray())
            items << v.toObject();
        return items;
    }

    QJsonObject serverRecord(const QString &collection, const QString &id)
    {
        return m_server
            ->request("GET", QStringLiteral("/api/collections/%1/records/%2").arg(collection, id), {},
                      m_server->superuserToken())
            .json;
    }

    int serverA1Count()
    {
        return serverRecord(QStringLiteral("fit_dashboard_view"), QStringLiteral("dashboard"))
            .value(QStringLiteral("total_a1"))
            .toInt(-1);
    }

    QString resultFilter() const
    {
        return pbFilter(QStringLiteral("id_data_lapangan = {:id}"), {{QStringLiteral("id"), m_recordId}});
    }

    // -- the window -------------------------------------------------------

    Navigator *rootNavigator() const { return m_app ? AppScope::navigatorKey() : nullptr; }
    QWidget *rootTop() const { return rootNavigator() ? rootNavigator()->top() : nullptr; }
    DesktopShell *shell() const { return qobject_cast<DesktopShell *>(rootTop()); }
    Navigator *pages() const { return shell() ? shell()->pageNavigator() : nullptr; }
    template <typename T> T *pageTop() const { return pages() ? qobject_cast<T *>(pages()->top()) : nullptr; }

    // The window as it looks now, once short animations (switches, slide
    // panels) have run their course: the scenario moves faster than they do.
    void screenshot(const QString &name)
    {
        QTest::qWait(300);
        QVERIFY(m_app->grab().save(screenshotPath(name)));
    }

    // Signs in on the login screen and waits for the workspace.
    void signIn(const Person &person)
    {
        auto *login = qobject_cast<LoginScreen *>(rootTop());
        QVERIFY2(
            QTest::qWaitFor([&] { return (login = qobject_cast<LoginScreen *>(rootTop())) != nullptr; }, NetworkWaitMs),
            "the login screen is not shown");
        STEP(type(login->findChild<LabeledTextField *>(QStringLiteral("emailField")), person.email));
        STEP(type(login->findChild<LabeledTextField *>(QStringLiteral("passwordField")), person.password));
        STEP(click(login->findChild<QPushButton *>(QStringLiteral("signInButton"))));
        QVERIFY2(QTest::qWaitFor([&] { return shell() != nullptr; }, NetworkWaitMs),
                 qPrintable(QStringLiteral("%1 could not sign in").arg(person.email)));
        // The user card names who is signed in.
        auto *name = waitFor<QLabel>(shell(), QStringLiteral("drawerName"));
        QVERIFY(name);
        QTRY_COMPARE_WITH_TIMEOUT(name->text(), person.name, NetworkWaitMs);
        QCOMPARE(shell()->findChild<QLabel *>(QStringLiteral("drawerRole"))->text(), person.role);
    }

    // Logout from the sidebar, confirmed; back on the login screen.
    void logout()
    {
        QVERIFY(shell());
        STEP(click(shell()->findChild<QPushButton *>(QStringLiteral("sidebar_logout"))));
        QVERIFY(answerAlert(m_app, QStringLiteral("Logout")));
        QVERIFY(QTest::qWaitFor([&] { return qobject_cast<LoginScreen *>(rootTop()) != nullptr; }, NetworkWaitMs));
        QVERIFY(!sl.get<AuthProvider>().isAuthenticated());
    }

    // A page of the workspace from the sidebar.
    template <typename Page> Page *openPage(const QString &route)
    {
        QPushButton *entry = shell() ? shell()->findChild<QPushButton *>(QStringLiteral("sidebar_") + route) : nullptr;
        if (!entry || !entry->isVisible()) {
            QTest::qFail(qPrintable(QStringLiteral("no sidebar entry %1").arg(route)), __FILE__, __LINE__);
            return nullptr;
        }
        click(entry);
        Page *page = nullptr;
        (void)QTest::qWaitFor([&] { return (page = pageTop<Page>()) != nullptr; }, NetworkWaitMs);
        if (!page)
            QTest::qFail(qPrintable(QStringLiteral("the page %1 did not open").arg(route)), __FILE__, __LINE__);
        return page;
    }

    // The rows of "Data Hasil Lab" for the scenario's sample, once listed.
    QList<int> labRowsOfSample(DataHasilLabDesktopPage *page, int expected = 2)
    {
        QList<int> found;
        (void)QTest::qWaitFor(
            [&] {
                found.clear();
                const QList<QStringList> shown = rows(page->table()->view());
                for (int r = 0; r < shown.size(); ++r) {
                    if (shown[r].value(LabListTableModel::IdSampel) == m_code)
                        found << r;
                }
                return found.size() == expected;
            },
            NetworkWaitMs);
        return found;
    }

    int labRowOf(DataHasilLabDesktopPage *page, const QString &pest)
    {
        const QList<QStringList> shown = rows(page->table()->view());
        for (int r : labRowsOfSample(page)) {
            if (shown[r].value(LabListTableModel::TargetOptk) == pest)
                return r;
        }
        return -1;
    }

    // Enters one lab result on the "Update Hasil Lab" screen opened from
    // the row of `pest`, with `report` through the file dialog.
    void enterLabResult(const QString &pest, bool optk, const QString &golongan, const QString &report)
    {
        auto *page = pageTop<DataHasilLabDesktopPage>();
        QVERIFY(page);
        const int row = labRowOf(page, pest);
        QVERIFY2(row >= 0, qPrintable(pest + QStringLiteral(" is not listed for the sample")));
        QCOMPARE(rows(page->table()->view()).value(row).value(LabListTableModel::HasilAnalisa), QStringLiteral("-"));
        STEP(clickCell(page->table()->view(), row, LabListTableModel::Aksi));
        CreateUjiLabScreen *screen = nullptr;
        QVERIFY2(QTest::qWaitFor([&] { return (screen = pageTop<CreateUjiLabScreen>()) != nullptr; }, 5000),
                 "the row's action did not open the lab result screen");
        LabFormContent *form = screen->form();

        QVERIFY(!choose(form->findChild<DropdownField *>(QStringLiteral("labPengujiField")), Laboratory).isEmpty());
        STEP(type(form->kodeLabController(), QStringLiteral("LAB-%1").arg(golongan.left(2))));
        if (optk)
            STEP(click(form->findChild<SwitchRow *>(QStringLiteral("optkSwitch"))));
        QCOMPARE(form->optk(), optk);
        STEP(click(form->findChild<SwitchRow *>(QStringLiteral("hasilCekSwitch"))));
        QVERIFY(form->hasilCek());
        STEP(type(form->namaOptkController(), pest));
        if (optk) {
            QCOMPARE(choose(form->findChild<DropdownField *>(QStringLiteral("golonganOptkField")), golongan), golongan);
            QCOMPARE(form->golonganOptk(), golongan);
        }
        QVERIFY(
            !choose(form->findChild<DropdownField *>(QStringLiteral("metodeUjiField")), QStringLiteral("Real-Time PCR"))
                 .isEmpty());
        if (form->showKonfirmasiBlock())
            STEP(type(form->alasanController(), QStringLiteral("Hasil uji mandiri sudah meyakinkan")));
        STEP(type(form->verifikatorController(), m_lab.name));

        const FileDialogDriver::Shown dialog =
            clickAndChooseFile(form->findChild<QPushButton *>(QStringLiteral("pickLhuButton")), report);
        QVERIFY2(dialog.found, "the report button opened no file dialog");
        QVERIFY2(QTest::qWaitFor([&] { return form->testReportBytes().has_value(); }, 10000),
                 "the chosen report was not taken");
        QCOMPARE(form->testReportName(), QFileInfo(report).fileName());
        screenshot(QStringLiteral("2_lab_form_") + golongan.left(2));

        STEP(click(form->findChild<QPushButton *>(QStringLiteral("simpanButton"))));
        QPointer<CreateUjiLabScreen> guard(screen);
        QVERIFY2(
            QTest::qWaitFor([&] { return guard.isNull() || pageTop<CreateUjiLabScreen>() == nullptr; }, NetworkWaitMs),
            qPrintable(QStringLiteral("the result was not saved: %1").arg(snacks(m_app).join(QStringLiteral("; ")))));

        // The list comes back with the result in the row.
        page = pageTop<DataHasilLabDesktopPage>();
        QVERIFY(page);
        auto resultShown = [&] {
            const QString shown =
                rows(page->table()->view()).value(labRowOf(page, pest)).value(LabListTableModel::HasilAnalisa);
            return !shown.isEmpty() && shown != QStringLiteral("-");
        };
        QTRY_VERIFY_WITH_TIMEOUT(resultShown(), NetworkWaitMs);

        // The server holds it, with the report file, waiting for verification.
        const QList<QJsonObject> results = serverList(
            QStringLiteral("fit_data_laboratorium"), resultFilter() + QStringLiteral(" && nama_optk = '%1'").arg(pest));
        QCOMPARE(results.size(), 1);
        const QJsonObject result = results.first();
        QCOMPARE(result.value(QStringLiteral("id_user")).toString(), m_lab.id);
        QCOMPARE(result.value(QStringLiteral("golongan_optk")).toString(), golongan);
        QCOMPARE(result.value(QStringLiteral("status_verifikasi")).toString(), QStringLiteral("Pending"));
        QCOMPARE(result.value(QStringLiteral("hasil_cek")).toBool(), true);
        QVERIFY(!result.value(QStringLiteral("lhu_mandiri_rujukan")).toString().isEmpty());
        m_resultIds.insert(pest, result.value(QStringLiteral("id")).toString());
    }

    // Opens the detail of the row of `pest` from "Data Hasil Lab": the slide
    // panel of the row, then the lab detail screen through its button, whose
    // text says whether the signed-in role may verify the result.
    LabDetailScreen *openLabDetail(const QString &pest, const QString &expectedButton)
    {
        auto *page = pageTop<DataHasilLabDesktopPage>();
        if (!page)
            return nullptr;
        const int row = labRowOf(page, pest);
        if (row < 0)
            return nullptr;
        // The panel of a row opened before slides out for a moment after it
        // closed: the button looked for is that of the new one.
        (void)QTest::qWaitFor([&] { return !visibleChild<QPushButton>(m_app, QStringLiteral("labPanelOpenDetail")); },
                              NetworkWaitMs);
        clickCell(page->table()->view(), row, LabListTableModel::TargetOptk);
        // The slide panel "Detail Hasil Lab" offers the full detail.
        QPushButton *open = waitFor<QPushButton>(m_app, QStringLiteral("labPanelOpenDetail"), 5000);
        if (!open)
            return nullptr;
        // It reads the result (who entered it, its sample's unit) before it
        // offers verification.
        auto *panel = qobject_cast<LabDetailPanel *>(open->parentWidget());
        (void)QTest::qWaitFor([&] { return panel && !panel->isCheckingVerification(); }, NetworkWaitMs);
        if (open->text() != expectedButton) {
            QTest::qFail(qPrintable(QStringLiteral("the panel offers \"%1\"").arg(open->text())), __FILE__, __LINE__);
            return nullptr;
        }
        click(open);
        LabDetailScreen *screen = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                screen = qobject_cast<LabDetailScreen *>(rootTop());
                if (!screen)
                    screen = pageTop<LabDetailScreen>();
                return screen && !screen->isLoading();
            },
            NetworkWaitMs);
        return screen;
    }

    // Verifies the result on the open detail screen and leaves it.
    void verifyOn(LabDetailScreen *screen)
    {
        QVERIFY(screen);
        STEP(click(visibleChild<QPushButton>(screen, QStringLiteral("verifyButton"))));
        QVERIFY(answerAlert(m_app, QStringLiteral("Verifikasi")));
        QTRY_VERIFY_WITH_TIMEOUT(screen->statusVerifikasi() == QStringLiteral("Verified") && !screen->isLoading(),
                                 NetworkWaitMs);
        QVERIFY(snacks(m_app).contains(QStringLiteral("Berhasil diverifikasi")));
        auto *chip = visibleChild<QLabel>(screen, QStringLiteral("statusChip"));
        QVERIFY(chip);
        QCOMPARE(chip->text(), QStringLiteral("VERIFIED"));
        // Verified: nothing more to decide here.
        QVERIFY(!visibleChild<QPushButton>(screen, QStringLiteral("verifyButton")));
        QVERIFY(!visibleChild<QPushButton>(screen, QStringLiteral("needsRevisionButton")));
    }

    void leaveDetail(LabDetailScreen *screen)
    {
        QPointer<LabDetailScreen> guard(screen);
        QTest::keyClick(screen, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return guard.isNull() || !guard->isVisible(); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return pageTop<DataHasilLabDesktopPage>() != nullptr; }, 5000));
    }

    QString dashboardFigure(const QString &card)
    {
        auto *page = pageTop<DashboardDesktopPage>();
        QWidget *frame = page ? page->findChild<QWidget *>(QStringLiteral("card_") + card) : nullptr;
        auto *value = frame ? frame->findChild<QLabel *>(QStringLiteral("cardValue")) : nullptr;
        return value ? value->text() : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_home = QDir::homePath();
        m_server = std::make_unique<TestServer>(
            TestServer::Options{{QStringLiteral("--no-regions"), QStringLiteral("--records"), QStringLiteral("40")}});
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "poppler-utils is needed (scripts/setup installs it)");

        // The demo unit's officer, its head and central staff from the seed;
        // a second officer of the unit works in its laboratory.
        const QHash<QString, Person> demo = demoAccounts(m_server->dataDir());
        m_officer = demo.value(QStringLiteral("user@torvela.test"));
        m_uptHead = demo.value(QStringLiteral("upt@torvela.test"));
        m_pusat = demo.value(QStringLiteral("pusat@torvela.test"));
        QVERIFY2(!m_officer.password.isEmpty() && !m_uptHead.password.isEmpty() && !m_pusat.password.isEmpty(),
                 "the seed wrote no demo credentials");
        for (Person *p : {&m_officer, &m_uptHead, &m_pusat}) {
            const QList<QJsonObject> users = serverList(
                QStringLiteral("users"), pbFilter(QStringLiteral("email = {:e}"), {{QStringLiteral("e"), p->email}}));
            QCOMPARE(users.size(), 1);
            p->id = users.first().value(QStringLiteral("id")).toString();
        }
        const QJsonObject officer = serverRecord(QStringLiteral("users"), m_officer.id);
        const TestServer::Account lab =
            m_server->createAccount(QStringLiteral("User"), officer.value(QStringLiteral("id_upt")).toString(),
                                    officer.value(QStringLiteral("id_regional")).toString());
        m_lab = Person{QStringLiteral("User"), lab.email, lab.password,
                       lab.record.value(QStringLiteral("name")).toString(), lab.id};

        // The position source of this machine: the sampling site.
        m_location.position = GeoPosition{SiteLatitude, SiteLongitude, 8};
        sl.registerSingleton<LocationService>(&m_location);

        // The application, started as main() starts it.
        qputenv("POCKETBASE_URL", m_server->url().toUtf8());
        m_app = awaitTask(startApplication());
        QVERIFY2(m_app, "the application did not start");
        m_app->resize(1366, 768);
        QVERIFY(QTest::qWaitForWindowExposed(m_app));
    }

    void init()
    {
        if (m_stopped)
            QSKIP("an earlier step failed");
    }

    void cleanup()
    {
        if (QTest::currentTestFailed()) {
            m_stopped = true;
            if (m_app)
                m_app->grab().save(
                    screenshotPath(QStringLiteral("failed_") + QString::fromLatin1(QTest::currentTestFunction())));
        }
    }

    void cleanupTestCase()
    {
        if (m_app)
            delete m_app.data();
    }

    // 1. The officer signs in, captures a sample with two target pests from
    // the dashboard's quick action, adds a photo from a file, and finds the
    // sample in "My Sampling".
    void step1_officerCapturesASample()
    {
        STEP(signIn(m_officer));
        DashboardDesktopPage *dashboard = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (dashboard = pageTop<DashboardDesktopPage>()) != nullptr; }, 5000));
        // The dashboard shows the server's count of verified A1 findings.
        m_a1Before = serverA1Count();
        QTRY_COMPARE_WITH_TIMEOUT(dashboardFigure(QStringLiteral("totalA1")), QString::number(m_a1Before),
                                  NetworkWaitMs);

        STEP(click(dashboard->findChild<QPushButton *>(QStringLiteral("quickAction_entriSampling"))));
        CreateFitDataLapanganScreen *form = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (form = pageTop<CreateFitDataLapanganScreen>()) != nullptr; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return form->environmentalCard() && form->adminRegionCard(); }, 5000));
        CreateFitDataLapanganController *c = form->controller();

        // The position from the location button, the weather typed in.
        STEP(click(form->findChild<QPushButton *>(QStringLiteral("locationButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(!c->latitudeController()->text().isEmpty(), 10000);
        QCOMPARE(c->latitudeController()->text().toDouble(), SiteLatitude);
        QCOMPARE(c->longitudeController()->text().toDouble(), SiteLongitude);
        STEP(type(c->suhuController(), QStringLiteral("28.5")));
        STEP(type(c->kelembabanController(), QStringLiteral("81")));

        // Region, environment and the two target pests.
        CreateFitDataAdminRegionCard *region = form->adminRegionCard();
        QVERIFY(!choose(region->dropdown(0), QStringLiteral("Jawa Barat")).isEmpty());
        QVERIFY(!choose(region->dropdown(1), QStringLiteral("Bogor")).isEmpty());
        QVERIFY(!choose(region->dropdown(2), QStringLiteral("Cibinong")).isEmpty());
        QVERIFY(!choose(region->dropdown(3), QStringLiteral("Pondok Rajeg")).isEmpty());
        CreateFitDataEnvironmentalCard *environment = form->environmentalCard();
        QVERIFY(!choose(environment->findChild<DropdownField *>(QStringLiteral("dropdownEkosistem")),
                        QStringLiteral("Lahan Sawah"))
                     .isEmpty());
        QCOMPARE(choose(environment->findChild<DropdownField *>(QStringLiteral("dropdownInang")),
                        QStringLiteral("Padi - lokal")),
                 QStringLiteral("Padi - lokal"));
        QVERIFY(!choose(environment->findChild<DropdownField *>(QStringLiteral("dropdownBagianSampel")),
                        QStringLiteral("Daun"))
                     .isEmpty());
        STEP(click(environment->targetBox()));
        auto *sheet = waitFor<OPTKTargetSelectorBottomSheet>(m_app, QStringLiteral("optkSelectorSheet"), 5000);
        QVERIFY(sheet);
        for (const QString &pest : {OptPest, A1Pest}) {
            STEP(type(sheet->searchField(), pest));
            QListView *list = sheet->listView();
            QTRY_COMPARE(list->model()->rowCount(), 1);
            const QModelIndex first = list->model()->index(0, 0);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
        }
        QCOMPARE(sheet->doneButton()->text(), QStringLiteral("Selesai (2 Terpilih)"));
        STEP(click(sheet->doneButton()));
        QTRY_COMPARE(c->selectedOPTTargets().size(), 2);

        // The code the sample card generated: date, regency, plant, number.
        m_code = c->kodeSampelController()->text();
        QVERIFY2(m_code.startsWith(QDate::currentDate().toString(QStringLiteral("ddMMyyyy")) + QLatin1Char('-')),
                 qPrintable(m_code));
        screenshot(QStringLiteral("1_capture_form"));

        // SIMPAN: the record's detail takes the form's place.
        STEP(click(form->actionButtons()->submitButton()));
        FitDataLapanganDetailScreen *detail = nullptr;
        QVERIFY2(QTest::qWaitFor([&] { return (detail = pageTop<FitDataLapanganDetailScreen>()) != nullptr; },
                                 NetworkWaitMs),
                 qPrintable(snacks(m_app).join(QStringLiteral("; "))));
        const QList<QJsonObject> records =
            serverList(QStringLiteral("fit_data_lapangan"),
                       pbFilter(QStringLiteral("kode_sampel_lapangan = {:k}"), {{QStringLiteral("k"), m_code}}));
        QCOMPARE(records.size(), 1);
        const QJsonObject record = records.first();
        m_recordId = record.value(QStringLiteral("id")).toString();
        QCOMPARE(record.value(QStringLiteral("id_user")).toString(), m_officer.id);
        QCOMPARE(record.value(QStringLiteral("latitude")).toDouble(), SiteLatitude);
        QCOMPARE(record.value(QStringLiteral("nama_tanaman")).toString(), QStringLiteral("Padi - lokal"));
        QCOMPARE(record.value(QStringLiteral("suhu")).toDouble(), 28.5);
        QCOMPARE(serverList(QStringLiteral("fit_data_opt_target"), resultFilter()).size(), 2);

        // A photo from the pictures folder through the file dialog.
        auto *photos = detail->findChild<FitDataLapanganDetailPhotoWidget *>();
        QVERIFY(photos);
        QTRY_VERIFY_WITH_TIMEOUT(visibleChild<QWidget>(photos, QStringLiteral("photoEmpty")), NetworkWaitMs);
        const QString picture = writeFile(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) +
                                              QStringLiteral("/sawah_cibinong.jpg"),
                                          fieldPhotoJpeg());
        const FileDialogDriver::Shown dialog =
            clickAndChooseFile(photos->findChild<QPushButton *>(QStringLiteral("addPhotoFile")), picture);
        QVERIFY2(dialog.found, "\"Pilih File\" opened no file dialog");
        QCOMPARE(dialog.directory, QFileInfo(picture).absolutePath());
        QTRY_COMPARE_WITH_TIMEOUT(photos->findChild<QLabel *>(QStringLiteral("photoCount"))->text(),
                                  QStringLiteral("1 photos"), 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!photos->isProcessing(), 10000);
        QVERIFY(snacks(m_app).contains(QStringLiteral("Photo uploaded successfully!")));
        // The server keeps the picture reduced to 1024 x 768 and stamped.
        const QList<QJsonObject> fotos = serverList(QStringLiteral("fit_foto"), resultFilter());
        QCOMPARE(fotos.size(), 1);
        const TestServer::Reply stored =
            m_server->request("GET", QStringLiteral("/api/files/fit_foto/%1/%2")
                                         .arg(fotos.first().value(QStringLiteral("id")).toString(),
                                              fotos.first().value(QStringLiteral("file")).toString()));
        QCOMPARE(stored.status, 200);
        QCOMPARE(QImage::fromData(stored.body).size(), QSize(1024, 768));
        scrollTo(photos->findChild<QWidget *>(QStringLiteral("photoGrid")));
        screenshot(QStringLiteral("1_sample_detail"));

        // "My Sampling" lists the sample.
        auto *mySampling = openPage<MySamplingDesktopPage>(QStringLiteral("mySampling"));
        QVERIFY(mySampling);
        auto *table = mySampling->findChild<DesktopDataTable *>();
        QVERIFY(table);
        auto listed = [&] {
            for (const QStringList &row : rows(table->view())) {
                if (row.value(MySamplingTableModel::Kode) == m_code)
                    return row.value(MySamplingTableModel::Tanaman).contains(QStringLiteral("Padi"));
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(listed(), NetworkWaitMs);
        screenshot(QStringLiteral("1_my_sampling"));
        STEP(logout());
    }

    // 2. A laboratory officer enters an OPT result for one pest and an A1
    // result for the other, each with its report.
    void step2_laboratoryEntersResults()
    {
        STEP(signIn(m_lab));
        auto *page = openPage<DataHasilLabDesktopPage>(QStringLiteral("dataHasilLab"));
        QVERIFY(page);
        QCOMPARE(labRowsOfSample(page).size(), 2);
        screenshot(QStringLiteral("2_lab_list_before"));

        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        STEP(enterLabResult(
            OptPest, false, QStringLiteral("OPT"),
            writeFile(documents + QStringLiteral("/LHU-OPT.pdf"), reportPdf(QStringLiteral("LHU OPT")))));
        STEP(
            enterLabResult(A1Pest, true, QStringLiteral("A1"),
                           writeFile(documents + QStringLiteral("/LHU-A1.jpg"), reportJpeg(QStringLiteral("LHU A1")))));
        screenshot(QStringLiteral("2_lab_list_after"));

        // The critical finding alerts central staff.
        auto alerted = [&] {
            for (const QJsonObject &m :
                 serverList(QStringLiteral("push_messages"), QStringLiteral("topic = 'role_Pusat'"))) {
                if (m.value(QStringLiteral("data")).toObject().value(QStringLiteral("id_lab")).toString() ==
                    m_resultIds.value(A1Pest))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(alerted(), NetworkWaitMs);
        STEP(logout());
    }

    // 3. The UPT head verifies the OPT result (and may not verify the A1
    // one); Pusat verifies the A1 result, receives the push message, and
    // its notification card opens "Daftar Uji Lab".
    void step3_entitledRolesVerify()
    {
        STEP(signIn(m_uptHead));
        QVERIFY(openPage<DataHasilLabDesktopPage>(QStringLiteral("dataHasilLab")));
        LabDetailScreen *a1 = openLabDetail(A1Pest, ViewOnly);
        QVERIFY2(a1, "the A1 row's detail did not open");
        QVERIFY(!visibleChild<QPushButton>(a1, QStringLiteral("verifyButton")));
        STEP(leaveDetail(a1));
        LabDetailScreen *opt = openLabDetail(OptPest, MayVerify);
        QVERIFY2(opt, "the OPT row's detail did not open");
        screenshot(QStringLiteral("3_upt_head_detail"));
        STEP(verifyOn(opt));
        const QJsonObject optResult = serverRecord(QStringLiteral("fit_data_laboratorium"), m_resultIds.value(OptPest));
        QCOMPARE(optResult.value(QStringLiteral("status_verifikasi")).toString(), QStringLiteral("Verified"));
        QCOMPARE(optResult.value(QStringLiteral("verified_by")).toString(), m_uptHead.id);
        STEP(leaveDetail(opt));
        STEP(logout());

        STEP(signIn(m_pusat));
        // Push messages come over the server's realtime channel once the
        // topic of the role is joined.
        auto *push = dynamic_cast<RealtimePushMessaging *>(&PushMessaging::instance());
        QVERIFY2(push, "push messages are not available");
        QTRY_VERIFY_WITH_TIMEOUT(push->isConnected() && push->topics().contains(QStringLiteral("role_Pusat")),
                                 NetworkWaitMs);
        NotificationProvider &notifications = sl.get<NotificationProvider>();
        const int unreadBefore = notifications.unreadCount();

        QVERIFY(openPage<DataHasilLabDesktopPage>(QStringLiteral("dataHasilLab")));
        LabDetailScreen *detail = openLabDetail(A1Pest, MayVerify);
        QVERIFY2(detail, "the A1 row's detail did not open");
        QVERIFY(visibleChild<QPushButton>(detail, QStringLiteral("needsRevisionButton")));
        screenshot(QStringLiteral("3_pusat_detail"));
        STEP(verifyOn(detail));
        const QJsonObject a1Result = serverRecord(QStringLiteral("fit_data_laboratorium"), m_resultIds.value(A1Pest));
        QCOMPARE(a1Result.value(QStringLiteral("status_verifikasi")).toString(), QStringLiteral("Verified"));
        QCOMPARE(a1Result.value(QStringLiteral("verified_by")).toString(), m_pusat.id);
        STEP(leaveDetail(detail));

        // The verification's push message reaches this window: the bell
        // counts it, and its card leads to "Daftar Uji Lab".
        QTRY_VERIFY_WITH_TIMEOUT(notifications.unreadCount() > unreadBefore, NetworkWaitMs);
        auto *badge = shell()->findChild<QLabel *>(QStringLiteral("notificationBadge"));
        QVERIFY(badge);
        QTRY_VERIFY(badge->isVisible() && badge->text().toInt() >= 1);
        STEP(click(shell()->findChild<QWidget *>(QStringLiteral("notificationBell"))));
        NotificationScreen *screen = nullptr;
        QVERIFY(
            QTest::qWaitFor([&] { return (screen = qobject_cast<NotificationScreen *>(rootTop())) != nullptr; }, 5000));
        QTRY_VERIFY(!screen->visibleNotifications().isEmpty());
        const NotificationModel newest = screen->visibleNotifications().first();
        QVERIFY2(newest.body.contains(m_code) || newest.title.contains(m_code) ||
                     newest.data.value_or(QVariantMap()).value(QStringLiteral("sample_code")).toString() == m_code,
                 qPrintable(newest.title + QStringLiteral(" / ") + newest.body));
        screenshot(QStringLiteral("3_notifications"));
        auto *list = screen->findChild<QListView *>(QStringLiteral("notificationList"));
        QVERIFY(list);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        // "Daftar Uji Lab" over the notifications, with the sample's rows.
        QVERIFY2(QTest::qWaitFor([&] { return rootTop()->objectName() == QStringLiteral("ujiLabListScreen"); }, 5000),
                 "the notification card did not open \"Daftar Uji Lab\"");
        QCOMPARE(rootTop()->findChild<QLabel *>(QStringLiteral("appBarTitle"))->text(),
                 QStringLiteral("Daftar Uji Lab"));
        auto *ujiLab = rootTop()->findChild<UjiLabScreen *>(QStringLiteral("ujiLabScreen"));
        QVERIFY(ujiLab);
        // Both rows show their category, and the verified shield (its tooltip).
        auto bothVerified = [&] {
            const QAbstractItemModel *model = ujiLab->table()->view()->model();
            int verified = 0;
            for (int r = 0; r < model->rowCount(); ++r) {
                if (model->index(r, LabListTableModel::IdSampel).data().toString() != m_code)
                    continue;
                const bool isA1 = model->index(r, LabListTableModel::TargetOptk).data().toString() == A1Pest;
                verified += model->index(r, LabListTableModel::HasilAnalisa).data().toString() ==
                                (isA1 ? QStringLiteral("A1") : QStringLiteral("OPT")) &&
                            model->index(r, LabListTableModel::Aksi).data(Qt::ToolTipRole).toString() ==
                                QStringLiteral("Verified");
            }
            return verified == 2;
        };
        QTRY_VERIFY_WITH_TIMEOUT(bothVerified(), NetworkWaitMs);
        screenshot(QStringLiteral("3_daftar_uji_lab"));
    }

    // 4. What everybody sees afterwards: the map pin in the A1 colour, the
    // dashboard's A1 figure one up, the monitoring row, the workbook and the
    // PDF report of the sample (still as Pusat).
    void step4_resultsReachMapDashboardAndReports()
    {
        // Back to the workspace from wherever the notification led.
        if (!shell()) {
            QVERIFY(rootNavigator()->canPop());
            while (!shell() && rootNavigator()->canPop())
                rootNavigator()->pop();
        }
        QVERIFY(shell());

        auto *map = openPage<PetaSebarDesktopPage>(QStringLiteral("petaSebar"));
        QVERIFY(map);
        const QColor a1Colour = PetaSebarDesktopPage::categoryColor(QStringLiteral("A1"));
        int pin = -1;
        auto pinned = [&] {
            const QList<AggregatedUjiLabModel> &shown = map->shownPoints();
            for (int i = 0; i < shown.size(); ++i) {
                if (shown[i].dataLapangan.kodeSampelLapangan == m_code)
                    pin = i;
            }
            return pin >= 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(pinned(), NetworkWaitMs);
        QCOMPARE(PetaSebarDesktopPage::_getMarkerColorByPriority(map->shownPoints()[pin]), a1Colour);
        // Close in on the site: the pin there is drawn in that colour.
        map->map()->setView({SiteLatitude, SiteLongitude}, 15);
        QTRY_VERIFY_WITH_TIMEOUT(map->map()->isViewComplete(), NetworkWaitMs);
        const QPointF at = map->map()->screenPosition(SiteLatitude, SiteLongitude);
        const QImage picture = map->map()->grab().toImage();
        bool coloured = false;
        for (int dy = -TileMapView::PinSize / 2; dy <= TileMapView::PinSize / 2 && !coloured; ++dy) {
            for (int dx = -TileMapView::PinWidth / 2; dx <= TileMapView::PinWidth / 2 && !coloured; ++dx) {
                const QColor c =
                    picture.pixelColor(QPoint(int(at.x()) + dx, int(at.y()) + dy) * picture.devicePixelRatio());
                coloured = qAbs(c.red() - a1Colour.red()) < 8 && qAbs(c.green() - a1Colour.green()) < 8 &&
                           qAbs(c.blue() - a1Colour.blue()) < 8;
            }
        }
        QVERIFY2(coloured, "the site's pin is not drawn in the A1 colour");
        // A click on the pin lists the site's two findings, both verified.
        QTest::mouseClick(map->map(), Qt::LeftButton, {}, at.toPoint());
        auto *panel = waitFor<MapRecordPanel>(m_app, QStringLiteral("mapRecordPanel"), 5000);
        QVERIFY2(panel, "the pin opened no panel");
        QStringList findings;
        for (QWidget *row : panel->findChildren<QWidget *>(QStringLiteral("panelRow")))
            findings << row->findChild<QLabel *>(QStringLiteral("rowTitle"))->text() + QStringLiteral(" / ") +
                            row->findChild<QLabel *>(QStringLiteral("rowGolongan"))->text() + QStringLiteral(" / ") +
                            row->findChild<QLabel *>(QStringLiteral("rowStatusText"))->text();
        findings.sort();
        QCOMPARE(findings, (QStringList{OptPest + QStringLiteral(" / Golongan: OPT / Status: Verified"),
                                        A1Pest + QStringLiteral(" / Golongan: A1 / Status: Verified")}));
        screenshot(QStringLiteral("4_map"));
        QTest::keyClick(panel, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return !visibleChild<MapRecordPanel>(m_app, QStringLiteral("mapRecordPanel")); },
                                5000));

        // The dashboard counts one more verified A1 finding.
        // The dashboard shows what it last fetched: "Refresh Data" asks again.
        auto *dashboard = openPage<DashboardDesktopPage>(QStringLiteral("dashboard"));
        QVERIFY(dashboard);
        STEP(click(dashboard->findChild<QPushButton *>(QStringLiteral("refreshButton"))));
        QCOMPARE(serverA1Count(), m_a1Before + 1);
        QTRY_COMPARE_WITH_TIMEOUT(dashboardFigure(QStringLiteral("totalA1")), QString::number(m_a1Before + 1),
                                  NetworkWaitMs);
        screenshot(QStringLiteral("4_dashboard"));

        // The monitoring grid's rows of the sample show the verified results.
        auto *monitoring = openPage<MonitoringPusatDesktopPage>(QStringLiteral("monitoringPusat"));
        QVERIFY(monitoring);
        auto *grid = monitoring->findChild<DesktopDataTable *>(QStringLiteral("monitoringGrid"));
        QVERIFY(grid);
        QList<QStringList> sampleRows;
        auto bothListed = [&] {
            sampleRows.clear();
            for (const QStringList &row : rows(grid->view())) {
                if (row.contains(m_code))
                    sampleRows << row;
            }
            return sampleRows.size() == 2;
        };
        QTRY_VERIFY_WITH_TIMEOUT(bothListed(), NetworkWaitMs);
        const QStringList titles = headers(grid->view());
        auto cell = [&](const QStringList &row, const QString &title) { return row.value(titles.indexOf(title)); };
        for (const QStringList &row : sampleRows) {
            const bool isA1 = cell(row, QStringLiteral("Target")) == A1Pest;
            const QString shown = row.join(QStringLiteral(" | "));
            QVERIFY2(isA1 || cell(row, QStringLiteral("Target")) == OptPest, qPrintable(shown));
            QVERIFY2(cell(row, QStringLiteral("Hasil")) == QStringLiteral("Positif"), qPrintable(shown));
            QVERIFY2(cell(row, QStringLiteral("Golongan")) == (isA1 ? QStringLiteral("A1") : QStringLiteral("OPT")),
                     qPrintable(shown));
            QVERIFY2(cell(row, QStringLiteral("Temuan")) == cell(row, QStringLiteral("Target")), qPrintable(shown));
            QVERIFY2(cell(row, QStringLiteral("LHU Mandiri"))
                         .startsWith(isA1 ? QStringLiteral("lhu_a1") : QStringLiteral("lhu_opt")),
                     qPrintable(shown));
        }
        screenshot(QStringLiteral("4_monitoring"));

        // The headless verbs: the year's workbook and the sample's PDF.
        QTemporaryDir out;
        const QString passwordFile = writeFile(out.filePath(QStringLiteral("password")), m_pusat.password.toUtf8());
        const QString workbook = out.filePath(QStringLiteral("laporan.xlsx"));
        int code = -1;
        const QStringList account{QStringLiteral("--server"),        m_server->url(),
                                  QStringLiteral("--email"),         m_pusat.email,
                                  QStringLiteral("--password-file"), passwordFile};
        QString output = run(QStringLiteral(TORVELA_BIN),
                             QStringList{QStringLiteral("export"), QStringLiteral("--year"),
                                         QString::number(QDate::currentDate().year()), QStringLiteral("--kind"),
                                         QStringLiteral("report"), QStringLiteral("--out"), workbook} +
                                 account,
                             &code);
        QVERIFY2(code == 0, qPrintable(output));
        // Read back by openpyxl, in the system's interpreter that the
        // python3-openpyxl package serves (another python3 may come first).
        const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                                   ? QStringLiteral("/usr/bin/python3")
                                   : QStringLiteral("python3");
        output = run(python, {QStringLiteral(TORVELA_READ_XLSX), workbook}, &code);
        QVERIFY2(code == 0, qPrintable(output));
        const QJsonArray sheet =
            QJsonDocument::fromJson(output.toUtf8()).object().value(QStringLiteral("rows")).toArray();
        QList<QStringList> exported;
        for (const QJsonValue &row : sheet) {
            QStringList cells;
            for (const QJsonValue &cell : row.toArray())
                cells << cell.toObject().value(QStringLiteral("v")).toVariant().toString();
            if (cells.contains(m_code))
                exported << cells;
        }
        QCOMPARE(exported.size(), 2);
        for (const QStringList &row : exported) {
            const bool isA1 = row.contains(A1Pest);
            QVERIFY2(row.contains(QStringLiteral("Verified")), qPrintable(row.join(QStringLiteral(" | "))));
            QVERIFY2(row.contains(isA1 ? QStringLiteral("A1") : QStringLiteral("OPT")),
                     qPrintable(row.join(QStringLiteral(" | "))));
        }

        const QString pdf = out.filePath(QStringLiteral("sampel.pdf"));
        output =
            run(QStringLiteral(TORVELA_BIN),
                QStringList{QStringLiteral("pdf"), QStringLiteral("--sample"), m_code, QStringLiteral("--out"), pdf} +
                    account,
                &code);
        QVERIFY2(code == 0, qPrintable(output));
        const QString text = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        for (const QString &expected : {m_code, OptPest, A1Pest, QStringLiteral("Verified"), QStringLiteral("A1")})
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" is not in the PDF:\n") + text));
        STEP(logout());
    }

    // 5. The laboratory officer finds the results verified and can no
    // longer change them: the detail offers nothing, the server refuses.
    void step5_verifiedResultsAreFinal()
    {
        STEP(signIn(m_lab));
        QVERIFY(openPage<DataHasilLabDesktopPage>(QStringLiteral("dataHasilLab")));
        LabDetailScreen *detail = openLabDetail(OptPest, ViewOnly);
        QVERIFY2(detail, "the OPT row's detail did not open");
        QCOMPARE(visibleChild<QLabel>(detail, QStringLiteral("statusChip"))->text(), QStringLiteral("VERIFIED"));
        for (const QString &button : {QStringLiteral("verifyButton"), QStringLiteral("needsRevisionButton"),
                                      QStringLiteral("isiHasilLabButton")})
            QVERIFY2(!visibleChild<QPushButton>(detail, button), qPrintable(button + QStringLiteral(" is offered")));
        screenshot(QStringLiteral("5_lab_detail_verified"));

        const QString token = m_server->signIn(m_lab.email, m_lab.password);
        QVERIFY(!token.isEmpty());
        for (const QString &pest : {OptPest, A1Pest}) {
            const QString id = m_resultIds.value(pest);
            const TestServer::Reply change =
                m_server->request("PATCH", QStringLiteral("/api/collections/fit_data_laboratorium/records/%1").arg(id),
                                  {{QStringLiteral("keterangan"), QStringLiteral("diubah setelah verifikasi")},
                                   {QStringLiteral("status_verifikasi"), QStringLiteral("Pending")}},
                                  token);
            QVERIFY2(change.status >= 400, qPrintable(QString::number(change.status)));
            const QJsonObject kept = serverRecord(QStringLiteral("fit_data_laboratorium"), id);
            QCOMPARE(kept.value(QStringLiteral("status_verifikasi")).toString(), QStringLiteral("Verified"));
            QVERIFY(kept.value(QStringLiteral("keterangan")).toString().isEmpty());
        }
        STEP(leaveDetail(detail));
        STEP(logout());
    }
};

// The application's own home: settings, offline database, photos and
// pictures in a fresh folder; no keychain (so no stored sign-in); the
// connectivity check asks the loopback name.
int main(int argc, char *argv[])
{
    QTemporaryDir home;
    if (!home.isValid())
        qFatal("no temporary folder");
    for (const char *sub : {"Documents", "Pictures", ".config", ".local/share", ".cache"})
        QDir(home.path()).mkpath(QString::fromLatin1(sub));
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toUtf8());
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/torvela-workflow-bus");
    QDir::setCurrent(home.path());

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TORVELA"));
    QApplication::setOrganizationName(QStringLiteral("TORVELA"));
    Settings::set(Settings::ConnectivityCheckHost, QStringLiteral("localhost"));

    int result = 0;
    {
        WorkflowTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    sl.reset();
    return result;
}

#include "test_workflow.moc"
