/*
 * Sets up the one connection to the PocketBase server: it picks the server address from the
 * process environment and two .env files, builds an AuthStore over a secret store, restores a
 * stored session when the address allows it, and then creates the PocketBaseClient that record
 * calls go through. initialize() must finish before client(), createRecord() or getRecords() are
 * used; until then client() throws. m_initializing and the initialized signal let overlapping
 * initialize() calls share one run.
 */
#include "core/network/pocketbase_service.h"

#include "core/network/auth_store.h"
#include "core/network/secret_store_keychain.h"
#include "core/network/server_address.h"
#include "core/utils/app_log.h"
#include "core/utils/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <QCoroSignal>

// The assets are compiled into a static library: referencing their
// initialiser keeps the linker from dropping them.
static void initAssetResources()
{
    // The static local runs the lambda only once, so the resource is registered on the first call
    // however often the server address is read.
    static const bool done = [] {
        Q_INIT_RESOURCE(assets);
        return true;
    }();
    Q_UNUSED(done);
}

namespace
{

QString envValue(const QByteArray &name)
{
    return qEnvironmentVariable(name.constData());
}

} // namespace

PocketBaseService &PocketBaseService::instance()
{
    // Created on the first call and parented to the application object, which deletes it; when no
    // application exists yet it has no parent.
    static PocketBaseService *service = new PocketBaseService(QCoreApplication::instance());
    return *service;
}

PocketBaseService::PocketBaseService(QObject *parent) : QObject(parent) {}

PocketBaseService::~PocketBaseService()
{
    // The client and the auth store go before the secret store they use.
    m_client.reset();
    // The client is given the auth store and the auth store is given the secret store, so each is
    // reset before the one it points to.
    m_authStore.reset();
    m_ownedSecrets.reset();
}

QHash<QString, QString> PocketBaseService::parseEnvFile(const QByteArray &content)
{
    QHash<QString, QString> values;
    const QList<QByteArray> lines = content.split('\n');
    for (QByteArray raw : lines) {
        QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1String("export ")))
            line = line.mid(7).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // An eq of 0 (a line like "=x") or -1 (no '=') skips the line; a repeated key later keeps
        // its last value because insert replaces it.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) ||
                                  (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\''))))) {
            value = value.mid(1, value.size() - 2);
        } else {
            // An unquoted value ends at a " #" comment.
            const qsizetype hash = value.indexOf(QLatin1String(" #"));
            if (hash >= 0)
                value = value.left(hash).trimmed();
        }
        values.insert(key, value);
    }
    return values;
}

QUrl PocketBaseService::serverUrlFromEnvironment()
{
    static const QString key = QStringLiteral("POCKETBASE_URL");

    initAssetResources();
    QHash<QString, QString> env;
    QFile asset(QStringLiteral(":/assets/.env"));
    // A missing or unreadable bundled file leaves env empty and is only logged; the lookup still
    // falls through to the local file and then the default.
    if (asset.open(QIODevice::ReadOnly))
        env = parseEnvFile(asset.readAll());
    else
        TLOG << "Error loading .env file: " << asset.errorString();

    // Deployments may put their own .env beside the program.
    if (QCoreApplication::instance()) {
        QFile local(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(".env")));
        if (local.exists() && local.open(QIODevice::ReadOnly)) {
            const auto overrides = parseEnvFile(local.readAll());
            // Keys in the local file replace the bundled ones; keys found only in the bundled file
            // stay.
            for (auto it = overrides.cbegin(); it != overrides.cend(); ++it)
                env.insert(it.key(), it.value());
        }
    }

    const QString fromProcess = envValue(key.toLatin1());
    if (!fromProcess.isEmpty())
        return QUrl(fromProcess);
    if (env.contains(key))
        return QUrl(env.value(key));
    return QUrl(QString::fromLatin1(DefaultUrl));
}

QCoro::Task<void> PocketBaseService::initialize()
{
    if (m_initialized)
        co_return;
    if (m_initializing) {
        // A call that arrives while another run is still restoring waits for that run's
        // initialized signal instead of starting a second one.
        co_await qCoro(this, &PocketBaseService::initialized);
        co_return;
    }
    const QUrl url = serverUrlFromEnvironment();
    // The keychain store is owned by the service and passed on as a plain pointer; the auth store
    // built in initializeWith uses it.
    m_ownedSecrets = std::make_unique<KeychainSecretStore>(Settings::get(Settings::KeychainService));
    co_await initializeWith(url, m_ownedSecrets.get());
}

QCoro::Task<void> PocketBaseService::initialize(const QUrl &baseUrl, SecretStore *secretStore)
{
    if (m_initialized)
        co_return;
    if (m_initializing) {
        co_await qCoro(this, &PocketBaseService::initialized);
        co_return;
    }
    co_await initializeWith(baseUrl, secretStore);
}

QCoro::Task<void> PocketBaseService::initializeWith(QUrl baseUrl, SecretStore *secretStore)
{
    // Set before the first suspension, so any initialize() call made while the session is being
    // restored sees it and waits.
    m_initializing = true;
    m_baseUrl = baseUrl;
    m_authStore = std::make_unique<AuthStore>(secretStore, QString::fromLatin1(AuthStore::DefaultKey));
    // A stored session is not used with an address that may not carry it:
    // the window then starts signed out, where the sign-in screen says why.
    // The keychain keeps it for when the address is corrected.
    if (const QString problem = serverAddressProblem(baseUrl); problem.isEmpty())
        co_await m_authStore->restore(std::chrono::milliseconds(Settings::get(Settings::KeychainReadGraceMs)));
    else
        TLOG << "Stored sign-in not used: " << problem;

    // Created only after the restore has finished, so the auth store the client receives already
    // holds any restored session.
    m_client = std::make_unique<PocketBaseClient>(baseUrl, m_authStore.get());
    m_client->setTransferTimeout(Settings::get(Settings::RequestTimeoutMs));
    m_initializing = false;
    // initialized is emitted only after both flags change, so callers resuming on it find client()
    // usable.
    m_initialized = true;
    emit initialized();
}

PocketBaseClient *PocketBaseService::client() const
{
    if (!m_initialized || !m_client)
        throw AppException(QString::fromLatin1(NotInitializedMessage));
    return m_client.get();
}

std::optional<QString> PocketBaseService::currentUserId() const
{
    if (!m_initialized || !m_authStore)
        return std::nullopt;
    const QJsonObject record = m_authStore->record();
    if (record.isEmpty())
        return std::nullopt;
    return record.value(QStringLiteral("id")).toString();
}

bool PocketBaseService::isAuthenticated() const
{
    return m_initialized && m_authStore && m_authStore->isValid();
}

QCoro::Task<QJsonObject> PocketBaseService::createRecord(const QString &collection, const QJsonObject &body,
                                                         const QList<PbFile> &files)
{
    // client() throws before initialization, so the coroutine fails before any request is made.
    PocketBaseClient *pb = client();
    co_return co_await pb->create(collection, body, files);
}

QCoro::Task<QList<QJsonObject>> PocketBaseService::getRecords(const QString &collection, const QString &expand)
{
    PocketBaseClient *pb = client();
    PbListOptions options;
    options.expand = expand;
    co_return co_await pb->getFullList(collection, options, 1000);
}
