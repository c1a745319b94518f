// Notifications: the record and its row form, the local store, the state
// holder, and the notification service with and without push messages.
#include "notification_fakes.h"
#include "support/notification_host.h"

#include "core/di/injection.h"
#include "core/services/notification_model.h"
#include "core/services/vandra_notification_service.h"
#include "providers/notification_provider.h"
#include "support/await_task.h"
#include "support/log_capture.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>

// Lets NotificationType be a test-data column and be read back with QFETCH.
Q_DECLARE_METATYPE(NotificationType)

namespace
{

// 2026-01-01 00:00:00 UTC; tests place notifications minutes apart from it.
constexpr qint64 BaseMs = 1767225600000;

// Every note belongs to u1 and is timed minute minutes after BaseMs. For example, minute 3 gives
// BaseMs + 180000 ms. The LL suffix keeps the product in 64 bits.
NotificationModel note(const QString &id, const QString &title, int minute, bool read = false,
                       NotificationType type = NotificationType::general, const QString &body = QStringLiteral("Isi"))
{
    NotificationModel n;
    n.id = id;
    n.userId = QStringLiteral("u1");
    n.title = title;
    n.body = body;
    n.type = type;
    n.isRead = read;
    n.createdAt = QDateTime::fromMSecsSinceEpoch(BaseMs + minute * 60000LL);
    return n;
}

// Ids in list order, so a single comparison checks both membership and sorting.
QStringList ids(const QList<NotificationModel> &list)
{
    QStringList out;
    for (const NotificationModel &n : list)
        out << n.id;
    return out;
}

// Runs raw SQL on the helper's own connection, to create rows and schema changes the store API
// would not produce.
void execOn(DbHelper &helper, const QString &sql)
{
    QSqlDatabase db = awaitTask(helper.database());
    QSqlQuery q(db);
    QVERIFY2(q.exec(sql), qPrintable(sql));
}

} // namespace

