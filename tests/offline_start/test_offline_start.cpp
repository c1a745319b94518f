// A field officer's laptop starts without the server. The officer signed in
// and synchronised earlier; now the server is down, the application starts as
// main() starts it, opens the workspace on the remembered sign-in, and the
// capture form fills every list from the local copy (saying so once). A
// record with two target pests is kept on the device and goes up exactly
// once, with its links, when the server is back.
//
// Beside it, the master lists' local copy under the faults of a loopback
// proxy in front of the real server: only an answer that never came reads
// the local copy; an error answer stays an error that says what failed.
#include "workflow_user.h"

#include "support/await_task.h"
#include "support/fake_location.h"
#include "support/loopback_proxy.h"
#include "support/test_server.h"

#include "app/my_app.h"
#include "app/start_up.h"
#include "core/di/injection.h"
#include "core/network/auth_store.h"
#include "core/network/db_helper.h"
#include "core/network/network_failure_text.h"
#include "core/network/pb_filter.h"
#include "core/network/pocketbase_service.h"
#include "core/network/secret_store_memory.h"
#include "core/network/sync_service.h"
#include "core/services/connection_service.h"
#include "core/services/pending_upload_sync.h"
#include "data/repositories/local/admin_region_repository_offline.h"
#include "data/repositories/local/environmental_repository_offline.h"
#include "data/repositories/master_data_service.h"
#include "data/repositories/remote/admin_region_repository_remote.h"
#include "data/repositories/remote/environmental_repository_remote.h"
#include "data/repositories/remote/user_repository_remote.h"
#include "providers/admin_region_provider.h"
#include "providers/auth_provider.h"
#include "providers/bagian_sampel_provider.h"
#include "providers/ekosistem_provider.h"
#include "providers/opt_target_provider.h"
#include "providers/tanaman_provider.h"
#include "ui/desktop/pages/dashboard_desktop_page.h"
#include "ui/desktop/shell/desktop_shell.h"
#include "ui/screens/create_fit_data_lapangan_controller.h"
#include "ui/screens/create_fit_data_lapangan_screen.h"
#include "ui/screens/fit_data_lapangan_detail_screen.h"
#include "ui/widgets/lapangan/create_fit_data_action_buttons.h"
#include "ui/widgets/lapangan/create_fit_data_admin_region_card.h"
#include "ui/widgets/lapangan/create_fit_data_environmental_card.h"
#include "ui/widgets/lapangan/optk_target_selector_bottom_sheet.h"

#include <QDir>
#include <QFrame>
#include <QJsonArray>
#include <QListView>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace WorkflowUser;

