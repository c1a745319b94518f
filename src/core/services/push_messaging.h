#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

// A push message as the push service delivers it: an id (empty when it has
// none), the notification part (title and body, each possibly absent) and
// the data map.
struct RemoteMessage {
    QString messageId;
    std::optional<QString> title;
    std::optional<QString> body;
    QVariantMap data;
};
Q_DECLARE_METATYPE(RemoteMessage)

// Push messages from a messaging service (topics "role_{role}"). The desktop
// build has no push service: the default implementation reports itself
// unavailable, start-up logs that and runs on without push messages.
class PushMessaging : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~PushMessaging() override = default;

    // The process-wide push service; the "unavailable" one unless replaced.
    static PushMessaging &instance();
    // Replaces the process-wide service (not owned); null restores the default.
    static void setInstance(PushMessaging *service);

    // The user's answer to showing notifications.
    enum class Permission { authorized, provisional, denied, notDetermined };

    virtual bool isAvailable() const = 0;
    // Starts the messaging service; throws AppException when it cannot.
    virtual QCoro::Task<void> initialize() = 0;
    // This device's push token, or nullopt when push messages are unavailable.
    virtual QCoro::Task<std::optional<QString>> getToken() = 0;
    // Topic membership; nothing happens when push messages are unavailable.
    virtual QCoro::Task<void> subscribeToTopic(const QString &topic) = 0;
    virtual QCoro::Task<void> unsubscribeFromTopic(const QString &topic) = 0;
    // Asks the user (once) whether notifications may be shown.
    virtual QCoro::Task<Permission> requestPermission() = 0;
    // The message whose notification launched the application, if any.
    virtual QCoro::Task<std::optional<RemoteMessage>> getInitialMessage() = 0;

Q_SIGNALS:
    // A message arrived while the application runs in the foreground.
    void messageReceived(const RemoteMessage &message);
    // The user opened a message's notification while the application ran in
    // the background.
    void messageOpenedApp(const RemoteMessage &message);
};

class UnavailablePushMessaging : public PushMessaging
{
    Q_OBJECT
public:
    static constexpr const char *UnavailableMessage = "push messaging is not available on this platform";

    using PushMessaging::PushMessaging;

    bool isAvailable() const override { return false; }
    QCoro::Task<void> initialize() override;
    QCoro::Task<std::optional<QString>> getToken() override;
    QCoro::Task<void> subscribeToTopic(const QString &topic) override;
    QCoro::Task<void> unsubscribeFromTopic(const QString &topic) override;
    QCoro::Task<Permission> requestPermission() override;
    QCoro::Task<std::optional<RemoteMessage>> getInitialMessage() override;
};
