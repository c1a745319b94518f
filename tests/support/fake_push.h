#pragma once

// A push service stand-in (this machine has none): available, hands out a
// fixed token, remembers topic membership and the permission requests, and
// delivers foreground messages on demand. Token and topic operations can be
// told to fail.

#include "core/services/push_messaging.h"

#include <QStringList>
#include <QVariantMap>

#include <optional>

class FakePush : public PushMessaging
{
    Q_OBJECT
public:
    using PushMessaging::PushMessaging;

    bool isAvailable() const override { return true; }
    QCoro::Task<void> initialize() override;
    QCoro::Task<std::optional<QString>> getToken() override;
    QCoro::Task<void> subscribeToTopic(const QString &topic) override;
    QCoro::Task<void> unsubscribeFromTopic(const QString &topic) override;
    QCoro::Task<Permission> requestPermission() override;
    QCoro::Task<std::optional<RemoteMessage>> getInitialMessage() override;

    // A foreground message with a notification part (a null text: absent).
    void receive(const QString &title, const QString &body, const QVariantMap &data);

    std::optional<QString> token = QStringLiteral("device-token-1");
    Permission permission = Permission::authorized;
    int permissionRequests = 0;
    std::optional<RemoteMessage> initialMessage;
    bool failToken = false;  // getToken throws
    bool failTopics = false; // subscribing and unsubscribing throw
    QStringList topics;
};
