#pragma once

#include "data/models/user_model.h"
#include "providers/state_holder.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <optional>

class UserRepository;
class VandraNotificationService;

// Who is signed in. Starts signed in when the backend client restored a
// valid session; login() signs in, logout() signs out. On sign-in the push
// token is stored on the user's record and the device joins the topic
// "role_{role}" (both through the notification service of the service
// registry; skipped when none is registered or push messages are
// unavailable).
//
// isLoading is true while a sign-in, a profile load or a profile update
// runs; error holds the text of the last failure ("Exception: {message}")
// and is cleared when an operation starts.
class AuthProvider : public StateHolder
{
    Q_OBJECT
public:
    explicit AuthProvider(UserRepository &repository, QObject *parent = nullptr);

    const std::optional<UserModel> &currentUser() const { return m_currentUser; }
    // The signed-in user's role, empty when nobody is signed in.
    QString currentRole() const { return m_currentUser ? m_currentUser->role : QString(); }
    // A user is held and the stored session is still valid (it may expire
    // while the application runs).
    bool isAuthenticated() const;

    // Fails with the repository's failure after recording it in error().
    QCoro::Task<void> login(QString email, QString password);
    // Never fails; a failed sign-out keeps the user and sets error().
    QCoro::Task<void> logout();
    // Reloads the signed-in user's record; failures only set error().
    QCoro::Task<void> fetchCurrentUser();
    // Sends `data` as an update of the signed-in user's record and keeps the
    // returned record. Fails towards the caller after recording the failure.
    QCoro::Task<void> updateProfile(QJsonObject data);
    void clearError();
    // The repository's note on the connection to the server, for the
    // sign-in screen (empty: nothing to say).
    QString connectionNote() const;

private:
    VandraNotificationService *_notificationService() const;
    void setCurrentUser(std::optional<UserModel> user);

    UserRepository &m_repository;
    std::optional<UserModel> m_currentUser;
};
