#pragma once

#include "core/network/secret_store.h"

#include <QHash>

// A secret store in memory, for tests and tools: one object shared by two
// services stands for the keychain across a restart. Reads and writes can
// be told to fail like a locked or missing keychain.
class MemorySecretStore : public SecretStore
{
    Q_OBJECT
public:
    using SecretStore::SecretStore;

    QCoro::Task<ReadResult> readSecret(const QString &key) override;
    QCoro::Task<WriteResult> writeSecret(const QString &key, const QString &value) override;
    QCoro::Task<WriteResult> removeSecret(const QString &key) override;

    // Direct access for test set-up and checks.
    bool contains(const QString &key) const { return m_values.contains(key); }
    QString value(const QString &key) const { return m_values.value(key); }
    void setValue(const QString &key, const QString &value) { m_values.insert(key, value); }

    void setFailReads(bool fail) { m_failReads = fail; }
    void setFailWrites(bool fail) { m_failWrites = fail; }
    int writeCount() const { return m_writeCount; }

private:
    QHash<QString, QString> m_values;
    bool m_failReads = false;
    bool m_failWrites = false;
    int m_writeCount = 0;
};
