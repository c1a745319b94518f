/*
 * Accepts HTTP requests on a loopback port, parses each one from the socket's bytes, and either
 * answers it with a scripted fault or forwards it to the upstream URL and relays the reply. Bytes
 * flow from the readyRead handler into a per-socket Connection buffer. processBuffer cuts one
 * complete request off that buffer, handle logs it and chooses a fault or forwarding, and respond
 * writes the answer and then calls processBuffer again for any request already waiting. The busy
 * flag keeps one request in flight per connection, so answers leave in request order. Rules, the
 * down switch and the request log are shared by all connections.
 */
#include "sync/fault_proxy.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>

#include <memory>

FaultProxy::FaultProxy(QUrl upstream, QObject *parent) : QObject(parent), m_upstream(std::move(upstream))
{
    connect(&m_server, &QTcpServer::newConnection, this, &FaultProxy::onNewConnection);
}

bool FaultProxy::listen()
{
    // Port 0 lets the system choose a free port, and url() reads that port back, so url() is only
    // meaningful after this has returned true.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString FaultProxy::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

QStringList FaultProxy::requestsContaining(const QString &part) const
{
    QStringList out;
    // The match is a case-sensitive substring test, and the log's order is kept, so callers can
    // check the order in which a run sent its requests.
    for (const QString &r : m_requests)
        if (r.contains(part))
            out << r;
    return out;
}

void FaultProxy::onNewConnection()
{
    // Drains every pending socket, because one newConnection signal can stand for several accepted
    // connections.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (m_down) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The shared_ptr is owned by the two lambdas below, so the buffer and busy flag live as
        // long as the socket's connections do; the QPointer inside turns null once the socket is
        // deleted.
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] {
            if (!connection->socket)
                return;
            connection->buffer += connection->socket->readAll();
            processBuffer(connection.get());
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The lambda above keeps the connection state alive with the socket.
        connect(socket, &QObject::destroyed, this, [connection] { connection->buffer.clear(); });
    }
}

void FaultProxy::processBuffer(Connection *connection)
{
    if (connection->busy)
        return; // one request at a time per connection; the rest waits
    // Nothing is parsed until the blank line ending the head has arrived; a partial head waits in
    // the buffer for the next readyRead.
    const qsizetype headEnd = connection->buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    // Splitting on '\n' and trimming each line removes the '\r' of CRLF endings.
    const QList<QByteArray> lines = connection->buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() < 3) {
        connection->socket->abort();
        return;
    }
    QList<QPair<QByteArray, QByteArray>> headers;
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
        headers.append({name, value});
    }
    // Example: a head ending at offset 120 with Content-Length 30 needs 120 + 4 + 30 = 154
    // buffered bytes before the request is handled.
    const qsizetype total = headEnd + 4 + contentLength;
    if (connection->buffer.size() < total)
        return;
    const QByteArray body = connection->buffer.mid(headEnd + 4, contentLength);
    // Only this request's bytes are removed, so a pipelined next request stays in the buffer for
    // respond's call back into processBuffer.
    connection->buffer.remove(0, total);
    connection->busy = true;
    handle(connection, requestLine.at(0), requestLine.at(1), headers, body);
}

FaultProxy::Rule *FaultProxy::matchingRule(const QString &target)
{
    // Every rule whose text appears in the target counts the request, even before its fromMatch is
    // reached, and the first rule to reach fromMatch wins. With fromMatch 2, the first match
    // leaves the count at 1 and passes through, while the second and every later match fire.
    for (Rule &rule : m_rules) {
        if (!target.contains(rule.pathPart))
            continue;
        ++rule.matches;
        if (rule.matches >= rule.fromMatch)
            return &rule;
    }
    return nullptr;
}

void FaultProxy::handle(Connection *connection, const QByteArray &method, const QByteArray &target,
                        const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body)
{
    const QString decoded = QUrl::fromPercentEncoding(target);
    // The request is logged before the down check, so refused requests also appear in requests().
    m_requests.append(QString::fromLatin1(method) + u' ' + decoded);

    if (m_down) {
        connection->socket->abort();
        return;
    }
    Rule *rule = matchingRule(decoded);
    // Going down before the fault is applied lets the request that fires still get its own fault,
    // while every later request is refused.
    if (rule && rule->thenDown)
        m_down = true;
    if (rule && rule->fault == Fault::Cut) {
        connection->socket->abort();
        return;
    }
    if (rule && rule->fault == Fault::Error500) {
        respond(connection, 500, "application/json",
                R"({"status":500,"message":"Something went wrong while processing your request.","data":{}})");
        return;
    }
    if (rule && rule->fault == Fault::NotFound) {
        respond(connection, 404, "application/json",
                R"({"status":404,"message":"The requested resource wasn't found.","data":{}})");
        return;
    }
    if (rule && rule->fault == Fault::Malformed) {
        respond(connection, 200, "text/html", "<html><body>Bad gateway</body></html>");
        return;
    }
    std::function<QByteArray(const QByteArray &)> rewrite;
    if (rule && rule->fault == Fault::Rewrite)
        rewrite = rule->rewrite;

    // The target is appended still percent-encoded; StrictMode keeps it from being reinterpreted.
    QNetworkRequest request(QUrl(m_upstream.toString() + QString::fromLatin1(target), QUrl::StrictMode));
    for (const auto &[name, value] : headers) {
        const QByteArray lower = name.toLower();
        // These headers describe the client's own connection and body; the network manager sets
        // its own for the upstream hop.
        if (lower == "host" || lower == "connection" || lower == "content-length" || lower == "accept-encoding" ||
            lower == "keep-alive")
            continue;
        request.setRawHeader(name, value);
    }
    QNetworkReply *reply = m_nam.sendCustomRequest(request, method, body);
    // A guarded copy lets the reply handler notice that the client's socket was deleted while the
    // upstream was answering.
    QPointer<QTcpSocket> socket = connection->socket;
    connect(reply, &QNetworkReply::finished, this, [this, reply, socket, connection, rewrite] {
        reply->deleteLater();
        if (!socket)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 0) { // the server itself did not answer
            socket->abort();
            return;
        }
        QByteArray answer = reply->readAll();
        if (rewrite)
            answer = rewrite(answer);
        respond(connection, status, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), answer);
    });
}

void FaultProxy::respond(Connection *connection, int status, const QByteArray &contentType, const QByteArray &body)
{
    if (!connection->socket)
        return;
    // Every status other than 200 gets the reason phrase "Error".
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error") + "\r\n";
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n\r\n";
    connection->socket->write(head + body);
    // Busy is cleared before processBuffer is called again, or the next buffered request would be
    // refused by the busy check.
    connection->busy = false;
    processBuffer(connection);
}
