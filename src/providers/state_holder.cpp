/*
 * Shared failure and loading handling for the state holders: turns exceptions into display text,
 * tells access refusals apart, and wraps a load or a write followed by a reload with the loading
 * flag, the error state and notify().
 */
#include "providers/state_holder.h"

#include "core/network/access_refused.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"

#include <optional>

bool StateHolder::isRefusal(const std::exception &e)
{
    // A refusal is recognised only by its dynamic type.
    return dynamic_cast<const AccessRefused *>(&e) != nullptr;
}

QString StateHolder::failureText(const std::exception &e)
{
    // A refusal's own message is passed on as is, without the AppException formatting other
    // failures get.
    if (isRefusal(e))
        return static_cast<const AccessRefused &>(e).message();
    const auto *app = dynamic_cast<const AppException *>(&e);
    QString message = app ? app->message() : QString::fromUtf8(e.what());
    // A failure always says that something failed, even without words of
    // its own.
    if (message.trimmed().isEmpty())
        message = QStringLiteral("failed without a message");
    // Every other failure is formatted through AppException::toString, whatever type was thrown.
    return AppException(message).toString();
}

QCoro::Task<void> StateHolder::runLoad(const std::function<QCoro::Task<void>()> &load, QString failurePrefix)
{
    setLoading(true);
    // The error is cleared when a load starts but not before a write, so an old error stays until
    // a write fails or a load begins.
    clearErrorText();
    notify();

    std::optional<QString> failure;
    bool refused = false;
    try {
        co_await load();
        // touch() runs only after a successful load.
        touch();
    } catch (const std::exception &e) {
        refused = isRefusal(e);
        // Only non-refusals are prefixed, giving for example "Failed to load OPT targets: "
        // followed by the failure text.
        failure = refused ? failureText(e) : failurePrefix + failureText(e);
    }
    if (failure) {
        setError(*failure, refused);
        TLOG << *failure;
    }
    setLoading(false);
    notify();
}

QCoro::Task<bool> StateHolder::runWriteAndReload(std::function<QCoro::Task<void>()> write,
                                                 std::function<QCoro::Task<void>()> reload)
{
    setLoading(true);
    notify();

    std::optional<QString> failure;
    bool refused = false;
    try {
        co_await write();
        // The reload runs only after the write succeeded; a failing reload still yields false,
        // even though the write was stored.
        co_await reload();
    } catch (const std::exception &e) {
        refused = isRefusal(e);
        failure = failureText(e);
    }
    if (failure) {
        setError(*failure, refused);
        notify();
    }
    setLoading(false);
    notify();
    co_return !failure.has_value();
}
