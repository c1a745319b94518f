// Master data state: caches, name look-ups, changes and the cascading region
// loads, against a real torvela-server behind a loopback proxy that counts
// the requests and can make the server look gone.
#include "provider_fixtures.h"
#include "support/loopback_proxy.h"

#include "data/repositories/master_data_service.h"
#include "data/repositories/remote/admin_region_repository_remote.h"
#include "data/repositories/remote/environmental_repository_remote.h"
#include "providers/admin_region_provider.h"
#include "providers/bagian_sampel_provider.h"
#include "providers/ekosistem_provider.h"
#include "providers/opt_target_provider.h"
#include "providers/tanaman_provider.h"

#include <QSignalSpy>

// Uses a central staff session through the proxy for loads and changes, and a plain user session
// for refused changes. Seed data is created as superuser directly on the server.
class MasterDataProvidersTest : public QObject
{
    Q_OBJECT

private:
    TestServer *m_server = nullptr;
    std::unique_ptr<LoopbackProxy> m_proxy;
    std::unique_ptr<ClientSession> m_pusat; // through the proxy
    std::unique_ptr<ClientSession> m_user;  // may not change master data
    // Both repositories and the master data service use the central staff session, so their
    // requests go through the proxy and are counted.
    std::unique_ptr<EnvironmentalRepositoryRemote> m_env;
    std::unique_ptr<MasterDataService> m_master;
    std::unique_ptr<AdminRegionRepositoryRemote> m_regions;

