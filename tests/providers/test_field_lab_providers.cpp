// Field record and lab state against a real torvela-server: paging, the
// guards against overlapping loads, reloads after synchronisation runs, and
// the lab result notification.
#include "provider_fixtures.h"
#include "support/loopback_proxy.h"
#include "support/notification_host.h"

#include "core/di/injection.h"
#include "core/network/db_helper.h"
#include "core/network/sync_service.h"
#include "core/services/vandra_notification_service.h"
#include "data/database_service.h"
#include "data/repositories/remote/fit_data_lapangan_repository_remote.h"
#include "data/repositories/remote/user_repository_remote.h"
#include "providers/auth_provider.h"
#include "providers/fit_data_lapangan_provider.h"
#include "providers/notification_provider.h"
#include "providers/uji_lab_provider.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace
{

// Upper bound in milliseconds for each QTRY wait below. The macros poll the event loop until the
// condition holds, so a load that never finishes fails the test after 30 seconds instead of
// hanging it.
constexpr int kWait = 30000;

// Builds a distinct sample code for each officer and counter, with the number padded to three
// digits: kode("C", 7) gives "01012026-C-TAN-007". The prefixes A, B and C keep the three
// officers' codes apart.
QString kode(const QString &prefix, int n)
{
    return QStringLiteral("01012026-%1-TAN-%2").arg(prefix).arg(n, 3, 10, QLatin1Char('0'));
}

// Collapses a record list to its ids. Comparing the set's size with the list's size shows whether
// an append put any record in twice.
QSet<QString> ids(const QList<FitDataLapanganModel> &records)
{
    QSet<QString> out;
    for (const FitDataLapanganModel &r : records)
        out.insert(r.id);
    return out;
}

} // namespace

// Runs against the shared server with three field officers whose record counts sit around the
// 50-record page of the field list. Officer A has 49 (less than one page), B has exactly 50, and C
// has 101 (two full pages and one more). Each test builds its own provider, but all tests share
// the server data, the proxy, the local database and the synchronisation service set up once in
// initTestCase.
class FieldLabProvidersTest : public QObject
{
    Q_OBJECT

private:
    TestServer *m_server = nullptr;
    FieldMasters m_masters;
    QString m_optTarget;
    TestServer::Account m_officerA, m_officerB, m_officerC, m_pusat;
    QStringList m_recordsA;           // ids, oldest first
    QStringList m_linksA;             // target-pest links on officer A's records
    QHash<QString, QString> m_kodeOf; // field record id -> sample code
    // Next unused entry of m_linksA. freshLinkedRecord advances it, so every lab result saved by a
    // test goes to a field record that no earlier test gave a result.
    int m_nextLink = 0;

    // Sits between officer A's session and the server, so every request that session makes is
    // logged and can be failed. cleanup() brings it back up and drops its rules after each test.
    std::unique_ptr<LoopbackProxy> m_proxy;
    std::unique_ptr<ClientSession> m_session; // officer A, through the proxy
    // Central staff session. It connects to the server directly, so taking the proxy down does not
    // affect it.
    std::unique_ptr<ClientSession> m_pusatSession;
    // Holds the local database file and the photos directory for the whole run.
    QTemporaryDir m_dir;
    std::unique_ptr<DbHelper> m_db;
    std::unique_ptr<DatabaseService> m_store;
    // One synchronisation service serves all tests, and the reload tests depend on providers
    // reacting to its changed signal. It is built on officer A's session, so its requests also
    // pass through the proxy.
    std::unique_ptr<SyncService> m_sync;
    std::unique_ptr<FitDataLapanganRepositoryRemote> m_repository;
    // Built on the local store and registered by registerGlobals. The lab tests read its
    // notifications() before and after a save to count what the save recorded, with the newest at
    // the front.
    std::unique_ptr<NotificationProvider> m_notificationList;
    VandraNotificationService m_notifications;

    // Counts the logged list queries of field records; the trailing "?" keeps out requests for a
    // single record. Tests take the count before a call and compare it after, to show whether the
    // call reached the server.
    int fieldListRequests() const
    {
        return m_proxy->requestsContaining(QStringLiteral("GET /api/collections/fit_data_lapangan/records?")).size();
    }

    // The service registry as the application fills it, with `auth` as the
    // sign-in state (none: no AuthProvider registered).
    void registerGlobals(AuthProvider *auth)
    {
        sl.reset();
        sl.registerSingleton<VandraNotificationService>(&m_notifications);
        sl.registerSingleton<NotificationProvider>(m_notificationList.get());
        registerNotificationHost();
        // Left out when auth is null. savingWithoutNotificationServiceOrSignIn uses this to get a
        // notification addressed to "current_user", and verifyAndDashboardCounts uses it to verify
        // with no signed-in user.
        if (auth)
            sl.registerSingleton<AuthProvider>(auth);
        // The list follows the signed-in account, as in the application.
        m_notificationList->setUser(auth && auth->currentUser() ? auth->currentUser()->id : QString());
    }

