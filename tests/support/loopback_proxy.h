#pragma once

// A small HTTP proxy on the loopback interface, between the client under
// test and a real server. By default it forwards every request unchanged and
// streams the server's answer back (a realtime channel stays open through
// it). On top of that it
//   - records every request as the client sent it (method, target, headers
//     in lower case, body), so tests can see what went over the wire and
//     count it;
//   - makes the faults the real server cannot be told to make, chosen by
//     rules: a connection cut as if the server had stopped, an error answer,
//     a body that is not JSON, a 404 as from a server without that route, a
//     redirect elsewhere as from a captive portal, the server's answer with
//     its JSON rewritten, a request held back before it is forwarded
//     (answers that overtake each other), or a request the server carries
//     out whose answer never reaches the client (a timeout after the save);
//   - can play a server that is gone (every connection closed at once).
//
//   LoopbackProxy proxy(QUrl(server.url()));
//   QVERIFY(proxy.listen());
//   proxy.addRule({QStringLiteral("/fit_foto/records"), 1, LoopbackProxy::Fault::Error500});
//   ... client under test talks to proxy.url() ...
//   QCOMPARE(proxy.requestsContaining(QStringLiteral("fit_foto")).size(), 1);

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkReply;
class QTcpSocket;

class LoopbackProxy : public QObject
{
    Q_OBJECT
public:
    enum class Fault {
        Cut,        // close the connection without an answer
        Error500,   // answer 500 with PocketBase's error JSON
        Malformed,  // answer 200 with a body that is not JSON
        Rewrite,    // pass through, then rewrite the answer's body
        NotFound,   // answer 404, as a server without that route does
        Redirect,   // answer 302 to another address, as a captive portal does
        Delay,      // forward it after `delayMs`
        LoseAnswer, // forward it, wait for the server's whole answer, then
                    // close the connection without passing it on
    };

    struct Rule {
        QString pathPart;  // applies to request targets (percent-decoded) containing this text
        int fromMatch = 1; // ... from the n-th such request on
        Fault fault = Fault::Cut;
        bool thenDown = false; // after firing, refuse every request (server stopped)
        std::function<QByteArray(const QByteArray &)> rewrite = {};
        QByteArray method = {}; // only requests with this method; empty: any
        int matches = 0;
        int delayMs = 0; // Delay: how long the request is held
    };

    struct Request {
        QByteArray method;
        QByteArray target;                     // path and query as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        // "GET /api/collections/x/records?page=1&filter=updated > \"...\"":
        // the method and the percent-decoded target.
        QString line() const;
    };

    explicit LoopbackProxy(QUrl upstream, QObject *parent = nullptr);
    ~LoopbackProxy() override;

    bool listen();
    QString url() const; // http://127.0.0.1:PORT

    void addRule(Rule rule) { m_rules.append(std::move(rule)); }
    void clearRules() { m_rules.clear(); }
    // While down, every connection is closed at once: the server looks gone.
    void setDown(bool down) { m_down = down; }
    bool isDown() const { return m_down; }

    // Every request seen, in the order they arrived.
    const QList<Request> &requests() const { return m_requests; }
    // The lines (see Request::line) of the requests whose line contains `part`.
    QStringList requestsContaining(const QString &part) const;
    void clearRequests() { m_requests.clear(); }

    // Answers sent back in full (a fault's answer included; a cut or a
    // stream the client left does not count).
    int answeredCount() const { return m_answered; }

Q_SIGNALS:
    // A whole request arrived and was recorded (before it is forwarded).
    void requestReceived(const QString &line);
    // The answer to the request with this line has been written completely.
    void answered(const QString &line);

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QPointer<QNetworkReply> reply; // the forwarded request in flight
        QByteArray buffer;
        bool busy = false;
    };

    void onNewConnection();
    void processBuffer(const std::shared_ptr<Connection> &connection);
    void handle(const std::shared_ptr<Connection> &connection, const Request &request,
                const QList<QPair<QByteArray, QByteArray>> &rawHeaders);
    void forward(const std::shared_ptr<Connection> &connection, const Request &request,
                 const QList<QPair<QByteArray, QByteArray>> &rawHeaders,
                 std::function<QByteArray(const QByteArray &)> rewrite, bool loseAnswer = false);
    void respond(const std::shared_ptr<Connection> &connection, const QString &line, int status,
                 const QByteArray &contentType, const QByteArray &body, const QByteArray &extraHeaders = {});
    void finishExchange(const std::shared_ptr<Connection> &connection, const QString &line);
    Rule *matchingRule(const Request &request, const QString &decodedTarget);

    QUrl m_upstream;
    QTcpServer m_server;
    QNetworkAccessManager m_nam;
    QList<Rule> m_rules;
    bool m_down = false;
    QList<Request> m_requests;
    int m_answered = 0;
};
