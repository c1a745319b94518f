// Region, environment and user repositories and the master data service
// against the real server.
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include "core/network/auth_store.h"
#include "core/network/pb_filter.h"
#include "data/repositories/master_data_service.h"
#include "data/repositories/remote/admin_region_repository_remote.h"
#include "data/repositories/remote/environmental_repository_remote.h"
#include "data/repositories/remote/user_repository_remote.h"
#include "repo_test_support.h"
#include "support/log_capture.h"
#include "support/loopback_proxy.h"

namespace
{

// Lowercase hex SHA-256 of the UTF-8 text, to compare against the token digest the sign-in writes.
QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Takes the name member of each model, for any list type whose items have one, so that sorted
// order can be compared as a list of strings.
template <typename List> QStringList namesOf(const List &list)
{
    QStringList out;
    for (const auto &item : list)
        out << item.name;
    return out;
}

} // namespace

// Covers region lookups, master data changes and refusals, sign-in and sign-out, and user account
// access by role, all against the shared server.
class TestMasterAndUserRepositories : public QObject
{
    Q_OBJECT

    TestServer::Account m_pusat;
    TestServer::Account m_user;      // role "User", own unit
    TestServer::Account m_superRole; // role "Superuser"

private Q_SLOTS:
    void initTestCase()
    {
        TestServer &server = TestServer::shared();
        // One account per role: Pusat may change master data and read any user, User is an
        // ordinary account, and Superuser creates accounts.
        m_pusat = server.createAccount(QStringLiteral("Pusat"));
        m_user = server.createAccount(QStringLiteral("User"));
        m_superRole = server.createAccount(QStringLiteral("Superuser"));
    }

    // ---- regions --------------------------------------------------------
    void regionLevelsSortedByName()
    {
        TestServer &server = TestServer::shared();
        // Fixed ids make each child point at its parent: province 91 holds regency 9101, which
        // holds district 910101, which holds the two villages.
        server.createRecordAsSuperuser("mst_provinsi", {{"id", "91"}, {"name", "PAPUA"}});
        server.createRecordAsSuperuser("mst_provinsi", {{"id", "92"}, {"name", "MALUKU UTARA"}});
        server.createRecordAsSuperuser("mst_kabupaten",
                                       {{"id", "9101"}, {"name", "KABUPATEN MERAUKE"}, {"id_provinsi", "91"}});
        server.createRecordAsSuperuser("mst_kabupaten",
                                       {{"id", "9102"}, {"name", "KABUPATEN JAYAWIJAYA"}, {"id_provinsi", "91"}});
        server.createRecordAsSuperuser("mst_kecamatan",
                                       {{"id", "910101"}, {"name", "MERAUKE"}, {"id_kabupaten", "9101"}});
        server.createRecordAsSuperuser("mst_kelurahan",
                                       {{"id", "9101011001"}, {"name", "KELAPA LIMA"}, {"id_kecamatan", "910101"}});
        server.createRecordAsSuperuser("mst_kelurahan",
                                       {{"id", "9101011002"}, {"name", "BAMBU PEMALI"}, {"id_kecamatan", "910101"}});

        Session session = openSession(&m_user);
        AdminRegionRepositoryRemote repo(*session);
        // Each level comes back sorted by name, not by id or creation.
        QCOMPARE(namesOf(awaitTask(repo.getProvinsi())), (QStringList{"MALUKU UTARA", "PAPUA"}));
        const auto kabupaten = awaitTask(repo.getKabupaten(QStringLiteral("91")));
        QCOMPARE(namesOf(kabupaten), (QStringList{"KABUPATEN JAYAWIJAYA", "KABUPATEN MERAUKE"}));
        // After sorting, JAYAWIJAYA comes first, with its own id and its parent province.
        QCOMPARE(kabupaten[0].id, QStringLiteral("9102"));
        QCOMPARE(kabupaten[0].idProvinsi, QStringLiteral("91"));
        // A province without regencies gives an empty list rather than an error.
        QCOMPARE(awaitTask(repo.getKabupaten(QStringLiteral("92"))).size(), 0);
        QCOMPARE(awaitTask(repo.getKecamatan(QStringLiteral("9101")))[0].idKabupaten, QStringLiteral("9101"));
        QCOMPARE(namesOf(awaitTask(repo.getKelurahan(QStringLiteral("910101")))),
                 (QStringList{"BAMBU PEMALI", "KELAPA LIMA"}));
        // A parent id built to widen the filter finds nothing.
        QCOMPARE(awaitTask(repo.getKabupaten(QStringLiteral(R"(91" || id != ")"))).size(), 0);

        Session nowhere = openSession(closedPortUrl());
        AdminRegionRepositoryRemote offline(*nowhere);
        bool networkError = false;
        // If nothing is thrown, networkError stays false and the check fails; if a server error is
        // thrown, the flag also stays false.
        try {
            awaitTask(offline.getProvinsi());
        } catch (const PocketBaseException &e) {
            networkError = e.isNetworkError();
        }
        QVERIFY(networkError);
    }

