/*
 * Implements sign-in, sign-out and user administration on the users collection through the shared
 * PocketBaseService, asking for the unit and region relations expanded on every call that returns
 * a user. Signing in refuses a plain-http server flagged by serverAddressProblem before any
 * password is sent, then stores a SHA-256 digest of the issued token in a sign-in token
 * collection. Session state lives in the service's auth store: logout clears it, and
 * currentUserModel and isLoggedIn read it without a request. Most failures become the fixed
 * messages declared on the class, with the underlying error text only logged.
 */
#include "data/repositories/remote/user_repository_remote.h"

#include "core/network/auth_store.h"
#include "core/network/pocketbase_service.h"
#include "core/network/server_address.h"
#include "core/utils/app_log.h"
#include "core/utils/settings.h"
#include "data/repositories/error_text.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace
{

const QString kUsers = QStringLiteral("users");
const QString kExpand = QStringLiteral("id_upt,id_regional");

} // namespace

UserModel UserRepositoryRemote::_parseUserFromRecord(const QJsonObject &record)
{
    return UserModel::fromRecord(record);
}

// A record whose parsing throws is skipped, so a page can hold fewer users than records while its
// totals still come from the server.
QList<UserModel> UserRepositoryRemote::_parseUserPage(const QList<QJsonObject> &records)
{
    QList<UserModel> users;
    users.reserve(records.size());
    for (const QJsonObject &record : records) {
        try {
            users.append(_parseUserFromRecord(record));
        } catch (const std::exception &) {
            // not a user record: left out of the page
        }
    }
    return users;
}

