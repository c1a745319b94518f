#pragma once

#include "data/models/user_model.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

// One page of user accounts.
struct PaginatedUsersResult {
    QList<UserModel> users;
    int totalItems = 0;   // users matching on the server
    bool hasMore = false; // the page number is below the server's page count
};

// The result of a password sign-in.
struct AuthResult {
    UserModel user;
};

// Sign-in and user accounts. Failures carry the fixed messages the sign-in,
// profile and user administration screens show (never the server's text).
class UserRepository
{
public:
    virtual ~UserRepository() = default;

    virtual QCoro::Task<AuthResult> loginWithEmailAndPassword(QString email, QString password) = 0;
    virtual QCoro::Task<void> logout() = 0;
    // The signed-in user from the client's auth state; none when nobody is
    // signed in or the stored record does not read.
    virtual std::optional<UserModel> currentUserModel() const = 0;
    // Whether the client's sign-in is valid; never fails.
    virtual bool isLoggedIn() const = 0;
    // What the sign-in screen says about the connection to the server (plain
    // http to another computer, allowed by the administrator); empty when
    // there is nothing to say.
    virtual QString connectionNote() const { return {}; }

    // `filter` is a server filter expression built by the caller (values
    // through pbFilter()); empty means no filter.
    virtual QCoro::Task<PaginatedUsersResult> getUsersPaginated(QString filter, int page, int perPage) = 0;
    virtual QCoro::Task<UserModel> getUserById(QString id) = 0;
    virtual QCoro::Task<UserModel> createUser(QJsonObject body) = 0;
    virtual QCoro::Task<UserModel> updateUser(QString id, QJsonObject body) = 0;
    // Logs a failure and returns normally.
    virtual QCoro::Task<void> updateFcmToken(QString userId, QString token) = 0;
};
