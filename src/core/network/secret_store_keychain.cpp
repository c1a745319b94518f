/*
 * Runs each secret store operation as one QtKeychain job under the service name: runJob waits for
 * the job's end, then the job's error code is turned into a ReadResult or WriteResult and the job
 * is deleted later.
 */
#include "core/network/secret_store_keychain.h"

#include <qt6keychain/keychain.h>

#include <QCoroSignal>

namespace
{

// Runs one keychain job to its end; the caller deletes the job. A job may
// report its end from inside start() (no Secret Service at all), so the
// finish is caught before starting it.
QCoro::Task<void> runJob(QKeychain::Job *job)
{
    // Without auto-delete the job survives its finished signal, so error() and textData() can
    // still be read afterwards; every caller calls deleteLater.
    job->setAutoDelete(false);
    bool done = false;
    // done is a local of this coroutine captured by reference, so the connection is removed before
    // the coroutine returns.
    const auto connection = QObject::connect(job, &QKeychain::Job::finished, job, [&done] { done = true; });
    job->start();
    if (!done)
        co_await qCoro(job, &QKeychain::Job::finished);
    QObject::disconnect(connection);
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString serviceName, QObject *parent)
    : SecretStore(parent), m_service(std::move(serviceName))
{
}

QCoro::Task<SecretStore::ReadResult> KeychainSecretStore::readSecret(const QString &key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service, this);
    job->setInsecureFallback(false);
    job->setKey(key);
    co_await runJob(job);
    ReadResult result;
    switch (job->error()) {
    case QKeychain::NoError:
        result = {ReadResult::Found, job->textData(), {}};
        break;
    // EntryNotFound is kept apart from other errors, so a missing entry reports NotFound rather
    // than Failed.
    case QKeychain::EntryNotFound:
        result = {ReadResult::NotFound, {}, {}};
        break;
    default:
        result = {ReadResult::Failed, {}, job->errorString()};
        break;
    }
    job->deleteLater();
    co_return result;
}

QCoro::Task<SecretStore::WriteResult> KeychainSecretStore::writeSecret(const QString &key, const QString &value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service, this);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(job);
    const WriteResult result{job->error() == QKeychain::NoError, job->errorString()};
    job->deleteLater();
    co_return result;
}

QCoro::Task<SecretStore::WriteResult> KeychainSecretStore::removeSecret(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service, this);
    job->setInsecureFallback(false);
    job->setKey(key);
    co_await runJob(job);
    // EntryNotFound also counts as success, as SecretStore requires for removing a missing key,
    // and the error text is dropped then.
    const bool ok = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
    const WriteResult result{ok, ok ? QString() : job->errorString()};
    job->deleteLater();
    co_return result;
}
