/*
 * Turns push messages and the system's own events into NotificationModel records and hands each
 * one to the NotificationHost found in the service registry. Push messages received in the
 * foreground also raise a desktop pop-up through DesktopNotifier. initNotifications sets up the
 * desktop notifier. When a push service is available, it also connects that service's received and
 * opened signals to the handlers, then handles the message that launched the app. The push service
 * and the host are looked up on every call, so one registered later is still found. Most failures
 * are logged through TLOG and swallowed rather than thrown.
 */
#include "core/services/vandra_notification_service.h"

#include "core/di/injection.h"
#include "core/services/desktop_notifier.h"
#include "core/services/notification_host.h"
#include "core/services/notification_preferences.h"
#include "core/services/push_messaging.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <exception>

namespace
{

// The owner id used when no user is signed in, for both parsed push messages and local
// notifications.
const QString CurrentUserFallback = NotificationModel::nobody();
// The only role whose signed-in user receives sendNotificationToRole notifications; it is compared
// exactly with the host's user role.
const QString PusatRole = QStringLiteral("Pusat");

// "{key: value, key: value}" for the log.
QString mapText(const QVariantMap &map)
{
    QStringList parts;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QVariant &v = it.value();
        QString value;
        // Scalars print as their text and null prints as null; nested maps and lists become
        // compact JSON, e.g. {ids: [1,2]}.
        if (v.isNull())
            value = QStringLiteral("null");
        else if (v.canConvert<QString>() && v.typeId() != QMetaType::QVariantMap &&
                 v.typeId() != QMetaType::QVariantList)
            value = v.toString();
        else
            value = QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact));
        parts << it.key() + QStringLiteral(": ") + value;
    }
    // An empty map gives "{}".
    return u'{' + parts.join(QStringLiteral(", ")) + u'}';
}

// Every failure text gets the "Exception: " prefix: an AppException's own text, or any other
// exception's what() wrapped in one.
QString failureText(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppException *>(&e))
        return app->toString();
    return AppException(QString::fromUtf8(e.what())).toString();
}

// A notification's id is the time it was made, in milliseconds. Two made
// within the same millisecond would share one row (the second replacing the
// first), so an id never repeats: a clash moves on to the next millisecond.
QString nowMillisText()
{
    // Shared by every call in the process. The id is the clock or one past the last id, whichever
    // is larger, so two calls at clock 1000 give 1000 and then 1001, and a clock that steps back
    // still yields increasing ids.
    static qint64 last = 0;
    last = std::max(last + 1, QDateTime::currentMSecsSinceEpoch());
    return QString::number(last);
}

} // namespace

// _plugin stays null until initNotifications runs; until then _showLocalNotification only logs.
VandraNotificationService::VandraNotificationService(QObject *parent) : QObject(parent) {}

// Returns null both when the process-wide lookup throws and when the service reports itself
// unavailable, so callers treat either case as having no push messages.
PushMessaging *VandraNotificationService::_fcm() const
{
    try {
        PushMessaging &push = PushMessaging::instance();
        return push.isAvailable() ? &push : nullptr;
    } catch (...) {
        return nullptr;
    }
}

NotificationHost *VandraNotificationService::_host() const
{
    // Null when no NotificationHost is registered; every caller checks for this and then skips
    // storing or opening.
    return sl.tryGet<NotificationHost>();
}

std::optional<QString> VandraNotificationService::_currentUserId() const
{
    const NotificationHost *host = _host();
    const std::optional<NotificationHost::SignedInUser> user = host ? host->signedInUser() : std::nullopt;
    // Having no host and having nobody signed in both give nullopt; callers then fall back to
    // CurrentUserFallback.
    if (!user)
        return std::nullopt;
    return user->id;
}

void VandraNotificationService::initPlugin()
{
    // Without this guard, a second initNotifications would connect the activation and push
    // handlers again, so each message would be handled twice.
    if (_plugin)
        throw AppException(QStringLiteral("the local-notification service is already set"));
    _plugin = &DesktopNotifier::instance();
}