    // ---- environment and master data -------------------------------------
    void environmentListsAndMasterDataChanges()
    {
        Session pusat = openSession(&m_pusat);
        MasterDataService master(*pusat);
        EnvironmentalRepositoryRemote repo(*pusat);

        // tahun is stored as an array, and tahunDisplay joins it with ", ".
        const TanamanModel tomat = awaitTask(master.createTanaman({{"nama_umum", "Tomat"},
                                                                   {"nama_ilmiah", "Solanum lycopersicum"},
                                                                   {"status_asal", "lokal"},
                                                                   {"tahun", QJsonArray{"2025", "2026"}}}));
        QCOMPARE(tomat.tahunDisplay(), QStringLiteral("2025, 2026"));
        awaitTask(
            master.createTanaman({{"nama_umum", "Cabai"}, {"status_asal", "ex_impor"}, {"tahun", QJsonArray{"2026"}}}));
        // Only nama_umum is sent; the years stored at create time stay.
        const TanamanModel renamed = awaitTask(master.updateTanaman(tomat.id, {{"nama_umum", "Tomat Cherry"}}));
        QCOMPARE(renamed.namaUmum, QStringLiteral("Tomat Cherry"));
        QCOMPARE(renamed.tahun, (QStringList{"2025", "2026"}));
        QStringList plants;
        for (const TanamanModel &t : awaitTask(repo.getTanaman()))
            plants << t.namaUmum;
        // Plants come back sorted by common name.
        QCOMPARE(plants, (QStringList{"Cabai", "Tomat Cherry"}));

        const BagianSampelModel akar = awaitTask(master.createBagianSampel(QStringLiteral("Akar")));
        awaitTask(master.createBagianSampel(QStringLiteral("Batang")));
        QCOMPARE(awaitTask(master.updateBagianSampel(akar.id, QStringLiteral("Akar Serabut"))).name,
                 QStringLiteral("Akar Serabut"));
        QCOMPARE(namesOf(awaitTask(repo.getBagianSampel())), (QStringList{"Akar Serabut", "Batang"}));

        const OPTTargetModel opt =
            awaitTask(master.createOptTarget(QStringLiteral("Meloidogyne"), QStringLiteral("Nematoda")));
        QCOMPARE(opt.golongan, QStringLiteral("Nematoda"));
        const OPTTargetModel moved = awaitTask(
            master.updateOptTarget(opt.id, QStringLiteral("Meloidogyne incognita"), QStringLiteral("Nematoda")));
        QCOMPARE(moved.name, QStringLiteral("Meloidogyne incognita"));
        QVERIFY(namesOf(awaitTask(repo.getOPTTarget())).contains(QStringLiteral("Meloidogyne incognita")));

        // Ecosystems are written as superuser, since the master data service here has no call for
        // them.
        TestServer::shared().createRecordAsSuperuser("fit_ekosistem", {{"name", "Perkebunan"}});
        TestServer::shared().createRecordAsSuperuser("fit_ekosistem", {{"name", "Hutan"}});
        QCOMPARE(namesOf(awaitTask(repo.getEkosistem())), (QStringList{"Hutan", "Perkebunan"}));

        awaitTask(master.deleteTanaman(tomat.id));
        awaitTask(master.deleteBagianSampel(akar.id));
        awaitTask(master.deleteOptTarget(opt.id));
        QVERIFY(!recordExists("fit_tanaman", tomat.id));
        QVERIFY(!recordExists("fit_bagian_sampel", akar.id));
        QVERIFY(!recordExists("fit_opt_target", opt.id));

        LogCapture log;
        // syncAllMasterData only logs its call and changes nothing on the server: Batang remains
        // the only sample part once Akar Serabut is deleted.
        awaitTask(master.syncAllMasterData());
        QCOMPARE(log.lines(), QStringList{"MasterDataService: syncAllMasterData called"});
        QCOMPARE(awaitTask(repo.getBagianSampel()).size(), 1);
    }