    // One of officer A's records with a target-pest link and no lab result yet.
    QString freshLinkedRecord()
    {
        // at() fails once all 40 links are used; the test slots take nine in all (four rows of
        // savedResultNotifies, two in savingWithoutNotificationServiceOrSignIn, one in
        // refusedSaveYieldsFalse, two in verifyAndDashboardCounts). The link is read back as
        // superuser only to get the field record it points to.
        const QString link = m_linksA.at(m_nextLink++);
        return m_server
            ->request("GET", QStringLiteral("/api/collections/fit_data_opt_target/records/") + link, {},
                      m_server->superuserToken())
            .json.value(QStringLiteral("id_data_lapangan"))
            .toString();
    }

    // The data the lab result form builds.
    QJsonObject labData(const QString &idLapangan, bool optk, bool hasilCek, const QString &golongan) const
    {
        // One timestamp serves both the inspection date and the verification time, so both fields
        // of a saved result carry the same instant.
        const QString now = QDateTime::currentDateTime().toString(Qt::ISODate);
        // Only optk, hasil_cek and golongan_optk change between calls; they are the same three
        // keys the decision table feeds to _labResultNotice. Removing id_opt_target from this
        // object is how refusedSaveYieldsFalse makes the server refuse a save.
        return QJsonObject{
            {QStringLiteral("id_user"), m_officerA.id},
            {QStringLiteral("id_upt"), m_officerA.idUpt},
            {QStringLiteral("id_regional"), m_officerA.idRegional},
            {QStringLiteral("id_data_lapangan"), idLapangan},
            {QStringLiteral("id_opt_target"), m_optTarget},
            {QStringLiteral("tgl_periksa"), now},
            {QStringLiteral("kode_lab"), QStringLiteral("LAB-%1").arg(idLapangan)},
            {QStringLiteral("tipe_pengujian"), QStringLiteral("Mandiri")},
            {QStringLiteral("hasil_cek"), hasilCek},
            {QStringLiteral("optk"), optk},
            {QStringLiteral("nama_optk"), QStringLiteral("Ralstonia solanacearum")},
            {QStringLiteral("status_verifikasi"), QStringLiteral("Pending")},
            {QStringLiteral("golongan_optk"), golongan},
            {QStringLiteral("metode_uji"), QStringLiteral("PCR (Convent)")},
            {QStringLiteral("verified_by"), QStringLiteral("Dr. Verifikator")},
            {QStringLiteral("verified_at"), now},
        };
    }

    QJsonObject labResultOf(const QString &idLapangan)
    {
        QUrlQuery query;
        // The id is quoted inside the server's filter expression. toString(QUrl::FullyEncoded)
        // then percent-encodes the whole query before it is appended to the path.
        query.addQueryItem(QStringLiteral("filter"), QStringLiteral("id_data_lapangan = \"%1\"").arg(idLapangan));
        const auto reply = m_server->request("GET",
                                             QStringLiteral("/api/collections/fit_data_laboratorium/records?") +
                                                 query.toString(QUrl::FullyEncoded),
                                             {}, m_server->superuserToken());
        // When nothing matches, the items array is empty, first() yields an undefined value, and
        // toObject() gives an empty object. Callers read isEmpty() as "no lab result saved for
        // this field record".
        return reply.json.value(QStringLiteral("items")).toArray().first().toObject();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = &TestServer::shared();
        m_masters = FieldMasters::create(*m_server, QStringLiteral("Lapangan"));
        // The single target pest that every link and every lab result in this file points to.
        m_optTarget = recordId(m_server->createRecordAsSuperuser(
            QStringLiteral("fit_opt_target"), {{QStringLiteral("name"), QStringLiteral("Ralstonia solanacearum")},
                                               {QStringLiteral("golongan"), QStringLiteral("Bakteri")}}));
        m_officerA = m_server->createAccount(QStringLiteral("User"));
        m_officerB = m_server->createAccount(QStringLiteral("User"));
        m_officerC = m_server->createAccount(QStringLiteral("User"));
        m_pusat = m_server->createAccount(QStringLiteral("Pusat"));

        // 49 records, one short of a page. Ids are kept oldest first, and their sample codes are
        // mapped so savedResultNotifies can check the code named in a notification.
        for (int i = 1; i <= 49; ++i) {
            const QJsonObject r = createFieldRecord(*m_server, m_officerA, m_masters, kode(QStringLiteral("A"), i));
            m_recordsA << recordId(r);
            m_kodeOf.insert(recordId(r), r.value(QStringLiteral("kode_sampel_lapangan")).toString());
        }
        // Exactly one page, so the first load still reports hasMore and the end is only found by
        // an empty second page.
        for (int i = 1; i <= 50; ++i)
            createFieldRecord(*m_server, m_officerB, m_masters, kode(QStringLiteral("B"), i));
        // 101 records: pages of 50, 50 and 1, used for the append checks and the overlapping-load
        // checks.
        for (int i = 1; i <= 101; ++i)
            createFieldRecord(*m_server, m_officerC, m_masters, kode(QStringLiteral("C"), i));
        // Links go to A's 40 oldest records, which freshLinkedRecord hands out one by one.
        for (int i = 0; i < 40; ++i)
            m_linksA << recordId(m_server->createRecordAsSuperuser(
                QStringLiteral("fit_data_opt_target"), {{QStringLiteral("id_data_lapangan"), m_recordsA.at(i)},
                                                        {QStringLiteral("id_opt_target"), m_optTarget}}));

        m_proxy = std::make_unique<LoopbackProxy>(QUrl(m_server->url()));
        QVERIFY(m_proxy->listen());
        // Officer A goes through the proxy, so field list and lab requests can be counted and
        // failed; the central staff session below does not.
        m_session = ClientSession::signedIn(m_proxy->url(), m_officerA);
        m_pusatSession = ClientSession::signedIn(m_server->url(), m_pusat);

        // The QFile temporary creates an empty database file in the temporary directory. It is
        // closed at the end of the statement, before DbHelper is built on that directory.
        QFile(QDir(m_dir.path()).filePath(QLatin1String(DbHelper::FileName))).open(QIODevice::WriteOnly);
        m_db = std::make_unique<DbHelper>(m_dir.path());
        m_store = std::make_unique<DatabaseService>(*m_db);
        m_notificationList = std::make_unique<NotificationProvider>(*m_store);
        m_sync = std::make_unique<SyncService>(*m_session->service, *m_db);
        m_sync->setPhotosDirectory(QDir(m_dir.path()).filePath(QStringLiteral("photos")));
        // The repository and the synchronisation service share officer A's service, so the
        // provider's list loads and the sync runs show up in the same proxy log.
        m_repository = std::make_unique<FitDataLapanganRepositoryRemote>(*m_session->service, m_dir.path());
    }

