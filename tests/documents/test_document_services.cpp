// The four document libraries against a real server: central staff list,
// add, change and delete documents; every other role only reads them.
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include "core/network/pocketbase_client.h"
#include "core/network/pocketbase_dates.h"
#include "core/network/pocketbase_service.h"
#include "core/network/secret_store_memory.h"
#include "features/fit/services/fit_arahan_service.h"
#include "features/fit/services/fit_laporan_pemantauan_service.h"
#include "features/fit/services/fit_metoda_service.h"
#include "features/fit/services/fit_rumusan_service.h"
#include "support/await_task.h"
#include "support/test_server.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>

namespace
{

// Local time is not UTC here, so reading the server's UTC dates as local
// time would show.
const bool localTimeIsJakarta = [] {
    // Setting TZ and then calling tzset makes the C library take up the new zone for this process.
    // Running it from a namespace-scope initialiser does this before main, so every local-time
    // conversion in the test slots uses that offset.
    qputenv("TZ", "Asia/Jakarta");
    tzset();
    return true;
}();

// The HTTP status of the server's refusal, or 0 when the task succeeded.
template <typename T> int refusal(QCoro::Task<T> task)
{
    // awaitTask drives the coroutine to its end. A PocketBaseException escaping it becomes its
    // status, so callers can check for exactly 404 or for anything at or above 400. Other
    // exception types propagate and fail the test.
    try {
        awaitTask(std::move(task));
    } catch (const PocketBaseException &e) {
        return e.status();
    }
    return 0;
}

// Linear scan that returns a copy of the first model with a matching id. It returns nullopt for an
// empty list or no match, so one helper checks both presence and absence.
template <typename Model> std::optional<Model> findById(const QList<Model> &list, const QString &id)
{
    for (const Model &m : list)
        if (m.id == id)
            return m;
    return std::nullopt;
}

// Comparing compact JSON text turns a whole-object check into one string comparison, and a
// mismatch prints both bodies. QJsonObject keeps its keys sorted, so the order in which fields
// were inserted does not affect the result.
QString json(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

// One value per document library. It selects the service type in pusatManagesEveryKind and the
// extra fields in body and changed. Q_DECLARE_METATYPE lets QTest::addColumn and QFETCH carry it.
enum class Kind { Arahan, Rumusan, Metoda, Laporan };
Q_DECLARE_METATYPE(Kind)

class TestDocumentServices : public QObject
{
    Q_OBJECT

    TestServer *m_server = nullptr;
    // Pusat session made once in initTestCase and shared by every slot. m_upt and m_otherUpt are
    // unit record ids, and m_uptName is the name given to m_upt.
    std::unique_ptr<PocketBaseService> m_pusat;
    QString m_upt, m_otherUpt, m_uptName;
    // Numbers the generated links so that no two bodies in a run share one. onlyReads relies on
    // this to spot a stored create.
    int m_counter = 0;

    // Each call builds a fresh service with its own in-memory secret store, so sessions never
    // share tokens. A null account leaves the client signed out.
    std::unique_ptr<PocketBaseService> connect(const TestServer::Account *account)
    {
        auto service = std::make_unique<PocketBaseService>();
        auto *secrets = new MemorySecretStore(service.get());
        awaitTask(service->initialize(QUrl(m_server->url()), secrets));
        if (account)
            awaitTask(service->client()->authWithPassword(QStringLiteral("users"), account->email, account->password));
        return service;
    }

    // The first call gives …/doc/1 and the next gives …/doc/2, because the counter is incremented
    // before formatting.
    QString link() { return QStringLiteral("https://drive.example.org/doc/%1").arg(++m_counter); }

    // The body a form would return for a new document of `kind`, and a
    // changed one.
    QJsonObject body(Kind kind, const QString &tahun)
    {
        // Arahan and rumusan carry only tahun and link. Metoda adds kategori, and laporan adds upt
        // pointing at m_upt.
        QJsonObject b{{"tahun", tahun}, {"link", link()}};
        if (kind == Kind::Metoda)
            b.insert("kategori", "manual");
        if (kind == Kind::Laporan)
            b.insert("upt", m_upt);
        return b;
    }
    QJsonObject changed(Kind kind, QJsonObject b)
    {
        // Overwrites every field that body set, so an update that silently kept old values would
        // show in the comparison. A report moves to the other unit.
        b.insert("tahun", "2028");
        b.insert("link", link());
        if (kind == Kind::Metoda)
            b.insert("kategori", "materi");
        if (kind == Kind::Laporan)
            b.insert("upt", m_otherUpt);
        return b;
    }

    template <typename Service> void roundTrip(Kind kind)
    {
        // The full life of one record: create, list, update, list, delete, then update again.
        // Comparing toJson with the sent body checks that the model writes back exactly the form
        // fields, with no id or dates.
        Service service(m_pusat->client());
        const QJsonObject sent = body(kind, QStringLiteral("2025"));
        const auto made = awaitTask(service.create(sent));
        QVERIFY(pbIsRecordId(made.id));
        QCOMPARE(json(made.toJson()), json(sent));

        auto list = awaitTask(service.getAll());
        QVERIFY(!list.isEmpty());
        QCOMPARE(list.first().id, made.id); // newest first
        QCOMPARE(json(list.first().toJson()), json(sent));

        const QJsonObject edit = changed(kind, sent);
        const auto updated = awaitTask(service.update(made.id, edit));
        QCOMPARE(updated.id, made.id);
        QCOMPARE(json(updated.toJson()), json(edit));
        // Allows equality because the update may land in the same server clock tick as the create.
        QVERIFY(updated.updated >= made.updated);
        QCOMPARE(updated.created, made.created);

        list = awaitTask(service.getAll());
        const auto reread = findById(list, made.id);
        QVERIFY(reread);
        QCOMPARE(json(reread->toJson()), json(edit));

        awaitTask(service.deleteRecord(made.id));
        QVERIFY(!findById(awaitTask(service.getAll()), made.id));
        // After the delete, the server must answer the update with "not found" rather than some
        // other refusal.
        QCOMPARE(refusal(service.update(made.id, edit)), 404);
    }

    // `as` may read the document of Pusat but neither change nor delete it,
    // and cannot add one.
    template <typename Service> void onlyReads(Kind kind, PocketBaseClient *as, bool signedIn)
    {
        // Pusat creates a year-2026 record, then `as` tries to read it, add one, change it and
        // delete it.
        Service pusat(m_pusat->client());
        Service other(as);
        const QJsonObject sent = body(kind, QStringLiteral("2026"));
        const auto doc = awaitTask(pusat.create(sent));

        // Stays empty when getAll throws. A refused read and a list lacking the record therefore
        // both count as not seen. Signed-in roles must find the record, and a signed-out client
        // must not.
        std::optional<std::decay_t<decltype(doc)>> seen;
        try {
            seen = findById(awaitTask(other.getAll()), doc.id);
        } catch (const PocketBaseException &) {
        }
        QCOMPARE(bool(seen), signedIn);

        const QJsonObject attempt = body(kind, QStringLiteral("2027"));
        // Any refusal status passes, since the exact code may differ by role or by the kind of
        // denial.
        QVERIFY(refusal(other.create(attempt)) >= 400);
        QVERIFY(refusal(other.update(doc.id, changed(kind, sent))) >= 400);
        QVERIFY(refusal(other.deleteRecord(doc.id)) >= 400);

        // Re-read as Pusat to prove the record is unchanged. Because links are unique per call,
        // any listed link equal to the attempt's would mean the refused create was stored anyway.
        const auto list = awaitTask(pusat.getAll());
        const auto after = findById(list, doc.id);
        QVERIFY(after);
        QCOMPARE(json(after->toJson()), json(sent));
        for (const auto &d : list)
            QVERIFY(d.link != attempt.value("link").toString());
        // Removed so the next kind or role starts without this record.
        awaitTask(pusat.deleteRecord(doc.id));
    }

private Q_SLOTS:
    // Runs once before the slots. The shared server keeps these accounts and units for every test.
    // Both units sit under one regional so changed() can move a report between them.
    void initTestCase()
    {
        m_server = &TestServer::shared();
        const TestServer::Account pusat = m_server->createAccount(QStringLiteral("Pusat"));
        m_pusat = connect(&pusat);
        const QString regional = m_server->createRegional(QStringLiteral("Regional Dokumen"));
        m_uptName = QStringLiteral("UPT Dokumen Bogor");
        m_upt = m_server->createUpt(m_uptName, regional);
        m_otherUpt = m_server->createUpt(QStringLiteral("UPT Dokumen Cianjur"), regional);
    }

    void pusatManagesEveryKind_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("arahan") << Kind::Arahan;
        QTest::newRow("rumusan") << Kind::Rumusan;
        QTest::newRow("metoda") << Kind::Metoda;
        QTest::newRow("laporan pemantauan") << Kind::Laporan;
    }
    void pusatManagesEveryKind()
    {
        QFETCH(Kind, kind);
        // A template argument cannot come from a data row at run time, so each row is mapped to
        // its service type here.
        switch (kind) {
        case Kind::Arahan:
            roundTrip<FitArahanService>(kind);
            break;
        case Kind::Rumusan:
            roundTrip<FitRumusanService>(kind);
            break;
        case Kind::Metoda:
            roundTrip<FitMetodaService>(kind);
            break;
        case Kind::Laporan:
            roundTrip<FitLaporanPemantauanService>(kind);
            break;
        }
    }

    void reportListsNameItsUnit()
    {
        // The create response has no expansion, while getAll expands the unit. The same record
        // therefore gets its name only from the list.
        FitLaporanPemantauanService service(m_pusat->client());
        const auto made = awaitTask(service.create(body(Kind::Laporan, QStringLiteral("2024"))));
        // Read without the expansion: no name, the unit's id stands for it.
        QVERIFY(!made.uptName);
        QCOMPARE(made.uptLabel(), m_upt);

        const auto listed = findById(awaitTask(service.getAll()), made.id);
        QVERIFY(listed);
        QCOMPARE(listed->uptName, std::optional<QString>(m_uptName));
        QCOMPARE(listed->uptLabel(), m_uptName);
        awaitTask(service.deleteRecord(made.id));
    }

    void otherRolesOnlyRead_data()
    {
        QTest::addColumn<QString>("role"); // empty: signed out
        // The empty role is shown as the row "signed out" and makes connect get no account.
        for (const char *role : {"Superuser", "Regional", "UPT", "User", ""})
            QTest::newRow(*role ? role : "signed out") << QString::fromLatin1(role);
    }
    void otherRolesOnlyRead()
    {
        QFETCH(QString, role);
        std::optional<TestServer::Account> account;
        // Each row makes a new account of that role, so rows do not share sessions.
        if (!role.isEmpty())
            account = m_server->createAccount(role);
        const auto other = connect(account ? &*account : nullptr);
        PocketBaseClient *client = other->client();
        const bool signedIn = account.has_value();

        // One client runs through all four kinds within the same row.
        onlyReads<FitArahanService>(Kind::Arahan, client, signedIn);
        onlyReads<FitRumusanService>(Kind::Rumusan, client, signedIn);
        onlyReads<FitMetodaService>(Kind::Metoda, client, signedIn);
        onlyReads<FitLaporanPemantauanService>(Kind::Laporan, client, signedIn);
    }

    // Inserts 105 rumusan records through the superuser, more than getAll returns. Records left by
    // earlier slots can add more, hence the check for at least 105.
    void listsOnlyTheNewest100()
    {
        const QString collection = QString::fromLatin1(FitRumusanService::collection);
        for (int i = 0; i < 105; ++i)
            m_server->createRecordAsSuperuser(collection, {{"tahun", "2024"}, {"link", link()}});

        FitRumusanService service(m_pusat->client());
        const QList<FitRumusanModel> list = awaitTask(service.getAll());
        QCOMPARE(list.size(), 100);
        // Each record must be no newer than the one before it. The failure message gives the
        // index.
        for (qsizetype i = 1; i < list.size(); ++i)
            QVERIFY2(list[i - 1].created >= list[i].created, qPrintable(QString::number(i)));

        // Everything left out is not newer than the oldest one listed.
        PbListOptions everything;
        // Fetching only id and created keeps the full list small. getFullList pages through every
        // record.
        everything.fields = QStringLiteral("id,created");
        const QList<QJsonObject> all = awaitTask(m_pusat->client()->getFullList(collection, everything));
        QVERIFY(all.size() >= 105);
        const QDateTime oldestListed = list.last().created;
        int leftOut = 0;
        for (const QJsonObject &record : all) {
            const QString id = record.value("id").toString();
            if (findById(list, id))
                continue;
            ++leftOut;
            // Ties are allowed, since records left out may share the oldest listed time.
            QVERIFY2(pbParseDateTime(record.value("created").toString()) <= oldestListed, qPrintable(id));
        }
        // This holds only if every one of the 100 listed ids appears in the full list. For
        // example, 107 records give 7 left out.
        QCOMPARE(leftOut, int(all.size()) - 100);
    }

    // Zulu is created before Alpha, so an order by creation would put Zulu first. Requiring Alpha
    // before Zulu, and sorted names overall, shows the units come ordered by name.
    void unitsForTheReportForm()
    {
        const QString regional = m_server->createRegional(QStringLiteral("Regional Urut"));
        const QString zulu = m_server->createUpt(QStringLiteral("Zulu Unit"), regional);
        const QString alpha = m_server->createUpt(QStringLiteral("Alpha Unit"), regional);

        FitLaporanPemantauanService service(m_pusat->client());
        const QList<QJsonObject> units = awaitTask(service.getUpts());
        QStringList names;
        qsizetype zuluAt = -1, alphaAt = -1;
        for (const QJsonObject &u : units) {
            QVERIFY(!u.value("id").toString().isEmpty());
            // The index is taken before the append, so it is the unit's position in names.
            if (u.value("id").toString() == zulu)
                zuluAt = names.size();
            if (u.value("id").toString() == alpha)
                alphaAt = names.size();
            names.append(u.value("name").toString());
        }
        QVERIFY(alphaAt >= 0 && zuluAt >= 0);
        QVERIFY(alphaAt < zuluAt);
        QVERIFY2(std::is_sorted(names.begin(), names.end()), qPrintable(names.join(", ")));
    }

    // Reading records: texts as text, dates in the server's form as UTC,
    // unreadable or missing dates as the current local time.
    void readsRecords_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("tahun");
        QTest::addColumn<QString>("kategori");
        QTest::addColumn<QDateTime>("created"); // invalid: expect "now"
        QTest::addColumn<QDateTime>("updated");

        // The 123 ms checks that fractions are kept. The created string uses a space between date
        // and time, while updated uses the ISO "T" form, and both must read as UTC.
        const QDateTime c(QDate(2024, 5, 1), QTime(10, 0, 0, 123), Qt::UTC);
        const QDateTime u(QDate(2024, 5, 2), QTime(11, 30), Qt::UTC);
        QTest::newRow("server form") << QJsonObject{{"id", "a1"},
                                                    {"tahun", "2025"},
                                                    {"kategori", "pedoman"},
                                                    {"link", "https://x/1"},
                                                    {"created", "2024-05-01 10:00:00.123Z"},
                                                    {"updated", "2024-05-02T11:30:00Z"}}
                                     << "2025"
                                     << "pedoman" << c << u;
        // A numeric tahun must come out as the text "2026". A missing kategori reads as empty, and
        // a missing updated reads as now.
        QTest::newRow("year as number") << QJsonObject{{"id", "a2"},
                                                       {"tahun", 2026},
                                                       {"created", "2024-05-01 10:00:00.123Z"}}
                                        << "2026"
                                        << "" << c << QDateTime();
        // An unparseable created and an empty updated both fall back to now.
        QTest::newRow("unreadable created, nothing else")
            << QJsonObject{{"id", "a3"}, {"created", "kemarin"}, {"updated", ""}} << ""
            << "" << QDateTime() << QDateTime();
    }
    void readsRecords()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, tahun);
        QFETCH(QString, kategori);
        QFETCH(QDateTime, created);
        QFETCH(QDateTime, updated);
        const QJsonObject &o = record;

        // Bracketing the two fromJson calls bounds any "now" they fill in.
        const QDateTime before = QDateTime::currentDateTime();
        const FitMetodaModel metoda = FitMetodaModel::fromJson(o);
        const FitArahanModel arahan = FitArahanModel::fromJson(o);
        const QDateTime after = QDateTime::currentDateTime();

        QCOMPARE(metoda.id, o.value("id").toString());
        QCOMPARE(metoda.tahun, tahun);
        QCOMPARE(metoda.kategori, kategori);
        QCOMPARE(metoda.link, o.value("link").toString());
        QCOMPARE(arahan.tahun, tahun);
        // For an expected date, got must be the same moment. With the zone set to Jakarta, reading
        // a UTC string as local time would miss by hours. For an invalid want, got must be in
        // local time and lie between before and after.
        const auto check = [&](const QDateTime &got, const QDateTime &want) {
            if (want.isValid())
                return got == want && got.toUTC() == want;
            return got.timeSpec() == Qt::LocalTime && got >= before && got <= after;
        };
        QVERIFY2(check(metoda.created, created), qPrintable(metoda.created.toString(Qt::ISODateWithMs)));
        QVERIFY2(check(metoda.updated, updated), qPrintable(metoda.updated.toString(Qt::ISODateWithMs)));
        QVERIFY(check(arahan.created, created));
    }

    // "-" stands for no name at all, because an empty string is itself a case. An expansion
    // without a name yields an empty name, not nullopt.
    void readsTheUnitOfAReport_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("uptName"); // "-": none
        QTest::addColumn<QString>("label");

        const QJsonObject bogor{{"id", "u1"}, {"name", "UPT Bogor"}};
        QTest::newRow("expanded record") << QJsonObject{{"upt", "u1"}, {"expand", QJsonObject{{"upt", bogor}}}}
                                         << "UPT Bogor"
                                         << "UPT Bogor";
        // When the expansion is an array, the first unit's name is used.
        QTest::newRow("expanded list")
            << QJsonObject{{"upt", "u1"},
                           {"expand",
                            QJsonObject{{"upt", QJsonArray{bogor, QJsonObject{{"id", "u2"}, {"name", "B"}}}}}}}
            << "UPT Bogor"
            << "UPT Bogor";
        QTest::newRow("not expanded") << QJsonObject{{"upt", "u1"}} << "-"
                                      << "u1";
        QTest::newRow("expanded without name")
            << QJsonObject{{"upt", "u1"}, {"expand", QJsonObject{{"upt", QJsonObject{{"id", "u1"}}}}}} << ""
            << "u1";
    }
    void readsTheUnitOfAReport()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, uptName);
        QFETCH(QString, label);
        const auto m = FitLaporanPemantauanModel::fromJson(record);
        QCOMPARE(m.upt, QStringLiteral("u1"));
        QCOMPARE(m.uptName, uptName == "-" ? std::nullopt : std::optional<QString>(uptName));
        QCOMPARE(m.uptLabel(), label);
        // Only upt, tahun and link are written back, with missing text as empty strings. The
        // expanded name never reaches the body sent to the server.
        QCOMPARE(json(m.toJson()), json({{"upt", "u1"}, {"tahun", ""}, {"link", ""}}));
    }
};

// Runs the test object under a non-GUI application, which also provides the event loop the awaited
// network tasks need.
QTEST_GUILESS_MAIN(TestDocumentServices)
#include "test_document_services.moc"
