#include "recording_proxy.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>

#include <memory>

RecordingProxy::RecordingProxy(quint16 targetPort, QObject *parent) : QObject(parent), m_targetPort(targetPort)
{
    connect(&m_server, &QTcpServer::newConnection, this, &RecordingProxy::accept);
}

bool RecordingProxy::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString RecordingProxy::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void RecordingProxy::accept()
{
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        auto forwarded = std::make_shared<bool>(false);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, this, [this, client, buffer, forwarded] {
            buffer->append(client->readAll());
            if (*forwarded)
                return;
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;

            Request request;
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            qsizetype contentLength = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed().toLower();
                const QByteArray value = line.mid(colon + 1).trimmed();
                request.headers.insert(name, value);
                if (name == "content-length")
                    contentLength = value.toLongLong();
            }
            if (buffer->size() < headerEnd + 4 + contentLength)
                return;
            request.body = buffer->mid(headerEnd + 4, contentLength);
            *forwarded = true;
            m_requests.append(request);

            // Forward with "Connection: close" so one answer ends the exchange.
            QByteArray out = lines.value(0).trimmed() + "\r\n";
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                if (line.isEmpty() || line.toLower().startsWith("connection:"))
                    continue;
                out += line + "\r\n";
            }
            out += "Connection: close\r\n\r\n" + request.body;

            auto *upstream = new QTcpSocket(client);
            QPointer<QTcpSocket> guard(client);
            connect(upstream, &QTcpSocket::connected, upstream, [upstream, out] { upstream->write(out); });
            connect(upstream, &QTcpSocket::readyRead, upstream, [upstream, guard] {
                if (guard)
                    guard->write(upstream->readAll());
            });
            connect(upstream, &QTcpSocket::disconnected, upstream, [upstream, guard] {
                if (guard) {
                    guard->write(upstream->readAll());
                    guard->disconnectFromHost();
                }
            });
            connect(upstream, &QTcpSocket::errorOccurred, upstream, [guard](QAbstractSocket::SocketError error) {
                if (guard && error != QAbstractSocket::RemoteHostClosedError)
                    guard->disconnectFromHost();
            });
            upstream->connectToHost(QHostAddress::LocalHost, m_targetPort);
        });
    }
}
