#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>

class QTimer;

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

    // The backend server. A request to it that got no answer at all is
    // reported here; from then on the server is asked every
    // serverProbeIntervalMs() whether it answers again, and
    // serverReachableChanged(true) tells when it does. Nothing is probed
    // while the server is believed reachable.
    void noteServerUnreachable();
    bool isServerReachable() const { return m_serverReachable; }
    // Asks the server once (for example its health address); true when it
    // answered. Without a probe nothing is asked.
    using ServerProbe = std::function<QCoro::Task<bool>()>;
    void setServerProbe(ServerProbe probe) { m_probe = std::move(probe); }
    static constexpr int DefaultServerProbeIntervalMs = 30000;
    int serverProbeIntervalMs() const { return m_probeIntervalMs; }
    void setServerProbeIntervalMs(int ms);
    // One probe now; the result becomes isServerReachable().
    QCoro::Task<bool> checkServerOnce();

Q_SIGNALS:
    void statusChanged(bool connected);
    void serverReachableChanged(bool reachable);

private:
    void setServerReachable(bool reachable);

    bool m_connected = true;
    QString m_host;
    bool m_serverReachable = true;
    bool m_probing = false;
    ServerProbe m_probe;
    int m_probeIntervalMs = DefaultServerProbeIntervalMs;
    QTimer *m_probeTimer = nullptr;
};