// Unit tests against a temporary local store, with fake push and desktop notifiers instead of real
// services.
class NotificationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Clears the registry and both platform instances after every test, so no test sees another's
    // provider or fakes.
    void cleanup()
    {
        sl.reset();
        PushMessaging::setInstance(nullptr);
        DesktopNotifier::setInstance(nullptr);
    }

    // --- the record -------------------------------------------------------

    void typeIsReadFromItsStoredText_data()
    {
        // Parsing matches the stored snake_case texts regardless of letter case. Code names such
        // as labResult, near misses and the empty string all fall back to general.
        QTest::addColumn<QString>("text");
        QTest::addColumn<NotificationType>("expected");
        QTest::newRow("lab_result") << "lab_result" << NotificationType(NotificationType::labResult);
        QTest::newRow("capitals") << "LAB_RESULT" << NotificationType(NotificationType::labResult);
        QTest::newRow("mixed case") << "Sync_Error" << NotificationType(NotificationType::syncError);
        QTest::newRow("maintenance") << "system_maintenance" << NotificationType(NotificationType::systemMaintenance);
        QTest::newRow("code name") << "labResult" << NotificationType(NotificationType::general);
        QTest::newRow("unknown") << "lab_results" << NotificationType(NotificationType::general);
        QTest::newRow("empty") << "" << NotificationType(NotificationType::general);
    }
    void typeIsReadFromItsStoredText()
    {
        QFETCH(QString, text);
        QFETCH(NotificationType, expected);
        // Compared through value(), since the test does not rely on NotificationType having its
        // own equality.
        QCOMPARE(NotificationType::fromString(text).value(), expected.value());
    }

    // values() gives the types in a fixed order, and each stored text parses back to the same type
    // name.
    void typesKeepTheirOrderAndTexts()
    {
        QStringList stored;
        for (NotificationType t : NotificationType::values()) {
            stored << t.value();
            QCOMPARE(NotificationType::fromString(t.value()).name(), t.name());
        }
        QCOMPARE(stored, (QStringList{"lab_result", "lab_critical", "sync_success", "sync_error", "data_conflict",
                                      "system_maintenance", "user_assigned", "general"}));
    }

    void rowFormRoundTrips()
    {
        // A millisecond-style id, the shape createLocalNotification produces.
        NotificationModel n = note(QStringLiteral("1767225600123"), QStringLiteral("Hasil Lab Kritis: S-01"), 3, true,
                                   NotificationType::labCritical);
        // Data mixes text, an explicit null, a bool, an int and a nested map. All of them must
        // survive the JSON column.
        n.data = QVariantMap{{"sample_code", "S-01"},
                             {"record_id", QVariant::fromValue(nullptr)},
                             {"is_new", true},
                             {"count", 3},
                             {"nested", QVariantMap{{"a", "b"}}}};
        n.updatedAt = QDateTime::fromMSecsSinceEpoch(BaseMs + 999);

        const QVariantMap row = n.toJson();
        QCOMPARE(row.value("type").toString(), QStringLiteral("lab_critical"));
        // The flag is stored as the integer 1 or 0, not as a bool.
        QCOMPARE(row.value("is_read").toInt(), 1);
        // Times are stored as epoch milliseconds: minute 3 gives BaseMs + 180000.
        QCOMPARE(row.value("created_at").toLongLong(), BaseMs + 3 * 60000);
        QCOMPARE(row.value("updated_at").toLongLong(), BaseMs + 999);
        QCOMPARE(row.value("user_id").toString(), QStringLiteral("u1"));

        const NotificationModel back = NotificationModel::fromJson(row);
        QCOMPARE(back.id, n.id);
        QCOMPARE(back.title, n.title);
        QCOMPARE(back.body, n.body);
        QCOMPARE(back.type.value(), QStringLiteral("lab_critical"));
        QCOMPARE(back.isRead, true);
        QCOMPARE(back.createdAt, n.createdAt);
        QCOMPARE(back.updatedAt, n.updatedAt);
        QVERIFY(back.data.has_value());
        QCOMPARE(back.data->value("sample_code").toString(), QStringLiteral("S-01"));
        QVERIFY(back.data->contains("record_id"));
        // An explicit null survives as a key that is present with a null value, not as a dropped
        // key.
        QVERIFY(back.data->value("record_id").isNull());
        QCOMPARE(back.data->value("is_new").toBool(), true);
        QCOMPARE(back.data->value("count").toInt(), 3);
        QCOMPARE(back.data->value("nested").toMap().value("a").toString(), QStringLiteral("b"));

        // No data and no update time: both columns are null and read back as none.
        NotificationModel bare = note(QStringLiteral("2"), QStringLiteral("t"), 0);
        const QVariantMap bareRow = bare.toJson();
        QVERIFY(bareRow.value("data").isNull());
        QVERIFY(bareRow.value("updated_at").isNull());
        QCOMPARE(bareRow.value("is_read").toInt(), 0);
        const NotificationModel bareBack = NotificationModel::fromJson(bareRow);
        QVERIFY(!bareBack.data.has_value());
        QVERIFY(!bareBack.updatedAt.has_value());
        QCOMPARE(bareBack.isRead, false);

        // toString shows only the id, title, type code name and read flag.
        QCOMPARE(n.toString(), QStringLiteral("NotificationModel(id: 1767225600123, title: Hasil Lab Kritis: S-01, "
                                              "type: NotificationType.labCritical, isRead: true)"));
        // Identity is the id.
        NotificationModel sameId = bare;
        // Only the id is changed. Title, time and type still differ from n, yet the two compare
        // equal.
        sameId.id = n.id;
        QVERIFY(sameId == n);
        // Equal ids must give equal hashes so the record can be used in hashed containers.
        QCOMPARE(qHash(sameId), qHash(n));
        QVERIFY(!(bare == n));
    }

    void rowsOfTheWrongShapeCannotBeRead_data()
    {
        // Each row breaks one column of an otherwise valid row. An invalid QVariant means the
        // column is removed instead of replaced.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("no id") << "id" << QVariant();
        QTest::newRow("numeric user_id") << "user_id" << QVariant(7);
        // A typed but null QString: the key is present and the value is null, which is not the
        // same as a missing key.
        QTest::newRow("null title") << "title" << QVariant(QMetaType::fromType<QString>());
        QTest::newRow("no body") << "body" << QVariant();
        QTest::newRow("numeric type") << "type" << QVariant(1);
        // Digits in text form are still rejected; created_at must be numeric.
        QTest::newRow("created_at as text") << "created_at" << QVariant(QStringLiteral("1767225600000"));
        QTest::newRow("no created_at") << "created_at" << QVariant();
        // Data must be a JSON object. Bad JSON and a JSON array both fail.
        QTest::newRow("data not JSON") << "data" << QVariant(QStringLiteral("{not json"));
        QTest::newRow("data a list") << "data" << QVariant(QStringLiteral("[1,2]"));
    }
    void rowsOfTheWrongShapeCannotBeRead()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QVariantMap row = note(QStringLiteral("1"), QStringLiteral("t"), 0).toJson();
        if (value.isValid())
            row.insert(column, value);
        else
            row.remove(column);
        // Every malformed row is expected to raise AppException, not to produce a partial record.
        QVERIFY_THROWS_EXCEPTION(AppException, NotificationModel::fromJson(row));
    }

    void onlyTheInteger1IsRead_data()
    {
        // Only the integer 1 reads as read. Other numbers, the text "1" and null all read as
        // unread without throwing.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << QVariant(1LL) << true;
        QTest::newRow("0") << QVariant(0LL) << false;
        QTest::newRow("2") << QVariant(2LL) << false;
        QTest::newRow("text 1") << QVariant(QStringLiteral("1")) << false;
        QTest::newRow("null") << QVariant() << false;
    }
    void onlyTheInteger1IsRead()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, expected);
        QVariantMap row = note(QStringLiteral("1"), QStringLiteral("t"), 0).toJson();
        row.insert(QStringLiteral("is_read"), value);
        QCOMPARE(NotificationModel::fromJson(row).isRead, expected);
    }

    // --- the store --------------------------------------------------------

    void storeWritesListsUpdatesAndDeletes()
    {
        TempStore t;
        DatabaseService &store = *t.store;
        awaitTask(store.insertNotification(note("a", "older", 1)));
        awaitTask(store.insertNotification(note("b", "newest", 9)));
        awaitTask(store.insertNotification(note("c", "middle", 5)));
        // Listed newest first by creation time, not in insertion order: minutes 9, 5, 1.
        QCOMPARE(ids(awaitTask(store.getNotifications(QStringLiteral("u1")))), (QStringList{"b", "c", "a"}));

        NotificationModel changed = note("c", "middle, edited", 5, true, NotificationType::syncError, "new body");
        changed.updatedAt = QDateTime::fromMSecsSinceEpoch(BaseMs + 10 * 60000);
        // Update returns the number of rows changed: 1 for an existing id, 0 for an unknown one.
        QCOMPARE(awaitTask(store.updateNotification(changed)), 1);
        QCOMPARE(awaitTask(store.updateNotification(note("zz", "none", 1))), 0);
        // Index 1 is still c, because its creation minute 5 was kept and the order depends only on
        // that.
        const NotificationModel c = awaitTask(store.getNotifications(QStringLiteral("u1"))).at(1);
        QCOMPARE(c.title, QStringLiteral("middle, edited"));
        QCOMPARE(c.body, QStringLiteral("new body"));
        QCOMPARE(c.type.value(), QStringLiteral("sync_error"));
        QCOMPARE(c.isRead, true);
        QCOMPARE(c.updatedAt, changed.updatedAt);

        // Same id: the row is replaced, not added.
        awaitTask(store.insertNotification(note("a", "older, again", 1)));
        const QList<NotificationModel> afterReplace = awaitTask(store.getNotifications(QStringLiteral("u1")));
        QCOMPARE(afterReplace.size(), 3);
        // The replaced row keeps minute 1, so it stays last.
        QCOMPARE(afterReplace.at(2).title, QStringLiteral("older, again"));

        // Deletion is keyed by both id and user. Deleting again finds nothing and returns 0.
        QCOMPARE(awaitTask(store.deleteNotification("b", "u1")), 1);
        QCOMPARE(awaitTask(store.deleteNotification("b", "u1")), 0);
        QCOMPARE(ids(awaitTask(store.getNotifications(QStringLiteral("u1")))), (QStringList{"c", "a"}));
    }

    void storedNotificationsSurviveAReopen()
    {
        TempStore t;
        NotificationModel n = note("k1", "Sync Gagal", 2, true, NotificationType::syncError);
        n.data = QVariantMap{{"error", "timeout"}, {"timestamp", "2026-01-01T07:02:00"}};
        n.updatedAt = QDateTime::fromMSecsSinceEpoch(BaseMs + 5);
        awaitTask(t.store->insertNotification(n));
        awaitTask(t.store->insertNotification(note("k2", "Sync Berhasil", 3)));

        // Everything after this is read after reopen(). Type, read flag, data and both times are
        // expected to be unchanged.
        t.reopen();
        const QList<NotificationModel> stored = awaitTask(t.store->getNotifications(QStringLiteral("u1")));
        QCOMPARE(ids(stored), (QStringList{"k2", "k1"}));
        const NotificationModel &back = stored.at(1);
        QCOMPARE(back.type.value(), QStringLiteral("sync_error"));
        QCOMPARE(back.isRead, true);
        QCOMPARE(back.data, n.data);
        QCOMPARE(back.createdAt, n.createdAt);
        QCOMPARE(back.updatedAt, n.updatedAt);
        // The unread row with no data reads back as unread and with no data.
        QVERIFY(!stored.at(0).isRead);
        QVERIFY(!stored.at(0).data.has_value());
    }

    void storeReadsLocalTablesForFilters()
    {
        TempStore t;
        const QList<std::pair<QString, QString>> units{{"upt1", "r1"}, {"upt2", "r2"}, {"upt3", "r1"}};
        // Three UPT rows across two regionals, written through the helper, which bypasses the
        // notification code.
        for (const auto &[id, regional] : units) {
            const QVariantMap row{{"id", id}, {"id_regional", regional}, {"name", QStringLiteral("UPT ") + id}};
            awaitTask(t.helper->insert(QStringLiteral("fit_upt"), row));
        }
        QCOMPARE(awaitTask(t.store->getData(QStringLiteral("fit_upt"))).size(), 3);
        const QList<QVariantMap> r1 =
            awaitTask(t.store->getData(QStringLiteral("fit_upt"), QStringLiteral("id_regional = ?"), {"r1"}));
        QStringList names;
        for (const QVariantMap &row : r1)
            names << row.value("name").toString();
        // Sorted because the test does not expect any particular order from getData.
        names.sort();
        QCOMPARE(names, (QStringList{"UPT upt1", "UPT upt3"}));
    }

    // --- the state holder -------------------------------------------------

    void holderListsNewestFirstAndCounts()
    {
        TempStore t;
        awaitTask(t.store->insertNotification(note("s1", "stored early", 1, true)));
        awaitTask(t.store->insertNotification(note("s2", "stored late", 7)));
        // No load has happened yet, so the list is empty even though the store already holds rows.
        NotificationProvider provider(*t.store);
        provider.setUser(QStringLiteral("u1"));
        QVERIFY(provider.notifications().isEmpty());

        // Added before the first load: listed at once, in time order.
        awaitTask(provider.addNotification(note("n1", "added", 4)));
        awaitTask(provider.addNotification(note("n2", "added latest", 9)));
        // Added rows are placed by creation time, newest first: minute 9 before minute 4.
        QCOMPARE(ids(provider.notifications()), (QStringList{"n2", "n1"}));

        awaitTask(provider.fetchNotifications());
        // After the load, stored and added rows are merged in time order: minutes 9, 7, 4, 1.
        QCOMPARE(ids(provider.notifications()), (QStringList{"n2", "s2", "n1", "s1"}));
        // s1 was stored as read, so three of the four count as unread.
        QCOMPARE(provider.unreadCount(), 3);
        QCOMPARE(ids(provider.unreadNotifications()), (QStringList{"n2", "s2", "n1"}));

        // An existing id: the row is replaced; the list shows both until the
        // next load.
        awaitTask(provider.addNotification(note("s2", "stored late, replaced", 8)));
        QCOMPARE(ids(provider.notifications()), (QStringList{"n2", "s2", "s2", "n1", "s1"}));
        awaitTask(provider.refresh());
        QCOMPARE(ids(provider.notifications()), (QStringList{"n2", "s2", "n1", "s1"}));
        // The reload shows the replaced title. Its minute 8 still places it second.
        QCOMPARE(provider.notifications().at(1).title, QStringLiteral("stored late, replaced"));
    }

    void holderReportsLoading()
    {
        TempStore t;
        NotificationProvider provider(*t.store);
        provider.setUser(QStringLiteral("u1"));
        QList<bool> seen;
        // Records isLoading at every change signal. A fetch is expected to signal twice: once when
        // it starts and once when it ends.
        connect(&provider, &NotificationProvider::changed, &provider, [&] { seen << provider.isLoading(); });
        awaitTask(provider.fetchNotifications());
        QCOMPARE(seen, (QList<bool>{true, false}));
        QVERIFY(!provider.isLoading());
    }

    void holderSearchesTitleAndBody_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // Matching ignores letter case.
        QTest::newRow("capitals") << "SYNC" << QStringList{"sync"};
        // A match in the body alone is enough.
        QTest::newRow("in the body") << "sampel s-07" << QStringList{"lab"};
        // "hasil" occurs in the lab title and inside "Berhasil" in the sync title. Newest first
        // puts lab (minute 2) before sync (minute 1).
        QTest::newRow("several") << "hasil" << QStringList{"lab", "sync"};
        // An empty query returns everything, newest first.
        QTest::newRow("empty") << "" << QStringList{"lab", "sync", "other"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }
    void holderSearchesTitleAndBody()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        TempStore t;
        NotificationProvider provider(*t.store);
        provider.setUser(QStringLiteral("u1"));
        awaitTask(provider.addNotification(note("sync", "Sync Berhasil", 1, false, NotificationType::syncSuccess,
                                                "Data berhasil disinkronisasi dengan server")));
        awaitTask(
            provider.addNotification(note("lab", "Hasil Lab Kritis: S-07", 2, false, NotificationType::labCritical,
                                          "Terdeteksi hasil kritis pada sampel S-07. Segera ditindaklanjuti.")));
        awaitTask(provider.addNotification(note("other", "Info", 0, false, NotificationType::general, "Pemeliharaan")));
        QCOMPARE(ids(provider.searchNotifications(query)), expected);
    }

    void holderMarksReadAndDeletes()
    {
        TempStore t;
        NotificationProvider provider(*t.store);
        provider.setUser(QStringLiteral("u1"));
        for (int i = 0; i < 3; ++i)
            awaitTask(provider.addNotification(note(QStringLiteral("m%1").arg(i), QStringLiteral("t%1").arg(i), i)));
        // Already read and newest, so it leads the list.
        awaitTask(provider.addNotification(note("read", "already read", 10, true)));
        QCOMPARE(provider.unreadCount(), 3);

        QSignalSpy changes(&provider, &NotificationProvider::changed);
        // An unknown id changes nothing and emits no signal.
        awaitTask(provider.markAsRead("unknown"));
        QCOMPARE(changes.count(), 0);

        // One second of slack, so the freshly set update time can be checked against the clock.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        awaitTask(provider.markAsRead("m1"));
        QCOMPARE(changes.count(), 1);
        // Marking read does not reorder the list.
        QCOMPARE(ids(provider.notifications()), (QStringList{"read", "m2", "m1", "m0"}));
        const NotificationModel &m1 = provider.notifications().at(2);
        QVERIFY(m1.isRead);
        // Marking read also stamps an update time of now.
        QVERIFY(m1.updatedAt && *m1.updatedAt >= before);
        QCOMPARE(m1.title, QStringLiteral("t1"));

        awaitTask(provider.markAllAsRead());
        QCOMPARE(provider.unreadCount(), 0);
        QCOMPARE(changes.count(), 3); // m1 was already read: two more updates
        // The store matches the list: every row is read, and update times exist only on rows this
        // holder changed.
        for (const NotificationModel &n : awaitTask(t.store->getNotifications(QStringLiteral("u1")))) {
            QVERIFY2(n.isRead, qPrintable(n.id));
            if (n.id != QLatin1String("read"))
                QVERIFY2(n.updatedAt.has_value(), qPrintable(n.id));
        }

        awaitTask(provider.deleteNotification("m2"));
        QCOMPARE(ids(provider.notifications()), (QStringList{"read", "m1", "m0"}));
        // Deletion removes the row from both the list and the store.
        QCOMPARE(ids(awaitTask(t.store->getNotifications(QStringLiteral("u1")))), (QStringList{"read", "m1", "m0"}));
    }

    void holderKeepsItsLastGoodStateOnFailures()
    {
        LogCapture log;
        TempStore t;
        NotificationProvider provider(*t.store);
        provider.setUser(QStringLiteral("u1"));
        awaitTask(provider.addNotification(note("x1", "one", 1)));
        awaitTask(provider.addNotification(note("x2", "two", 2)));
        awaitTask(provider.fetchNotifications());

        // A row the store cannot read fails the whole load.
        execOn(*t.helper, QStringLiteral("INSERT INTO notifications (id, user_id, title, body, type, created_at) "
                                         "VALUES ('bad', 'u1', 't', 'b', 'general', 'yesterday')"));
        awaitTask(provider.fetchNotifications());
        QCOMPARE(log.startingWith(QStringLiteral("Error fetching notifications: ")).size(), 1);
        // The failed load leaves the last good list and clears the loading flag.
        QCOMPARE(ids(provider.notifications()), (QStringList{"x2", "x1"}));
        QVERIFY(!provider.isLoading());

        // With the table gone, every later write fails.
        execOn(*t.helper, QStringLiteral("DROP TABLE notifications"));
        awaitTask(provider.markAsRead("x1"));
        QCOMPARE(log.startingWith(QStringLiteral("Error marking notification as read: ")).size(), 1);
        awaitTask(provider.markAllAsRead()); // each failure on its own, the run goes on
        // Two more failures, one for each of x1 and x2, which were still unread in the list.
        QCOMPARE(log.startingWith(QStringLiteral("Error marking notification as read: ")).size(), 3);
        awaitTask(provider.deleteNotification("x2"));
        QCOMPARE(log.startingWith(QStringLiteral("Error deleting notification: ")).size(), 1);
        awaitTask(provider.addNotification(note("x3", "three", 3)));
        QCOMPARE(log.startingWith(QStringLiteral("Error adding notification: ")).size(), 1);

        // No failed write changed the list: both rows remain and are still counted as unread.
        QCOMPARE(ids(provider.notifications()), (QStringList{"x2", "x1"}));
        QCOMPARE(provider.unreadCount(), 2);
    }

    void holderOnAnUnopenableDatabaseListsNothing()
    {
        LogCapture log;
        QTemporaryDir dir;
        // A plain file sits where a folder is expected, so the database path beneath it cannot be
        // created.
        QFile blocker(QDir(dir.path()).filePath("not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        DbHelper helper(QDir(blocker.fileName()).filePath("databases"));
        DatabaseService store(helper);
        NotificationProvider provider(store);
        provider.setUser(QStringLiteral("u1"));

        awaitTask(provider.addNotification(note("y", "lost", 1)));
        awaitTask(provider.fetchNotifications());
        // The added note is not listed, because its write failed; adding is not expected to show a
        // row before it is stored.
        QVERIFY(provider.notifications().isEmpty());
        QCOMPARE(log.startingWith(QStringLiteral("Error adding notification: ")).size(), 1);
        QCOMPARE(log.startingWith(QStringLiteral("Error fetching notifications: ")).size(), 1);
    }

    // --- the service ------------------------------------------------------

    void withoutPushOnlyLocalEventsAreRecorded()
    {
        LogCapture log;
        TempStore t;
        NotificationProvider provider(*t.store);
        provider.setUser(QStringLiteral("u7"));
        sl.registerSingleton<NotificationProvider>(&provider);
        registerNotificationHost();
        RecordingNotifier desktop;
        DesktopNotifier::setInstance(&desktop);

        VandraNotificationService service;
        awaitTask(service.initNotifications());
        // Without a push instance, initialisation is expected not to prepare the desktop notifier
        // at all.
        QCOMPARE(desktop.initializeCalls, 0); // nothing else is prepared

        // What sign-in and sign-out ask of the service: no token, and topic
        // changes that do nothing and do not fail.
        QCOMPARE(awaitTask(service.getToken()), std::optional<QString>());
        awaitTask(service.subscribeToTopic(QStringLiteral("role_Pusat")));
        awaitTask(service.unsubscribeFromTopic(QStringLiteral("role_Pusat")));

        awaitTask(service.createLocalNotification(
            QStringLiteral("Sync Berhasil"), QStringLiteral("Data berhasil disinkronisasi dengan server"),
            NotificationType::syncSuccess, {{"timestamp", "2026-01-01T07:00:00"}}, QStringLiteral("u7")));
        // The notification is stored and listed but not shown as a pop-up.
        QCOMPARE(provider.notifications().size(), 1);
        QCOMPARE(awaitTask(t.store->getNotifications(QStringLiteral("u7"))).size(), 1);
        QVERIFY(desktop.shown.isEmpty());
        QVERIFY(log.startingWith(QStringLiteral("CRITICAL")).isEmpty());
    }

    void localEventsAreStoredAsGiven_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<NotificationType>("type");
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("expectedUser");

        // The data maps include an empty string, an explicit null and a bool, to check they are
        // stored exactly as given.
        const QVariantMap success{{"timestamp", "2026-01-01T07:00:00"}};
        const QVariantMap failure{{"error", "Exception: database is locked"}, {"timestamp", "2026-01-01T07:00:00"}};
        const QVariantMap lab{{"sample_code", "S-01"},
                              {"hasil_a1", "Positif"},
                              {"hasil_a2", ""},
                              {"record_id", QVariant::fromValue(nullptr)},
                              {"is_new", true}};
        QTest::newRow("sync success, caller's user")
            << "Sync Berhasil"
            << "Data berhasil disinkronisasi dengan server" << NotificationType(NotificationType::syncSuccess)
            << success << "u1"
            << "u1";
        QTest::newRow("sync failure, caller could not tell")
            << "Sync Gagal"
            << "Terjadi kesalahan saat sinkronisasi: Exception: database is locked"
            << NotificationType(NotificationType::syncError) << failure << "current_user"
            << "current_user";
        // No user id is passed. The row is expected to end up under the account the holder was
        // given, here current_user.
        QTest::newRow("lab result, no user, nobody signed in")
            << "Hasil Lab Kritis: S-01"
            << "Terdeteksi hasil kritis pada sampel S-01. Segera ditindaklanjuti."
            << NotificationType(NotificationType::labCritical) << lab << ""
            << "current_user";
        QTest::newRow("no data") << "Hasil Lab Baru: S-02"
                                 << "Hasil lab untuk sampel S-02 telah ditambahkan"
                                 << NotificationType(NotificationType::labResult) << QVariantMap() << "u2"
                                 << "u2";
    }
    void localEventsAreStoredAsGiven()
    {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(NotificationType, type);
        QFETCH(QVariantMap, data);
        QFETCH(QString, userId);
        QFETCH(QString, expectedUser);

        TempStore t;
        NotificationProvider provider(*t.store);
        // The holder follows the expected user, so the new row appears in its list.
        provider.setUser(expectedUser);
        sl.registerSingleton<NotificationProvider>(&provider);
        registerNotificationHost();
        VandraNotificationService service;

        // Brackets the call, so the id can be checked against the creation time.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        awaitTask(service.createLocalNotification(title, body, type, data, userId));
        const qint64 after = QDateTime::currentMSecsSinceEpoch();

        const QList<NotificationModel> stored = awaitTask(t.store->getNotifications(expectedUser));
        QCOMPARE(stored.size(), 1);
        const NotificationModel &n = stored.first();
        QCOMPARE(n.title, title);
        QCOMPARE(n.body, body);
        QCOMPARE(n.type.value(), type.value());
        // Empty data reads back as none, and value_or turns that into the same empty map the row
        // passed in.
        QCOMPARE(n.data.value_or(QVariantMap()), data);
        QCOMPARE(n.userId, expectedUser);
        QVERIFY(!n.isRead);
        QVERIFY(!n.updatedAt.has_value());
        // The id is the creation time in milliseconds.
        const qint64 idMs = n.id.toLongLong();
        QVERIFY2(idMs >= before && idMs <= after, qPrintable(n.id));
        // The row reaches the holder's list directly, without a load.
        QCOMPARE(provider.notifications().size(), 1);
    }

    void theSyncEngineRecordsThroughTheService()
    {
        TempStore t;
        NotificationProvider provider(*t.store);
        provider.setUser(QStringLiteral("current_user"));
        sl.registerSingleton<NotificationProvider>(&provider);
        registerNotificationHost();
        VandraNotificationService service;
        // Called through the SyncNotifier reference the sync engine uses, which reaches the same
        // service.
        SyncNotifier &notifier = service;
        awaitTask(notifier.createLocalNotification(QStringLiteral("Sync Berhasil"),
                                                   QStringLiteral("Data berhasil disinkronisasi dengan server"),
                                                   NotificationType::syncSuccess, {{"timestamp", "t"}}, QString()));
        QCOMPARE(provider.notifications().size(), 1);
        QCOMPARE(provider.notifications().first().userId, QStringLiteral("current_user"));
        QCOMPARE(provider.notifications().first().type.value(), QStringLiteral("sync_success"));
    }

    void withoutAStateHolderNotificationsAreDropped()
    {
        TempStore t;
        VandraNotificationService service;
        // No provider is registered yet, so this notification is expected to reach neither a list
        // nor the store.
        awaitTask(service.createLocalNotification(QStringLiteral("Sync Berhasil"), QStringLiteral("b"),
                                                  NotificationType::syncSuccess));
        // Registered afterwards: the earlier notification went nowhere.
        NotificationProvider provider(*t.store);
        provider.setUser(QStringLiteral("current_user"));
        sl.registerSingleton<NotificationProvider>(&provider);
        registerNotificationHost();
        // A load proves the first notification was never written.
        awaitTask(provider.fetchNotifications());
        QVERIFY(provider.notifications().isEmpty());
        // Once a provider is registered, the same call is listed at once, because the provider is
        // found when the call is made.
        awaitTask(service.createLocalNotification(QStringLiteral("Sync Berhasil"), QStringLiteral("b"),
                                                  NotificationType::syncSuccess));
        QCOMPARE(provider.notifications().size(), 1);
    }

    void initialisingTwiceIsLoggedNotThrown()
    {
        LogCapture log;
        VandraNotificationService service;
        // A first initialisation logs nothing critical.
        awaitTask(service.initNotifications());
        QVERIFY(log.startingWith(QStringLiteral("CRITICAL: Error during notification init: ")).isEmpty());
        // A second initialisation is expected to log one critical error and not throw.
        awaitTask(service.initNotifications());
        QCOMPARE(log.startingWith(QStringLiteral("CRITICAL: Error during notification init: ")).size(), 1);
    }

    void pushTokenAndTopicsPassThrough()
    {
        LogCapture log;
        FakePush push;
        PushMessaging::setInstance(&push);
        VandraNotificationService service;

        // The token comes straight from the push instance.
        QCOMPARE(awaitTask(service.getToken()), std::optional<QString>(QStringLiteral("device-token-1")));
        awaitTask(service.subscribeToTopic(QStringLiteral("role_UPT")));
        awaitTask(service.subscribeToTopic(QStringLiteral("role_Pusat")));
        awaitTask(service.unsubscribeFromTopic(QStringLiteral("role_UPT")));
        // Subscribe and unsubscribe pass through in order, leaving only role_Pusat.
        QCOMPARE(push.topics, QStringList{QStringLiteral("role_Pusat")});

        // A failing token request is logged and answered with none; topic
        // failures reach the caller.
        push.failToken = true;
        QCOMPARE(awaitTask(service.getToken()), std::optional<QString>());
        QCOMPARE(log.startingWith(QStringLiteral("Error getting FCM token: Exception: token service down")).size(), 1);
        push.failTopics = true;
        QVERIFY_THROWS_EXCEPTION(AppException, awaitTask(service.subscribeToTopic(QStringLiteral("role_UPT"))));
        QVERIFY_THROWS_EXCEPTION(AppException, awaitTask(service.unsubscribeFromTopic(QStringLiteral("role_UPT"))));
    }

    void foregroundPushIsStoredAndShown_data()
    {
        QTest::addColumn<QString>("title"); // null: no notification part
        QTest::addColumn<QString>("body");
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<QString>("expectedBody");
        QTest::addColumn<QString>("expectedType");
        QTest::addColumn<QString>("expectedUser");

        QTest::newRow("full message") << "Hasil Lab"
                                      << "Sampel S-01 positif" << QVariantMap{{"type", "lab_result"}, {"id_lab", "L1"}}
                                      << "Hasil Lab"
                                      << "Sampel S-01 positif"
                                      << "lab_result"
                                      << "current_user";
        // When there is no title or body, the fixed texts No Title and No Body are used.
        QTest::newRow("no notification part")
            << QString() << QString() << QVariantMap{{"type", "sync_error"}} << "No Title"
            << "No Body"
            << "sync_error"
            << "current_user";
        // Data without a type gives general. Data is stored unchanged in every row.
        QTest::newRow("no type") << "Info"
                                 << "Pemeliharaan" << QVariantMap{{"foo", "bar"}} << "Info"
                                 << "Pemeliharaan"
                                 << "general"
                                 << "current_user";
        QTest::newRow("type in capitals") << "t"
                                          << "b" << QVariantMap{{"type", "LAB_CRITICAL"}} << "t"
                                          << "b"
                                          << "lab_critical"
                                          << "current_user";
        // An unknown type falls back to general, and a user_id in the data takes the place of the
        // holder's user.
        QTest::newRow("unknown type, user in data") << "t"
                                                    << "b" << QVariantMap{{"type", "promo"}, {"user_id", "u9"}} << "t"
                                                    << "b"
                                                    << "general"
                                                    << "u9";
    }
    void foregroundPushIsStoredAndShown()
    {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QVariantMap, data);
        QFETCH(QString, expectedTitle);
        QFETCH(QString, expectedBody);
        QFETCH(QString, expectedType);
        QFETCH(QString, expectedUser);

        LogCapture log;
        TempStore t;
        NotificationProvider provider(*t.store);
        provider.setUser(expectedUser);
        sl.registerSingleton<NotificationProvider>(&provider);
        registerNotificationHost();
        FakePush push;
        PushMessaging::setInstance(&push);
        RecordingNotifier desktop;
        DesktopNotifier::setInstance(&desktop);
        VandraNotificationService service;
        awaitTask(service.initNotifications());
        // With push present, initialisation prepares the desktop notifier once.
        QCOMPARE(desktop.initializeCalls, 1);

        // Simulates a message arriving while the application is in the foreground.
        push.receive(title, body, data);
        // Handling is asynchronous, so the list is polled.
        QTRY_COMPARE(provider.notifications().size(), 1);

        const NotificationModel n = provider.notifications().first();
        QCOMPARE(n.title, expectedTitle);
        QCOMPARE(n.body, expectedBody);
        QCOMPARE(n.type.value(), expectedType);
        QCOMPARE(n.userId, expectedUser);
        QCOMPARE(n.data.value_or(QVariantMap()), data);
        QVERIFY(!n.isRead);
        // The listed notification is also stored under the same id for the expected user.
        QCOMPARE(ids(awaitTask(t.store->getNotifications(expectedUser))), QStringList{n.id});

        QCOMPARE(desktop.shown.size(), 1);
        QCOMPARE(desktop.shown[0].title, expectedTitle);
        QCOMPARE(desktop.shown[0].body, expectedBody);
        // The pop-up payload is the notification id, which a click later logs.
        QCOMPARE(desktop.shown[0].payload, n.id);
        QVERIFY(desktop.shown[0].id >= 0);
        // The incoming message is logged once, with its data.
        QCOMPARE(log.startingWith(QStringLiteral("FCM onMessage: {")).size(), 1);

        // The same notification id always gives the same pop-up number.
        service._showLocalNotification(n);
        QCOMPARE(desktop.shown[1].id, desktop.shown[0].id);

        // A click on the pop-up is only logged.
        emit desktop.activated(n.id);
        QVERIFY(log.contains(QStringLiteral("Notification payload: ") + n.id));
    }

    void initAsksPermissionAndHandlesOpenedMessages_data()
    {
        QTest::addColumn<int>("permission"); // PushMessaging::Permission
        QTest::addColumn<QString>("permissionLog");
        QTest::addColumn<bool>("launchedByMessage");

        QTest::newRow("authorised, launched by a message")
            << int(PushMessaging::Permission::authorized) << "User granted permission" << true;
        QTest::newRow("provisional") << int(PushMessaging::Permission::provisional)
                                     << "User granted provisional permission" << false;
        // Denied permission still handles a message that launched the application.
        QTest::newRow("denied") << int(PushMessaging::Permission::denied)
                                << "User declined or has not accepted permission" << true;
        QTest::newRow("not asked yet") << int(PushMessaging::Permission::notDetermined)
                                       << "User declined or has not accepted permission" << false;
    }
    void initAsksPermissionAndHandlesOpenedMessages()
    {
        QFETCH(int, permission);
        QFETCH(QString, permissionLog);
        QFETCH(bool, launchedByMessage);

        LogCapture log;
        TempStore t;
        NotificationProvider provider(*t.store);
        provider.setUser(QStringLiteral("u1"));
        sl.registerSingleton<NotificationProvider>(&provider);
        registerNotificationHost();
        // The stored ids match the message ids below, so opening a message can find its row.
        awaitTask(provider.addNotification(note("launch-1", "Dibuka saat mulai", 1)));
        awaitTask(provider.addNotification(note("opened-1", "Dibuka dari latar", 2)));
        FakePush push;
        push.permission = PushMessaging::Permission(permission);
        if (launchedByMessage) {
            RemoteMessage launch;
            launch.messageId = QStringLiteral("launch-1");
            launch.data = {{"type", "general"}};
            // Set before initialisation, so initialisation sees a launch message.
            push.initialMessage = launch;
        }
        PushMessaging::setInstance(&push);
        RecordingNotifier desktop;
        DesktopNotifier::setInstance(&desktop);

        VandraNotificationService service;
        awaitTask(service.initNotifications());
        // Permission is asked once per initialisation in every row, whatever the answer.
        QCOMPARE(push.permissionRequests, 1);
        QCOMPARE(log.startingWith(permissionLog).size(), 1);
        QCOMPARE(log.startingWith(QStringLiteral("FCM initialMessage: ")).size(), launchedByMessage ? 1 : 0);

        // The message that launched the application counts as opened: read.
        auto isRead = [&](const QString &id) {
            for (const NotificationModel &n : provider.notifications())
                if (n.id == id)
                    return n.isRead;
            return false;
        };
        QTRY_COMPARE(isRead(QStringLiteral("launch-1")), launchedByMessage);

        // A notification opened while the application ran in the background.
        RemoteMessage opened;
        opened.messageId = QStringLiteral("opened-1");
        opened.data = {{"type", "sync_success"}};
        // Emitting the signal simulates a click on a notification received in the background.
        Q_EMIT push.messageOpenedApp(opened);
        QTRY_VERIFY(isRead(QStringLiteral("opened-1")));
        // The data is logged in a compact key: value form.
        QCOMPARE(log.startingWith(QStringLiteral("FCM onMessageOpenedApp: {type: sync_success}")).size(), 1);
        QVERIFY(desktop.shown.isEmpty()); // opened messages are not shown again
        QVERIFY(log.startingWith(QStringLiteral("CRITICAL: Error during notification init: ")).isEmpty());
    }

    void openedMessageIsMarkedRead_data()
    {
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<QStringList>("expectedLog");

        // The first two rows trigger no navigation; the third logs the attempt and then the
        // registry error.
        QTest::newRow("no id_lab") << QVariantMap{{"type", "lab_result"}} << QStringList{};
        QTest::newRow("other type") << QVariantMap{{"type", "sync_success"}, {"id_lab", "L42"}} << QStringList{};
        // Without the lab state holder the look-up fails; that is only logged.
        QTest::newRow("no lab list") << QVariantMap{{"type", "lab_result"}, {"id_lab", "L42"}}
                                     << QStringList{"Deep linking to Lab Detail for ID: L42",
                                                    "Error handling navigation: Exception: ServiceRegistry:"};
    }
    void openedMessageIsMarkedRead()
    {
        QFETCH(QVariantMap, data);
        QFETCH(QStringList, expectedLog);

        LogCapture log;
        TempStore t;
        NotificationProvider provider(*t.store);
        provider.setUser(QStringLiteral("u1"));
        sl.registerSingleton<NotificationProvider>(&provider);
        registerNotificationHost();
        awaitTask(provider.addNotification(note("msg-1", "Hasil Lab", 1)));
        awaitTask(provider.addNotification(note("msg-2", "Lain", 2)));

        VandraNotificationService service;
        int opened = 0;
        // Counts calls and reports success. No row is expected to reach it, since no lab list is
        // ever available.
        notificationHost().setLabDetailOpener([&](const LabListItemModel &) { return ++opened > 0; });

        RemoteMessage message;
        message.messageId = QStringLiteral("msg-1");
        message.data = data;
        service._handleMessageOpenedApp(message);

        // Newest first puts msg-2 at index 0, so index 1 is msg-1, the opened one.
        QTRY_VERIFY(provider.notifications().at(1).isRead);
        QVERIFY(!provider.notifications().at(0).isRead);
        // The read flag is written to the store as well, not only to the list.
        QCOMPARE(awaitTask(t.store->getNotifications(QStringLiteral("u1"))).at(1).isRead, true);
        QCOMPARE(opened, 0);
        QStringList navigation;
        // Keeps only the navigation lines, so other log output does not disturb the count and
        // order checks.
        for (const QString &line : log.lines())
            if (line.startsWith("Deep linking") || line.startsWith("Item not found") ||
                line.startsWith("Error handling navigation"))
                navigation << line;
        QCOMPARE(navigation.size(), expectedLog.size());
        for (int i = 0; i < expectedLog.size(); ++i)
            QVERIFY2(navigation.at(i).startsWith(expectedLog.at(i)), qPrintable(navigation.at(i)));
    }
};

QTEST_GUILESS_MAIN(NotificationTest)
#include "test_notifications.moc"
