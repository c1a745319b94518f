/*
 * Holds the shared sign-in steps of the headless verbs. readPassword takes the password from a
 * file, and secretsFor picks where the session is kept. signIn either checks the stored session or
 * signs in with an e-mail and password, and requestFailure turns a failed request into one line.
 * Each gives back its failure as text, or no value on success, and leaves printing and exit codes
 * to the caller.
 */
#include "app/headless_session.h"

#include "core/network/pocketbase_client.h"
#include "core/network/pocketbase_service.h"
#include "core/network/secret_store_keychain.h"
#include "core/network/secret_store_memory.h"
#include "core/utils/settings.h"
#include "data/repositories/error_text.h"

#include <QFile>
#include <QUrl>

namespace HeadlessSession
{

std::optional<QString> readPassword(const QString &path, QString *password)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read the password file %1: %2").arg(path, file.errorString());
    *password = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    if (password->isEmpty())
        return QStringLiteral("the password file %1 is empty").arg(path);
    return std::nullopt;
}

std::unique_ptr<SecretStore> secretsFor(const QString &email)
{
    // With no e-mail, the stored session is read from the keychain. With one, a store in memory
    // keeps this run's session from replacing the one the application stored.
    if (email.isEmpty())
        return std::make_unique<KeychainSecretStore>(Settings::get(Settings::KeychainService));
    return std::make_unique<MemorySecretStore>();
}

QCoro::Task<std::optional<QString>> signIn(PocketBaseService &service, QString email, QString password)
{
    PocketBaseClient *client = service.client();
    std::optional<QString> failure;
    if (email.isEmpty()) {
        if (!service.isAuthenticated())
            co_return QStringLiteral("not signed in: give --email and --password-file, or sign in with the "
                                     "application first");
        try {
            // The refresh request shows whether the stored token still works. A failure that is
            // not a network error is read as a rejected session.
            const QByteArray method("POST");
            const QString path = QStringLiteral("/api/collections/users/auth-refresh");
            co_await client->send(method, path);
        } catch (const std::exception &e) {
            const auto *pb = dynamic_cast<const PocketBaseException *>(&e);
            failure = pb && !pb->isNetworkError()
                          ? QStringLiteral("the stored session is no longer valid: sign in again")
                          : requestFailure(service, e, QStringLiteral("sign-in check failed"));
        }
        co_return failure;
    }
    try {
        const QString users = QStringLiteral("users");
        co_await client->authWithPassword(users, email, password);
    } catch (const std::exception &e) {
        const auto *pb = dynamic_cast<const PocketBaseException *>(&e);
        // A 400 answer is reported as wrong credentials. Other statuses and network errors are
        // worded by requestFailure.
        failure = pb && pb->status() == 400 ? QStringLiteral("sign-in failed: wrong e-mail or password")
                                            : requestFailure(service, e, QStringLiteral("sign-in failed"));
    }
    co_return failure;
}

QString requestFailure(const PocketBaseService &service, const std::exception &e, const QString &what)
{
    if (const auto *pb = dynamic_cast<const PocketBaseException *>(&e)) {
        if (pb->isNetworkError())
            return QStringLiteral("cannot reach the server at %1: %2")
                .arg(service.baseUrl().toString(QUrl::RemoveUserInfo), pb->message());
        return QStringLiteral("%1: %2 (HTTP %3)").arg(what, pb->message()).arg(pb->status());
    }
    return QStringLiteral("%1: %2").arg(what, errorText(e));
}

} // namespace HeadlessSession