    void cleanupTestCase() { sl.reset(); }

    // Runs after each test function, so a test that took the proxy down or added a fault rule
    // cannot make the next test fail.
    void cleanup()
    {
        m_proxy->setDown(false);
        m_proxy->clearRules();
    }

    void fieldPagingEdges()
    {
        FitDataLapanganProvider field(*m_repository, *m_sync);
        // Before any filter is set, the provider selects the year 2026 and holds no records.
        QCOMPARE(field.selectedYear(), std::optional<int>(2026));
        QVERIFY(field.records().isEmpty());

        // 49 records: one page, nothing more.
        field.setFilters(std::nullopt, m_officerA.idUpt, std::nullopt);
        // setFilters starts the first load at once: isLoading is already true when it returns,
        // before the event loop has run.
        QVERIFY(field.isLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!field.isLoading(), kWait);
        QVERIFY(field.error().isEmpty());
        QCOMPARE(field.records().size(), 49);
        QVERIFY(!field.hasMore());
        // currentPage names the next page to fetch, so after page 1 came back it is 2.
        QCOMPARE(field.currentPage(), 2);
        // Records arrive newest first, so the first one is the last id created for officer A.
        QCOMPARE(field.records().first().id, m_recordsA.last()); // newest first
        for (const FitDataLapanganModel &r : field.records())
            QCOMPARE(r.idUpt, m_officerA.idUpt);

        QSignalSpy changed(&field, &FitDataLapanganProvider::changed);
        const int requests = fieldListRequests();
        // With hasMore false, an append returns without a request and without a changed signal.
        awaitTask(field.fetchRecords(true));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(fieldListRequests(), requests);

        // Exactly 50: a further page may exist; the empty one ends the list
        // without moving the page.
        field.setFilters(std::nullopt, m_officerB.idUpt, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!field.isLoading(), kWait);
        // A full page of 50 leaves hasMore true. The append then gets an empty page, which clears
        // hasMore but leaves currentPage at 2 and sets no error.
        QCOMPARE(field.records().size(), 50);
        QVERIFY(field.hasMore());
        QCOMPARE(field.currentPage(), 2);
        awaitTask(field.fetchRecords(true));
        QCOMPARE(field.records().size(), 50);
        QCOMPARE(field.currentPage(), 2);
        QVERIFY(!field.hasMore());
        QVERIFY(field.error().isEmpty());
    }

    void fieldYearFilter()
    {
        FitDataLapanganProvider field(*m_repository, *m_sync);
        // No record of unit A matches 2020, so the list is empty and hasMore is false. currentPage
        // stays at 1 because an empty first page does not advance it (compare 2 after the
        // 49-record load).
        field.setFilters(std::nullopt, m_officerA.idUpt, 2020);
        QTRY_VERIFY_WITH_TIMEOUT(!field.isLoading(), kWait);
        QVERIFY(field.records().isEmpty());
        QVERIFY(!field.hasMore());
        QCOMPARE(field.currentPage(), 1);

        // No year: every year.
        field.setFilters(std::nullopt, m_officerA.idUpt, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!field.isLoading(), kWait);
        QCOMPARE(field.records().size(), 49);
        // Passing nullopt clears the year rather than keeping 2026, so all 49 records are listed.
        QCOMPARE(field.selectedYear(), std::nullopt);

        // A region filter of another region finds nothing of this unit.
        field.setFilters(m_officerB.idRegional, m_officerA.idUpt, std::nullopt);
        // Region and unit filters combine: B's region with A's unit matches nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!field.isLoading(), kWait);
        QVERIFY(field.records().isEmpty());
    }

