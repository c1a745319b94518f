#pragma once

#include "data/models/user_model.h"
#include "providers/state_holder.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

class SyncService;
class UserRepository;

// A paged list of user accounts for the user administration and the
// dashboard's user count. After every successful synchronisation run it
// asks for page 1 with one user a page, only to refresh totalItems: the
// list itself stays as it is (an open users page keeps its rows).
//
// The latest list request wins: the answer of a request that a newer one
// has overtaken is dropped, whichever arrives last, and isLoading stays set
// until the newest one has answered.
class UserProvider : public StateHolder
{
    Q_OBJECT
public:
    UserProvider(UserRepository &repository, SyncService &syncService, QObject *parent = nullptr);

    const QList<UserModel> &users() const { return m_users; }
    bool hasMore() const { return m_hasMore; }
    int totalItems() const { return m_totalItems; }
    bool isDisposed() const { return m_isDisposed; }

    // Page 1 replaces the list, any other page is appended. `filter` is a
    // server filter expression passed on unchanged (values through
    // pbFilter()); empty: no filter. Failures only set error() and leave the
    // list, hasMore and totalItems as they were.
    QCoro::Task<void> fetchUsersPaginated(int page, int perPage, QString filter = {});
    // Refreshes totalItems alone (page 1, one user a page, no filter);
    // failures are only logged.
    QCoro::Task<void> refreshTotalItems();
    // Creates an account, puts it first in the list and counts it. Fails
    // towards the caller after recording the failure.
    QCoro::Task<UserModel> createUser(QJsonObject data);

    // Stops the reloads after synchronisation runs.
    void dispose();

private Q_SLOTS:
    void _onSyncChanged();

private:
    UserRepository &m_repository;
    QPointer<SyncService> m_syncService;
    QList<UserModel> m_users;
    bool m_hasMore = true;
    int m_totalItems = 0;
    bool m_isDisposed = false;
    // Bumped by every list request; an answer of an older one is dropped.
    quint64 m_listRequest = 0;
};
