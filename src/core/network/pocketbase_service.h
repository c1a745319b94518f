#pragma once

#include "core/network/pocketbase_client.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <optional>

class AuthStore;
class SecretStore;

// The one connection to the PocketBase server: reads the server address,
// creates the client, and keeps the user signed in across restarts (the
// `pb_auth` value in the OS keychain).
//
// The application uses instance(). A separately constructed service (tests
// that simulate a restart) is independent of it.
class PocketBaseService : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *NotInitializedMessage = "PocketBase not initialized. Call initialize() first.";
    static constexpr const char *DefaultUrl = "http://127.0.0.1:8091";

    static PocketBaseService &instance();

    explicit PocketBaseService(QObject *parent = nullptr);
    ~PocketBaseService() override;

    // Server address from serverUrlFromEnvironment(), sign-in from the OS
    // keychain. A later call waits for the first one and changes nothing.
    QCoro::Task<void> initialize();
    // The same with a given server address and secret store (not owned; it
    // must outlive the service). Used by tests and tools.
    QCoro::Task<void> initialize(const QUrl &baseUrl, SecretStore *secretStore);

    bool isInitialized() const { return m_initialized; }

    // Throws AppException(NotInitializedMessage) before initialize() finished.
    PocketBaseClient *client() const;
    // Null before initialize().
    AuthStore *authStore() const { return m_authStore.get(); }
    QUrl baseUrl() const { return m_baseUrl; }

    // The `id` of the stored user record (empty text when it has none);
    // nullopt when not initialised or nobody is signed in.
    std::optional<QString> currentUserId() const;
    // Initialised and the stored token is valid (not expired).
    bool isAuthenticated() const;

    QCoro::Task<QJsonObject> createRecord(const QString &collection, const QJsonObject &body,
                                          const QList<PbFile> &files = {});
    // Every record of the collection in the server's default order, 1000 a request.
    QCoro::Task<QList<QJsonObject>> getRecords(const QString &collection, const QString &expand = {});

    // The server address: the environment variable POCKETBASE_URL, else the
    // key in a `.env` beside the program, else the key in the bundled
    // `:/assets/.env`, else DefaultUrl. A failed read of the bundled file is
    // logged as "Error loading .env file: {error}".
    static QUrl serverUrlFromEnvironment();
    // KEY=VALUE lines; '#' comments, blank lines, an `export ` prefix and
    // matching quotes around the value are allowed.
    static QHash<QString, QString> parseEnvFile(const QByteArray &content);

Q_SIGNALS:
    void initialized();

private:
    QCoro::Task<void> initializeWith(QUrl baseUrl, SecretStore *secretStore);

    bool m_initialized = false;
    bool m_initializing = false;
    QUrl m_baseUrl;
    std::unique_ptr<SecretStore> m_ownedSecrets;
    std::unique_ptr<AuthStore> m_authStore;
    std::unique_ptr<PocketBaseClient> m_client;
};
