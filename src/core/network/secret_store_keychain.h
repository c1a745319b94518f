#pragma once

#include "core/network/secret_store.h"

// The OS keychain through QtKeychain (Secret Service on Linux, Credential
// Manager on Windows, Keychain on macOS). Entries live under one service
// name; there is no insecure fallback to a plain file.
class KeychainSecretStore : public SecretStore
{
    Q_OBJECT
public:
    explicit KeychainSecretStore(QString serviceName, QObject *parent = nullptr);

    QString serviceName() const { return m_service; }

    QCoro::Task<ReadResult> readSecret(const QString &key) override;
    QCoro::Task<WriteResult> writeSecret(const QString &key, const QString &value) override;
    QCoro::Task<WriteResult> removeSecret(const QString &key) override;

private:
    QString m_service;
};
