#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

class SecretStore;

// The client's sign-in: the auth token and the signed-in user's record.
//
// When a secret store is given, every change is written back to it under
// the key (`pb_auth`): save() writes the JSON text {"token", "model"},
// clear() removes it. Writes run in the background, in order, newest value
// last; a failed write is logged and only means the sign-in is not
// remembered for the next start. changed() fires after every save/clear.
class AuthStore : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *DefaultKey = "pb_auth";

    explicit AuthStore(SecretStore *secretStore = nullptr, QString key = QString::fromLatin1(DefaultKey),
                       QObject *parent = nullptr);

    QString token() const { return m_token; }
    // The user record ("model" in the stored JSON); empty when signed out.
    QJsonObject record() const { return m_record; }
    // Valid: a token with three dot-separated parts whose payload's `exp`
    // (a number or numeric text, seconds since the epoch) lies after now.
    bool isValid() const;
    static bool isTokenValid(const QString &token, const QDateTime &now = QDateTime::currentDateTimeUtc());
    // The `exp` claim, when the token has a readable one.
    static std::optional<qint64> tokenExpiry(const QString &token);

    void save(const QString &token, const QJsonObject &record);
    void clear();

    // {"token": ..., "model": {...}}; empty text when signed out.
    QString toJsonText() const;
    // Takes the state from stored text without writing it back. Empty text,
    // text that is not JSON, or JSON that is not an object means signed out.
    // Returns whether a token was found.
    bool loadFromText(const QString &text);

    // Reads the stored value once, at start. A missing, failed or unreadable
    // value means signed out. When the store does not answer within `grace`
    // (a keychain waiting for an unlock prompt) the store starts signed out
    // and the late answer is ignored. Does nothing without a secret store.
    QCoro::Task<void> restore(std::chrono::milliseconds grace);

    // Completes when every pending write has been attempted; true when the
    // last one succeeded (or there was nothing to write).
    QCoro::Task<bool> flush();
    bool isPersisting() const { return m_persisting; }

Q_SIGNALS:
    void changed();
    // After each background write or removal; ok false when it failed.
    void persisted(bool ok);
    // No write is pending any more.
    void persistenceIdle();

private:
    void schedulePersist();
    QCoro::Task<void> persistLoop();

    QPointer<SecretStore> m_secrets;
    QString m_key;
    QString m_token;
    QJsonObject m_record;

    quint64 m_generation = 0; // bumped on every save/clear
    quint64 m_persistedGeneration = 0;
    bool m_persisting = false;
    bool m_lastPersistOk = true;
};
