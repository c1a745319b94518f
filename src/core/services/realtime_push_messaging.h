#pragma once

#include "core/services/push_messaging.h"

#include <QByteArray>
#include <QJsonObject>
#include <QPointer>
#include <QQueue>
#include <QSet>
#include <QStringList>
#include <QTimer>

class PocketBaseClient;
class QNetworkAccessManager;
class QNetworkReply;

// Push messages over the server's realtime channel: records of the
// `push_messages` collection, one topic ("role_{role}") each, read under
// the signed-in account's rules.
//
// While at least one topic is subscribed, one server-sent event stream
// (GET /api/realtime) stays open. On every connect the client id it
// announces is subscribed to the collection with the session's auth
// header, then the messages created since the last one seen are fetched
// with a list request, so that nothing sent while the stream was down is
// lost. A dropped stream is reopened with a growing delay. Every message is
// delivered once through messageReceived() (messages are told apart by
// record id), and only when its topic is one of the subscribed topics.
class RealtimePushMessaging : public PushMessaging
{
    Q_OBJECT
public:
    static constexpr const char *Collection = "push_messages";

    // `client` is not owned and must outlive this object.
    explicit RealtimePushMessaging(PocketBaseClient *client, QObject *parent = nullptr);
    ~RealtimePushMessaging() override;

    // Whether the server answers its health check within `timeoutMs`.
    static QCoro::Task<bool> serverReachable(PocketBaseClient *client, int timeoutMs = 3000);

    // Start-up's choice of the process-wide push service: this one, owned
    // by `owner`, when `client` is set and its server answers, else the
    // "unavailable" one. Initialises the chosen service and logs the outcome:
    // "Push messaging available (server realtime channel)" or
    // "Firebase initialization error: {failure}". True when available.
    static QCoro::Task<bool> installForStartUp(PocketBaseClient *client, QObject *owner);

    bool isAvailable() const override { return true; }
    // Throws AppException when the server does not answer.
    QCoro::Task<void> initialize() override;
    // There is no device token: messages go to topics only.
    QCoro::Task<std::optional<QString>> getToken() override;
    QCoro::Task<void> subscribeToTopic(const QString &topic) override;
    QCoro::Task<void> unsubscribeFromTopic(const QString &topic) override;
    // A desktop needs no permission to show notifications.
    QCoro::Task<Permission> requestPermission() override;
    QCoro::Task<std::optional<RemoteMessage>> getInitialMessage() override;

    QStringList topics() const { return m_topics; }
    // True while the stream is open and subscribed on the server.
    bool isConnected() const { return m_subscribed; }
    // Delay before the first reconnect attempt, doubled after each failed
    // one up to `maxMs`.
    void setReconnectDelays(int firstMs, int maxMs);

Q_SIGNALS:
    // The stream is subscribed (true) or was lost (false).
    void connectionChanged(bool connected);

private:
    void openStream();
    void closeStream();
    void onReadyRead();
    void onStreamFinished(QNetworkReply *reply);
    void dispatchEvent(const QByteArray &event, const QByteArray &data);
    void scheduleReconnect();
    void setSubscribed(bool subscribed);
    QCoro::Task<void> subscribeAndCatchUp(QString clientId, quint64 generation);
    QCoro::Task<void> resetBaseline();
    QString topicFilter() const;
    void deliver(const QJsonObject &record);
    void remember(const QString &id);

    PocketBaseClient *m_client = nullptr;
    QNetworkAccessManager *m_nam = nullptr;
    QPointer<QNetworkReply> m_stream;
    QByteArray m_buffer;
    QByteArray m_eventName;
    QByteArray m_eventData;
    quint64 m_generation = 0; // bumped by every open and close of the stream
    bool m_subscribed = false;

    QStringList m_topics;
    // The newest `created` seen on the subscribed topics (server text form,
    // compared as text like the server does); empty: none yet.
    QString m_lastCreated;
    QSet<QString> m_seen;
    QQueue<QString> m_seenOrder; // oldest first, to bound m_seen

    QTimer m_reconnectTimer;
    int m_firstDelayMs = 500;
    int m_maxDelayMs = 30000;
    int m_delayMs = 500;
};
