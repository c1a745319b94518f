/*
 * Keeps the sign-in token and user record in memory and mirrors them into an optional secret
 * store. Each save or clear bumps a generation counter and starts a single background persist
 * loop. That loop writes the latest JSON text, or removes the key when signed out, until the
 * persisted generation catches up; flush waits for it to go idle. restore reads the stored text
 * once under a grace timer and drops the answer if a save or clear happened meanwhile, so a late
 * keychain read never replaces a newer sign-in.
 */
#include "core/network/auth_store.h"

#include "core/network/secret_store.h"
#include "core/utils/app_log.h"

#include <QJsonDocument>
#include <QTimer>

#include <cmath>

#include <QCoroSignal>

namespace
{

// Wakes a waiting coroutine: whoever finishes first (the keychain read or
// the grace timer) fires it.
class Latch : public QObject
{
    Q_OBJECT
public:
    // Both the grace timer's timeout and the reader call this, so whichever finishes first ends
    // the wait.
    void fire() { emit fired(); }
Q_SIGNALS:
    void fired();
};

} // namespace

AuthStore::AuthStore(SecretStore *secretStore, QString key, QObject *parent)
    : QObject(parent), m_secrets(secretStore), m_key(std::move(key))
{
}

std::optional<qint64> AuthStore::tokenExpiry(const QString &token)
{
    // The payload is the second of exactly three dot-separated parts; any other shape has no
    // readable expiry.
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    // AbortOnBase64DecodingErrors makes bad input decode to an empty array, which the next check
    // turns into no expiry.
    const QByteArray payload = QByteArray::fromBase64(
        parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (payload.isEmpty())
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(payload);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonValue exp = doc.object().value(QStringLiteral("exp"));
    double seconds = 0;
    if (exp.isDouble()) {
        seconds = exp.toDouble();
    } else if (exp.isString()) {
        bool ok = false;
        // Surrounding spaces are trimmed, so text such as " 1700000000 " parses like the number.
        seconds = exp.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Rejects NaN and infinity and keeps seconds * 1000 far inside qint64; the largest accepted
    // value, 1e15 s, becomes 1e18 ms.
    if (!std::isfinite(seconds) || seconds > 1e15 || seconds < -1e15)
        return std::nullopt;
    // For example, exp 1700000000 gives 1700000000000; any digits past the millisecond are
    // truncated.
    return static_cast<qint64>(seconds * 1000.0); // milliseconds
}

bool AuthStore::isTokenValid(const QString &token, const QDateTime &now)
{
    if (token.isEmpty())
        return false;
    const auto expiryMs = tokenExpiry(token);
    // The comparison is strict, so a token expiring exactly at now already counts as expired.
    return expiryMs && *expiryMs > now.toMSecsSinceEpoch();
}

bool AuthStore::isValid() const
{
    return isTokenValid(m_token);
}

void AuthStore::save(const QString &token, const QJsonObject &record)
{
    m_token = token;
    m_record = record;
    // The bump tells persistLoop there is an unwritten change and tells a running restore that it
    // has been overtaken.
    ++m_generation;
    schedulePersist();
    emit changed();
}

void AuthStore::clear()
{
    m_token.clear();
    m_record = {};
    ++m_generation;
    schedulePersist();
    emit changed();
}

QString AuthStore::toJsonText() const
{
    // Empty text is how persistLoop knows to remove the stored key instead of writing.
    if (m_token.isEmpty() && m_record.isEmpty())
        return {};
    const QJsonObject obj{{QStringLiteral("token"), m_token}, {QStringLiteral("model"), m_record}};
    return QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact));
}

bool AuthStore::loadFromText(const QString &text)
{
    // The state is reset first, so malformed text leaves the store signed out rather than keeping
    // the previous sign-in.
    m_token.clear();
    m_record = {};
    if (!text.trimmed().isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && doc.isObject()) {
            const QJsonObject obj = doc.object();
            m_token = obj.value(QStringLiteral("token")).toString();
            m_record = obj.value(QStringLiteral("model")).toObject();
        }
    }
    emit changed();
    return !m_token.isEmpty();
}

