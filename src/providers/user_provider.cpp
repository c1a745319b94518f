/*
 * Holds the user list read page by page from UserRepository, with its total count and whether more
 * pages exist, and creates users. Each list request takes a new number, so an older answer that
 * arrives late is dropped once a newer request has started. A SyncService change refreshes only
 * the total count, until dispose() disconnects it.
 */
#include "providers/user_provider.h"

#include "core/network/sync_service.h"
#include "core/utils/app_log.h"
#include "data/repositories/base/user_repository.h"

#include <exception>

UserProvider::UserProvider(UserRepository &repository, SyncService &syncService, QObject *parent)
    : StateHolder(parent), m_repository(repository), m_syncService(&syncService)
{
    connect(&syncService, &SyncService::changed, this, &UserProvider::_onSyncChanged);
}

QCoro::Task<void> UserProvider::fetchUsersPaginated(int page, int perPage, QString filter)
{
    // The counter grows on every call, and this number is compared with it after the await.
    const quint64 request = ++m_listRequest;
    setLoading(true);
    clearErrorText();
    notify();

    std::optional<QString> failure;
    try {
        PaginatedUsersResult result = co_await m_repository.getUsersPaginated(filter, page, perPage);
        // An overtaken request changes nothing, not even loading or the error, because the newer
        // request will set them.
        if (request != m_listRequest)
            co_return; // overtaken: the newer request owns the list and the flags
        // Page 1 replaces the list and later pages are appended; pages 1 and 2 of 20 users each
        // give 40.
        if (page == 1)
            m_users = std::move(result.users);
        else
            m_users.append(result.users);
        touch();
        set(m_hasMore, result.hasMore);
        set(m_totalItems, result.totalItems);
    } catch (const std::exception &e) {
        failure = failureText(e);
    }
    if (request != m_listRequest)
        co_return;
    if (failure)
        setError(*failure);
    setLoading(false);
    notify();
}

QCoro::Task<void> UserProvider::refreshTotalItems()
{
    try {
        // One item per page is enough because only totalItems is read; the list is not touched.
        const PaginatedUsersResult result = co_await m_repository.getUsersPaginated(QString(), 1, 1);
        if (result.totalItems != m_totalItems) {
            set(m_totalItems, result.totalItems);
            notify();
        }
    } catch (const std::exception &e) {
        // A failure is only logged and leaves error() as it was.
        TLOG << "UserProvider: user count not refreshed: " << failureText(e);
    }
}

QCoro::Task<UserModel> UserProvider::createUser(QJsonObject data)
{
    setLoading(true);
    clearErrorText();
    notify();

    std::exception_ptr failure;
    UserModel created;
    try {
        created = co_await m_repository.createUser(data);
        // The new user goes to the front and the count grows by one, with no reload.
        m_users.prepend(created);
        touch();
        set(m_totalItems, m_totalItems + 1);
    } catch (const std::exception &e) {
        // The exception is kept so loading can end and listeners hear it before it is rethrown;
        // unlike the list load, this call throws to its caller.
        failure = std::current_exception();
        setError(failureText(e));
    }
    setLoading(false);
    notify();
    if (failure)
        std::rethrow_exception(failure);
    co_return created;
}

void UserProvider::dispose()
{
    if (m_isDisposed)
        return;
    m_isDisposed = true;
    if (m_syncService)
        disconnect(m_syncService, nullptr, this, nullptr);
}

void UserProvider::_onSyncChanged()
{
    // A call after dispose() does nothing.
    if (m_isDisposed)
        return;
    // Not awaited: only the count, the list stays as it is.
    refreshTotalItems();
}
