/*
 * A loopback HTTP proxy that reads one request per connection and keeps each socket's bytes and
 * state in its dynamic properties "buffer" and "handled". Once the headers and the body have
 * arrived, it parses the request line and a few headers. It then either sends the intercept answer
 * or forwards the request to the upstream server through its QNetworkAccessManager. The upstream
 * reply can be changed by rewrite before respond writes a minimal response and closes the
 * connection.
 */
#include "rewriting_proxy.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpSocket>

RewritingProxy::RewritingProxy(QUrl upstream, QObject *parent) : QObject(parent), m_upstream(std::move(upstream))
{
    connect(&m_server, &QTcpServer::newConnection, this, &RewritingProxy::onConnection);
}

bool RewritingProxy::listen()
{
    // url() is meaningful only after this succeeds, because the port is picked by the system here.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl RewritingProxy::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

void RewritingProxy::onConnection()
{
    // All pending connections are drained in one slot call. Each socket is owned by the proxy and
    // deleted once it disconnects.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        socket->setProperty("buffer", QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void RewritingProxy::onReadable(QTcpSocket *socket)
{
    // After one request is answered, any further bytes are read and dropped, since each connection
    // serves one request.
    if (socket->property("handled").toBool()) {
        socket->readAll();
        return;
    }
    // Bytes accumulate across readyRead calls until the header terminator arrives.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() < 2) {
        respond(socket, {400, QByteArray()});
        return;
    }
    qsizetype contentLength = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    // Only Content-Length, Authorization and Content-Type are read. The last two are forwarded,
    // and every other header is dropped.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
        else if (name.compare("Authorization", Qt::CaseInsensitive) == 0 ||
                 name.compare("Content-Type", Qt::CaseInsensitive) == 0)
            headers.append({name, value});
    }
    // The whole body must have arrived first. For example, a header ending at offset 100 with
    // Content-Length 20 needs 124 buffered bytes.
    if (buffer.size() < headerEnd + 4 + contentLength)
        return; // the body is still coming
    socket->setProperty("handled", true);

    const QByteArray method = requestLine.at(0);
    const QByteArray target = requestLine.at(1);
    const QByteArray body = buffer.mid(headerEnd + 4, contentLength);
    // The request target (path and query) is appended to the upstream's encoded URL.
    const QUrl url = QUrl::fromEncoded(m_upstream.toEncoded() + target);

    if (intercept) {
        if (auto answer = intercept(method, url)) {
            respond(socket, *answer);
            return;
        }
    }

    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = m_nam.sendCustomRequest(request, method, body);
    // The QPointer becomes null if the client disconnects and its socket is deleted before the
    // upstream reply arrives.
    QPointer<QTcpSocket> client(socket);
    connect(reply, &QNetworkReply::finished, this, [this, reply, client, method, url] {
        reply->deleteLater();
        Answer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A status of 0 means no HTTP status was received, so the client sees 502.
        if (answer.status == 0)
            answer.status = 502;
        answer.body = reply->readAll();
        if (rewrite)
            rewrite(method, url, answer);
        if (client)
            respond(client, answer);
    });
}

void RewritingProxy::respond(QTcpSocket *socket, const Answer &answer)
{
    // The reason phrase and Content-Type are fixed, whatever the upstream sent. Connection: close
    // matches the single request served per connection.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " Proxied\r\n";
    out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += answer.body;
    socket->write(out);
    socket->disconnectFromHost();
}
