/*
 * Holds the signed-in user and wraps each repository call in loading and error state. Each
 * operation clears the error, notifies, awaits the repository and records any failure's text.
 * login() and updateProfile() rethrow after recording. logout() and fetchCurrentUser() only
 * record. The notification service is looked up in the registry at each use and may be absent, in
 * which case the push steps are skipped.
 */
#include "providers/auth_provider.h"

#include "core/di/injection.h"
#include "core/services/vandra_notification_service.h"
#include "core/utils/app_log.h"
#include "data/repositories/base/user_repository.h"
#include "providers/role_rules.h"

#include <exception>

AuthProvider::AuthProvider(UserRepository &repository, QObject *parent) : StateHolder(parent), m_repository(repository)
{
    // A session restored by the backend client signs the user in at once.
    if (m_repository.isLoggedIn())
        m_currentUser = m_repository.currentUserModel();
}

bool AuthProvider::isAuthenticated() const
{
    // Both checks are needed because the held user outlives an expired stored session.
    return m_currentUser.has_value() && m_repository.isLoggedIn();
}

QString AuthProvider::connectionNote() const
{
    return m_repository.connectionNote();
}

VandraNotificationService *AuthProvider::_notificationService() const
{
    // Returns null when no service is registered; callers test for this before any push step.
    return sl.tryGet<VandraNotificationService>();
}

void AuthProvider::setCurrentUser(std::optional<UserModel> user)
{
    m_currentUser = std::move(user);
    touch();
}

QCoro::Task<void> AuthProvider::login(QString email, QString password)
{
    setLoading(true);
    clearErrorText();
    notify();
    TLOG << "AuthProvider: Attempting login with email: \"" << email << "\"";

    // The failure is captured and rethrown only after loading is cleared and observers are
    // notified, so the caller's handler sees the final state.
    std::exception_ptr failure;
    QString failureMessage;
    try {
        const AuthResult result = co_await m_repository.loginWithEmailAndPassword(email, password);
        setCurrentUser(result.user);
        const UserModel &user = *m_currentUser;
        TLOG << "AuthProvider: Login successful for user: " << user.name;
        TLOG << "AuthProvider: User role: \"" << user.role << "\"";
        TLOG << "AuthProvider: User id_upt: \"" << user.idUpt << "\"";
        TLOG << "AuthProvider: User id: \"" << user.id << "\"";

        // A failure in the token or topic steps reaches the same catch, so login() reports an
        // error and rethrows even though m_currentUser has already been set.
        if (VandraNotificationService *notifications = _notificationService()) {
            const std::optional<QString> token = co_await notifications->getToken();
            // The user may have changed while the token was awaited.
            const QString id = m_currentUser ? m_currentUser->id : QString();
            const QString role = m_currentUser ? m_currentUser->role : QString();
            // An empty id means the user signed out during the wait, so both the token and the
            // topic steps are skipped.
            if (!id.isEmpty()) {
                // With no token, the token is not stored but the topic subscription still runs.
                if (token && !token->isEmpty())
                    co_await m_repository.updateFcmToken(id, *token);
                // Roles without a topic yield an empty string and no subscription.
                const QString topic = RoleRules::pushTopicForRole(role);
                if (!topic.isEmpty()) {
                    TLOG << "AuthProvider: Subscribing to topic: " << topic;
                    co_await notifications->subscribeToTopic(topic);
                }
            }
        }
    } catch (const std::exception &e) {
        failure = std::current_exception();
        failureMessage = failureText(e);
    }

    if (failure) {
        TLOG << "AuthProvider: Login error: " << failureMessage;
        setError(failureMessage);
        setLoading(false);
        notify();
        std::rethrow_exception(failure);
    }
    setLoading(false);
    notify();
}

QCoro::Task<void> AuthProvider::logout()
{
    // The topic is read from the role before sign-out clears the user.
    const QString topic = RoleRules::pushTopicForRole(currentRole());
    if (!topic.isEmpty()) {
        if (VandraNotificationService *notifications = _notificationService()) {
            // Not awaited; a failure to leave the topic does not stop the sign-out.
            [](VandraNotificationService *service, QString topic) -> QCoro::Task<void> {
                try {
                    co_await service->unsubscribeFromTopic(topic);
                } catch (...) {
                }
            }(notifications, topic);
        }
    }

    std::optional<QString> failure;
    try {
        // The loading flag is not touched here, unlike the other operations.
        co_await m_repository.logout();
    } catch (const std::exception &e) {
        failure = failureText(e);
    }
    if (failure) {
        setError(*failure);
    } else {
        // Skipped when nobody is held, which avoids a touch() with no change.
        if (m_currentUser)
            setCurrentUser(std::nullopt);
        clearErrorText();
    }
    notify();
}

QCoro::Task<void> AuthProvider::fetchCurrentUser()
{
    // With nobody signed in there is no record to reload and no state changes.
    if (!m_currentUser)
        co_return;
    setLoading(true);
    clearErrorText();
    notify();

    std::optional<QString> failure;
    try {
        // The id is read before the await, because m_currentUser may be replaced while this waits.
        UserModel user = co_await m_repository.getUserById(m_currentUser->id);
        // Not when the user signed out or changed meanwhile.
        if (m_currentUser && m_currentUser->id == user.id)
            setCurrentUser(std::move(user));
    } catch (const std::exception &e) {
        failure = failureText(e);
    }
    if (failure)
        setError(*failure);
    setLoading(false);
    notify();
}

QCoro::Task<void> AuthProvider::updateProfile(QJsonObject data)
{
    if (!m_currentUser)
        co_return;
    setLoading(true);
    clearErrorText();
    notify();

    std::exception_ptr failure;
    try {
        // Read before the await because m_currentUser may be cleared or replaced during the
        // update.
        const QString email = m_currentUser->email;
        UserModel user = co_await m_repository.updateUser(m_currentUser->id, data);
        if (m_currentUser && m_currentUser->id == user.id)
            setCurrentUser(std::move(user));
        // The server ends every session of an account whose password changed;
        // signing in again with the new one keeps this one going.
        const QString password = data.value(QStringLiteral("password")).toString();
        if (!password.isEmpty() && !email.isEmpty()) {
            AuthResult again = co_await m_repository.loginWithEmailAndPassword(email, password);
            if (m_currentUser && m_currentUser->id == again.user.id)
                setCurrentUser(std::move(again.user));
        }
    } catch (const std::exception &e) {
        failure = std::current_exception();
        // The error is recorded here, inside the catch; login() records it after the catch
        // instead.
        setError(failureText(e));
    }
    setLoading(false);
    notify();
    if (failure)
        std::rethrow_exception(failure);
}

void AuthProvider::clearError()
{
    // Notifies so that an error text shown elsewhere is removed at once.
    clearErrorText();
    notify();
}