    // Counts every logged request to the collection's records, whether a list or a change. Seed
    // records made by create() go straight to the server and are not counted.
    int requestsFor(const QString &collection) const
    {
        return m_proxy->requestsContaining(QStringLiteral("/api/collections/%1/records").arg(collection)).size();
    }
    // Superuser requests go to the server URL, not the proxy, so data can be added behind a
    // provider's back without touching the request counts.
    QString create(const QString &collection, const QJsonObject &body)
    {
        return recordId(m_server->createRecordAsSuperuser(collection, body));
    }
    // Providers show a plant as "nama_umum - status_asal", for example "Padi - lokal".
    QString createTanaman(const QString &namaUmum, const QString &statusAsal)
    {
        return create(QStringLiteral("fit_tanaman"),
                      {{QStringLiteral("nama_umum"), namaUmum}, {QStringLiteral("status_asal"), statusAsal}});
    }
    // Region ids are given explicitly so children can name their parent. A province passes no
    // parent field.
    QString createRegion(const QString &collection, const QString &id, const QString &name,
                         const QString &parentField = {}, const QString &parentId = {})
    {
        QJsonObject body{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
        if (!parentField.isEmpty())
            body.insert(parentField, parentId);
        return create(collection, body);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = &TestServer::shared();
        m_proxy = std::make_unique<LoopbackProxy>(QUrl(m_server->url()));
        QVERIFY(m_proxy->listen());
        m_pusat = ClientSession::signedIn(m_proxy->url(), m_server->createAccount(QStringLiteral("Pusat")));
        m_user = ClientSession::signedIn(m_server->url(), m_server->createAccount(QStringLiteral("User")));
        m_env = std::make_unique<EnvironmentalRepositoryRemote>(*m_pusat->service);
        m_master = std::make_unique<MasterDataService>(*m_pusat->service);
        m_regions = std::make_unique<AdminRegionRepositoryRemote>(*m_pusat->service);

        for (const char *name : {"Padi", "Jagung", "Kedelai"})
            createTanaman(QString::fromLatin1(name), QStringLiteral("lokal"));
        // A second Jagung with a different status_asal, so the two plants get distinct display
        // names.
        createTanaman(QStringLiteral("Jagung"), QStringLiteral("ex_impor"));
        for (const char *name : {"Daun", "Akar", "Batang"})
            create(QStringLiteral("fit_bagian_sampel"), {{QStringLiteral("name"), QString::fromLatin1(name)}});
        for (const char *name : {"Sawah", "Hutan", "Kebun"})
            create(QStringLiteral("fit_ekosistem"), {{QStringLiteral("name"), QString::fromLatin1(name)}});
        for (const char *name : {"Xanthomonas oryzae", "Bemisia tabaci"})
            create(QStringLiteral("fit_opt_target"), {{QStringLiteral("name"), QString::fromLatin1(name)},
                                                      {QStringLiteral("golongan"), QStringLiteral("Bakteri")}});

        createRegion(QStringLiteral("mst_provinsi"), QStringLiteral("81"), QStringLiteral("MALUKU"));
        createRegion(QStringLiteral("mst_provinsi"), QStringLiteral("82"), QStringLiteral("MALUKU UTARA"));
        // Province 83 has no regency at first; regionWithoutChildrenIsAskedAgain relies on that.
        createRegion(QStringLiteral("mst_provinsi"), QStringLiteral("83"), QStringLiteral("PROVINSI KOSONG"));
        // Two regencies go under province 81 and one under 82, plus one chain 8101, 810101,
        // 8101012001 down to a village.
        for (const auto &[id, name] :
             QList<QPair<QString, QString>>{{"8101", "KEPULAUAN TANIMBAR"}, {"8102", "MALUKU TENGGARA"}})
            createRegion(QStringLiteral("mst_kabupaten"), id, name, QStringLiteral("id_provinsi"),
                         QStringLiteral("81"));
        createRegion(QStringLiteral("mst_kabupaten"), QStringLiteral("8201"), QStringLiteral("HALMAHERA BARAT"),
                     QStringLiteral("id_provinsi"), QStringLiteral("82"));
        createRegion(QStringLiteral("mst_kecamatan"), QStringLiteral("810101"), QStringLiteral("TANIMBAR SELATAN"),
                     QStringLiteral("id_kabupaten"), QStringLiteral("8101"));
        createRegion(QStringLiteral("mst_kelurahan"), QStringLiteral("8101012001"), QStringLiteral("SAUMLAKI"),
                     QStringLiteral("id_kecamatan"), QStringLiteral("810101"));
    }

    // Restores the proxy after each test, so a failure set by one test does not reach the next.
    void cleanup()
    {
        m_proxy->setDown(false);
        m_proxy->clearRules();
    }

    void tanamanLoadsOnceUnlessForced()
    {
        TanamanProvider tanaman(*m_env, *m_master);
        // The log is cleared so the counts below start at zero.
        m_proxy->clearRequests();

        // Two calls while the list is still empty both go to the server.
        auto first = tanaman.fetchTanaman();
        auto second = tanaman.fetchTanaman();
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        // The number of requests one load takes is not assumed. It is derived as half of the two
        // loads and then used as the unit: if a load takes one request, the counts run 2, 2, then
        // 3.
        const int oneLoad = requestsFor(QStringLiteral("fit_tanaman")) / 2;
        QVERIFY(oneLoad >= 1);
        QCOMPARE(requestsFor(QStringLiteral("fit_tanaman")), 2 * oneLoad);
        QVERIFY(!tanaman.isLoading());
        QVERIFY(tanaman.error().isEmpty());

        QStringList namaUmum;
        for (const TanamanModel &t : tanaman.tanamanList())
            namaUmum << t.namaUmum;
        QStringList sorted = namaUmum;
        std::sort(sorted.begin(), sorted.end());
        // The list is ordered by nama_umum.
        QCOMPARE(namaUmum, sorted);
        QVERIFY(tanaman.tanamanNames().contains(QStringLiteral("Padi - lokal")));
        QVERIFY(tanaman.tanamanNames().contains(QStringLiteral("Jagung - ex_impor")));

        // A loaded list is kept: a plant added behind its back stays unseen
        // until a forced load.
        createTanaman(QStringLiteral("Cabai"), QStringLiteral("lokal"));
        QSignalSpy changed(&tanaman, &TanamanProvider::changed);
        awaitTask(tanaman.fetchTanaman());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(requestsFor(QStringLiteral("fit_tanaman")), 2 * oneLoad);
        QVERIFY(!tanaman.getTanamanIdByName(QStringLiteral("Cabai - lokal")));

        awaitTask(tanaman.fetchTanaman(true));
        QCOMPARE(requestsFor(QStringLiteral("fit_tanaman")), 3 * oneLoad);
        QVERIFY(tanaman.getTanamanIdByName(QStringLiteral("Cabai - lokal")));

        // A failed forced load keeps the list and reports the failure.
        const int listed = tanaman.tanamanList().size();
        // A failed forced load reports an error starting "Failed to load tanaman: " and keeps the
        // list.
        m_proxy->setDown(true);
        awaitTask(tanaman.fetchTanaman(true));
        QVERIFY2(tanaman.error().startsWith(QStringLiteral("Failed to load tanaman: Exception: ")),
                 qPrintable(tanaman.error()));
        QCOMPARE(tanaman.tanamanList().size(), listed);
        QVERIFY(!tanaman.isLoading());
    }

    void tanamanLookupsFollowChanges()
    {
        TanamanProvider tanaman(*m_env, *m_master);
        awaitTask(tanaman.fetchTanaman());
        // Dereferenced directly because the seeded "Padi - lokal" must be present.
        const QString padiId = *tanaman.getTanamanIdByName(QStringLiteral("Padi - lokal"));
        QCOMPARE(tanaman.getTanamanNameById(padiId), std::optional<QString>(QStringLiteral("Padi - lokal")));
        // An empty id or name, or one not in the list, gives nullopt.
        QVERIFY(!tanaman.getTanamanNameById(QString()));
        QVERIFY(!tanaman.getTanamanNameById(QStringLiteral("tidakada")));
        QVERIFY(!tanaman.getTanamanIdByName(QString()));
        QCOMPARE(tanaman.tanamanNameToIdMap().value(QStringLiteral("Padi - lokal")), padiId);

        // The name cache was built above; an update must show at once.
        QVERIFY(awaitTask(tanaman.updateTanaman(padiId, QStringLiteral("Padi Gogo"), QStringLiteral("Oryza sativa"),
                                                QStringLiteral("lokal"), {QStringLiteral("2025")})));
        // The new display name maps to the same id in both lookups, and the old one maps to
        // nothing.
        QCOMPARE(tanaman.getTanamanNameById(padiId), std::optional<QString>(QStringLiteral("Padi Gogo - lokal")));
        QVERIFY(!tanaman.getTanamanIdByName(QStringLiteral("Padi - lokal")));
        QCOMPARE(tanaman.tanamanNameToIdMap().value(QStringLiteral("Padi Gogo - lokal")), padiId);

        // Create appends the server's record; delete removes it.
        QVERIFY(awaitTask(tanaman.createTanaman(QStringLiteral("Tomat"), QStringLiteral("Solanum lycopersicum"),
                                                QStringLiteral("ex_impor"),
                                                {QStringLiteral("2024"), QStringLiteral("2025")})));
        // A created plant is appended at the end with its tahun list as sent. Deleting it removes
        // it from both lookups.
        QCOMPARE(tanaman.tanamanList().last().namaUmum, QStringLiteral("Tomat"));
        QCOMPARE(tanaman.tanamanList().last().tahun, (QStringList{QStringLiteral("2024"), QStringLiteral("2025")}));
        const QString tomatId = tanaman.tanamanList().last().id;
        QCOMPARE(tanaman.getTanamanNameById(tomatId), std::optional<QString>(QStringLiteral("Tomat - ex_impor")));
        QVERIFY(awaitTask(tanaman.deleteTanaman(tomatId)));
        QVERIFY(!tanaman.getTanamanNameById(tomatId));
        QVERIFY(!tanaman.getTanamanIdByName(QStringLiteral("Tomat - ex_impor")));
        QVERIFY(tanaman.error().isEmpty());
    }

    void tanamanSameDisplayNameLaterWins()
    {
        // Two plants with the same display name: the id lookup and the name map both give the one
        // that comes later in the list.
        createTanaman(QStringLiteral("Kembar"), QStringLiteral("lokal"));
        createTanaman(QStringLiteral("Kembar"), QStringLiteral("lokal"));
        TanamanProvider tanaman(*m_env, *m_master);
        awaitTask(tanaman.fetchTanaman());
        QString last;
        for (const TanamanModel &t : tanaman.tanamanList())
            if (TanamanProvider::displayName(t) == QStringLiteral("Kembar - lokal"))
                last = t.id;
        QCOMPARE(tanaman.getTanamanIdByName(QStringLiteral("Kembar - lokal")), std::optional<QString>(last));
        QCOMPARE(tanaman.tanamanNameToIdMap().value(QStringLiteral("Kembar - lokal")), last);
    }

    void tanamanRefusedChangeKeepsList()
    {
        // The plain user's session: loads succeed but changes are refused.
        EnvironmentalRepositoryRemote env(*m_user->service);
        MasterDataService master(*m_user->service);
        TanamanProvider tanaman(env, master);
        awaitTask(tanaman.fetchTanaman());
        const int listed = tanaman.tanamanList().size();
        QVERIFY(listed > 0);

        // A refused create yields false and wraps the service's message behind "Failed to create
        // tanaman: ". It leaves the list size and the loading flag unchanged, and a refused delete
        // keeps the plant in the lookups.
        QVERIFY(!awaitTask(tanaman.createTanaman(QStringLiteral("Terlarang"), {}, QStringLiteral("lokal"), {})));
        QVERIFY2(
            tanaman.error().startsWith(QStringLiteral("Failed to create tanaman: Exception: Gagal menambah tanaman: ")),
            qPrintable(tanaman.error()));
        QCOMPARE(tanaman.tanamanList().size(), listed);
        QVERIFY(!tanaman.isLoading());

        const QString someId = tanaman.tanamanList().first().id;
        QVERIFY(!awaitTask(tanaman.deleteTanaman(someId)));
        QVERIFY(tanaman.error().startsWith(QStringLiteral("Failed to delete tanaman: ")));
        QVERIFY(tanaman.getTanamanNameById(someId));
    }

    void bagianSampelChangesReload()
    {
        BagianSampelProvider bagian(*m_env, *m_master);
        awaitTask(bagian.fetchBagianSampel());
        // The seeded names come back in alphabetical order; only the leading entries are compared.
        QCOMPARE(bagian.bagianSampelNames().mid(0, 3),
                 (QStringList{QStringLiteral("Akar"), QStringLiteral("Batang"), QStringLiteral("Daun")}));
        QVERIFY(!bagian.getBagianSampelIdByName(QString()));
        QVERIFY(!bagian.getBagianSampelIdByName(QStringLiteral("Bunga")));

        // A change reloads the list from the server, in the server's order.
        QVERIFY(awaitTask(bagian.addBagianSampel(QStringLiteral("Buah"))));
        QCOMPARE(bagian.bagianSampelNames().mid(0, 4), (QStringList{QStringLiteral("Akar"), QStringLiteral("Batang"),
                                                                    QStringLiteral("Buah"), QStringLiteral("Daun")}));
        const QString buahId = *bagian.getBagianSampelIdByName(QStringLiteral("Buah"));
        // Update and delete also reload the list, and the name lookup follows each change.
        QVERIFY(awaitTask(bagian.updateBagianSampel(buahId, QStringLiteral("Biji"))));
        QCOMPARE(bagian.getBagianSampelNameById(buahId), std::optional<QString>(QStringLiteral("Biji")));
        QVERIFY(awaitTask(bagian.deleteBagianSampel(buahId)));
        QVERIFY(!bagian.getBagianSampelNameById(buahId));
        QVERIFY(!bagian.isLoading());

        // A refused add leaves the list and keeps the service's message.
        const QStringList before = bagian.bagianSampelNames();
        // An empty name is refused; the error keeps the service's message and the names are
        // unchanged.
        QVERIFY(!awaitTask(bagian.addBagianSampel(QString())));
        QVERIFY2(bagian.error().startsWith(QStringLiteral("Exception: Gagal menambah bagian sampel: ")),
                 qPrintable(bagian.error()));
        QCOMPARE(bagian.bagianSampelNames(), before);
        QVERIFY(!bagian.isLoading());
    }

    void optTargetChangesReload()
    {
        OPTTargetProvider opt(*m_env, *m_master);
        awaitTask(opt.fetchOPTTargets());
        QVERIFY(opt.getOPTTargetIdByName(QStringLiteral("Bemisia tabaci")));
        QVERIFY(!opt.getOPTTargetIdByName(QStringLiteral("Tidak Ada")));

        QVERIFY(awaitTask(opt.addOptTarget(QStringLiteral("Aphelenchoides besseyi"), QStringLiteral("Nematoda"))));
        // The added target comes back first in the list, with its golongan.
        QCOMPARE(opt.optTargets().first().name, QStringLiteral("Aphelenchoides besseyi"));
        QCOMPARE(opt.optTargets().first().golongan, QStringLiteral("Nematoda"));
        const QString id = opt.optTargets().first().id;
        QVERIFY(
            awaitTask(opt.updateOptTarget(id, QStringLiteral("Aphelenchoides fragariae"), QStringLiteral("Nematoda"))));
        QCOMPARE(opt.getOPTTargetIdByName(QStringLiteral("Aphelenchoides fragariae")), std::optional<QString>(id));
        QVERIFY(awaitTask(opt.deleteOptTarget(id)));
        QVERIFY(!opt.getOPTTargetIdByName(QStringLiteral("Aphelenchoides fragariae")));

        // An unknown golongan is refused, and the name does not appear in the lookup.
        QVERIFY(!awaitTask(opt.addOptTarget(QStringLiteral("Salah Golongan"), QStringLiteral("Reptil"))));
        QVERIFY2(opt.error().startsWith(QStringLiteral("Exception: Gagal menambah OPT Target: ")),
                 qPrintable(opt.error()));
        QVERIFY(!opt.getOPTTargetIdByName(QStringLiteral("Salah Golongan")));
    }

    void ekosistemCache()
    {
        EkosistemProvider eko(*m_env);
        awaitTask(eko.fetchEkosistem());
        // Names come back in alphabetical order.
        QCOMPARE(eko.ekosistemNames(),
                 (QStringList{QStringLiteral("Hutan"), QStringLiteral("Kebun"), QStringLiteral("Sawah")}));
        const QString sawahId = *eko.getEkosistemIdByName(QStringLiteral("Sawah"));
        QCOMPARE(eko.getEkosistemNameById(sawahId), std::optional<QString>(QStringLiteral("Sawah")));
        QVERIFY(!eko.getEkosistemNameById(QString()));
        QVERIFY(!eko.getEkosistemIdByName(QString()));

        // A forced load replaces the list and the cache built from it.
        m_server->request("PATCH", QStringLiteral("/api/collections/fit_ekosistem/records/") + sawahId,
                          {{QStringLiteral("name"), QStringLiteral("Sawah Irigasi")}}, m_server->superuserToken());
        // Renamed on the server directly, so the cache keeps the old name until a forced load
        // replaces both the list and the cache.
        QCOMPARE(eko.getEkosistemNameById(sawahId), std::optional<QString>(QStringLiteral("Sawah")));
        awaitTask(eko.fetchEkosistem(true));
        QCOMPARE(eko.getEkosistemNameById(sawahId), std::optional<QString>(QStringLiteral("Sawah Irigasi")));

        // With the proxy down, a forced load fails with "Failed to load ekosistem: " and keeps the
        // three names.
        m_proxy->setDown(true);
        awaitTask(eko.fetchEkosistem(true));
        QVERIFY(eko.error().startsWith(QStringLiteral("Failed to load ekosistem: Exception: ")));
        QCOMPARE(eko.ekosistemNames().size(), 3);
    }

    void regionCascade()
    {
        AdminRegionProvider regions(*m_regions);
        awaitTask(regions.fetchProvinsi());
        // All three provinces are listed, with MALUKU first.
        QCOMPARE(regions.provinsiList().size(), 3);
        QCOMPARE(regions.provinsiList().first().name, QStringLiteral("MALUKU"));

        awaitTask(regions.fetchKabupaten(QStringLiteral("81")));
        QCOMPARE(regions.kabupatenList().size(), 2);
        awaitTask(regions.fetchKecamatan(QStringLiteral("8101")));
        awaitTask(regions.fetchKelurahan(QStringLiteral("810101")));
        QCOMPARE(regions.kelurahanList().size(), 1);
        QCOMPARE(regions.kelurahanList().first().name, QStringLiteral("SAUMLAKI"));

        // The same province again: nothing is asked, nothing below is lost.
        m_proxy->clearRequests();
        QSignalSpy changed(&regions, &AdminRegionProvider::changed);
        awaitTask(regions.fetchKabupaten(QStringLiteral("81")));
        awaitTask(regions.fetchKecamatan(QStringLiteral("8101")));
        QCOMPARE(m_proxy->requests().size(), 0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(regions.kelurahanList().size(), 1);

        // Another province empties every level below before its regencies arrive.
        struct Seen {
            int kabupaten, kecamatan, kelurahan;
            bool loading;
        };
        QList<Seen> seen;
        connect(&regions, &AdminRegionProvider::changed, this, [&] {
            seen.append({int(regions.kabupatenList().size()), int(regions.kecamatanList().size()),
                         int(regions.kelurahanList().size()), regions.isLoadingKabupaten()});
        });
        // Switching to province 82 emits changed twice. The first time, all three lower lists are
        // empty and isLoadingKabupaten is set; the second time, 82's single regency is loaded and
        // the flag is cleared. The lower levels stay empty.
        awaitTask(regions.fetchKabupaten(QStringLiteral("82")));
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0].kabupaten + seen[0].kecamatan + seen[0].kelurahan, 0);
        QVERIFY(seen[0].loading);
        QCOMPARE(seen[1].kabupaten, 1);
        QVERIFY(!seen[1].loading);
        QCOMPARE(regions.kabupatenList().first().name, QStringLiteral("HALMAHERA BARAT"));
        QVERIFY(regions.kecamatanList().isEmpty() && regions.kelurahanList().isEmpty());
    }