QCoro::Task<void> VandraNotificationService::initNotifications()
{
    try {
        // The notifier is set before the push check, so without push messages it is set but never
        // initialised or connected.
        initPlugin();

        PushMessaging *fcm = _fcm();
        if (!fcm)
            co_return;

        _plugin->initialize();
        connect(_plugin.data(), &DesktopNotifier::activated, this, [](const QString &payload) {
            if (!payload.isEmpty())
                TLOG << "Notification payload: " << payload;
        });

        // The permission outcome is only logged; listening goes ahead whatever it is.
        const PushMessaging::Permission permission = co_await fcm->requestPermission();
        switch (permission) {
        case PushMessaging::Permission::authorized:
            TLOG << "User granted permission";
            break;
        case PushMessaging::Permission::provisional:
            TLOG << "User granted provisional permission";
            break;
        default:
            TLOG << "User declined or has not accepted permission";
            break;
        }

        // Connected before getInitialMessage is awaited, so a message arriving during that wait
        // still reaches the handler.
        connect(fcm, &PushMessaging::messageReceived, this, [this](const RemoteMessage &message) {
            TLOG << "FCM onMessage: " << mapText(message.data);
            _handleForegroundMessage(message);
        });
        connect(fcm, &PushMessaging::messageOpenedApp, this, [this](const RemoteMessage &message) {
            TLOG << "FCM onMessageOpenedApp: " << mapText(message.data);
            _handleMessageOpenedApp(message);
        });

        // A message that launched the app is treated like a later open: it is marked read and may
        // navigate.
        const std::optional<RemoteMessage> initial = co_await fcm->getInitialMessage();
        if (initial) {
            TLOG << "FCM initialMessage: " << mapText(initial->data);
            _handleMessageOpenedApp(*initial);
        }
    } catch (const std::exception &e) {
        // Catches failures from every step, including initPlugin's guard and the awaited push
        // calls, so start-up carries on.
        TLOG << "CRITICAL: Error during notification init: " << failureText(e);
    }
}

std::optional<NotificationModel> VandraNotificationService::_parseRemoteMessage(const RemoteMessage &message) const
{
    try {
        NotificationModel n;
        // A message without an id gets a fresh millisecond id from nowMillisText.
        n.id = message.messageId.isEmpty() ? nowMillisText() : message.messageId;
        const QVariant dataUser = message.data.value(QStringLiteral("user_id"));
        // The data's user_id is used when present and non-null; otherwise the signed-in user, or
        // CurrentUserFallback.
        if (!dataUser.isNull() && dataUser.isValid())
            n.userId = dataUser.toString();
        else
            n.userId = _currentUserId().value_or(CurrentUserFallback);
        n.title = message.title.value_or(QStringLiteral("No Title"));
        n.body = message.body.value_or(QStringLiteral("No Body"));
        const QVariant type = message.data.value(QStringLiteral("type"));
        // A missing or null type falls back to "general" before it is parsed.
        n.type = NotificationType::fromString(type.isValid() && !type.isNull() ? type.toString()
                                                                               : QStringLiteral("general"));
        n.data = message.data;
        n.isRead = false;
        // Timestamped when parsed, not when the message was sent.
        n.createdAt = QDateTime::currentDateTime();
        return n;
    } catch (const std::exception &e) {
        TLOG << "Error parsing remote message: " << failureText(e);
        return std::nullopt;
    }
}

void VandraNotificationService::_handleForegroundMessage(const RemoteMessage &message)
{
    // A message that fails to parse is neither stored nor shown.
    const std::optional<NotificationModel> notification = _parseRemoteMessage(message);
    if (!notification)
        return;
    if (NotificationHost *host = _host())
        host->addNotification(*notification); // not awaited
    _showLocalNotification(*notification);
}

void VandraNotificationService::_showLocalNotification(const NotificationModel &notification)
{
    // Without an initialised notifier the notification is only logged; otherwise the per-kind
    // desktop preference, read on every call, decides whether it pops up.
    if (!_plugin) {
        TLOG << "VandraNotificationService: notifications are not initialised, not shown: " << notification.title;
        return;
    }
    // Kinds the user switched off are stored and listed, but raise no pop-up.
    if (!NotificationPreferences::load().allowsDesktop(notification.type))
        return;
    // A fixed seed: the same notification id gives the same number in every run.
    const int numericId = int(qHash(notification.id, size_t(0)) & 0x7fffffff);
    // Masking clears the sign bit so the id is a non-negative int; the notification id is passed
    // along as the activation payload.
    _plugin->show(numericId, notification.title, notification.body, notification.id);
}

void VandraNotificationService::_handleMessageOpenedApp(const RemoteMessage &message)
{
    const std::optional<NotificationModel> notification = _parseRemoteMessage(message);
    if (!notification)
        return;
    if (NotificationHost *host = _host())
        host->markAsRead(notification->id); // not awaited
    _handleNotificationNavigation(*notification);
}

