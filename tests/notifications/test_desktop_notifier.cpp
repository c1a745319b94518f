// Desktop pop-ups over org.freedesktop.Notifications. run_dbus_test.sh runs
// this program twice: without any session bus (TORVELA_DBUS_MODE=nobus) and
// inside a private bus (TORVELA_DBUS_MODE=session) where the test itself
// plays the notification server. Started any other way it skips, so it never
// shows pop-ups on a developer's own desktop.
#include "notification_fakes.h"
#include "support/notification_host.h"

#include "core/di/injection.h"
#include "core/services/vandra_notification_service.h"
#include "providers/notification_provider.h"
#include "support/await_task.h"
#include "support/log_capture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QtTest>

namespace
{

// connectToBus returns the existing connection when this name is already open. Every test's server
// side therefore shares one connection, separate from QDBusConnection::sessionBus().
const QString ServerConnection = QStringLiteral("torvela-fake-notification-server");

// An unset variable gives an empty string, which makes initTestCase skip the whole program.
QString mode()
{
    return qEnvironmentVariable("TORVELA_DBUS_MODE");
}

} // namespace

// The notification server side of the freedesktop protocol, on a bus
// connection of its own.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // One recorded Notify call; the icon and timeout arguments are not kept.
    struct Call {
        QString appName;
        uint replacesId;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    // Exports the scriptable slots and signals at the notifications path, then claims the service
    // name. registered() is true only when both succeed, and each test checks it before relying on
    // the server.
    explicit FakeNotificationServer(QDBusConnection bus) : m_bus(bus)
    {
        m_registered = m_bus.registerObject(QLatin1String(FreedesktopNotifier::Path), this,
                                            QDBusConnection::ExportScriptableContents) &&
                       m_bus.registerService(QLatin1String(FreedesktopNotifier::Service));
    }
    // Releases the name and path on the shared connection, so the next test's server can register
    // them again.
    ~FakeNotificationServer() override
    {
        m_bus.unregisterService(QLatin1String(FreedesktopNotifier::Service));
        m_bus.unregisterObject(QLatin1String(FreedesktopNotifier::Path));
    }

    bool registered() const { return m_registered; }

    QList<Call> calls;
    // Answered to GetCapabilities. A test appends "body-markup" to make the notifier escape
    // bodies.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions")};

public Q_SLOTS:
    // The unnamed parameters are the icon and the timeout of the freedesktop Notify signature. A
    // nonzero replacesId is returned unchanged; otherwise new ids count up from m_nextId, giving
    // 100, 101 and 102 in turn.
    Q_SCRIPTABLE uint Notify(const QString &appName, uint replacesId, const QString &, const QString &summary,
                             const QString &body, const QStringList &actions, const QVariantMap &hints, int)
    {
        calls.append({appName, replacesId, summary, body, actions, hints});
        return replacesId != 0 ? replacesId : m_nextId++;
    }
    Q_SCRIPTABLE QStringList GetCapabilities() { return capabilities; }
    Q_SCRIPTABLE void CloseNotification(uint) {}

Q_SIGNALS:
    // The tests emit these themselves to act as a user's click or close. Being scriptable signals
    // of an exported object, they reach the notifier over the bus.
    Q_SCRIPTABLE void ActionInvoked(uint id, const QString &actionKey);
    Q_SCRIPTABLE void NotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    bool m_registered = false;
    // The first id handed out; the tests emit ActionInvoked with 100, 101 and 102 on this basis.
    uint m_nextId = 100;
};

class DesktopNotifierTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // TORVELA_DBUS_SKIP lets the script skip with its own reason. Any mode other than session or
    // nobus also skips everything.
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("TORVELA_DBUS_SKIP"))
            QSKIP(qPrintable(qEnvironmentVariable("TORVELA_DBUS_SKIP")));
        if (mode() != QLatin1String("session") && mode() != QLatin1String("nobus"))
            QSKIP("run through run_dbus_test.sh (a private session bus)");
    }

    // foregroundPushPopsUpAndIsStored points the registry and PushMessaging at its local objects.
    // These are cleared after each test so no later code reaches destroyed objects.
    void cleanup()
    {
        sl.reset();
        PushMessaging::setInstance(nullptr);
    }

    // With no session bus, show is expected to log its reason rather than throw.
    void withoutABusNothingIsShown()
    {
        if (mode() != QLatin1String("nobus"))
            QSKIP("needs the run without a session bus");
        LogCapture log;
        FreedesktopNotifier notifier;
        notifier.initialize();
        notifier.show(1, QStringLiteral("Judul"), QStringLiteral("Isi"), QStringLiteral("p"));
        QVERIFY(log.contains(QStringLiteral("DesktopNotifier: no session bus, notification not shown")));
    }

    void popUpsGoToTheServerAndClicksComeBack()
    {
        if (mode() != QLatin1String("session"))
            QSKIP("needs the private session bus");
        FakeNotificationServer server(serverBus());
        QVERIFY(server.registered());

        FreedesktopNotifier notifier;
        notifier.initialize();
        QSignalSpy activated(&notifier, &DesktopNotifier::activated);
        notifier.show(7, QStringLiteral("Hasil Lab Kritis: S-01"), QStringLiteral("Segera ditindaklanjuti."),
                      QStringLiteral("payload-1"));
        // QTRY_COMPARE keeps processing events until the call arrives over the bus.
        QTRY_COMPARE(server.calls.size(), 1);
        const FakeNotificationServer::Call first = server.calls.at(0);
        QCOMPARE(first.summary, QStringLiteral("Hasil Lab Kritis: S-01"));
        QCOMPARE(first.body, QStringLiteral("Segera ditindaklanjuti."));
        // Local id 7 has no pop-up yet, so replacesId is 0 and the server assigns 100.
        QCOMPARE(first.replacesId, 0u);
        QVERIFY(!first.appName.isEmpty());
        QVERIFY(first.actions.contains(QStringLiteral("default")));
        // In the freedesktop urgency hint, 1 is normal (0 low, 2 critical).
        QCOMPARE(first.hints.value(QStringLiteral("urgency")).toInt(), 1);

        // A click on another program's pop-up, or a non-default action, is
        // not ours; a click on ours gives its payload back.
        emit server.ActionInvoked(555, QStringLiteral("default"));
        emit server.ActionInvoked(100, QStringLiteral("other"));
        emit server.ActionInvoked(100, QStringLiteral("default"));
        // Only the third emission counts: 555 was never returned to this notifier, and "other" is
        // not the default action.
        QTRY_COMPARE(activated.count(), 1);
        QCOMPARE(activated.at(0).at(0).toString(), QStringLiteral("payload-1"));

        // The same id again replaces the pop-up the server showed.
        notifier.show(7, QStringLiteral("Hasil Lab Kritis: S-01"), QStringLiteral("lagi"), QStringLiteral("payload-1"));
        QTRY_COMPARE(server.calls.size(), 2);
        // The notifier kept local id 7 → server id 100 and passes 100 back so the server updates
        // that pop-up.
        QCOMPARE(server.calls.at(1).replacesId, 100u);
        // Once closed, the server's id is forgotten. (The server's signals
        // arrive in the order sent: the click on a second pop-up shows that
        // the closing before it has been seen.)
        notifier.show(8, QStringLiteral("Sync Gagal"), QStringLiteral("b"), QStringLiteral("payload-2"));
        QTRY_COMPARE(server.calls.size(), 3);
        // Local id 8 is new, so replacesId is 0 and the server hands out 101.
        QCOMPARE(server.calls.at(2).replacesId, 0u);
        emit server.NotificationClosed(100, 2);
        emit server.ActionInvoked(101, QStringLiteral("default"));
        QTRY_COMPARE(activated.count(), 2);
        QCOMPARE(activated.at(1).at(0).toString(), QStringLiteral("payload-2"));
        notifier.show(7, QStringLiteral("t"), QStringLiteral("b"), QStringLiteral("payload-3"));
        QTRY_COMPARE(server.calls.size(), 4);
        // After the close of 100, local id 7 maps to nothing, so replacesId is 0 and the server
        // assigns 102.
        QCOMPARE(server.calls.at(3).replacesId, 0u);
        emit server.ActionInvoked(100, QStringLiteral("default")); // the closed one
        emit server.ActionInvoked(102, QStringLiteral("default"));
        // The click on the closed 100 is ignored; only 102's click raises the count to 3, with
        // payload-3.
        QTRY_COMPARE(activated.count(), 3);
        QCOMPARE(activated.at(2).at(0).toString(), QStringLiteral("payload-3"));
    }

    // A body holds server texts (sample codes): a server that reads markup
    // gets it escaped, one that shows bodies as they are gets it unchanged.
    void bodiesAreTextForEveryServer_data()
    {
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("expected");
        // With markup, <, >, " and & become entities. The text row expects the body unchanged.
        QTest::newRow("server reads markup") << true << "S-1 &lt;img src=&quot;/dev/zero&quot;&gt; &amp; A1";
        QTest::newRow("server shows text") << false << "S-1 <img src=\"/dev/zero\"> & A1";
    }
    void bodiesAreTextForEveryServer()
    {
        QFETCH(bool, markup);
        QFETCH(QString, expected);
        if (mode() != QLatin1String("session"))
            QSKIP("needs the private session bus");
        FakeNotificationServer server(serverBus());
        QVERIFY(server.registered());
        // Set before initialize so that the notifier's capability query gets this answer.
        if (markup)
            server.capabilities << QStringLiteral("body-markup");
        FreedesktopNotifier notifier;
        notifier.initialize();
        // bodyMarkup stays empty until the capabilities reply arrives. Waiting for it makes show
        // use the answered mode.
        QTRY_VERIFY(notifier.bodyMarkup().has_value());
        QCOMPARE(*notifier.bodyMarkup(), markup);
        const QString title = QStringLiteral("Hasil Lab Kritis: S-1 <b>x</b>");
        notifier.show(3, title, QStringLiteral("S-1 <img src=\"/dev/zero\"> & A1"), QString());
        QTRY_COMPARE(server.calls.size(), 1);
        QCOMPARE(server.calls.at(0).body, expected);
        QCOMPARE(server.calls.at(0).summary, title); // the summary is text by the protocol
    }

    void withoutANotificationServerNothingIsShown()
    {
        if (mode() != QLatin1String("session"))
            QSKIP("needs the private session bus");
        LogCapture log;
        // No server owns the name at this point, because each test's server unregisters it in its
        // destructor.
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QLatin1String(FreedesktopNotifier::Service)));
        FreedesktopNotifier notifier;
        notifier.initialize();
        notifier.show(1, QStringLiteral("Judul"), QStringLiteral("Isi"), QStringLiteral("p"));
        // Matched by prefix because the error text after it comes from the bus. Exactly one line
        // shows the failure is logged once.
        QTRY_COMPARE(log.startingWith(QStringLiteral("DesktopNotifier: notification not shown: ")).size(), 1);
    }

    // A push received in the foreground should both pop up and be stored. A click on that pop-up
    // should log the stored notification's id as its payload.
    void foregroundPushPopsUpAndIsStored()
    {
        if (mode() != QLatin1String("session"))
            QSKIP("needs the private session bus");
        LogCapture log;
        FakeNotificationServer server(serverBus());
        QVERIFY(server.registered());
        TempStore t;
        NotificationProvider provider(*t.store);
        // Registered by pointer, so the registry holds the provider without owning it, and
        // cleanup's reset drops the entry.
        sl.registerSingleton<NotificationProvider>(&provider);
        registerNotificationHost();
        FakePush push;
        // Routes PushMessaging::instance() to the local push object until cleanup sets it back to
        // null.
        PushMessaging::setInstance(&push);

        VandraNotificationService service;
        // Awaited before the push arrives, so the service has finished its setup when the message
        // is delivered.
        awaitTask(service.initNotifications());
        push.receive(QStringLiteral("Hasil Lab Kritis: S-09"), QStringLiteral("Segera."), {{"type", "lab_critical"}});

        QTRY_COMPARE(server.calls.size(), 1);
        QCOMPARE(server.calls.at(0).summary, QStringLiteral("Hasil Lab Kritis: S-09"));
        QTRY_COMPARE(provider.notifications().size(), 1);
        // The stored id is kept to match the payload that the click below should log.
        const QString id = provider.notifications().first().id;
        QCOMPARE(provider.notifications().first().type.value(), QStringLiteral("lab_critical"));

        // On a fresh server the first pop-up got id 100.
        emit server.ActionInvoked(100, QStringLiteral("default"));
        // On failure, the log's tail is printed to help diagnose the cause.
        QTRY_VERIFY2(log.contains(QStringLiteral("Notification payload: ") + id), qPrintable(log.tail()));
    }

private:
    // Each call returns the same named connection, so servers in successive tests share it and
    // depend on their destructors to free the name.
    static QDBusConnection serverBus()
    {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, ServerConnection);
    }
};

QTEST_GUILESS_MAIN(DesktopNotifierTest)
#include "test_desktop_notifier.moc"
