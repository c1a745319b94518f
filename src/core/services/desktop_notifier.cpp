/*
 * Shows desktop notifications through the freedesktop notification service on the session bus,
 * behind a process-wide instance that a replacement can stand in for. initialize() subscribes to
 * click and close signals and asks once whether bodies are read as markup. show() sends Notify
 * without waiting; when the answer comes, it records which server id shows each caller id and
 * which payload belongs to it. A click on a recorded server id emits that payload, and a close
 * forgets both records, so the caller id's next show() opens a new pop-up.
 */
#include "core/services/desktop_notifier.h"

#include "core/utils/app_log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

namespace
{

QPointer<DesktopNotifier> &replacement()
{
    // Held by QPointer, so a replacement that is deleted reads as null and instance() falls back
    // to the default.
    static QPointer<DesktopNotifier> notifier;
    return notifier;
}

// Urgency "normal": the pop-up goes away by itself like any other.
constexpr uchar NormalUrgency = 1;

} // namespace

DesktopNotifier &DesktopNotifier::instance()
{
    if (DesktopNotifier *notifier = replacement().data())
        return *notifier;
    // The default is made once, on first need, as a child of the application object.
    static FreedesktopNotifier *fallback = new FreedesktopNotifier(QCoreApplication::instance());
    return *fallback;
}

void DesktopNotifier::setInstance(DesktopNotifier *notifier)
{
    replacement() = notifier;
}

void FreedesktopNotifier::initialize()
{
    if (m_listening)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus m_listening stays false, so a later call tries again.
    if (!bus.isConnected()) {
        TLOG << "DesktopNotifier: no session bus, notifications are not shown";
        return;
    }
    const QString service = QLatin1String(Service);
    const QString path = QLatin1String(Path);
    const QString interface = QLatin1String(Interface);
    bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint)));
    m_listening = true;

    const QDBusMessage ask =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        // An error answer leaves m_bodyMarkup empty, and show() keeps escaping.
        if (!reply.isError())
            m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
    });
}

void FreedesktopNotifier::show(int id, const QString &title, const QString &body, const QString &payload)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        TLOG << "DesktopNotifier: no session bus, notification not shown";
        return;
    }

    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(Service), QLatin1String(Path),
                                                       QLatin1String(Interface), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(NormalUrgency));
    QString appName = QCoreApplication::applicationName();
    if (appName.isEmpty())
        appName = QStringLiteral("TORVELA");
    // The "default" action is a click on the notification itself; servers
    // do not show its label.
    const QStringList actions{QStringLiteral("default"), QString()};
    const QString shownBody = m_bodyMarkup.value_or(true) ? body.toHtmlEscaped() : body;
    // Arguments follow Notify's order: the replaced id is 0 for a new pop-up, the icon is empty,
    // and -1 leaves the expiry to the server.
    call << appName << m_serverIds.value(id, 0u) << QString() << title << shownBody << actions << hints << qint32(-1);

    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id, payload](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            TLOG << "DesktopNotifier: notification not shown: " << reply.error().message();
            return;
        }
        const uint serverId = reply.value();
        // The id is kept so the next show() with it passes it as the replaced id.
        m_serverIds.insert(id, serverId);
        m_payloads.insert(serverId, payload);
    });
}

void FreedesktopNotifier::onActionInvoked(uint serverId, const QString &actionKey)
{
    const auto it = m_payloads.constFind(serverId);
    // Clicks on pop-ups of other programs, or on actions other than the default, are ignored.
    if (it == m_payloads.cend() || actionKey != QLatin1String("default"))
        return;
    emit activated(*it);
}

void FreedesktopNotifier::onNotificationClosed(uint serverId, uint)
{
    // Ids are the server's and may be reused for other programs' pop-ups.
    m_payloads.remove(serverId);
    m_serverIds.removeIf([serverId](const QHash<int, uint>::iterator it) { return it.value() == serverId; });
}