QCoro::Task<void> VandraNotificationService::_handleNotificationNavigation(NotificationModel notification)
{
    // Missing data acts as an empty map and so never navigates.
    const QVariantMap data = notification.data.value_or(QVariantMap());
    if (data.value(QStringLiteral("type")).toString() != QLatin1String("lab_result") ||
        !data.contains(QStringLiteral("id_lab")))
        co_return;
    try {
        const QString idLab = data.value(QStringLiteral("id_lab")).toString();
        TLOG << "Deep linking to Lab Detail for ID: " << idLab;
        NotificationHost *host = _host();
        // A missing host is thrown so that it is logged through the same catch as a failed open.
        if (!host)
            throw AppException(QStringLiteral("no notification host is registered"));
        const bool opened = co_await host->openLabResult(idLab);
        // False means the host's openLabResult did not find the item.
        if (!opened)
            TLOG << "Item not found in list after fetch";
    } catch (const std::exception &e) {
        TLOG << "Error handling navigation: " << failureText(e);
    }
}

QCoro::Task<void> VandraNotificationService::createLocalNotification(QString title, QString body, NotificationType type,
                                                                     QVariantMap data, QString userId)
{
    try {
        NotificationModel n;
        // Always a fresh millisecond id, never reused within the process.
        n.id = nowMillisText();
        // An explicit userId wins; otherwise the signed-in user, else CurrentUserFallback.
        n.userId = !userId.isEmpty() ? userId : _currentUserId().value_or(CurrentUserFallback);
        n.title = title;
        n.body = body;
        n.type = type;
        n.data = data;
        n.isRead = false;
        n.createdAt = QDateTime::currentDateTime();

        // Without a host the call completes with nothing stored; a failing store is logged below
        // and swallowed, so callers such as the sync engine never see it.
        if (NotificationHost *host = _host())
            co_await host->addNotification(std::move(n));
    } catch (const std::exception &e) {
        TLOG << "VandraNotificationService: notification dropped: " << failureText(e);
    }
}

QCoro::Task<void> VandraNotificationService::sendNotificationToRole(QString title, QString body, QVariantMap data)
{
    // Logged on every call, even when the role check below records nothing.
    TLOG << "NOTIFICATION TRIGGERED FOR ROLE: " << PusatRole;
    TLOG << "Title: " << title;
    TLOG << "Body: " << body;
    const NotificationHost *host = _host();
    const std::optional<NotificationHost::SignedInUser> user = host ? host->signedInUser() : std::nullopt;
    // Records only while a user is signed in with role exactly "Pusat", and then under that user's
    // id.
    if (!user || user->role != PusatRole)
        co_return;
    const QString userId = user->id;
    co_await createLocalNotification(title, body, NotificationType::labCritical, data, userId);
}

QCoro::Task<void> VandraNotificationService::notifyPusatForLabResult(QString code, QString category)
{
    const QString title = QStringLiteral("Hasil Lab Kritis: %1").arg(code);
    const QString body = QStringLiteral("Hasil Lab %1 terdeteksi di luar wilayah.").arg(category);
    QVariantMap data;
    // The type is lab_result, but the data carries sample_code and no id_lab, so opening this
    // notification returns before navigating.
    data.insert(QStringLiteral("type"), QStringLiteral("lab_result"));
    data.insert(QStringLiteral("sample_code"), code);
    co_await sendNotificationToRole(title, body, data);
}

QCoro::Task<std::optional<QString>> VandraNotificationService::getToken()
{
    PushMessaging *fcm = _fcm();
    // With no available push service, this returns none without calling anything.
    if (!fcm)
        co_return std::nullopt;
    try {
        // A throwing push service is logged and reported as no token.
        co_return co_await fcm->getToken();
    } catch (const std::exception &e) {
        TLOG << "Error getting FCM token: " << failureText(e);
        co_return std::nullopt;
    }
}

QCoro::Task<void> VandraNotificationService::subscribeToTopic(QString topic)
{
    // Looked up on every call, so a push service installed after start-up is used from then on;
    // without one the topic is ignored.
    if (PushMessaging *fcm = _fcm())
        co_await fcm->subscribeToTopic(topic);
}

QCoro::Task<void> VandraNotificationService::unsubscribeFromTopic(QString topic)
{
    // Same lookup as subscribing: with no available push service nothing is removed.
    if (PushMessaging *fcm = _fcm())
        co_await fcm->unsubscribeFromTopic(topic);
}
