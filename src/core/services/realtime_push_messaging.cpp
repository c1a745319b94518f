/*
 * Delivers push messages from the server's realtime channel: records of `Collection` whose `topic`
 * is one of the subscribed topics. It keeps one server-sent-event stream open, parses it in
 * `onReadyRead`, and on the connect event posts a subscription and then catches up with what was
 * created since `m_lastCreated`. Lost connections are retried with doubling delays. `m_generation`
 * counts connections so that results of an older connection are dropped, and a bounded id set
 * keeps catch-up and live events from delivering one record twice.
 */
#include "core/services/realtime_push_messaging.h"

#include "core/network/pb_filter.h"
#include "core/network/pocketbase_client.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

#include <QCoroNetworkReply>

#include <memory>

namespace
{

// Number of delivered ids kept for de-duplication.
constexpr int SeenLimit = 2000;
// Page size of the catch-up query.
constexpr int CatchUpBatch = 200;

QString serverNow()
{
    // `m_lastCreated` is compared as text, so this must use the same fixed-width UTC layout as the
    // records' `created` values to order correctly.
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz'Z'"));
}

} // namespace

RealtimePushMessaging::RealtimePushMessaging(PocketBaseClient *client, QObject *parent)
    : PushMessaging(parent), m_client(client), m_nam(new QNetworkAccessManager(this))
{
    m_reconnectTimer.setSingleShot(true);
    // Each reconnect attempt is one timer shot that reopens the stream.
    connect(&m_reconnectTimer, &QTimer::timeout, this, &RealtimePushMessaging::openStream);
}

RealtimePushMessaging::~RealtimePushMessaging()
{
    closeStream();
}

void RealtimePushMessaging::setReconnectDelays(int firstMs, int maxMs)
{
    // Delays are kept at least 1 ms, and the maximum is never below the first: (0, 0) gives 1 and
    // 1.
    m_firstDelayMs = qMax(1, firstMs);
    m_maxDelayMs = qMax(m_firstDelayMs, maxMs);
    // The next reconnect starts again from the first delay.
    m_delayMs = m_firstDelayMs;
}

