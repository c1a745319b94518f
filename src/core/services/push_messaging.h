#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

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

    virtual bool isAvailable() const = 0;
    // Starts the messaging service; throws AppException when it cannot.
    virtual QCoro::Task<void> initialize() = 0;
    // This device's push token, or nullopt when push messages are unavailable.
    virtual QCoro::Task<std::optional<QString>> getToken() = 0;
    // Topic membership; nothing happens when push messages are unavailable.
    virtual QCoro::Task<void> subscribeToTopic(const QString &topic) = 0;
    virtual QCoro::Task<void> unsubscribeFromTopic(const QString &topic) = 0;

Q_SIGNALS:
    // A message arrived: its title, body and data keys.
    void messageReceived(const QString &title, const QString &body, const QVariantMap &data);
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
};