    void masterDataRefusalsCarryTheirMessages_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("prefix");
        const char *prefixes[] = {
            "Gagal menambah tanaman: ",       "Gagal memperbarui tanaman: ",       "Gagal menghapus tanaman: ",
            "Gagal menambah bagian sampel: ", "Gagal memperbarui bagian sampel: ", "Gagal menghapus bagian sampel: ",
            "Gagal menambah OPT Target: ",    "Gagal memperbarui OPT Target: ",    "Gagal menghapus OPT Target: "};
        // Nine rows, one per create, update and delete of plants, sample parts and target pests;
        // the row's index picks the matching case below.
        for (int i = 0; i < 9; ++i)
            QTest::newRow(prefixes[i]) << i << QString::fromLatin1(prefixes[i]);
    }
    void masterDataRefusalsCarryTheirMessages()
    {
        QFETCH(int, operation);
        QFETCH(QString, prefix);
        TestServer &server = TestServer::shared();
        // Each row creates fresh records as superuser, so the update and delete cases have a
        // target that must survive the refusal.
        const QString plant =
            server.createRecordAsSuperuser("fit_tanaman", {{"nama_umum", "Jagung"}}).value("id").toString();
        const QString part =
            server.createRecordAsSuperuser("fit_bagian_sampel", {{"name", "Biji"}}).value("id").toString();
        const QString opt =
            server.createRecordAsSuperuser("fit_opt_target", {{"name", "Aphis"}}).value("id").toString();

        // An ordinary account may read master data but not change it.
        Session session = openSession(&m_user);
        MasterDataService master(*session);
        const QString message = failureOf([&] {
            switch (operation) {
            case 0:
                awaitTask(master.createTanaman({{"nama_umum", "X"}}));
                break;
            case 1:
                awaitTask(master.updateTanaman(plant, {{"nama_umum", "X"}}));
                break;
            case 2:
                awaitTask(master.deleteTanaman(plant));
                break;
            case 3:
                awaitTask(master.createBagianSampel("X"));
                break;
            case 4:
                awaitTask(master.updateBagianSampel(part, "X"));
                break;
            case 5:
                awaitTask(master.deleteBagianSampel(part));
                break;
            case 6:
                awaitTask(master.createOptTarget("X", "Virus"));
                break;
            case 7:
                awaitTask(master.updateOptTarget(opt, "X", "Virus"));
                break;
            case 8:
                awaitTask(master.deleteOptTarget(opt));
                break;
            }
        });
        // The message must start with its prefix and carry more text after it, from the server's
        // refusal.
        QVERIFY2(message.startsWith(prefix) && message.size() > prefix.size(), qPrintable(message));
        // After any of the refused calls, all three records are still there.
        QVERIFY(recordExists("fit_tanaman", plant));
        QVERIFY(recordExists("fit_bagian_sampel", part));
        QVERIFY(recordExists("fit_opt_target", opt));
    }

    // ---- sign-in --------------------------------------------------------------
    void signInRecordsADigestOfTheToken()
    {
        // A session with no account, so nobody is signed in yet.
        Session session = openSession();
        UserRepositoryRemote repo(*session);
        QVERIFY(!repo.isLoggedIn());
        QVERIFY(!repo.currentUserModel());

        LogCapture log;
        const AuthResult result = awaitTask(repo.loginWithEmailAndPassword(m_pusat.email, m_pusat.password));
        QCOMPARE(result.user.id, m_pusat.id);
        QCOMPARE(result.user.role, QStringLiteral("Pusat"));
        QVERIFY(result.user.uptName && !result.user.uptName->isEmpty());
        QVERIFY(result.user.regionalName && !result.user.regionalName->isEmpty());
        QVERIFY(repo.isLoggedIn());
        QCOMPARE(repo.currentUserModel()->id, m_pusat.id);
        QCOMPARE(repo.currentUserModel()->uptName, result.user.uptName);

        const QString token = session->authStore()->token();
        QVERIFY(!token.isEmpty());
        // Read with the new session's own client: exactly one token record is visible to it after
        // the sign-in.
        const QList<QJsonObject> records =
            awaitTask(session->client()->getFullList(QStringLiteral("fit_personal_acces_tokens")));
        QCOMPARE(records.size(), 1);
        const QJsonObject record = records.first();
        // The record holds the SHA-256 hex of the token rather than the token itself.
        QCOMPARE(record.value("token").toString(), sha256Hex(token));
        QCOMPARE(record.value("tokenable_type").toString(), QStringLiteral("users"));
        QCOMPARE(record.value("tokenable_id").toString(), m_pusat.id);
        QCOMPARE(record.value("name").toString(), QStringLiteral("TORVELA Desktop"));
        // abilities is stored as JSON text, which must parse to the array ["*"].
        QCOMPARE(QJsonDocument::fromJson(record.value("abilities").toString().toUtf8()).array(), QJsonArray{"*"});

        QVERIFY(
            log.contains(QStringLiteral("UserRepositoryRemote: Login attempt with email: \"%1\"").arg(m_pusat.email)));
        // No log line may contain the password or the token.
        for (const QString &line : log.lines()) {
            QVERIFY2(!line.contains(m_pusat.password), qPrintable(line));
            QVERIFY2(!line.contains(token), qPrintable(line));
        }

        // sign-out clears the session and the stored value
        awaitTask(repo.logout());
        QVERIFY(!repo.isLoggedIn());
        QVERIFY(!repo.currentUserModel());
        // flush waits for the auth store to write, so that the removal of pb_auth can be checked.
        awaitTask(session->authStore()->flush());
        QVERIFY(!session.secrets->contains(QStringLiteral("pb_auth")));
    }

    void wrongPasswordLeavesTheClientSignedOut()
    {
        Session session = openSession();
        UserRepositoryRemote repo(*session);
        LogCapture log;
        // A wrong password gives the fixed message; no token is kept, and exactly one error line
        // is logged with no warning.
        QCOMPARE(failureOf([&] { awaitTask(repo.loginWithEmailAndPassword(m_pusat.email, m_pusat.password + "x")); }),
                 QStringLiteral("Email atau password salah, atau Anda tidak memiliki wewenang untuk mengakses ini."));
        QVERIFY(!repo.isLoggedIn());
        QVERIFY(!repo.currentUserModel());
        QCOMPARE(session->authStore()->token(), QString());
        QCOMPARE(log.startingWith(QStringLiteral("UserRepositoryRemote: Login error: ")).size(), 1);
        QVERIFY(log.startingWith(QStringLiteral("UserRepositoryRemote: Warning")).isEmpty());
    }

    void signInSucceedsWhenTheTokenRecordCannotBeWritten()
    {
        LoopbackProxy proxy(QUrl(TestServer::shared().url()));
        QVERIFY(proxy.listen());
        // POSTs to the token collection get a 500, so writing the token record fails while the
        // sign-in request itself passes through.
        LoopbackProxy::Rule tokens{QStringLiteral("fit_personal_acces_tokens"), 1, LoopbackProxy::Fault::Error500};
        tokens.method = "POST";
        proxy.addRule(tokens);
        Session session = openSession(QUrl(proxy.url()));
        UserRepositoryRemote repo(*session);
        LogCapture log;
        const AuthResult result = awaitTask(repo.loginWithEmailAndPassword(m_user.email, m_user.password));
        QCOMPARE(result.user.id, m_user.id);
        QVERIFY(repo.isLoggedIn());
        // The failed token write is only logged as a warning; the sign-in still succeeds.
        QCOMPARE(log.startingWith(QStringLiteral("UserRepositoryRemote: Warning - failed to save token: ")).size(), 1);
    }

    void withoutAnInitialisedServiceNobodyIsSignedIn()
    {
        // A service that was never set up: no session, and both calls fail with their fixed
        // messages.
        PocketBaseService never;
        UserRepositoryRemote repo(never);
        QVERIFY(!repo.isLoggedIn());
        QVERIFY(!repo.currentUserModel());
        QCOMPARE(failureOf([&] { awaitTask(repo.logout()); }),
                 QStringLiteral("Gagal keluar dari sesi. Silakan coba lagi."));
        QCOMPARE(failureOf([&] { awaitTask(repo.loginWithEmailAndPassword("a@b.c", "x")); }),
                 QString::fromUtf8(UserRepositoryRemote::LoginFailedMessage));
    }

    // ---- user accounts --------------------------------------------------------
    void usersPageByPage()
    {
        TestServer &server = TestServer::shared();
        // A fresh region and unit with three users, so that filtering by the unit gives exactly
        // three.
        const QString regional = server.createRegional(QStringLiteral("Regional Halaman"));
        const QString upt = server.createUpt(QStringLiteral("UPT Halaman"), regional);
        for (int i = 0; i < 3; ++i)
            server.createAccount(QStringLiteral("User"), upt, regional);
        const QString filter = pbFilter(QStringLiteral("id_upt = {:upt}"), {{QStringLiteral("upt"), upt}});

        Session session = openSession(&m_pusat);
        UserRepositoryRemote repo(*session);
        // Two per page: page 1 has two users and hasMore, page 2 the one left and no more.
        const PaginatedUsersResult first = awaitTask(repo.getUsersPaginated(filter, 1, 2));
        QCOMPARE(first.users.size(), 2);
        QCOMPARE(first.totalItems, 3);
        QVERIFY(first.hasMore);
        // The unit and region names are filled in on each user.
        QCOMPARE(first.users[0].uptName, std::optional<QString>(QStringLiteral("UPT Halaman")));
        QCOMPARE(first.users[0].regionalName, std::optional<QString>(QStringLiteral("Regional Halaman")));
        const PaginatedUsersResult last = awaitTask(repo.getUsersPaginated(filter, 2, 2));
        QCOMPARE(last.users.size(), 1);
        QVERIFY(!last.hasMore);

        // a malformed record is left out of its page
        LoopbackProxy proxy(QUrl(server.url()));
        QVERIFY(proxy.listen());
        LoopbackProxy::Rule lists{QStringLiteral("/users/records?"), 1, LoopbackProxy::Fault::Rewrite};
        lists.method = "GET";
        lists.rewrite = [](const QByteArray &body) {
            QJsonObject page = QJsonDocument::fromJson(body).object();
            QJsonArray items = page.value("items").toArray();
            QJsonObject first = items.first().toObject();
            // A numeric id makes the first record malformed: the page then holds two users, while
            // totalItems stays at three.
            first.insert("id", 12345);
            items[0] = first;
            page.insert("items", items);
            return QJsonDocument(page).toJson(QJsonDocument::Compact);
        };
        proxy.addRule(lists);
        Session proxied = openSession(QUrl(proxy.url()), &m_pusat);
        UserRepositoryRemote throughProxy(*proxied);
        const PaginatedUsersResult mended = awaitTask(throughProxy.getUsersPaginated(filter, 1, 3));
        QCOMPARE(mended.users.size(), 2);
        QCOMPARE(mended.totalItems, 3);

        Session nowhere = openSession(closedPortUrl());
        UserRepositoryRemote offline(*nowhere);
        // With no server, listing users gives the message about lacking access.
        QCOMPARE(failureOf([&] { awaitTask(offline.getUsersPaginated({}, 1, 10)); }),
                 QStringLiteral("Maaf, Anda tidak memiliki akses untuk melihat daftar pengguna."));
    }

    void oneUserCreateAndUpdate()
    {
        TestServer &server = TestServer::shared();
        Session admin = openSession(&m_superRole);
        UserRepositoryRemote asAdmin(*admin);

        const QString password = TestServer::randomPassword();
        const QString email = QStringLiteral("baru-%1@torvela.test").arg(uniqueSuffix());
        const UserModel created = awaitTask(asAdmin.createUser({{"name", "Pengguna Baru"},
                                                                {"email", email},
                                                                {"password", password},
                                                                {"passwordConfirm", password},
                                                                {"role", "User"},
                                                                {"emailVisibility", true},
                                                                {"is_active", true},
                                                                {"id_upt", m_user.idUpt},
                                                                {"id_regional", m_user.idRegional}}));
        // The new account gets an id in the server's format and can sign in with the given
        // password.
        QVERIFY(pbIsRecordId(created.id));
        QCOMPARE(created.email, email);
        QVERIFY(created.uptName.has_value());
        QVERIFY(!server.signIn(email, password).isEmpty());

        Session pusat = openSession(&m_pusat);
        UserRepositoryRemote asPusat(*pusat);
        // A Pusat account may read a user of another unit.
        QCOMPARE(awaitTask(asPusat.getUserById(created.id)).name, QStringLiteral("Pengguna Baru"));

        // an ordinary account: no other unit's user, no new accounts
        Session user = openSession(&m_user);
        UserRepositoryRemote asUser(*user);
        // An ordinary account may not read another unit's user or create accounts; the refused
        // create is logged once.
        QCOMPARE(failureOf([&] { awaitTask(asUser.getUserById(m_pusat.id)); }),
                 QStringLiteral("Maaf, Anda tidak memiliki akses untuk melihat detail pengguna ini."));
        LogCapture log;
        QCOMPARE(failureOf([&] {
                     awaitTask(asUser.createUser({{"email", "x-" + email},
                                                  {"password", password},
                                                  {"passwordConfirm", password},
                                                  {"role", "User"}}));
                 }),
                 QStringLiteral("Gagal membuat user baru. Silakan periksa data input Anda."));
        QCOMPARE(log.startingWith(QStringLiteral("UserRepositoryRemote: Create user error: ")).size(), 1);

        // own profile yes, somebody else's no
        const UserModel renamed = awaitTask(asUser.updateUser(m_user.id, {{"name", "Nama Baru"}}));
        QCOMPARE(renamed.name, QStringLiteral("Nama Baru"));
        QVERIFY(renamed.uptName.has_value());
        QCOMPARE(
            failureOf([&] {
                awaitTask(asUser.updateUser(m_pusat.id, {{"name", "X"}}));
            }),
            QStringLiteral("Gagal memperbarui data. Anda mungkin tidak memiliki wewenang untuk melakukan aksi ini."));

        // push token: stored on the own record; a refusal is only logged
        awaitTask(asUser.updateFcmToken(m_user.id, QStringLiteral("device-token-1")));
        const auto stored = server.request("GET", QStringLiteral("/api/collections/users/records/") + m_user.id, {},
                                           server.superuserToken());
        QCOMPARE(stored.json.value("fcm_token").toString(), QStringLiteral("device-token-1"));
        log.clear();
        // Setting the token on someone else's record is refused; the call does not fail and only
        // logs one line.
        awaitTask(asUser.updateFcmToken(m_pusat.id, QStringLiteral("device-token-2")));
        QCOMPARE(log.startingWith(QStringLiteral("UserRepositoryRemote: Failed to update FCM token: ")).size(), 1);
    }
};

// QCoreApplication is enough here, since these tests use no GUI types; the moc include follows
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestMasterAndUserRepositories)
#include "test_master_and_user_repositories.moc"
