/*
 * Accepts loopback TCP connections and parses each HTTP/1.1 request out of a per-connection
 * buffer. Each request is recorded and then forwarded through a QNetworkAccessManager to the
 * upstream URL, or answered or cut by the first rule that fires. Requests on one connection are
 * handled one at a time: processBuffer sets busy, and finishExchange clears it and parses any
 * request already waiting in the buffer. The per-connection state lives in a shared_ptr captured
 * by the socket and reply lambdas, and its QPointers read as null once the socket or reply is
 * deleted.
 */
#include "support/loopback_proxy.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>

namespace
{

// Headers that describe one hop, not the message: the proxy sets its own.
bool isHopHeader(const QByteArray &lowerName)
{
    // Called with lower-cased names; Content-Length is dropped because the proxy writes its own
    // from the body it actually sends.
    return lowerName == "host" || lowerName == "connection" || lowerName == "content-length" ||
           lowerName == "accept-encoding" || lowerName == "keep-alive" || lowerName == "transfer-encoding" ||
           lowerName == "te" || lowerName == "upgrade";
}

QByteArray statusLine(int status, const QByteArray &reason)
{
    // A missing reason falls back by status: 204 gives "HTTP/1.1 204 OK" and 502 gives "HTTP/1.1
    // 502 Error".
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' +
           (reason.isEmpty() ? QByteArray(status < 400 ? "OK" : "Error") : reason) + "\r\n";
}

} // namespace

QString LoopbackProxy::Request::line() const
{
    // Percent escapes are decoded, so "/r?filter=a%20%3E%201" reads "GET /r?filter=a > 1".
    return QString::fromLatin1(method) + u' ' + QUrl::fromPercentEncoding(target);
}

LoopbackProxy::LoopbackProxy(QUrl upstream, QObject *parent) : QObject(parent), m_upstream(std::move(upstream))
{
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackProxy::onNewConnection);
}

LoopbackProxy::~LoopbackProxy()
{
    // Nothing may call back into a proxy that is half gone: cut the open
    // exchanges loose first.
    m_server.close();
    // The accepted sockets are children of the server; cutting their connections to this stops
    // their readyRead and destroyed lambdas from reaching the proxy.
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>())
        socket->disconnect(this);
    for (QNetworkReply *reply : m_nam.findChildren<QNetworkReply *>()) {
        reply->disconnect(this);
        // Disconnected before the abort, so the finished handler cannot run against a proxy that
        // is being destroyed.
        reply->abort();
    }
}

bool LoopbackProxy::listen()
{
    // Port 0 lets the system choose a free port; url() reports the one it chose.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString LoopbackProxy::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

QStringList LoopbackProxy::requestsContaining(const QString &part) const
{
    // Matching is done on the decoded line, so `part` must be given unencoded.
    QStringList out;
    for (const Request &r : m_requests) {
        const QString line = r.line();
        if (line.contains(part))
            out << line;
    }
    return out;
}

void LoopbackProxy::onNewConnection()
{
    // A single signal can cover several waiting connections, so every one of them is drained.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        if (m_down) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The lambdas below hold the shared state, which keeps it alive for as long as the
        // socket's connections exist.
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] {
            if (!connection->socket)
                return;
            // A request may arrive over several reads; bytes pile up until a whole one is there.
            connection->buffer += connection->socket->readAll();
            processBuffer(connection);
        });
        // Once the socket is deleted, the QPointer becomes null, and every later step checks it
        // before writing.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A client that leaves (a closed realtime channel, say) ends the
        // forwarded request with it.
        connect(socket, &QObject::destroyed, this, [connection] {
            // Aborting makes the reply finish, and the finished handler then returns early because
            // the socket is already null.
            if (connection->reply)
                connection->reply->abort();
        });
    }
}

