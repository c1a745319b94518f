#pragma once

// A loopback HTTP proxy between the client and the real test server, for the
// faults the server cannot be told to make: it forwards every request and can
// answer one itself (a 500, say) or change the server's answer (a record
// with a member missing). The server behind it stays real.

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <optional>

class QTcpSocket;

class RewritingProxy : public QObject
{
    Q_OBJECT
public:
    struct Answer {
        int status = 200;
        QByteArray body;
    };
    // Called before forwarding: an answer here is sent instead.
    using Intercept = std::function<std::optional<Answer>(const QByteArray &method, const QUrl &url)>;
    // Called with the server's answer; may change status and body.
    using Rewrite = std::function<void(const QByteArray &method, const QUrl &url, Answer &answer)>;

    explicit RewritingProxy(QUrl upstream, QObject *parent = nullptr);

    bool listen();
    QUrl url() const;

    Intercept intercept;
    Rewrite rewrite;

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const Answer &answer);

    QUrl m_upstream;
    QTcpServer m_server;
    QNetworkAccessManager m_nam;
};
