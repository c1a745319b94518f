/*
 * Implements the fake push service's calls, each of which finishes at once without suspending.
 * Each call reads or updates the public fields the test set, and throws AppException when
 * failToken or failTopics is on. receive builds a RemoteMessage and emits messageReceived
 * directly, so connected slots have run by the time it returns.
 */
#include "support/fake_push.h"

#include "core/utils/app_exception.h"

QCoro::Task<void> FakePush::initialize()
{
    co_return;
}

QCoro::Task<std::optional<QString>> FakePush::getToken()
{
    // The throw happens inside the coroutine, so it reaches whoever awaits the task rather than
    // the caller of getToken.
    if (failToken)
        throw AppException(QStringLiteral("token service down"));
    std::optional<QString> copy = token; // g++ 12 moves a member named in co_return
    co_return copy;
}

QCoro::Task<void> FakePush::subscribeToTopic(const QString &topic)
{
    if (failTopics)
        throw AppException(QStringLiteral("topic service down"));
    // Subscribing twice appends the topic twice; there is no deduplication.
    topics << topic;
    co_return;
}

QCoro::Task<void> FakePush::unsubscribeFromTopic(const QString &topic)
{
    if (failTopics)
        throw AppException(QStringLiteral("topic service down"));
    // removeAll drops every copy, so a single unsubscribe undoes any number of subscribes.
    topics.removeAll(topic);
    co_return;
}

QCoro::Task<PushMessaging::Permission> FakePush::requestPermission()
{
    ++permissionRequests;
    // Copied to a local before co_return, for the same reason as the token.
    const Permission answer = permission;
    co_return answer;
}

QCoro::Task<std::optional<RemoteMessage>> FakePush::getInitialMessage()
{
    std::optional<RemoteMessage> message = initialMessage; // a copy, as above
    co_return message;
}

void FakePush::receive(const QString &title, const QString &body, const QVariantMap &data)
{
    RemoteMessage message;
    // Only a null string leaves the field unset; an empty but non-null string still sets it.
    if (!title.isNull())
        message.title = title;
    if (!body.isNull())
        message.body = body;
    message.data = data;
    Q_EMIT messageReceived(message);
}