    void fieldOverlappingLoadsAreRefused()
    {
        FitDataLapanganProvider field(*m_repository, *m_sync);
        field.setFilters(std::nullopt, m_officerC.idUpt, std::nullopt);
        // The first page of C's 101 records is in flight.
        QVERIFY(field.isLoading());
        // A second first-load, and an append, while the first page loads.
        auto second = field.fetchRecords(false, true);
        QVERIFY(second.isReady());
        auto append = field.fetchRecords(true);
        QVERIFY(append.isReady());
        QTRY_VERIFY_WITH_TIMEOUT(!field.isLoading(), kWait);
        QCOMPARE(field.records().size(), 50);
        QCOMPARE(field.currentPage(), 2);

        // Two appends at once: the second is refused, so page 2 lands once.
        const int requests = fieldListRequests();
        // Two appends at once: the first sets isLoadingMore, the second returns ready, and the log
        // gains exactly one list request.
        auto more = field.fetchRecords(true);
        QVERIFY(field.isLoadingMore());
        auto again = field.fetchRecords(true);
        QVERIFY(again.isReady());
        awaitTask(std::move(more));
        QCOMPARE(fieldListRequests(), requests + 1);
        QCOMPARE(field.records().size(), 100);
        // 100 distinct ids in 100 records, so page 2 was added once. The third append brings the
        // 101st record and clears hasMore.
        QCOMPARE(ids(field.records()).size(), 100);
        QCOMPARE(field.currentPage(), 3);
        awaitTask(field.fetchRecords(true));
        QCOMPARE(field.records().size(), 101);
        QVERIFY(!field.hasMore());
        QCOMPARE(ids(field.records()).size(), 101);
    }

    void fieldFilterChangeDuringAppend()
    {
        FitDataLapanganProvider field(*m_repository, *m_sync);
        field.setFilters(std::nullopt, m_officerC.idUpt, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!field.isLoading(), kWait);
        // An append of C's page 2 is started, then the filter moves to unit A before that page
        // lands.
        auto more = field.fetchRecords(true);
        field.setFilters(std::nullopt, m_officerA.idUpt, std::nullopt);
        awaitTask(std::move(more));
        // Both flags are waited on, since the filter change starts a first load of its own that
        // may still be running after the append's task is done.
        QTRY_VERIFY_WITH_TIMEOUT(!field.isLoading() && !field.isLoadingMore(), kWait);
        // Only the new unit's records; the old list's page 2 was dropped.
        QCOMPARE(field.records().size(), 49);
        for (const FitDataLapanganModel &r : field.records())
            QCOMPARE(r.idUpt, m_officerA.idUpt);
        QCOMPARE(field.currentPage(), 2);
    }

    void fieldLoadFailureKeepsList()
    {
        FitDataLapanganProvider field(*m_repository, *m_sync);
        field.setFilters(std::nullopt, m_officerA.idUpt, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!field.isLoading(), kWait);
        // With the proxy down the forced reload fails. The error text starts with the repository's
        // message for a failed online fetch, the 49 records already shown stay, and the loading
        // flag is cleared.
        m_proxy->setDown(true);
        awaitTask(field.fetchRecords(false, true));
        QVERIFY2(field.error().startsWith(QStringLiteral("Exception: Gagal ambil data secara online: ")),
                 qPrintable(field.error()));
        QCOMPARE(field.records().size(), 49);
        QVERIFY(!field.isLoading());
    }

    void fieldLocalListChanges()
    {
        FitDataLapanganProvider field(*m_repository, *m_sync);
        field.setFilters(std::nullopt, m_officerA.idUpt, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!field.isLoading(), kWait);
        QSignalSpy changed(&field, &FitDataLapanganProvider::changed);

        // A copy of a loaded record, given an id the list does not hold. updateLocalRecord finds
        // nothing to replace and emits no changed signal.
        FitDataLapanganModel stranger = field.records().first();
        stranger.id = QStringLiteral("tidakadadisini");
        field.updateLocalRecord(stranger);
        QCOMPARE(changed.count(), 0);

        // addRecord puts the record at the front and emits changed once.
        field.addRecord(stranger);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(field.records().first().id, stranger.id);

        // Index 5 counts the added record. The update replaces the record with the same id in
        // place, keeping its position.
        FitDataLapanganModel edited = field.records().at(5);
        const QString editedId = edited.id;
        edited.kodeSampelLapangan = QStringLiteral("DIUBAH");
        field.updateLocalRecord(edited);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(field.records().at(5).kodeSampelLapangan, QStringLiteral("DIUBAH"));

        // Removal by id takes the list back from 50 to 49, and the removed id is gone.
        field.removeRecord(editedId);
        QCOMPARE(changed.count(), 3);
        QCOMPARE(field.records().size(), 49);
        QVERIFY(!ids(field.records()).contains(editedId));
    }

