// Two officers share one computer, against a real torvela-server: records
// one captures without a connection wait for that officer alone (shown,
// counted at sign-out and uploaded only in that officer's session), and the
// local copy of the server's data is, after each account's synchronisation,
// what that account may list.

#include "capture_env.h"

#include "data/database_service.h"
#include "ui/desktop/pages/my_sampling_desktop_page.h"
#include "ui/desktop/shell/desktop_menu_route.h"
#include "ui/desktop/shell/desktop_sidebar.h"
#include "ui/screens/create_fit_data_lapangan_controller.h"
#include "ui/screens/create_fit_data_lapangan_screen.h"
#include "ui/widgets/common/alert_dialog.h"
#include "ui/widgets/common/labeled_text_field.h"

#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>

namespace
{

// The ids of a collection as `token`'s account lists them (everything, when
// the token is the superuser's).
QSet<QString> listedIds(const QString &collection, const QString &token, const QString &filter = {})
{
    TestServer &server = TestServer::shared();
    QSet<QString> ids;
    for (int page = 1;; ++page) {
        QString path = QStringLiteral("/api/collections/%1/records?perPage=500&page=%2&fields=id&skipTotal=1")
                           .arg(collection)
                           .arg(page);
        if (!filter.isEmpty())
            path += QStringLiteral("&filter=") + QString::fromUtf8(QUrl::toPercentEncoding(filter));
        const QJsonArray items = server.request("GET", path, {}, token).json.value(QStringLiteral("items")).toArray();
        for (const QJsonValue &item : items)
            ids.insert(item.toObject().value(QStringLiteral("id")).toString());
        if (items.size() < 500)
            return ids;
    }
}

QSet<QString> localIds(DbHelper &db, const QString &sql)
{
    QSqlDatabase conn = awaitTask(db.database());
    QSqlQuery q(conn);
    QSet<QString> ids;
    if (!q.exec(sql))
        return {QStringLiteral("<failed: %1>").arg(sql)};
    while (q.next())
        ids.insert(q.value(0).toString());
    return ids;
}

} // namespace

class TestTwoAccounts : public QObject
{
    Q_OBJECT

    TestServer *m_server = nullptr;
    // A field officer of one unit, the head of another unit and an officer
    // of that second unit: the head lists both accounts of its unit, the
    // first officer only itself.
    TestServer::Account m_officer;
    TestServer::Account m_head;
    TestServer::Account m_mate;
    std::unique_ptr<CaptureEnv> m_env;
    std::unique_ptr<DatabaseService> m_regions;

    CaptureEnv &env() { return *m_env; }

    void loadMasterLists()
    {
        awaitTask(env().optTargets->fetchOPTTargets(true));
        awaitTask(env().ekosistem->fetchEkosistem(true));
        awaitTask(env().tanaman->fetchTanaman(true));
        awaitTask(env().bagianSampel->fetchBagianSampel(true));
        awaitTask(env().adminRegion->fetchProvinsi(true));
        awaitTask(env().adminRegion->fetchKabupaten(QStringLiteral("32")));
        awaitTask(env().adminRegion->fetchKecamatan(QStringLiteral("3201")));
        awaitTask(env().adminRegion->fetchKelurahan(QStringLiteral("320101")));
    }

