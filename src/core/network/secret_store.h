#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

// Where the sign-in (`pb_auth`) rests between runs. All operations are
// asynchronous and never block the event loop; the keychain behind them may
// take long (an unlock prompt) or fail (no Secret Service on the machine).
class SecretStore : public QObject
{
    Q_OBJECT
public:
    struct ReadResult {
        enum Status { Found, NotFound, Failed };
        Status status = NotFound;
        QString value; // only with Found
        QString error; // only with Failed
    };
    struct WriteResult {
        bool ok = false;
        QString error;
    };

    using QObject::QObject;
    ~SecretStore() override = default;

    virtual QCoro::Task<ReadResult> readSecret(const QString &key) = 0;
    virtual QCoro::Task<WriteResult> writeSecret(const QString &key, const QString &value) = 0;
    // Removing a key that is not there succeeds.
    virtual QCoro::Task<WriteResult> removeSecret(const QString &key) = 0;
};
