#pragma once

// Stand-ins for the platform services this machine lacks (a push service)
// and a recorder for desktop pop-ups, plus a local store in a temporary
// folder.

#include "core/network/db_helper.h"
#include "core/services/desktop_notifier.h"
#include "core/services/push_messaging.h"
#include "core/utils/app_exception.h"
#include "data/database_service.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A push service that is available, hands out a fixed token and remembers
// topic membership. Each operation can be told to fail.
class FakePush : public PushMessaging
{
    Q_OBJECT
public:
    using PushMessaging::PushMessaging;

    bool isAvailable() const override { return true; }
    QCoro::Task<void> initialize() override { co_return; }
    QCoro::Task<std::optional<QString>> getToken() override
    {
        if (failToken)
            throw AppException(QStringLiteral("token service down"));
        co_return token;
    }
    QCoro::Task<void> subscribeToTopic(const QString &topic) override
    {
        if (failTopics)
            throw AppException(QStringLiteral("topic service down"));
        topics << topic;
        co_return;
    }
    QCoro::Task<void> unsubscribeFromTopic(const QString &topic) override
    {
        if (failTopics)
            throw AppException(QStringLiteral("topic service down"));
        topics.removeAll(topic);
        co_return;
    }

    QCoro::Task<Permission> requestPermission() override
    {
        ++permissionRequests;
        co_return permission;
    }
    QCoro::Task<std::optional<RemoteMessage>> getInitialMessage() override
    {
        std::optional<RemoteMessage> message = initialMessage; // a copy: g++ 12 moves a member named in co_return
        co_return message;
    }

    // A foreground message with a notification part (a null text: absent).
    void receive(const QString &title, const QString &body, const QVariantMap &data)
    {
        RemoteMessage message;
        if (!title.isNull())
            message.title = title;
        if (!body.isNull())
            message.body = body;
        message.data = data;
        Q_EMIT messageReceived(message);
    }

    std::optional<QString> token = QStringLiteral("device-token-1");
    Permission permission = Permission::authorized;
    int permissionRequests = 0;
    std::optional<RemoteMessage> initialMessage;
    bool failToken = false;
    bool failTopics = false;
    QStringList topics;
};

// Records every pop-up instead of showing it.
class RecordingNotifier : public DesktopNotifier
{
    Q_OBJECT
public:
    struct Shown {
        int id;
        QString title;
        QString body;
        QString payload;
    };
    using DesktopNotifier::DesktopNotifier;

    void initialize() override { ++initializeCalls; }
    void show(int id, const QString &title, const QString &body, const QString &payload) override
    {
        shown.append({id, title, body, payload});
    }

    int initializeCalls = 0;
    QList<Shown> shown;
};

// An offline database of its own in a temporary folder. The file is
// created empty before the first open, so the helper builds the schema
// without seeding region data the notification tests do not need.
class TempStore
{
public:
    TempStore() { reopen(); }

    // A new helper and store on the same file, as after a restart.
    void reopen()
    {
        store.reset();
        helper.reset();
        const QString path = QDir(dir.path()).filePath(QLatin1String(DbHelper::FileName));
        if (!QFile::exists(path)) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
        }
        helper = std::make_unique<DbHelper>(dir.path());
        store = std::make_unique<DatabaseService>(*helper);
    }

    QTemporaryDir dir;
    std::unique_ptr<DbHelper> helper;
    std::unique_ptr<DatabaseService> store;
};
