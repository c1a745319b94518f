#pragma once

#include "core/services/notification_model.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

// What the synchronisation engine needs from the notification service: to
// record one of the system's own notifications (the outcome of a run). The
// notification service implements it; the engine finds it through a lookup
// at the moment it records, and records nothing when the lookup finds none.
class SyncNotifier
{
public:
    virtual ~SyncNotifier() = default;

    // Completes when the notification has been handed to the store. An empty
    // `userId` means the signed-in user.
    virtual QCoro::Task<void> createLocalNotification(QString title, QString body, NotificationType type,
                                                      QVariantMap data, QString userId) = 0;
};

// Keeps the recorded notifications in memory (tests, tools, and a process
// without a notification store). Can be told to fail like a broken store.
class MemorySyncNotifier : public SyncNotifier
{
public:
    struct Entry {
        QString title;
        QString body;
        NotificationType type;
        QVariantMap data;
        QString userId;
    };

    QCoro::Task<void> createLocalNotification(QString title, QString body, NotificationType type, QVariantMap data,
                                              QString userId) override;

    const QList<Entry> &entries() const { return m_entries; }
    void clear() { m_entries.clear(); }
    void setFailing(bool failing) { m_failing = failing; }

private:
    QList<Entry> m_entries;
    bool m_failing = false;
};