QCoro::Task<void> AuthStore::restore(std::chrono::milliseconds grace)
{
    if (!m_secrets)
        co_return;

    // The read runs in its own task so that a keychain that never answers
    // (unlock prompt left open) cannot hold start-up: after `grace` we go on
    // signed out and ignore whatever arrives later.
    struct Shared {
        bool done = false;
        SecretStore::ReadResult result;
    };
    // The result lives in shared, reference-counted state because the reader may finish after this
    // coroutine has given up and returned.
    auto shared = std::make_shared<Shared>();
    QPointer<AuthStore> self(this);
    const quint64 generationAtStart = m_generation;
    auto latch = std::make_shared<Latch>();

    auto reader = [](QPointer<SecretStore> secrets, QString key, std::shared_ptr<Shared> out,
                     std::shared_ptr<Latch> wake) -> QCoro::Task<void> {
        SecretStore::ReadResult r;
        try {
            if (secrets)
                r = co_await secrets->readSecret(key);
            else
                r = {SecretStore::ReadResult::Failed, {}, QStringLiteral("secret store gone")};
        } catch (const std::exception &e) {
            r = {SecretStore::ReadResult::Failed, {}, QString::fromUtf8(e.what())};
        }
        out->result = r;
        out->done = true;
        wake->fire();
    };

    if (!shared->done) {
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, latch.get(), &Latch::fire);
        timer.start(grace);
        // The timer is armed before the reader starts. The reader may complete before suspending,
        // having already fired the latch, so done is checked again rather than waiting until the
        // timer runs out.
        auto task = reader(m_secrets, m_key, shared, latch);
        if (!shared->done)
            co_await qCoro(latch.get(), &Latch::fired);
        // The store may have been destroyed while suspended, so no member is touched then.
        if (!self)
            co_return;
    }

    if (!shared->done) {
        TLOG << "AuthStore: keychain did not answer in time, starting signed out";
        co_return;
    }
    if (m_generation != generationAtStart) // signed in or out meanwhile: that wins
        co_return;

    const SecretStore::ReadResult &r = shared->result;
    switch (r.status) {
    case SecretStore::ReadResult::Found:
        // Found with blank text counts as signed out with no warning; only non-blank, unreadable
        // text is logged.
        if (!loadFromText(r.value) && !r.value.trimmed().isEmpty())
            TLOG << "AuthStore: stored sign-in is unreadable, starting signed out";
        break;
    case SecretStore::ReadResult::NotFound:
        break;
    case SecretStore::ReadResult::Failed:
        TLOG << "AuthStore: cannot read the stored sign-in (" << r.error << "), starting signed out";
        break;
    }
}

void AuthStore::schedulePersist()
{
    // A running loop rereads m_generation after each write, so it picks up this change without a
    // second loop.
    if (!m_secrets || m_persisting)
        return;
    persistLoop();
}

QCoro::Task<void> AuthStore::persistLoop()
{
    QPointer<AuthStore> self(this);
    m_persisting = true;
    // Example: save sets generation 1 and the loop writes it; a clear during that write sets 2, so
    // the next pass removes the key and the store ends in the newest state.
    while (self && m_secrets && m_persistedGeneration != m_generation) {
        // The generation is captured with the text before suspending, so the recorded generation
        // matches what was actually written.
        const quint64 generation = m_generation;
        const QString text = toJsonText();
        QPointer<SecretStore> secrets = m_secrets;
        SecretStore::WriteResult result;
        try {
            // (if/else, not ?: — g++ 12 miscompiles co_await inside a conditional expression)
            if (text.isEmpty())
                result = co_await secrets->removeSecret(m_key);
            else
                result = co_await secrets->writeSecret(m_key, text);
        } catch (const std::exception &e) {
            result = {false, QString::fromUtf8(e.what())};
        }
        if (!self)
            co_return;
        // This is recorded even on failure, so a failed write is retried only when another change
        // arrives.
        m_persistedGeneration = generation;
        m_lastPersistOk = result.ok;
        if (!result.ok) {
            if (text.isEmpty())
                TLOG << "AuthStore: could not remove the stored sign-in: " << result.error;
            else
                TLOG << "AuthStore: sign-in not remembered, keychain write failed: " << result.error;
        }
        emit persisted(result.ok);
    }
    if (self) {
        m_persisting = false;
        emit persistenceIdle();
    }
}

QCoro::Task<bool> AuthStore::flush()
{
    QPointer<AuthStore> self(this);
    // While no loop runs this returns at once; without a secret store m_lastPersistOk keeps its
    // initial true.
    while (self && m_persisting)
        co_await qCoro(this, &AuthStore::persistenceIdle);
    // A store destroyed while waiting reports false.
    co_return self ? m_lastPersistOk : false;
}

#include "auth_store.moc"
