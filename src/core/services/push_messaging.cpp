/*
 * Keeps the process-wide push messaging service: a replacement registered through `setInstance`,
 * or else a lazily created fallback that reports push messages as unavailable. The fallback's
 * calls either throw at initialization or complete with empty answers.
 */
#include "core/services/push_messaging.h"

#include "core/utils/app_exception.h"

#include <QCoreApplication>
#include <QPointer>

namespace
{

QPointer<PushMessaging> &replacement()
{
    // A guarded pointer, so a replacement that gets destroyed clears itself and `instance()`
    // returns the fallback again.
    static QPointer<PushMessaging> service;
    return service;
}

} // namespace

PushMessaging &PushMessaging::instance()
{
    if (PushMessaging *service = replacement().data())
        return *service;
    // Created once, on the first call made without a replacement, and owned by the application
    // object.
    static UnavailablePushMessaging *fallback = new UnavailablePushMessaging(QCoreApplication::instance());
    return *fallback;
}

void PushMessaging::setInstance(PushMessaging *service)
{
    replacement() = service;
}

QCoro::Task<void> UnavailablePushMessaging::initialize()
{
    // Initialization always fails with `UnavailableMessage`; the `co_return` below makes this
    // function a coroutine.
    throw AppException(QString::fromLatin1(UnavailableMessage));
    co_return;
}

QCoro::Task<std::optional<QString>> UnavailablePushMessaging::getToken()
{
    co_return std::nullopt;
}

QCoro::Task<void> UnavailablePushMessaging::subscribeToTopic(const QString &)
{
    co_return;
}

QCoro::Task<void> UnavailablePushMessaging::unsubscribeFromTopic(const QString &)
{
    co_return;
}

QCoro::Task<PushMessaging::Permission> UnavailablePushMessaging::requestPermission()
{
    co_return Permission::notDetermined;
}

QCoro::Task<std::optional<RemoteMessage>> UnavailablePushMessaging::getInitialMessage()
{
    co_return std::nullopt;
}
