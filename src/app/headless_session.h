#pragma once

#include "core/network/secret_store.h"

#include <QString>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

class PocketBaseService;

// The sign-in shared by the headless verbs (`export`, `sync`): the e-mail
// with the first line of a password file for this run only, or the session
// the window keeps in the keychain, confirmed with the server. Each function
// answers the one line a failure shows, or nothing when it went well.
namespace HeadlessSession
{

// The first line of `path` into `password`.
std::optional<QString> readPassword(const QString &path, QString *password);

// Where the session lives: in memory for a given e-mail, else the keychain.
std::unique_ptr<SecretStore> secretsFor(const QString &email);

// Signs `service` in with `email` and `password`, or, without an e-mail,
// asks the server whether the stored session still counts (it treats an
// unknown token as nobody, which would read nothing and succeed).
QCoro::Task<std::optional<QString>> signIn(PocketBaseService &service, QString email, QString password);

// The one line of a failed request.
QString requestFailure(const PocketBaseService &service, const std::exception &e, const QString &what);

} // namespace HeadlessSession