QCoro::Task<bool> RealtimePushMessaging::serverReachable(PocketBaseClient *client, int timeoutMs)
{
    if (!client)
        co_return false;
    QUrl url = client->baseUrl();
    // Trailing slashes are dropped first, so a base path "/pb/" gives "/pb/api/health".
    url.setPath(url.path().replace(QRegularExpression(QStringLiteral("/+$")), QString()) +
                QStringLiteral("/api/health"));
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // The reply is deleted when the coroutine ends.
    std::unique_ptr<QNetworkReply> reply(client->networkAccessManager()->get(request));
    co_await qCoro(reply.get()).waitForFinished();
    // Reachable only when the request succeeded with HTTP status 200.
    co_return reply->error() == QNetworkReply::NoError &&
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

QCoro::Task<bool> RealtimePushMessaging::installForStartUp(PocketBaseClient *client, QObject *owner)
{
    try {
        // Replaces the default only when the server answers. Otherwise the default's `initialize`
        // throws, and this returns false.
        if (client && co_await serverReachable(client))
            PushMessaging::setInstance(new RealtimePushMessaging(client, owner));
        co_await PushMessaging::instance().initialize();
        TLOG << "Push messaging available (server realtime channel)";
        co_return true;
    } catch (const std::exception &e) {
        TLOG << "Firebase initialization error: " << e.what();
        co_return false;
    }
}

QCoro::Task<void> RealtimePushMessaging::initialize()
{
    // Checks reachability again; initialization fails without the server.
    const bool reachable = co_await serverReachable(m_client);
    if (!reachable)
        throw AppException(QStringLiteral("the server does not answer, push messages are unavailable"));
}

QCoro::Task<std::optional<QString>> RealtimePushMessaging::getToken()
{
    co_return std::nullopt;
}

QCoro::Task<PushMessaging::Permission> RealtimePushMessaging::requestPermission()
{
    co_return Permission::authorized;
}

QCoro::Task<std::optional<RemoteMessage>> RealtimePushMessaging::getInitialMessage()
{
    co_return std::nullopt;
}

QCoro::Task<void> RealtimePushMessaging::subscribeToTopic(const QString &topic)
{
    // Empty or duplicate topics are ignored; the name is added before the await, so a second call
    // for it while this one waits returns at once.
    const QString name = topic.trimmed();
    if (name.isEmpty() || m_topics.contains(name))
        co_return;
    m_topics.append(name);
    // A new topic starts at its newest message: what was sent before the
    // subscription is not delivered.
    QPointer<RealtimePushMessaging> self(this);
    co_await resetBaseline();
    // Stops when this object is destroyed or the topic was removed while the baseline was being
    // read.
    if (!self || !m_topics.contains(name))
        co_return;
    // The stream opens only when none exists and no reconnect is pending. A stream that is still
    // connecting picks up the new topic when its catch-up reads `topicFilter()`.
    if (!m_stream && !m_reconnectTimer.isActive())
        openStream();
    else if (m_subscribed) {
        // subscribe again under the current session
        closeStream();
        // Reconnecting runs a catch-up whose filter includes the new topic.
        openStream();
    }
}

QCoro::Task<void> RealtimePushMessaging::unsubscribeFromTopic(const QString &topic)
{
    m_topics.removeAll(topic.trimmed());
    // With no topics left, no connection is kept, and the baseline is cleared so the next
    // subscription starts from its own newest message.
    if (m_topics.isEmpty()) {
        m_reconnectTimer.stop();
        closeStream();
        m_lastCreated.clear();
    }
    co_return;
}

QCoro::Task<void> RealtimePushMessaging::resetBaseline()
{
    QString newest;
    try {
        PbListOptions options;
        options.filter = topicFilter();
        // Newest first, one record, so the query returns the newest matching message.
        options.sort = QStringLiteral("-created");
        options.fields = QStringLiteral("id,created");
        options.skipTotal = true;
        const PbListResult page = co_await m_client->getList(QString::fromLatin1(Collection), 1, 1, options);
        if (!page.items.isEmpty()) {
            newest = page.items.first().value(QStringLiteral("created")).toString();
            // Remembering its id keeps the catch-up's ">=" query from delivering this message.
            remember(page.items.first().value(QStringLiteral("id")).toString());
        }
    } catch (const std::exception &e) {
        TLOG << "Push messages: newest message not read, starting from now: " << e.what();
        // Without an answer, the current time is the baseline.
        newest = serverNow();
    }
    // The baseline only moves forward.
    if (newest > m_lastCreated)
        m_lastCreated = newest;
}

QString RealtimePushMessaging::topicFilter() const
{
    QStringList parts;
    QVariantMap params;
    // Each topic becomes a named placeholder t0, t1, …; the values go to `pbFilter` as parameters
    // instead of being written into the text.
    for (int i = 0; i < m_topics.size(); ++i) {
        const QString key = QStringLiteral("t%1").arg(i);
        parts << QStringLiteral("topic = {:%1}").arg(key);
        params.insert(key, m_topics.at(i));
    }
    if (parts.isEmpty())
        return QStringLiteral("id = \"\""); // nothing
    return pbFilter(u'(' + parts.join(QStringLiteral(" || ")) + u')', params);
}

void RealtimePushMessaging::openStream()
{
    // Nothing to do without topics or while a stream is already open.
    if (m_topics.isEmpty() || m_stream)
        return;
    // A new connection number, so late results of the previous connection are ignored.
    ++m_generation;
    QUrl url = m_client->baseUrl();
    url.setPath(url.path().replace(QRegularExpression(QStringLiteral("/+$")), QString()) +
                QStringLiteral("/api/realtime"));
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/event-stream");
    request.setRawHeader("Cache-Control", "no-cache");
    request.setTransferTimeout(0); // the stream stays open
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // The parser state starts empty for each connection.
    m_buffer.clear();
    m_eventName.clear();
    m_eventData.clear();
    QNetworkReply *reply = m_nam->get(request);
    m_stream = reply;
    connect(reply, &QNetworkReply::readyRead, this, &RealtimePushMessaging::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onStreamFinished(reply); });
}