    void regionWithoutChildrenIsAskedAgain()
    {
        AdminRegionProvider regions(*m_regions);
        m_proxy->clearRequests();
        // An empty result is not kept as loaded: asking twice sends two requests, and a regency
        // added later is found by the next call.
        awaitTask(regions.fetchKabupaten(QStringLiteral("83")));
        awaitTask(regions.fetchKabupaten(QStringLiteral("83")));
        QVERIFY(regions.kabupatenList().isEmpty());
        QCOMPARE(m_proxy->requestsContaining(QStringLiteral("mst_kabupaten")).size(), 2);

        createRegion(QStringLiteral("mst_kabupaten"), QStringLiteral("8301"), QStringLiteral("KABUPATEN BARU"),
                     QStringLiteral("id_provinsi"), QStringLiteral("83"));
        awaitTask(regions.fetchKabupaten(QStringLiteral("83")));
        QCOMPARE(regions.kabupatenList().size(), 1);

        // A failed load leaves the level empty and never fails.
        m_proxy->setDown(true);
        awaitTask(regions.fetchKabupaten(QStringLiteral("81")));
        QVERIFY(regions.kabupatenList().isEmpty());
        QVERIFY(!regions.isLoadingKabupaten());
        QVERIFY(regions.error().isEmpty());
    }