void LoopbackProxy::processBuffer(const std::shared_ptr<Connection> &connection)
{
    if (connection->busy || !connection->socket)
        return; // one request at a time per connection; the rest waits
    // The head ends at the first blank line; with no blank line yet, the proxy waits for more
    // bytes.
    const qsizetype headEnd = connection->buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    // The lines are split on newline and then trimmed, which also strips each trailing carriage
    // return.
    const QList<QByteArray> lines = connection->buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    // A request line without method, target and version cannot be handled, so the connection is
    // dropped.
    if (requestLine.size() < 3) {
        connection->socket->abort();
        return;
    }
    Request request;
    request.method = requestLine.at(0);
    request.target = requestLine.at(1);
    QList<QPair<QByteArray, QByteArray>> rawHeaders;
    // A request without Content-Length is taken to have an empty body.
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // Lines with no colon, or with a colon at the very start, are skipped.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        const QByteArray lower = name.toLower();
        if (lower == "content-length")
            contentLength = value.toLongLong();
        // The hash keeps the last value for each lower-case name, while rawHeaders keeps every
        // pair in its sent case for forwarding.
        request.headers.insert(lower, value);
        rawHeaders.append({name, value});
    }
    // For example, with headEnd 100 and a Content-Length of 20, 124 bytes are needed: the head,
    // the four bytes of CRLFCRLF, and the body.
    const qsizetype total = headEnd + 4 + contentLength;
    if (connection->buffer.size() < total)
        return; // the body is still coming
    request.body = connection->buffer.mid(headEnd + 4, contentLength);
    // Only the consumed bytes are removed; anything after them belongs to the next request on this
    // connection.
    connection->buffer.remove(0, total);
    connection->busy = true;
    handle(connection, request, rawHeaders);
}

LoopbackProxy::Rule *LoopbackProxy::matchingRule(const Request &request, const QString &decodedTarget)
{
    // Rules are tried in order, and each rule whose method and path match counts the request. Once
    // a rule fires the search stops, so later rules do not count that request. With fromMatch 2,
    // the first match passes on and the second and every later one fire.
    for (Rule &rule : m_rules) {
        if (!rule.method.isEmpty() && rule.method != request.method)
            continue;
        if (!decodedTarget.contains(rule.pathPart))
            continue;
        ++rule.matches;
        if (rule.matches >= rule.fromMatch)
            return &rule;
    }
    return nullptr;
}

