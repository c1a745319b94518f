/*
 * Tracks two reachabilities: the internet, by resolving a host name, and the backend server, by an
 * injected probe. Marking the server unreachable starts a timer that reruns checkServerOnce() at
 * the set interval until a probe answers; that answer marks the server reachable and stops the
 * timer. Each status signal fires only on a change, and neither check touches the service if it
 * was deleted during its await.
 */
#include "core/services/connection_service.h"

#include "core/utils/app_log.h"
#include "core/utils/settings.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QPointer>
#include <QTimer>

#include <QCoroSignal>

#include <memory>

namespace
{

// Carries the answer of one asynchronous name lookup to the awaiting task.
class LookupWaiter : public QObject
{
    Q_OBJECT
public:
    // done is set before the signal, so a lookup answered before the caller awaits is seen without
    // waiting for a signal that has already gone.
    void deliver(const QHostInfo &info)
    {
        result = info;
        done = true;
        emit finished();
    }
    QHostInfo result;
    bool done = false;
Q_SIGNALS:
    void finished();
};

} // namespace

ConnectionService &ConnectionService::instance()
{
    // Made once, on first call, as a child of the application object, which deletes it.
    static ConnectionService *service = new ConnectionService(QCoreApplication::instance());
    return *service;
}

ConnectionService::ConnectionService(QObject *parent) : QObject(parent)
{
    m_probeTimer = new QTimer(this);
    m_probeTimer->setInterval(m_probeIntervalMs);
    connect(m_probeTimer, &QTimer::timeout, this, [this] { checkServerOnce(); });
}

void ConnectionService::setServerProbeIntervalMs(int ms)
{
    m_probeIntervalMs = ms;
    m_probeTimer->setInterval(ms);
}

void ConnectionService::setServerReachable(bool reachable)
{
    // The timer is adjusted before the change test, so a repeated report of the same state still
    // stops or starts it as that state needs.
    if (reachable)
        m_probeTimer->stop();
    else if (!m_probeTimer->isActive())
        m_probeTimer->start();
    if (m_serverReachable == reachable)
        return;
    m_serverReachable = reachable;
    TLOG << "ConnectionService: Server " << (reachable ? "reachable again" : "unreachable");
    emit serverReachableChanged(reachable);
}

void ConnectionService::noteServerUnreachable()
{
    setServerReachable(false);
}

QCoro::Task<bool> ConnectionService::checkServerOnce()
{
    // With no probe set, or one already running, the stored status is returned unchanged.
    if (!m_probe || m_probing)
        co_return m_serverReachable;
    QPointer<ConnectionService> self(this);
    m_probing = true;
    bool reachable = false;
    try {
        // A copy, so a setServerProbe() during the wait does not replace the function being run.
        ServerProbe probe = m_probe;
        reachable = co_await probe();
    } catch (const std::exception &e) {
        TLOG << "ConnectionService: server probe failed: " << e.what();
        reachable = false;
    }
    if (!self)
        co_return reachable;
    m_probing = false;
    setServerReachable(reachable);
    co_return reachable;
}

QString ConnectionService::host() const
{
    return m_host.isEmpty() ? Settings::get(Settings::ConnectivityCheckHost) : m_host;
}

QCoro::Task<bool> ConnectionService::checkConnectionOnce()
{
    QPointer<ConnectionService> self(this);
    bool connected = false;
    try {
        auto waiter = std::make_shared<LookupWaiter>();
        QHostInfo::lookupHost(host(), waiter.get(), [w = waiter.get()](const QHostInfo &info) { w->deliver(info); });
        if (!waiter->done)
            co_await qCoro(waiter.get(), &LookupWaiter::finished);
        const QHostInfo &info = waiter->result;
        connected = info.error() == QHostInfo::NoError && !info.addresses().isEmpty() &&
                    !info.addresses().constFirst().isNull();
    } catch (const std::exception &e) {
        TLOG << "ConnectionService: lookup failed: " << e.what();
        connected = false;
    }
    if (self && m_connected != connected) {
        m_connected = connected;
        emit statusChanged(connected);
    }
    co_return connected;
}

#include "connection_service.moc"