    void regionLateAnswerOfEarlierChoiceIsDropped()
    {
        // Province 81 chosen, then 82 before 81's regencies arrived: the
        // lists end up 82's whichever answer comes last.
        AdminRegionProvider regions(*m_regions);
        // Both requests run at once, and the later one is awaited first. The earlier answer,
        // arriving last, is dropped, so the list holds 82's regency.
        auto earlier = regions.fetchKabupaten(QStringLiteral("81"));
        auto later = regions.fetchKabupaten(QStringLiteral("82"));
        QVERIFY(regions.isLoadingKabupaten());
        awaitTask(std::move(later));
        awaitTask(std::move(earlier));
        QCOMPARE(regions.kabupatenList().size(), 1);
        QCOMPARE(regions.kabupatenList().first().idProvinsi, QStringLiteral("82"));
        QVERIFY(!regions.isLoadingKabupaten());

        // A regency chosen under the old province, overtaken by a province
        // change, does not fill the district list.
        awaitTask(regions.fetchKabupaten(QStringLiteral("81")));
        auto districts = regions.fetchKecamatan(QStringLiteral("8101"));
        auto province = regions.fetchKabupaten(QStringLiteral("82"));
        awaitTask(std::move(districts));
        awaitTask(std::move(province));
        QVERIFY(regions.kecamatanList().isEmpty());
        QVERIFY(!regions.isLoadingKecamatan());
        QCOMPARE(regions.kabupatenList().first().idProvinsi, QStringLiteral("82"));
    }
};

// The same single-test-object entry point, without a GUI.
QTEST_GUILESS_MAIN(MasterDataProvidersTest)
#include "test_master_data_providers.moc"