    void fieldReloadsAfterSync()
    {
        FitDataLapanganProvider field(*m_repository, *m_sync);
        field.setFilters(std::nullopt, m_officerC.idUpt, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(!field.isLoading(), kWait);
        // Two pages of C's list are loaded: 100 records, with page 3 next.
        awaitTask(field.fetchRecords(true));
        QCOMPARE(field.records().size(), 100);
        QCOMPARE(field.currentPage(), 3);
        const QString newest = field.records().first().id;

        // A failed run (the photo pull refused) starts no reload of its own:
        // syncRecords reloads from page 1, not the page after the last one.
        m_proxy->addRule({QStringLiteral("/fit_foto/records"), 1, LoopbackProxy::Fault::Error500});
        awaitTask(field.syncRecords());
        m_proxy->clearRules();
        QVERIFY2(m_sync->syncStatus().startsWith(QStringLiteral("Synchronization failed")),
                 qPrintable(m_sync->syncStatus()));
        QTRY_VERIFY_WITH_TIMEOUT(!field.isLoading(), kWait);
        // Even after the failed run the list holds only page 1: syncRecords reloads from the first
        // page whatever page had been reached, and the failed run adds no second reload. The
        // provider's error stays empty because the failure is reported in the sync status.
        QCOMPARE(field.records().size(), 50);
        QCOMPARE(field.records().first().id, newest);
        QCOMPARE(field.currentPage(), 2);
        QVERIFY(field.error().isEmpty());

        // A successful run reloads from the first page.
        const QString added =
            recordId(createFieldRecord(*m_server, m_officerC, m_masters, kode(QStringLiteral("C"), 900)));
        // startSync is called on the service, not on the provider; the provider's reload comes
        // from the service's changed signal. The new record is first on a fresh page 1, with
        // hasMore true because C now has 102 records.
        awaitTask(m_sync->startSync());
        QCOMPARE(m_sync->syncStatus(), QStringLiteral("Synchronization completed successfully."));
        QTRY_VERIFY_WITH_TIMEOUT(!field.isLoading(), kWait);
        QCOMPARE(field.records().size(), 50);
        QCOMPARE(field.records().first().id, added);
        QCOMPARE(field.currentPage(), 2);
        QVERIFY(field.hasMore());

        // A notice while a load runs starts no second load.
        const int requests = fieldListRequests();
        // A forced reload is running when changed is emitted by hand. processEvents lets any
        // queued reaction run before counting, and the log shows only one new list request.
        auto load = field.fetchRecords(false, true);
        Q_EMIT m_sync->changed();
        awaitTask(std::move(load));
        QCoreApplication::processEvents();
        QCOMPARE(fieldListRequests(), requests + 1);

        // syncRecords: a run, then the list holds the new record.
        const QString later =
            recordId(createFieldRecord(*m_server, m_officerC, m_masters, kode(QStringLiteral("C"), 901)));
        awaitTask(field.syncRecords());
        QTRY_VERIFY_WITH_TIMEOUT(!field.isLoading(), kWait);
        QCOMPARE(field.records().first().id, later);

        // After dispose, runs no longer reach it.
        field.dispose();
        QVERIFY(field.isDisposed());
        QSignalSpy changed(&field, &FitDataLapanganProvider::changed);
        awaitTask(m_sync->startSync());
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 0);
        QVERIFY(!field.isLoading());
    }

    void labListPaging()
    {
        UjiLabProvider lab(*m_session->service, *m_sync);
        // Lab list pages hold 30 items, unlike the 50 of the field list.
        QCOMPARE(lab.perPage(), 30);
        awaitTask(lab.fetchLabList(std::nullopt, true));
        QVERIFY2(lab.listError().isEmpty(), qPrintable(lab.listError()));
        const int total = lab.totalItems();
        QVERIFY(total >= 40);
        QCOMPARE(lab.labItems().size(), 30);
        QCOMPARE(lab.currentPage(), 1);
        // The page count is the total rounded up: 40 items give (40 + 29) / 30 = 2 pages.
        QCOMPARE(lab.totalPages(), (total + 29) / 30);
        QVERIFY(lab.hasMore());

        // Page 2 is appended; page 1 without refresh replaces.
        awaitTask(lab.fetchLabList(2));
        // Page 2 is appended: with 40 items, 30 + min(30, 10) = 40. Fetching page 1 without
        // refresh then replaces the list with 30 items.
        QCOMPARE(lab.labItems().size(), 30 + qMin(30, total - 30));
        QCOMPARE(lab.currentPage(), 2);
        awaitTask(lab.fetchLabList(1));
        QCOMPARE(lab.labItems().size(), 30);
        QCOMPARE(lab.currentPage(), 1);

        // loadMoreLabList is called until hasMore is false. The final list must then hold every
        // item exactly once, with currentPage equal to totalPages.
        while (lab.hasMore())
            awaitTask(lab.loadMoreLabList());
        QCOMPARE(lab.labItems().size(), total);
        QSet<QString> seen;
        for (const LabListItemModel &item : lab.labItems())
            seen.insert(item.id);
        QCOMPARE(seen.size(), total);
        QCOMPARE(lab.currentPage(), lab.totalPages());

        // On the last page, loading more does nothing.
        QSignalSpy changed(&lab, &UjiLabProvider::changed);
        // All logged requests are counted, not only list queries, so loadMore on the last page
        // must send nothing at all.
        const int requests = m_proxy->requests().size();
        awaitTask(lab.loadMoreLabList());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m_proxy->requests().size(), requests);