void RealtimePushMessaging::closeStream()
{
    // Invalidates any subscription still in flight for this connection.
    ++m_generation;
    if (QNetworkReply *reply = m_stream.data()) {
        // Cleared and disconnected before `abort()`, since the abort emits `finished`; without
        // this, `onStreamFinished` would schedule a reconnect.
        m_stream.clear();
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    setSubscribed(false);
}

void RealtimePushMessaging::onStreamFinished(QNetworkReply *reply)
{
    // Every finished reply is freed, but only the current stream's end triggers a reconnect.
    reply->deleteLater();
    if (reply != m_stream.data())
        return;
    m_stream.clear();
    ++m_generation;
    TLOG << "Push messages: connection lost (" << reply->errorString() << ")";
    setSubscribed(false);
    scheduleReconnect();
}

void RealtimePushMessaging::scheduleReconnect()
{
    // At most one pending reconnect; none when there are no topics.
    if (m_topics.isEmpty() || m_reconnectTimer.isActive())
        return;
    m_reconnectTimer.start(m_delayMs);
    // Doubles up to the maximum: with 1000 and 8000 the waits are 1000, 2000, 4000, 8000, 8000. A
    // successful subscription resets this.
    m_delayMs = qMin(m_delayMs * 2, m_maxDelayMs);
}

void RealtimePushMessaging::setSubscribed(bool subscribed)
{
    // `connectionChanged` fires only on a real change.
    if (m_subscribed == subscribed)
        return;
    m_subscribed = subscribed;
    Q_EMIT connectionChanged(subscribed);
}

void RealtimePushMessaging::onReadyRead()
{
    QNetworkReply *reply = m_stream.data();
    if (!reply)
        return;
    // The buffer keeps an incomplete last line until more bytes arrive.
    m_buffer += reply->readAll();
    // Server-sent events: "field: value" lines, an empty line ends an event.
    qsizetype start = 0;
    while (true) {
        const qsizetype end = m_buffer.indexOf('\n', start);
        if (end < 0)
            break;
        QByteArray line = m_buffer.mid(start, end - start);
        start = end + 1;
        // Accepts both "\n" and "\r\n" line ends.
        if (line.endsWith('\r'))
            line.chop(1);
        // An empty line ends the event; an event with neither name nor data is dropped.
        if (line.isEmpty()) {
            if (!m_eventData.isEmpty() || !m_eventName.isEmpty())
                dispatchEvent(m_eventName, m_eventData);
            m_eventName.clear();
            m_eventData.clear();
            continue;
        }
        // Lines starting with ':' are comments.
        if (line.startsWith(':'))
            continue;
        const qsizetype colon = line.indexOf(':');
        // A line without a colon is a field name with an empty value, and one leading space of the
        // value is dropped.
        const QByteArray field = colon < 0 ? line : line.left(colon);
        QByteArray value = colon < 0 ? QByteArray() : line.mid(colon + 1);
        if (value.startsWith(' '))
            value.remove(0, 1);
        if (field == "event") {
            m_eventName = value;
        } else if (field == "data") {
            // Several data lines join with newlines: "data: a" and "data: b" give "a\nb".
            if (!m_eventData.isEmpty())
                m_eventData += '\n';
            m_eventData += value;
        }
    }
    // Only the consumed lines are removed.
    m_buffer.remove(0, start);
}

void RealtimePushMessaging::dispatchEvent(const QByteArray &event, const QByteArray &data)
{
    // Data that is not a JSON object gives an empty payload.
    const QJsonObject payload = QJsonDocument::fromJson(data).object();
    if (event == "PB_CONNECT") {
        const QString clientId = payload.value(QStringLiteral("clientId")).toString();
        // Bound to the connection that was current when the event arrived.
        if (!clientId.isEmpty())
            subscribeAndCatchUp(clientId, m_generation);
        return;
    }
    // Only create events of the collection are delivered; updates and deletes are skipped.
    if (!event.startsWith(Collection))
        return;
    if (payload.value(QStringLiteral("action")).toString() != QLatin1String("create"))
        return;
    deliver(payload.value(QStringLiteral("record")).toObject());
}

QCoro::Task<void> RealtimePushMessaging::subscribeAndCatchUp(QString clientId, quint64 generation)
{
    QPointer<RealtimePushMessaging> self(this);
    try {
        QJsonObject body;
        body.insert(QStringLiteral("clientId"), clientId);
        // The server subscription covers the whole collection; `deliver` filters by topic.
        body.insert(QStringLiteral("subscriptions"),
                    QJsonArray{QString::fromLatin1(Collection) + QStringLiteral("/*")});
        const QString path = QStringLiteral("/api/realtime");
        const QByteArray method = "POST";
        co_await m_client->send(method, path, body);
        // After each await, the results of a connection that has since closed or been replaced are
        // dropped.
        if (!self || generation != m_generation)
            co_return;
        setSubscribed(true);
        // A working connection resets the reconnect backoff.
        m_delayMs = m_firstDelayMs;
        TLOG << "Push messages: connected, topics " << m_topics.join(QStringLiteral(", "));

        // What was created while the stream was down (or before it first
        // came up). ">=" with the de-duplication by id: two messages of the
        // same millisecond are both fetched.
        PbListOptions options;
        options.filter = topicFilter();
        if (!m_lastCreated.isEmpty())
            options.filter +=
                pbFilter(QStringLiteral(" && created >= {:since}"), {{QStringLiteral("since"), m_lastCreated}});
        // Oldest first, ties by id, so `m_lastCreated` advances in order.
        options.sort = QStringLiteral("created,id");
        const QList<QJsonObject> missed =
            co_await m_client->getFullList(QString::fromLatin1(Collection), options, CatchUpBatch);
        if (!self || generation != m_generation)
            co_return;
        // Records already seen are skipped inside `deliver`.
        for (const QJsonObject &record : missed)
            deliver(record);
    } catch (const std::exception &e) {
        // A failure of an outdated connection is ignored; only the current one is restarted.
        if (!self || generation != m_generation)
            co_return;
        TLOG << "Push messages: subscription failed: " << e.what();
        // Start over with a new connection.
        closeStream();
        scheduleReconnect();
    }
}

void RealtimePushMessaging::remember(const QString &id)
{
    if (id.isEmpty() || m_seen.contains(id))
        return;
    m_seen.insert(id);
    m_seenOrder.enqueue(id);
    // Evicts oldest ids first, keeping at most `SeenLimit`.
    while (m_seenOrder.size() > SeenLimit)
        m_seen.remove(m_seenOrder.dequeue());
}

void RealtimePushMessaging::deliver(const QJsonObject &record)
{
    const QString id = record.value(QStringLiteral("id")).toString();
    const QString topic = record.value(QStringLiteral("topic")).toString();
    // Needs an id, a subscribed topic and an id not delivered before.
    if (id.isEmpty() || !m_topics.contains(topic) || m_seen.contains(id))
        return;
    remember(id);
    const QString created = record.value(QStringLiteral("created")).toString();
    // Advances the catch-up point for the next reconnection.
    if (created > m_lastCreated)
        m_lastCreated = created;

    RemoteMessage message;
    message.messageId = id;
    const QString title = record.value(QStringLiteral("title")).toString();
    const QString body = record.value(QStringLiteral("body")).toString();
    // An empty title or body stays absent in the message.
    if (!title.isEmpty())
        message.title = title;
    if (!body.isEmpty())
        message.body = body;
    message.data = record.value(QStringLiteral("data")).toObject().toVariantMap();
    Q_EMIT messageReceived(message);
}
