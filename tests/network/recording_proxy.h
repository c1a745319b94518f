#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

// A loopback HTTP proxy in front of the real test server: forwards every
// request unchanged (one request per connection) and records what the
// client actually sent, so tests can see the headers on the wire.
class RecordingProxy : public QObject
{
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;                     // path and query as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    explicit RecordingProxy(quint16 targetPort, QObject *parent = nullptr);

    bool listen();
    QString url() const;

    const QList<Request> &requests() const { return m_requests; }
    void clear() { m_requests.clear(); }

private:
    void accept();

    quint16 m_targetPort;
    QTcpServer m_server;
    QList<Request> m_requests;
};