// Hashes the token's UTF-8 bytes; the result is always 64 lower-case hex characters, and equal
// tokens give equal digests.
QString UserRepositoryRemote::tokenDigest(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QCoro::Task<AuthResult> UserRepositoryRemote::loginWithEmailAndPassword(QString email, QString password)
{
    TLOG << "UserRepositoryRemote: Login attempt with email: \"" << email << "\"";
    // Refused before the password leaves, with words the person can act on
    // (the client would refuse too, in a line for the log).
    const QUrl server = m_service.baseUrl();
    // Only the combination refuses: a flagged https address, or an http address with no problem,
    // goes on to the request. The address shown keeps only scheme, host and port.
    if (const QString problem = serverAddressProblem(server);
        !problem.isEmpty() && server.scheme() == QLatin1String("http")) {
        TLOG << "UserRepositoryRemote: Login refused: " << problem;
        throw AppException(
            QString::fromUtf8(InsecureServerMessage)
                .replace(QStringLiteral("{address}"), server.toString(QUrl::RemoveUserInfo | QUrl::RemovePath |
                                                                      QUrl::RemoveQuery | QUrl::RemoveFragment)));
    }

    QString token;
    AuthResult result;
    std::optional<QString> failure;
    // Set once the server has answered, so a failure after that point can be told apart from a
    // refused sign-in.
    bool tokenIssued = false;
    try {
        const QJsonObject auth = co_await m_service.client()->authWithPassword(kUsers, email, password, kExpand);
        tokenIssued = true;
        token = auth.value(QStringLiteral("token")).toString();
        result.user = _parseUserFromRecord(auth.value(QStringLiteral("record")).toObject());
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (failure) {
        TLOG << "UserRepositoryRemote: Login error: " << *failure;
        // A sign-in whose user record does not read leaves nobody signed in;
        // a refused one leaves the previous state as it was.
        if (tokenIssued && m_service.authStore())
            m_service.authStore()->clear();
        throw AppException(QString::fromUtf8(LoginFailedMessage));
    }

    // The sign-in record keeps only a digest: a copy of the token in the
    // database would be a usable credential.
    const QJsonObject tokenRecord{
        {QStringLiteral("tokenable_type"), kUsers},
        {QStringLiteral("tokenable_id"), result.user.id},
        {QStringLiteral("name"), Settings::get(Settings::SignInTokenLabel)},
        {QStringLiteral("token"), tokenDigest(token)},
        {QStringLiteral("abilities"),
         QString::fromUtf8(QJsonDocument(QJsonArray{QStringLiteral("*")}).toJson(QJsonDocument::Compact))},
    };
    // Failing to store the sign-in record is only logged; the sign-in itself still succeeds.
    std::optional<QString> tokenFailure;
    try {
        const QString collection = QStringLiteral("fit_personal_acces_tokens");
        co_await m_service.client()->create(collection, tokenRecord);
    } catch (const std::exception &e) {
        tokenFailure = errorText(e);
    }
    if (tokenFailure)
        TLOG << "UserRepositoryRemote: Warning - failed to save token: " << *tokenFailure;

    co_return result;
}

QString UserRepositoryRemote::connectionNote() const
{
    return unencryptedConnectionNote(m_service.baseUrl());
}

// A missing auth store is raised inside the try so it ends in the same LogoutFailedMessage as a
// failing clear; no server request is made.
QCoro::Task<void> UserRepositoryRemote::logout()
{
    try {
        AuthStore *store = m_service.client()->authStore();
        if (!store)
            throw AppException(QStringLiteral("no auth store"));
        store->clear();
    } catch (const std::exception &) {
        throw AppException(QString::fromUtf8(LogoutFailedMessage));
    }
    co_return;
}

// Requires an initialized service, an auth store, and a non-empty stored record and token; unlike
// isLoggedIn it does not ask the store whether the session is valid. A stored record that does not
// parse gives no user rather than an error.
std::optional<UserModel> UserRepositoryRemote::currentUserModel() const
{
    if (!m_service.isInitialized() || !m_service.authStore())
        return std::nullopt;
    const QJsonObject record = m_service.authStore()->record();
    if (record.isEmpty() || m_service.authStore()->token().isEmpty())
        return std::nullopt;
    try {
        return _parseUserFromRecord(record);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Catches every exception, so a store that throws while checking reads as signed out.
bool UserRepositoryRemote::isLoggedIn() const
{
    if (!m_service.isInitialized())
        return false;
    try {
        return m_service.authStore() && m_service.authStore()->isValid();
    } catch (...) {
        return false;
    }
}

// The filter reaches the server as given. hasMore compares the requested page with the server's
// page count: page 2 of 3 gives true, page 3 of 3 false, and an empty result with 0 pages false.
QCoro::Task<PaginatedUsersResult> UserRepositoryRemote::getUsersPaginated(QString filter, int page, int perPage)
{
    PbListResult list;
    try {
        PbListOptions opts;
        opts.filter = filter;
        opts.expand = kExpand;
        list = co_await m_service.client()->getList(kUsers, page, perPage, opts);
    } catch (const std::exception &) {
        throw AppException(QString::fromUtf8(ListFailedMessage));
    }
    PaginatedUsersResult result;
    result.users = _parseUserPage(list.items);
    result.totalItems = list.totalItems;
    result.hasMore = page < list.totalPages;
    co_return result;
}

// A failed request and an unreadable record both end in DetailFailedMessage.
QCoro::Task<UserModel> UserRepositoryRemote::getUserById(QString id)
{
    try {
        co_return _parseUserFromRecord(co_await m_service.client()->getOne(kUsers, id, kExpand));
    } catch (const std::exception &) {
        throw AppException(QString::fromUtf8(DetailFailedMessage));
    }
}

// The real error is logged and the caller gets only the fixed CreateFailedMessage.
QCoro::Task<UserModel> UserRepositoryRemote::createUser(QJsonObject body)
{
    std::optional<QString> failure;
    QJsonObject record;
    try {
        // The created record comes back with its relations expanded.
        const QList<PbFile> noFiles;
        record = co_await m_service.client()->create(kUsers, body, noFiles, kExpand);
        co_return _parseUserFromRecord(record);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    TLOG << "UserRepositoryRemote: Create user error: " << *failure;
    throw AppException(QString::fromUtf8(CreateFailedMessage));
}

// An empty id is refused inside the try without a request, so it too surfaces as
// UpdateFailedMessage.
QCoro::Task<UserModel> UserRepositoryRemote::updateUser(QString id, QJsonObject body)
{
    try {
        if (id.isEmpty())
            throw AppException(QStringLiteral("no user id"));
        const QList<PbFile> noFiles;
        const QJsonObject record = co_await m_service.client()->update(kUsers, id, body, noFiles, kExpand);
        co_return _parseUserFromRecord(record);
    } catch (const std::exception &) {
        throw AppException(QString::fromUtf8(UpdateFailedMessage));
    }
}

// Only the fcm_token field is sent; failures are logged and never thrown.
QCoro::Task<void> UserRepositoryRemote::updateFcmToken(QString userId, QString token)
{
    std::optional<QString> failure;
    try {
        const QJsonObject body{{QStringLiteral("fcm_token"), token}};
        co_await m_service.client()->update(kUsers, userId, body);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (failure)
        TLOG << "UserRepositoryRemote: Failed to update FCM token: " << *failure;
}
