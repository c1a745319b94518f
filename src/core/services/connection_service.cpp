#include "core/services/connection_service.h"

#include "core/utils/app_log.h"
#include "core/utils/settings.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QPointer>

#include <QCoroSignal>

#include <memory>

namespace
{

// Carries the answer of one asynchronous name lookup to the awaiting task.
class LookupWaiter : public QObject
{
    Q_OBJECT
public:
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
    static ConnectionService *service = new ConnectionService(QCoreApplication::instance());
    return *service;
}

ConnectionService::ConnectionService(QObject *parent) : QObject(parent) {}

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