void LoopbackProxy::handle(const std::shared_ptr<Connection> &connection, const Request &request,
                           const QList<QPair<QByteArray, QByteArray>> &rawHeaders)
{
    const QString line = request.line();
    // Recorded before any fault or down check, so cut and refused requests still show up in
    // requests().
    m_requests.append(request);
    Q_EMIT requestReceived(line);
    if (!connection->socket)
        return; // a slot of the signal above may have closed it

    if (m_down) {
        connection->socket->abort();
        return;
    }
    Rule *rule = matchingRule(request, QUrl::fromPercentEncoding(request.target));
    if (!rule) {
        forward(connection, request, rawHeaders, {});
        return;
    }
    // The flag is set before the fault is applied, so this request still gets its own fault and
    // only the following ones are refused.
    if (rule->thenDown)
        m_down = true;
    switch (rule->fault) {
    case Fault::Cut:
        connection->socket->abort();
        return;
    case Fault::Error500:
        respond(connection, line, 500, "application/json",
                R"({"status":500,"message":"Something went wrong while processing your request.","data":{}})");
        return;
    case Fault::NotFound:
        respond(connection, line, 404, "application/json",
                R"({"status":404,"message":"The requested resource wasn't found.","data":{}})");
        return;
    case Fault::Malformed:
        respond(connection, line, 200, "text/html", "<html><body>Bad gateway</body></html>");
        return;
    case Fault::Rewrite:
        forward(connection, request, rawHeaders, rule->rewrite);
        return;
    case Fault::Redirect:
        // A closed port of another origin: a client following it gets nowhere.
        respond(connection, line, 302, "text/html", "<html><body>Sign in to the network</body></html>",
                "Location: http://127.0.0.2:9/portal\r\n");
        return;
    case Fault::LoseAnswer:
        forward(connection, request, rawHeaders, {}, true);
        return;
    case Fault::Delay:
        // The request and headers are captured by value because the arguments die with this call.
        // If the client has left during the delay, nothing is forwarded. busy stays set meanwhile,
        // so later requests on this connection wait behind this one.
        QTimer::singleShot(rule->delayMs, this, [this, connection, request, rawHeaders] {
            if (connection->socket)
                forward(connection, request, rawHeaders, {});
        });
        return;
    }
}

void LoopbackProxy::forward(const std::shared_ptr<Connection> &connection, const Request &request,
                            const QList<QPair<QByteArray, QByteArray>> &rawHeaders,
                            std::function<QByteArray(const QByteArray &)> rewrite, bool loseAnswer)
{
    QNetworkRequest out(QUrl(m_upstream.toString() + QString::fromLatin1(request.target), QUrl::StrictMode));
    for (const auto &[name, value] : rawHeaders) {
        if (!isHopHeader(name.toLower()))
            out.setRawHeader(name, value);
    }
    // The body as the server wrote it, and its redirects passed on as they are.
    out.setRawHeader("Accept-Encoding", "identity");
    // A 3xx from the server is passed back to the client instead of being followed here.
    out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Cookies are the client's business: none kept or added on the way.
    out.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    out.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // HEAD by its own call: as a custom verb the answer's body is waited for.
    QNetworkReply *reply =
        request.method == "HEAD" ? m_nam.head(out) : m_nam.sendCustomRequest(out, request.method, request.body);
    // Kept so that a client which leaves can abort the request while it is in flight.
    connection->reply = reply;

    const QString line = request.line();
    const bool bodyless = request.method == "HEAD";
    // Without a rewrite the answer streams through as it comes: a length
    // when the server gave one, chunks when it did not (a realtime channel).
    struct Stream {
        // Whichever of readyRead or finished comes first writes the head; the flag keeps it from
        // being written twice.
        bool headSent = false;
        bool chunked = false;
        bool lost = false; // the server's answer is dropped once it is complete
    };
    auto stream = std::make_shared<Stream>();
    stream->lost = loseAnswer;
    auto sendHead = [reply, connection, stream, bodyless] {
        if (stream->headSent || !connection->socket)
            return;
        stream->headSent = true;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QByteArray head =
            statusLine(status, reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
        for (const auto &[name, value] : reply->rawHeaderPairs()) {
            if (!isHopHeader(name.toLower()))
                head += name + ": " + value + "\r\n";
        }
        // A known length is passed on as is. Otherwise the answer is chunked, except for HEAD, 204
        // and 304, which have no body to frame.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            head += "Content-Length: " + QByteArray::number(length.toLongLong()) + "\r\n";
        else if (!bodyless && status != 204 && status != 304) {
            head += "Transfer-Encoding: chunked\r\n";
            stream->chunked = true;
        }
        head += "Connection: keep-alive\r\n\r\n";
        connection->socket->write(head);
    };
    auto pass = [connection, stream](const QByteArray &data) {
        if (data.isEmpty() || !connection->socket)
            return;
        if (stream->chunked)
            connection->socket->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
        else
            connection->socket->write(data);
    };

    // A rewrite or a lost answer needs the whole body, so nothing is streamed and finished does
    // all the work.
    if (!rewrite && !loseAnswer) {
        connect(reply, &QNetworkReply::readyRead, this, [reply, sendHead, pass] {
            sendHead();
            pass(reply->readAll());
        });
    }
    connect(reply, &QNetworkReply::finished, this, [this, reply, connection, rewrite, line, sendHead, pass, stream] {
        // deleteLater is used because the handler runs inside the reply's own signal.
        reply->deleteLater();
        connection->reply = nullptr;
        if (!connection->socket)
            return;
        if (stream->lost) { // the server has carried it out; the client never hears
            connection->socket->abort();
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Status 0 means no HTTP answer came at all, so the client sees a dropped connection, as
        // if the server were gone.
        if (status == 0) { // the server itself did not answer
            connection->socket->abort();
            return;
        }
        if (rewrite) {
            // The rewritten body goes out with its own length through respond; of the server's
            // headers, only Content-Type survives.
            respond(connection, line, status, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                    rewrite(reply->readAll()));
            return;
        }
        const bool broken = reply->error() == QNetworkReply::RemoteHostClosedError ||
                            reply->error() == QNetworkReply::OperationCanceledError;
        sendHead();
        // When streaming, this sends only the bytes readyRead has not already passed on.
        pass(reply->readAll());
        if (broken) { // the server went away in the middle of the answer
            connection->socket->abort();
            return;
        }
        if (stream->chunked)
            connection->socket->write("0\r\n\r\n");
        // Only a complete answer counts, and finishing it lets the next buffered request on this
        // connection go ahead.
        finishExchange(connection, line);
    });
}

void LoopbackProxy::respond(const std::shared_ptr<Connection> &connection, const QString &line, int status,
                            const QByteArray &contentType, const QByteArray &body, const QByteArray &extraHeaders)
{
    if (!connection->socket)
        return;
    QByteArray head = statusLine(status, {});
    if (!contentType.isEmpty())
        head += "Content-Type: " + contentType + "\r\n";
    head += extraHeaders;
    // The length is always taken from the body actually sent, so the client reads exactly this
    // answer and the connection can be reused.
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n\r\n";
    connection->socket->write(head + body);
    finishExchange(connection, line);
}

void LoopbackProxy::finishExchange(const std::shared_ptr<Connection> &connection, const QString &line)
{
    ++m_answered;
    connection->busy = false;
    Q_EMIT answered(line);
    // Without this call, a request already sitting in the buffer would wait until more bytes
    // arrived to trigger readyRead.
    processBuffer(connection);
}
