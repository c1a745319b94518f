#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

// A small HTTP proxy on the loopback interface, between the client under
// test and a real server, for the faults the real server cannot be told to
// make: a connection cut as if the server had stopped, an error answer, a
// body that is not JSON, or an answer whose JSON is rewritten. Everything
// else is passed through unchanged. Every request target it sees is kept,
// percent-decoded, in requests().
class FaultProxy : public QObject
{
    Q_OBJECT
public:
    enum class Fault {
        Cut,       // close the connection without an answer
        Error500,  // answer 500 with PocketBase's error JSON
        Malformed, // answer 200 with a body that is not JSON
        Rewrite,   // pass through, then rewrite the answer's body
        NotFound,  // answer 404, as a server without that route does
    };

    struct Rule {
        QString pathPart;  // applies to request targets containing this text
        int fromMatch = 1; // ... from the n-th such request on
        Fault fault = Fault::Cut;
        bool thenDown = false; // after firing, refuse every request (server stopped)
        std::function<QByteArray(const QByteArray &)> rewrite;
        int matches = 0;
    };

    explicit FaultProxy(QUrl upstream, QObject *parent = nullptr);

    bool listen();
    QString url() const;

    void addRule(Rule rule) { m_rules.append(std::move(rule)); }
    void clearRules() { m_rules.clear(); }
    // While down, every connection is closed at once: the server looks gone.
    void setDown(bool down) { m_down = down; }
    bool isDown() const { return m_down; }

    // "GET /api/collections/x/records?page=1&filter=updated > \"...\"", in order.
    const QStringList &requests() const { return m_requests; }
    QStringList requestsContaining(const QString &part) const;
    void clearRequests() { m_requests.clear(); }

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;
        bool busy = false;
    };

    void onNewConnection();
    void processBuffer(Connection *connection);
    void handle(Connection *connection, const QByteArray &method, const QByteArray &target,
                const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body);
    void respond(Connection *connection, int status, const QByteArray &contentType, const QByteArray &body);
    Rule *matchingRule(const QString &target);

    QUrl m_upstream;
    QTcpServer m_server;
    QNetworkAccessManager m_nam;
    QList<Rule> m_rules;
    bool m_down = false;
    QStringList m_requests;
};
