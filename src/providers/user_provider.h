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
// reloads page 1 with one user a page, only to refresh totalItems.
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
};