#define STEP(call)                                                                                                     \
    do {                                                                                                               \
        call;                                                                                                          \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

namespace
{

const QString OptPest = QStringLiteral("Aphelenchoides besseyi");
const QString A1Pest = QStringLiteral("Trogoderma granarium");

QString screenshotPath(const QString &name)
{
    const QString folder = QStringLiteral(TORVELA_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

template <typename Model> QStringList namesOf(const QList<Model> &list)
{
    QStringList names;
    for (const Model &m : list)
        names << m.name;
    return names;
}

QStringList namesOf(const QList<TanamanModel> &list)
{
    QStringList names;
    for (const TanamanModel &t : list)
        names << t.namaUmum;
    return names;
}

// One column of a local table, in the table's own row order.
QStringList localColumn(const QString &sql, const QVariantList &args = {})
{
    QSqlDatabase db = awaitTask(DbHelper::instance().database());
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &a : args)
        q.addBindValue(a);
    QStringList out;
    if (!q.exec())
        return {QStringLiteral("SQL failed: ") + sql};
    while (q.next())
        out << q.value(0).toString();
    return out;
}

} // namespace

class OfflineStartTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<TestServer> m_server;
    TestServer::Account m_officer;
    // The keychain of this computer (there is no Secret Service here): the
    // first session writes the sign-in into it, the start-up reads it back.
    MemorySecretStore *m_keychain = nullptr;
    FakeLocationService m_location;
    QPointer<MyApp> m_app;
    // The server's own lists, in the server's order, read while it ran.
    QStringList m_serverEkosistem, m_serverTanaman, m_serverBagian, m_serverTargets, m_serverProvinsi;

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

    QWidget *rootTop() const { return AppScope::navigatorKey() ? AppScope::navigatorKey()->top() : nullptr; }
    DesktopShell *shell() const { return qobject_cast<DesktopShell *>(rootTop()); }
    template <typename T> T *pageTop() const
    {
        return shell() ? qobject_cast<T *>(shell()->pageNavigator()->top()) : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // This computer's folders (database, documents, settings) start empty.
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
        DbHelper::setDefaultDirectory(m_home.filePath(QStringLiteral("databases")));

        m_server = std::make_unique<TestServer>(
            TestServer::Options{{QStringLiteral("--no-regions"), QStringLiteral("--records"), QStringLiteral("0")}});
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        m_officer = m_server->createAccount(QStringLiteral("User"));
        m_keychain = new MemorySecretStore(qApp);
    }

    // The officer signs in and synchronises while the server runs; the
    // sign-in is remembered and the local copy filled.
    void signedInAndSynchronisedEarlier()
    {
        PocketBaseService earlier;
        awaitTask(earlier.initialize(QUrl(m_server->url()), m_keychain));
        UserRepositoryRemote users(earlier);
        const AuthResult signedIn = awaitTask(users.loginWithEmailAndPassword(m_officer.email, m_officer.password));
        QCOMPARE(signedIn.user.id, m_officer.id);
        QVERIFY(awaitTask(earlier.authStore()->flush()));
        QVERIFY(m_keychain->contains(QStringLiteral("pb_auth")));

        SyncService sync(earlier, DbHelper::instance());
        const SyncOutcome outcome = awaitTask(sync.startSync());
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.error));

        EnvironmentalRepositoryRemote server(earlier);
        m_serverEkosistem = namesOf(awaitTask(server.getEkosistem()));
        m_serverTanaman = namesOf(awaitTask(server.getTanaman()));
        m_serverBagian = namesOf(awaitTask(server.getBagianSampel()));
        m_serverTargets = namesOf(awaitTask(server.getOPTTarget()));
        AdminRegionRepositoryRemote regions(earlier);
        m_serverProvinsi = namesOf(awaitTask(regions.getProvinsi()));
        QVERIFY(m_serverEkosistem.size() >= 2);
        QVERIFY(m_serverTargets.contains(OptPest) && m_serverTargets.contains(A1Pest));
    }

    // The server stops; the application starts as main() starts it, on the
    // remembered sign-in, without a connection to the internet either.
    void startsWithoutTheServer()
    {
        m_server->stop();
        ConnectionService::instance().setHost(QStringLiteral("no-such-host.invalid"));
        ConnectionService::instance().setServerProbeIntervalMs(300);
        m_location.position = GeoPosition{-6.4731, 106.8712, 8};
        sl.registerSingleton<LocationService>(&m_location);
        // The keychain read at start-up is the one the earlier session wrote.
        qputenv("POCKETBASE_URL", m_server->url().toUtf8());
        awaitTask(PocketBaseService::instance().initialize(QUrl(m_server->url()), m_keychain));

        m_app = awaitTask(startApplication());
        QVERIFY2(m_app, "the application did not start");
        m_app->resize(1366, 768);
        QVERIFY(QTest::qWaitForWindowExposed(m_app));
        QVERIFY2(QTest::qWaitFor([&] { return shell() != nullptr; }, NetworkWaitMs),
                 "the remembered sign-in did not open the workspace");
        QVERIFY(sl.get<AuthProvider>().isAuthenticated());
        QCOMPARE(sl.get<AuthProvider>().currentUser()->id, m_officer.id);
        QVERIFY(m_keychain->contains(QStringLiteral("pb_auth")));
    }

    // "Entri Sampling": every list from the local copy, in the server's
    // order; one quiet line says so; a record with two target pests is kept
    // on the device.
    void capturesFromTheLocalCopy()
    {
        DashboardDesktopPage *dashboard = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (dashboard = pageTop<DashboardDesktopPage>()) != nullptr; }, 5000));
        STEP(click(dashboard->findChild<QPushButton *>(QStringLiteral("quickAction_entriSampling"))));
        CreateFitDataLapanganScreen *form = nullptr;
        QVERIFY(QTest::qWaitFor([&] { return (form = pageTop<CreateFitDataLapanganScreen>()) != nullptr; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return form->controller()->hasStarted() && form->environmentalCard(); }, 30000));
        CreateFitDataLapanganController *c = form->controller();
        CreateFitDataEnvironmentalCard *environment = form->environmentalCard();

        // The lists are the local rows, named and ordered as the server's.
        auto &ekosistem = sl.get<EkosistemProvider>();
        auto &tanaman = sl.get<TanamanProvider>();
        auto &bagian = sl.get<BagianSampelProvider>();
        auto &targets = sl.get<OPTTargetProvider>();
        auto &regions = sl.get<AdminRegionProvider>();
        QCOMPARE(ekosistem.ekosistemNames(), m_serverEkosistem);
        QCOMPARE(namesOf(tanaman.tanamanList()), m_serverTanaman);
        QCOMPARE(namesOf(bagian.bagianSampelList()), m_serverBagian);
        QCOMPARE(namesOf(targets.optTargets()), m_serverTargets);
        QCOMPARE(ekosistem.ekosistemNames(),
                 localColumn(QStringLiteral("SELECT name FROM fit_ekosistem ORDER BY name")));
        QCOMPARE(namesOf(targets.optTargets()),
                 localColumn(QStringLiteral("SELECT name FROM fit_opt_target ORDER BY name")));
        for (const StateHolder *holder :
             std::initializer_list<const StateHolder *>{&ekosistem, &tanaman, &bagian, &targets, &regions}) {
            QVERIFY(!holder->hasError());
            QVERIFY(holder->showsLocalCopy());
        }
        // The provinces: the local table (seeded with every province), of
        // which the server's own are a part, in the same order.
        const QStringList provinces = namesOf(regions.provinsiList());
        QCOMPARE(provinces, localColumn(QStringLiteral("SELECT name FROM mst_provinsi ORDER BY name")));
        QStringList common;
        for (const QString &name : provinces)
            if (m_serverProvinsi.contains(name))
                common << name;
        QCOMPARE(common, m_serverProvinsi);
        QVERIFY(form->localCopyNote()->isVisible());
        // The note sits under the master data refresh; the buttons stay under
        // the cards.
        QWidget *content = form->localCopyNote()->parentWidget();
        const int noteY = form->localCopyNote()->mapTo(content, QPoint()).y();
        const int cardsBottom = environment->mapTo(content, QPoint(0, environment->height())).y();
        QVERIFY(noteY < form->adminRegionCard()->mapTo(content, QPoint()).y());
        QVERIFY(form->actionButtons()->mapTo(content, QPoint()).y() > cardsBottom);
        for (const char *name : {"dropdownEkosistem", "dropdownInang", "dropdownBagianSampel"})
            QCOMPARE(environment->findChild<DropdownField *>(QLatin1String(name))->state(),
                     DropdownField::State::Ready);
        QVERIFY(!environment->findChild<QLabel *>(QStringLiteral("optTargetError"))->isVisible());

        // The form filled through its widgets.
        STEP(click(form->findChild<QPushButton *>(QStringLiteral("locationButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(!c->latitudeController()->text().isEmpty(), 10000);
        STEP(type(c->suhuController(), QStringLiteral("27.5")));
        CreateFitDataAdminRegionCard *region = form->adminRegionCard();
        QVERIFY(!choose(region->dropdown(0), QStringLiteral("Jawa Barat")).isEmpty());
        QVERIFY(!choose(region->dropdown(1), QStringLiteral("Kabupaten Bogor")).isEmpty());
        QVERIFY(!choose(region->dropdown(2), QStringLiteral("Cibinong")).isEmpty());
        QVERIFY(!choose(region->dropdown(3), QStringLiteral("Pondok Rajeg")).isEmpty());
        // The regencies are the local rows of the chosen province.
        QCOMPARE(namesOf(regions.kabupatenList()),
                 localColumn(QStringLiteral("SELECT name FROM mst_kabupaten WHERE id_provinsi = ? ORDER BY name"),
                             {c->selectedProvinsiId()}));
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
        STEP(click(sheet->doneButton()));
        QTRY_COMPARE(c->selectedOPTTargets(), (QStringList{OptPest, A1Pest}));
        const QString code = c->kodeSampelController()->text();
        QVERIFY2(code.startsWith(QDate::currentDate().toString(QStringLiteral("ddMMyyyy"))), qPrintable(code));
        scrollTo(form->localCopyNote());
        QTest::qWait(300);
        QVERIFY(m_app->grab().save(screenshotPath(QStringLiteral("offline_start_form"))));

        // SIMPAN finds no server and offers to keep the record here.
        STEP(click(form->actionButtons()->submitButton()));
        QTRY_VERIFY_WITH_TIMEOUT(form->offlineOffer()->isVisible(), NetworkWaitMs);
        QTest::qWait(300);
        QVERIFY(m_app->grab().save(screenshotPath(QStringLiteral("offline_start_offer"))));
        STEP(click(form->findChild<QPushButton *>(QStringLiteral("saveOffline"))));
        QVERIFY2(QTest::qWaitFor([&] { return pageTop<FitDataLapanganDetailScreen>() != nullptr; }, NetworkWaitMs),
                 qPrintable(snacks(m_app).join(QStringLiteral("; "))));

        const QStringList waiting = localColumn(
            QStringLiteral("SELECT id_lap FROM fit_data_lapangan WHERE is_synced = 0 AND kode_sampel_lapangan = ?"),
            {code});
        QCOMPARE(waiting.size(), 1);
        QCOMPARE(localColumn(QStringLiteral("SELECT id_opt_target FROM fit_data_opt_target WHERE is_synced = 0 AND "
                                            "id_data_lapangan = ?"),
                             {waiting.first()})
                     .size(),
                 2);
        m_code = code;
    }

    // The server returns on the same data: the record goes up by itself,
    // once, with its two links; another synchronisation adds nothing.
    void uploadsOnceWhenTheServerReturns()
    {
        QVERIFY(!m_code.isEmpty());
        QVERIFY(!ConnectionService::instance().isServerReachable());
        QSignalSpy runs(&sl.get<PendingUploadSync>(), &PendingUploadSync::runFinished);
        QVERIFY(m_server->restart());
        QVERIFY2(QTest::qWaitFor([&] { return !runs.isEmpty(); }, NetworkWaitMs), "no upload after the return");
        QCOMPARE(runs.first().first().toBool(), true);
        QTRY_VERIFY_WITH_TIMEOUT(!sl.get<SyncService>().isSyncing(), NetworkWaitMs);

        const QString byCode = pbFilter(QStringLiteral("kode_sampel_lapangan = {:k}"), {{QStringLiteral("k"), m_code}});
        QList<QJsonObject> records = serverList(QStringLiteral("fit_data_lapangan"), byCode);
        QCOMPARE(records.size(), 1);
        const QString id = records.first().value(QStringLiteral("id")).toString();
        QCOMPARE(records.first().value(QStringLiteral("id_user")).toString(), m_officer.id);
        const QString byRecord = pbFilter(QStringLiteral("id_data_lapangan = {:id}"), {{QStringLiteral("id"), id}});
        QList<QJsonObject> links = serverList(QStringLiteral("fit_data_opt_target"), byRecord);
        QCOMPARE(links.size(), 2);
        QCOMPARE(localColumn(QStringLiteral("SELECT COUNT(*) FROM fit_data_lapangan WHERE is_synced = 0")),
                 QStringList{QStringLiteral("0")});

        const SyncOutcome again = awaitTask(sl.get<SyncService>().startSync());
        QVERIFY2(again.succeeded(), qPrintable(again.error));
        QCOMPARE(serverList(QStringLiteral("fit_data_lapangan"), byCode).size(), 1);
        QCOMPARE(serverList(QStringLiteral("fit_data_opt_target"), byRecord).size(), 2);
    }

    // The local copy is read only when no answer came; an answer that is an
    // error stays an error, and its text says what failed.
    void onlyNoAnswerReadsTheLocalCopy_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("synchronised"); // the local copy holds the lists
        QTest::addColumn<bool>("localCopy");
        QTest::newRow("server stopped after answering") << -2 << true << true;
        QTest::newRow("server stopped after answering, never synchronised") << -2 << false << false;
        QTest::newRow("server gone") << -1 << true << true;
        QTest::newRow("connection cut") << int(LoopbackProxy::Fault::Cut) << true << true;
        QTest::newRow("not the server's answer") << int(LoopbackProxy::Fault::Malformed) << true << true;
        QTest::newRow("server error") << int(LoopbackProxy::Fault::Error500) << true << false;
        QTest::newRow("no such route") << int(LoopbackProxy::Fault::NotFound) << true << false;
        QTest::newRow("server gone, never synchronised") << -1 << false << false;
        QTest::newRow("connection cut, never synchronised") << int(LoopbackProxy::Fault::Cut) << false << false;
    }
    void onlyNoAnswerReadsTheLocalCopy()
    {
        QFETCH(int, fault);
        QFETCH(bool, synchronised);
        QFETCH(bool, localCopy);
        if (synchronised && m_serverEkosistem.isEmpty())
            QSKIP("the local copy is filled by signedInAndSynchronisedEarlier");
        // Never synchronised: a new database, seeded with the regions only.
        QTemporaryDir freshDir;
        DbHelper fresh(freshDir.path());
        DbHelper &db = synchronised ? DbHelper::instance() : fresh;
        QVERIFY(m_server->isRunning() || m_server->restart());
        LoopbackProxy proxy(QUrl(m_server->url()));
        QVERIFY(proxy.listen());
        if (fault == -1)
            proxy.setDown(true);
        else if (fault >= 0)
            proxy.addRule({QStringLiteral("/records"), 1, LoopbackProxy::Fault(fault)});

        // Straight to the server, which answers once (the connections stay
        // open) and then stops.
        const bool stopAfterUse = fault == -2;
        MemorySecretStore secrets;
        PocketBaseService service;
        awaitTask(service.initialize(QUrl(stopAfterUse ? m_server->url() : proxy.url()), &secrets));
        if (stopAfterUse) {
            const QByteArray get("GET");
            awaitTask(service.client()->send(get, QStringLiteral("/api/health")));
            m_server->stop();
        }
        EnvironmentalRepositoryOffline environmental(std::make_unique<EnvironmentalRepositoryRemote>(service), db);
        AdminRegionRepositoryOffline regions(std::make_unique<AdminRegionRepositoryRemote>(service), db);
        MasterDataService masterData(service);
        EkosistemProvider ekosistem(environmental);
        OPTTargetProvider targets(environmental, masterData);
        AdminRegionProvider regionHolder(regions);
        // Started together, as the capture form starts them.
        QCoro::Task<void> loads[] = {ekosistem.fetchEkosistem(true), targets.fetchOPTTargets(true),
                                     regionHolder.fetchProvinsi(true)};
        for (QCoro::Task<void> &load : loads)
            awaitTask(std::move(load));
        awaitTask(regionHolder.fetchKabupaten(QStringLiteral("32")));

        QCOMPARE(ekosistem.showsLocalCopy(), localCopy);
        QCOMPARE(targets.showsLocalCopy(), localCopy);
        // Every new database is seeded with the regions.
        QCOMPARE(regionHolder.showsLocalCopy(), localCopy || !synchronised);
        QCOMPARE(environmental.isLocalCopy(EnvironmentalRepository::List::Ekosistem), localCopy);
        if (localCopy) {
            QVERIFY(!ekosistem.hasError());
            QCOMPARE(ekosistem.ekosistemNames(), m_serverEkosistem);
            QCOMPARE(namesOf(targets.optTargets()), m_serverTargets);
            QVERIFY(!regionHolder.kabupatenList().isEmpty());
        } else {
            QVERIFY(ekosistem.ekosistemNames().isEmpty());
            // "Failed to load ekosistem: Exception: {what failed}".
            const QString prefix = QStringLiteral("Failed to load ekosistem: Exception: ");
            QVERIFY2(ekosistem.error().startsWith(prefix), qPrintable(ekosistem.error()));
            QVERIFY2(!ekosistem.error().mid(prefix.size()).trimmed().isEmpty(), qPrintable(ekosistem.error()));
            const QString targetsPrefix = QStringLiteral("Failed to load OPT targets: Exception: ");
            QVERIFY2(targets.error().startsWith(targetsPrefix), qPrintable(targets.error()));
            QVERIFY2(!targets.error().mid(targetsPrefix.size()).trimmed().isEmpty(), qPrintable(targets.error()));
        }
    }

    // A failure's text names what failed, also where the network layer has
    // no words for it.
    void failureTextsAreNeverEmpty()
    {
        const QUrl url(QStringLiteral("http://127.0.0.1:8091/api/collections/fit_ekosistem/records?page=1"));
        QCOMPARE(networkFailureText(QNetworkReply::ConnectionRefusedError, QStringLiteral("Connection refused"), url),
                 QStringLiteral("Connection refused"));
        QCOMPARE(networkFailureText(QNetworkReply::RemoteHostClosedError, QString(), url),
                 QStringLiteral("No answer from http://127.0.0.1:8091 (RemoteHostClosedError)"));
        QCOMPARE(networkFailureText(QNetworkReply::UnknownNetworkError, QStringLiteral("Unknown error"), url),
                 QStringLiteral("No answer from http://127.0.0.1:8091 (UnknownNetworkError)"));
        QCOMPARE(StateHolder::failureText(AppException(QString())),
                 QStringLiteral("Exception: failed without a message"));
        QCOMPARE(StateHolder::failureText(AppException(QStringLiteral("Connection refused"))),
                 QStringLiteral("Exception: Connection refused"));
    }

    void cleanupTestCase()
    {
        if (m_app)
            delete m_app.data();
    }

private:
    QString m_code;
};

QTEST_MAIN(OfflineStartTest)
#include "test_offline_start.moc"
