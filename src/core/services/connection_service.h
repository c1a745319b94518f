#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

// Whether the internet is reachable right now, by resolving a well-known
// public host name (a setting) through the system's name lookup.
class ConnectionService : public QObject
{
    Q_OBJECT
public:
    static ConnectionService &instance();

    explicit ConnectionService(QObject *parent = nullptr);

    // True when the lookup returns at least one usable address. Never fails:
    // every error reads as no connection. The result becomes isConnected().
    QCoro::Task<bool> checkConnectionOnce();

    // The last known status; true until the first check.
    bool isConnected() const { return m_connected; }

    // The host to resolve; empty: the `network/connectivityCheckHost` setting.
    void setHost(const QString &host) { m_host = host; }
    QString host() const;

Q_SIGNALS:
    void statusChanged(bool connected);

private:
    bool m_connected = true;
    QString m_host;
};