    // Through the capture form against the stopped server: "Simpan offline".
    FitDataLapanganModel captureOffline(const QString &code, const QStringList &targets)
    {
        const CaptureMasters &m = CaptureMasters::get();
        auto *screen = new CreateFitDataLapanganScreen(std::nullopt, env().navigator);
        env().navigator->push(screen);
        CreateFitDataLapanganController *c = screen->controller();
        if (!QTest::qWaitFor([&] { return c->hasStarted() && screen->actionButtons() && env().isIdle(); }, 30000))
            return {};
        m.fillForm(c, code, targets);
        awaitTask(c->submit());
        auto *offline = screen->findChild<QPushButton *>(QStringLiteral("saveOffline"));
        if (!c->isOfflineOffered() || !offline)
            return {};
        QTest::mouseClick(offline, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return env().navigator->top() != screen; }, 30000))
            return {};
        return env().records->records().value(0);
    }

    // My Sampling as the signed-in account sees it once its first
    // synchronisation and load have ended; a screenshot under `name`.
    MySamplingDesktopPage *openMySampling(const QString &name)
    {
        auto *page = new MySamplingDesktopPage(env().app.get());
        env().navigator->push(page);
        QTest::qWait(50);
        if (!QTest::qWaitFor([&] { return !env().sync->isSyncing() && !env().records->isLoading(); }, 60000))
            return nullptr;
        QTest::qWait(200);
        env().app->grab().save(CaptureEnv::screenshotPath(name));
        return page;
    }

    // The sidebar's logout entry: the dialog it opens, or null.
    AlertDialog *askLogout()
    {
        auto *sidebar = new DesktopSidebar(env().auth.get(), DesktopMenuRoute::mySampling);
        env().navigator->push(sidebar);
        auto *logout = sidebar->findChild<QPushButton *>(QStringLiteral("sidebar_logout"));
        if (!logout)
            return nullptr;
        QTest::mouseClick(logout, Qt::LeftButton);
        AlertDialog *dialog = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] {
                for (AlertDialog *open : env().app->findChildren<AlertDialog *>())
                    if (open->isVisible())
                        dialog = open;
                return dialog != nullptr;
            },
            10000);
        return shown ? dialog : nullptr;
    }

    // Clicks `action` of the dialog; true once the dialog has closed.
    bool answer(AlertDialog *dialog, const QString &action)
    {
        QPointer<AlertDialog> open(dialog);
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("alertAction_") + action);
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return QTest::qWaitFor([&] { return !open || !open->isVisible(); }, 10000);
    }

    // Everything the signed-in account may list is the local copy, and the
    // local copy holds nothing else (apart from rows waiting for upload).
    void checkLocalCopyIsTheViewOf(const TestServer::Account &account)
    {
        const QString token = m_server->signIn(account.email, account.password);
        QVERIFY(!token.isEmpty());
        DbHelper &db = *env().db;
        QCOMPARE(localIds(db, QStringLiteral("SELECT id FROM users")), listedIds(QStringLiteral("users"), token));
        QCOMPARE(localIds(db, QStringLiteral("SELECT server_id FROM fit_data_lapangan WHERE is_synced = 1")),
                 listedIds(QStringLiteral("fit_data_lapangan"), token));
        QCOMPARE(localIds(db, QStringLiteral("SELECT server_id FROM fit_data_opt_target WHERE is_synced = 1")),
                 listedIds(QStringLiteral("fit_data_opt_target"), token));
        QCOMPARE(localIds(db, QStringLiteral("SELECT server_id FROM fit_foto WHERE is_synced = 1")),
                 listedIds(QStringLiteral("fit_foto"), token));
    }

    bool listShows(const QString &id) const
    {
        for (const FitDataLapanganModel &r : m_env->records->records())
            if (r.id == id)
                return true;
        return false;
    }

    int onServer(const QString &code, const QString &owner = {})
    {
        QString filter = QStringLiteral("kode_sampel_lapangan = '%1'").arg(code);
        if (!owner.isEmpty())
            filter += QStringLiteral(" && id_user = '%1'").arg(owner);
        return int(listedIds(QStringLiteral("fit_data_lapangan"), m_server->superuserToken(), filter).size());
    }

    void syncInWindow()
    {
        awaitTask(env().records->syncRecords());
        QCOMPARE(env().sync->syncStatus(), QStringLiteral("Synchronization completed successfully."));
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = &TestServer::shared();
        CaptureMasters::get();
        m_officer = m_server->createAccount(QStringLiteral("User"));
        m_head = m_server->createAccount(QStringLiteral("UPT"));
        m_mate = m_server->createAccount(QStringLiteral("User"), m_head.idUpt, m_head.idRegional);
        QVERIFY(m_officer.idUpt != m_head.idUpt);
    }

    void cleanupTestCase()
    {
        m_env.reset();
        m_regions.reset();
    }

    void waitingRowsFollowTheirAccount()
    {
        const CaptureMasters &m = CaptureMasters::get();
        m_env = std::make_unique<CaptureEnv>(m_server->url(), m_officer, true);
        m_regions = std::make_unique<DatabaseService>(*env().db);
        sl.registerSingleton<DatabaseService>(m_regions.get());
        DbHelper &db = *env().db;
        FitDataLapanganLocalStore &store = *env().store;

        // The officer syncs once online: the copy is its view.
        awaitTask(env().sync->pullMasterData());
        loadMasterLists();
        QVERIFY(awaitTask(env().sync->startSync()).succeeded());
        checkLocalCopyIsTheViewOf(m_officer);
        QCOMPARE(localIds(db, QStringLiteral("SELECT id FROM users")), QSet<QString>{m_officer.id});

        // Without the server it captures a record with two pests and a photo.
        m_server->stop();
        const QString codeA = uniqueCode(QStringLiteral("TWO-A-"));
        const FitDataLapanganModel a = captureOffline(codeA, {m.targetNames[0], m.targetNames[1]});
        QCOMPARE(a.kodeSampelLapangan, codeA);
        QVERIFY(!a.isSynced);
        awaitTask(store.addPhoto(smallJpeg(), a.id, -6.6, 106.8));
        // Capture names the account that captured it.
        QCOMPARE(
            localValue(db, QStringLiteral("SELECT id_user FROM fit_data_lapangan WHERE id_lap = ?"), {a.id}).toString(),
            m_officer.id);
        MySamplingDesktopPage *mine = openMySampling(QStringLiteral("accounts_my_sampling_officer_waiting.png"));
        QVERIFY(mine);
        QCOMPARE(mine->tableModel()->records().value(0).id, a.id);

        // Signing out names what waits; "Cancel" keeps the session.
        QVERIFY(m_server->restart());
        AlertDialog *dialog = askLogout();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Logout"));
        QVERIFY2(dialog->message().startsWith(QStringLiteral("1 sampling record of this account is still waiting")),
                 qPrintable(dialog->message()));
        QVERIFY(env().app->grab().save(CaptureEnv::screenshotPath(QStringLiteral("accounts_logout_waiting.png"))));
        QVERIFY(answer(dialog, QStringLiteral("Cancel")));
        QVERIFY(env().auth->currentUser());
        QCOMPARE(env().auth->currentUser()->id, m_officer.id);
        QVERIFY(env().service->isAuthenticated());
        dialog = askLogout();
        QVERIFY(dialog);
        QVERIFY(answer(dialog, QStringLiteral("Logout")));
        QVERIFY(QTest::qWaitFor([&] { return !env().auth->currentUser(); }, 10000));
        QVERIFY(!env().service->currentUserId());

        // The head of the other unit signs in: the officer's record is
        // neither listed, nor counted, nor uploaded, and it stays.
        awaitTask(env().auth->login(m_head.email, m_head.password));
        QVERIFY(!listShows(a.id));
        QVERIFY(!awaitTask(store.pendingRecord(a.id)));
        QVERIFY(awaitTask(store.pendingRecords()).isEmpty());
        QCOMPARE(awaitTask(env().sync->countWaiting()).total(), 0);
        syncInWindow();
        QVERIFY(!listShows(a.id));
        QCOMPARE(onServer(codeA), 0);
        QCOMPARE(localValue(db,
                            QStringLiteral("SELECT is_synced || '|' || COALESCE(sync_error, '') FROM "
                                           "fit_data_lapangan WHERE id_lap = ?"),
                            {a.id})
                     .toString(),
                 QStringLiteral("0|"));
        QCOMPARE(localValue(db, QStringLiteral("SELECT COUNT(*) FROM fit_data_opt_target WHERE is_synced = 0")).toInt(),
                 2);
        QCOMPARE(localValue(db, QStringLiteral("SELECT COUNT(*) FROM fit_foto WHERE is_synced = 0")).toInt(), 1);
        checkLocalCopyIsTheViewOf(m_head);
        QCOMPARE(localIds(db, QStringLiteral("SELECT id FROM users")), (QSet<QString>{m_head.id, m_mate.id}));

        // The head's own waiting record (the store names its owner) goes up
        // under its session; the officer's still waits.
        FitDataLapanganFields f;
        f.idUpt = m_head.idUpt;
        f.idRegional = m_head.idRegional;
        f.latitude = -6.6;
        f.longitude = 106.8;
        f.idProvinsi = QStringLiteral("32");
        f.namaProvinsi = QStringLiteral("JAWA BARAT");
        f.idEkosistem = m.ekosistemId;
        f.namaEkosistem = m.ekosistemName;
        f.idBagianSampel = m.bagianId;
        f.namaBagianSampel = m.bagianName;
        f.idTanaman = m.tanamanId;
        f.kodeSampelLapangan = uniqueCode(QStringLiteral("TWO-B-"));
        const FitDataLapanganModel b = awaitTask(store.savePending(f, {m.targetIds[2]}));
        QCOMPARE(b.idUser, m_head.id);
        QCOMPARE(awaitTask(env().sync->countWaiting()).records, 1);
        MySamplingDesktopPage *heads = openMySampling(QStringLiteral("accounts_my_sampling_head.png"));
        QVERIFY(heads);
        QCOMPARE(env().sync->syncStatus(), QStringLiteral("Synchronization completed successfully."));
        QCOMPARE(onServer(b.kodeSampelLapangan, m_head.id), 1);
        QCOMPARE(onServer(codeA), 0);
        QVERIFY(!listShows(a.id));
        for (const FitDataLapanganModel &r : heads->tableModel()->records())
            QVERIFY2(r.kodeSampelLapangan != codeA, "the officer's record shows to the head");
        QCOMPARE(localValue(db, QStringLiteral("SELECT COUNT(*) FROM fit_data_lapangan WHERE is_synced = 0")).toInt(),
                 1);

        // Without waiting rows the sign-out asks as ever.
        dialog = askLogout();
        QVERIFY(dialog);
        QCOMPARE(dialog->message(), QStringLiteral("Are you sure you want to logout?"));
        QVERIFY(answer(dialog, QStringLiteral("Logout")));
        QVERIFY(QTest::qWaitFor([&] { return !env().auth->currentUser(); }, 10000));

        // The officer again: its record shows and goes up once, under its
        // own account, with its links and photo; the copy is its view again
        // (the accounts of the other unit are gone from it).
        awaitTask(env().auth->login(m_officer.email, m_officer.password));
        QVERIFY(awaitTask(store.pendingRecord(a.id)));
        QCOMPARE(awaitTask(env().sync->countWaiting()).records, 1);
        MySamplingDesktopPage *again = openMySampling(QStringLiteral("accounts_my_sampling_officer_uploaded.png"));
        QVERIFY(again);
        QCOMPARE(env().sync->syncStatus(), QStringLiteral("Synchronization completed successfully."));
        QCOMPARE(onServer(codeA, m_officer.id), 1);
        QCOMPARE(onServer(codeA), 1);
        QCOMPARE(onServer(b.kodeSampelLapangan), 1);
        const QString serverA = *listedIds(QStringLiteral("fit_data_lapangan"), m_server->superuserToken(),
                                           QStringLiteral("kode_sampel_lapangan = '%1'").arg(codeA))
                                     .cbegin();
        QCOMPARE(listedIds(QStringLiteral("fit_data_opt_target"), m_server->superuserToken(),
                           QStringLiteral("id_data_lapangan = '%1'").arg(serverA))
                     .size(),
                 2);
        QCOMPARE(listedIds(QStringLiteral("fit_foto"), m_server->superuserToken(),
                           QStringLiteral("id_data_lapangan = '%1'").arg(serverA))
                     .size(),
                 1);
        QCOMPARE(localValue(db, QStringLiteral("SELECT (SELECT COUNT(*) FROM fit_data_lapangan WHERE is_synced = 0) + "
                                               "(SELECT COUNT(*) FROM fit_foto WHERE is_synced = 0) + (SELECT COUNT(*) "
                                               "FROM fit_data_opt_target WHERE is_synced = 0)"))
                     .toInt(),
                 0);
        checkLocalCopyIsTheViewOf(m_officer);
        QCOMPARE(localIds(db, QStringLiteral("SELECT id FROM users")), QSet<QString>{m_officer.id});
    }

    // A waiting record kept before records named who captured them (no
    // id_user, as an older file may hold) belongs to nobody yet: whoever is
    // signed in sees it, and it goes up as that account.
    void aRecordWithoutOwnerGoesUpAsTheAccountSignedIn()
    {
        QVERIFY(m_env);
        QVERIFY(env().auth->currentUser());
        QCOMPARE(env().auth->currentUser()->id, m_officer.id);
        const CaptureMasters &m = CaptureMasters::get();
        DbHelper &db = *env().db;
        const QString key = QStringLiteral("local-") + QUuid::createUuid().toString(QUuid::Id128);
        const QString code = uniqueCode(QStringLiteral("TWO-OLD-"));
        {
            QSqlDatabase conn = awaitTask(db.database());
            QSqlQuery insert(conn);
            insert.prepare(QStringLiteral(
                "INSERT INTO fit_data_lapangan (id_lap, kode_sampel_lapangan, latitude, longitude, id_user, id_upt, "
                "id_regional, id_provinsi, nama_provinsi, id_ekosistem, id_tanaman, id_bagian_sampel, created, "
                "updated, is_synced) VALUES (?, ?, -6.6, 106.8, NULL, ?, ?, '32', 'JAWA BARAT', ?, ?, ?, "
                "'2026-02-02T09:00:00', '2026-02-02T09:00:00', 0)"));
            for (const QString &value :
                 {key, code, m_officer.idUpt, m_officer.idRegional, m.ekosistemId, m.tanamanId, m.bagianId})
                insert.addBindValue(value);
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        }
        QVERIFY(awaitTask(env().store->pendingRecord(key)));
        QVERIFY(awaitTask(env().sync->startSync()).succeeded());
        QCOMPARE(onServer(code, m_officer.id), 1);
        QCOMPARE(localValue(db, QStringLiteral("SELECT COUNT(*) FROM fit_data_lapangan WHERE is_synced = 0")).toInt(),
                 0);
    }
};

QTEST_MAIN(TestTwoAccounts)
#include "test_two_accounts.moc"
