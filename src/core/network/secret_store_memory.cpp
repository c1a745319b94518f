/*
 * Answers reads, writes and removals from m_values, with switches that make them fail like an
 * unusable keychain.
 */
#include "core/network/secret_store_memory.h"

QCoro::Task<SecretStore::ReadResult> MemorySecretStore::readSecret(const QString &key)
{
    if (m_failReads)
        co_return ReadResult{ReadResult::Failed, {}, QStringLiteral("reading is switched off")};
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return ReadResult{ReadResult::NotFound, {}, {}};
    co_return ReadResult{ReadResult::Found, *it, {}};
}

QCoro::Task<SecretStore::WriteResult> MemorySecretStore::writeSecret(const QString &key, const QString &value)
{
    if (m_failWrites)
        co_return WriteResult{false, QStringLiteral("writing is switched off")};
    // Counted only when the write goes through; a failed write leaves both the count and the
    // values untouched.
    ++m_writeCount;
    m_values.insert(key, value);
    co_return WriteResult{true, {}};
}

QCoro::Task<SecretStore::WriteResult> MemorySecretStore::removeSecret(const QString &key)
{
    if (m_failWrites)
        co_return WriteResult{false, QStringLiteral("writing is switched off")};
    // Removing a key that is absent still succeeds and still counts as a write.
    ++m_writeCount;
    m_values.remove(key);
    co_return WriteResult{true, {}};
}