        // A failed load keeps the list.
        m_proxy->setDown(true);
        // A failed load keeps every item already loaded, sets the list error with its own prefix,
        // and clears isLoadingList.
        awaitTask(lab.fetchLabList(std::nullopt, false));
        QVERIFY2(lab.listError().startsWith(QStringLiteral("Exception: Failed to get lab list: ")),
                 qPrintable(lab.listError()));
        QCOMPARE(lab.labItems().size(), total);
        QVERIFY(!lab.isLoadingList());
    }

    void labResultNoticeDecision_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("hasilA1");
        QTest::addColumn<QString>("hasilA2");
        QTest::addColumn<bool>("critical");

        // Builds only the three keys that labData sets and that the decision reads.
        const auto form = [](bool optk, bool hasilCek, const char *golongan) {
            return QJsonObject{{"optk", optk}, {"hasil_cek", hasilCek}, {"golongan_optk", golongan}};
        };
        // With golongan A1, a positive optk sets hasil_a1 to "Positif" and is critical even though
        // hasil_cek is false; with A2 luar daerah sebar, the positive lands in hasil_a2 instead.
        // A2 dalam daerah sebar and OPT stay non-critical with no texts, and a negative A1 gives
        // "Negatif".
        QTest::newRow("A1 positive") << form(true, false, "A1") << "Positif"
                                     << "" << true;
        QTest::newRow("A2 luar positive") << form(true, true, "A2 luar daerah sebar") << ""
                                          << "Positif" << true;
        QTest::newRow("A2 dalam positive") << form(true, true, "A2 dalam daerah sebar") << ""
                                           << "" << false;
        QTest::newRow("OPT target positive") << form(false, true, "OPT") << ""
                                             << "" << false;
        QTest::newRow("A1 not positive") << form(false, false, "A1") << "Negatif"
                                         << "" << false;
        QTest::newRow("empty data") << QJsonObject{} << ""
                                    << "" << false;
        // Texts that come with the data are taken as they are.
        QTest::newRow("texts: POSITIF") << QJsonObject{{"hasil_a1", "POSITIF"}} << "POSITIF"
                                        << "" << true;
        QTest::newRow("texts: ditemukan") << QJsonObject{{"hasil_a2", "OPTK ditemukan"}} << ""
                                          << "OPTK ditemukan" << true;
        QTest::newRow("texts: tidak ada") << QJsonObject{{"hasil_a1", "Tidak ada"}, {"hasil_a2", "-"}} << "Tidak ada"
                                          << "-" << true;
        QTest::newRow("texts: negatif") << QJsonObject{{"hasil_a1", "Negatif"}, {"hasil_a2", "Negatif"}} << "Negatif"
                                        << "Negatif" << false;
    }

    void labResultNoticeDecision()
    {
        QFETCH(QJsonObject, data);
        QFETCH(QString, hasilA1);
        QFETCH(QString, hasilA2);
        QFETCH(bool, critical);
        // The static decision is called on the bare data, with no provider or server involved.
        const UjiLabProvider::LabResultNotice notice = UjiLabProvider::_labResultNotice(data);
        QCOMPARE(notice.hasilA1, hasilA1);
        QCOMPARE(notice.hasilA2, hasilA2);
        QCOMPARE(notice.critical, critical);
    }

    void savedResultNotifies_data()
    {
        QTest::addColumn<bool>("optk");
        QTest::addColumn<bool>("hasilCek");
        QTest::addColumn<QString>("golongan");
        QTest::addColumn<bool>("critical");
        // For A1 and A2 luar daerah sebar these rows use the opposite hasil_cek to the decision
        // table, so both outcomes are checked with hasil_cek true and false.
        QTest::newRow("A1") << true << true << "A1" << true;
        QTest::newRow("A2 luar daerah sebar") << true << false << "A2 luar daerah sebar" << true;
        QTest::newRow("A2 dalam daerah sebar") << true << true << "A2 dalam daerah sebar" << false;
        QTest::newRow("OPT") << false << true << "OPT" << false;
    }

    void savedResultNotifies()
    {
        QFETCH(bool, optk);
        QFETCH(bool, hasilCek);
        QFETCH(QString, golongan);
        QFETCH(bool, critical);

        UserRepositoryRemote users(*m_session->service);
        // The session is already signed in as officer A, so the provider reports A as the current
        // user. Registering it makes A the owner of the notification.
        AuthProvider auth(users);
        QCOMPARE(auth.currentUser()->id, m_officerA.id);
        registerGlobals(&auth);
        UjiLabProvider lab(*m_session->service, *m_sync);

        const QString idLapangan = freshLinkedRecord();
        const QString sampleCode = m_kodeOf.value(idLapangan);
        const int before = m_notificationList->notifications().size();
        // createHasilLab yields true, the result is then found on the server, and the lab list is
        // reloaded from page 1.
        QVERIFY(awaitTask(lab.createHasilLab(labData(idLapangan, optk, hasilCek, golongan))));
        QVERIFY(lab.error().isEmpty());
        QVERIFY(!labResultOf(idLapangan).isEmpty());
        // The list was reloaded from page 1.
        QCOMPARE(lab.currentPage(), 1);
        QVERIFY(!lab.labItems().isEmpty());

        // Each save adds one notification, and first() is the newest.
        QCOMPARE(m_notificationList->notifications().size(), before + 1);
        const NotificationModel n = m_notificationList->notifications().first();
        QCOMPARE(n.userId, m_officerA.id);
        const QVariantMap data = n.data.value_or(QVariantMap());
        QCOMPARE(data.value(QStringLiteral("sample_code")).toString(), sampleCode);
        QCOMPARE(data.value(QStringLiteral("is_new")).toBool(), true);
        // record_id is present in the notification data but null.
        QVERIFY(data.contains(QStringLiteral("record_id")));
        QVERIFY(data.value(QStringLiteral("record_id")).isNull());
        if (critical) {
            QCOMPARE(n.type, NotificationType(NotificationType::labCritical));
            QCOMPARE(n.title, QStringLiteral("Hasil Lab Kritis: ") + sampleCode);
            QCOMPARE(n.body,
                     QStringLiteral("Terdeteksi hasil kritis pada sampel %1. Segera ditindaklanjuti.").arg(sampleCode));
            // The positive text sits in hasil_a1 for golongan A1 and in hasil_a2 for A2 luar
            // daerah sebar, matching labResultNoticeDecision.
            QCOMPARE(
                data.value(golongan == QStringLiteral("A1") ? QStringLiteral("hasil_a1") : QStringLiteral("hasil_a2"))
                    .toString(),
                QStringLiteral("Positif"));
        } else {
            QCOMPARE(n.type, NotificationType(NotificationType::labResult));
            QCOMPARE(n.title, QStringLiteral("Hasil Lab Baru: ") + sampleCode);
            QCOMPARE(n.body, QStringLiteral("Hasil lab untuk sampel %1 telah ditambahkan").arg(sampleCode));
        }
    }

    void savingWithoutNotificationServiceOrSignIn()
    {
        // Nobody signed in: the notification names "current_user".
        registerGlobals(nullptr);
        UjiLabProvider lab(*m_session->service, *m_sync);
        const QString idLapangan = freshLinkedRecord();
        const int before = m_notificationList->notifications().size();
        QVERIFY(awaitTask(lab.createHasilLab(labData(idLapangan, false, false, QStringLiteral("OPT")))));
        QCOMPARE(m_notificationList->notifications().size(), before + 1);
        // With no AuthProvider registered, the notification is addressed to "current_user".
        QCOMPARE(m_notificationList->notifications().first().userId, QStringLiteral("current_user"));

        // No notification service registered: saved, and nothing recorded.
        sl.reset();
        const QString idOther = freshLinkedRecord();
        QVERIFY(awaitTask(lab.createHasilLab(labData(idOther, true, true, QStringLiteral("A1")))));
        QCOMPARE(m_notificationList->notifications().size(), before + 1);
    }

    void refusedSaveYieldsFalse()
    {
        registerGlobals(nullptr);
        UjiLabProvider lab(*m_session->service, *m_sync);
        const QString idLapangan = freshLinkedRecord();
        QJsonObject data = labData(idLapangan, true, true, QStringLiteral("A1"));
        // Without id_opt_target, the server refuses the record.
        data.remove(QStringLiteral("id_opt_target"));
        const int before = m_notificationList->notifications().size();
        QSignalSpy changed(&lab, &UjiLabProvider::changed);
        // The provider yields false and keeps the server's message behind its own prefix, without
        // classing the failure as a refusal. It emits changed exactly once, records no
        // notification, and leaves no result on the server.
        QVERIFY(!awaitTask(lab.createHasilLab(data)));
        QVERIFY2(lab.error().startsWith(QStringLiteral("Exception: Failed to create hasil lab: ")),
                 qPrintable(lab.error()));
        QVERIFY(!lab.errorIsRefusal());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_notificationList->notifications().size(), before);
        QVERIFY(labResultOf(idLapangan).isEmpty());
    }

    void verifyAndDashboardCounts()
    {
        // Officer A saves a critical finding; central staff verify it.
        registerGlobals(nullptr);
        UjiLabProvider officerLab(*m_session->service, *m_sync);
        const QString idLapangan = freshLinkedRecord();
        QVERIFY(awaitTask(officerLab.createHasilLab(labData(idLapangan, true, true, QStringLiteral("A1")))));
        // The saved result's own id, which is what verifyLabResult takes.
        const QString labId = recordId(labResultOf(idLapangan));

        UserRepositoryRemote users(*m_pusatSession->service);
        AuthProvider auth(users);
        // Central staff are signed in here, so the verification is done as them.
        registerGlobals(&auth);
        UjiLabProvider lab(*m_pusatSession->service, *m_sync);
        // Counts are fetched first as a baseline, so the check after verification is relative to
        // whatever the shared server already holds.
        awaitTask(lab.fetchCounts());
        QVERIFY(lab.error().isEmpty());
        const int a1 = lab.totalA1();

        QVERIFY(awaitTask(lab.verifyLabResult(labId, QStringLiteral("Verified"))));
        QVERIFY(lab.error().isEmpty());
        const QJsonObject verified = labResultOf(idLapangan);
        QCOMPARE(verified.value(QStringLiteral("status_verifikasi")).toString(), QStringLiteral("Verified"));
        // verified_by holds the verifier's account id, not the "Dr. Verifikator" text that labData
        // sent, and the list is reloaded from page 1.
        QCOMPARE(verified.value(QStringLiteral("verified_by")).toString(), m_pusat.id);
        QCOMPARE(lab.currentPage(), 1);

        awaitTask(lab.fetchCounts());
        // Verifying the A1 finding raises totalA1 by exactly one.
        QCOMPARE(lab.totalA1(), a1 + 1);
        QVERIFY(!lab.optDistribution().isEmpty());
        QVERIFY(!lab.isLoadingCounts());

        // Without a signed-in user the verifier is empty, which the server's
        // rules refuse: false, with the refusal in words in error().
        const QString idOther = freshLinkedRecord();
        QVERIFY(awaitTask(officerLab.createHasilLab(labData(idOther, true, true, QStringLiteral("A1")))));
        registerGlobals(nullptr);
        // The second result is saved by officer A before the sign-in state is removed.
        // errorIsRefusal is true here, unlike the failed save in refusedSaveYieldsFalse, and the
        // result stays Pending.
        QVERIFY(!awaitTask(lab.verifyLabResult(recordId(labResultOf(idOther)), QStringLiteral("Verified"))));
        QVERIFY2(lab.error().startsWith(QStringLiteral("Anda tidak berhak memverifikasi hasil lab ini")),
                 qPrintable(lab.error()));
        QVERIFY(lab.errorIsRefusal());
        QCOMPARE(labResultOf(idOther).value(QStringLiteral("status_verifikasi")).toString(), QStringLiteral("Pending"));
    }

    void mapDataAndFailures()
    {
        UjiLabProvider lab(*m_session->service, *m_sync);
        awaitTask(lab.fetchMapData());
        QVERIFY2(lab.mapError().isEmpty(), qPrintable(lab.mapError()));
        // The lower bound equals the 49 + 50 + 101 field records created in initTestCase.
        QVERIFY(lab.mapData().size() >= 200);
        QVERIFY(!lab.isLoadingMap());

        m_proxy->setDown(true);
        // With the proxy down, both loads fail with their own prefixes, the map data loaded before
        // is kept, and isLoading is cleared.
        awaitTask(lab.fetchMapData());
        QVERIFY(lab.mapError().startsWith(QStringLiteral("Exception: Failed to get map data from view: ")));
        QVERIFY(lab.mapData().size() >= 200);
        awaitTask(lab.fetchCounts());
        QVERIFY(lab.error().startsWith(QStringLiteral("Exception: Failed to get dashboard data: ")));
        QVERIFY(!lab.isLoading());
    }

    void labReloadsAfterSync()
    {
        registerGlobals(nullptr);
        UjiLabProvider lab(*m_session->service, *m_sync);
        awaitTask(lab.fetchLabList(std::nullopt, true));
        awaitTask(lab.fetchLabList(2));
        QCOMPARE(lab.currentPage(), 2);
        QVERIFY(lab.labItems().size() > 30);
        // Counts have not been fetched on this provider yet, so totalA1 is still 0.
        QCOMPARE(lab.totalA1(), 0);

        awaitTask(m_sync->startSync());
        QCOMPARE(m_sync->syncStatus(), QStringLiteral("Synchronization completed successfully."));
        // The successful run makes the provider reload page 1 (30 items) and its counts. The A1
        // count comes from the result verified in verifyAndDashboardCounts, which runs earlier
        // because the slots run in declaration order.
        QTRY_VERIFY_WITH_TIMEOUT(!lab.isLoading() && lab.currentPage() == 1 && lab.labItems().size() == 30, kWait);
        // The counts came along (one verified A1 finding above).
        QTRY_VERIFY_WITH_TIMEOUT(lab.totalA1() >= 1, kWait);

        // After dispose, a sync run reaches neither the list nor the counts, and no changed signal
        // is emitted.
        lab.dispose();
        QSignalSpy changed(&lab, &UjiLabProvider::changed);
        awaitTask(m_sync->startSync());
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 0);
    }
};

// Runs the test object under a core application with no GUI. QTest calls the private slots in
// declaration order, running cleanup() after each.
QTEST_GUILESS_MAIN(FieldLabProvidersTest)
#include "test_field_lab_providers.moc"
