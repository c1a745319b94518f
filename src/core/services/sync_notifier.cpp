/*
 * Appends each recorded notification to an in-memory list in call order; while set to fail it
 * throws AppException instead and records nothing.
 */
#include "core/services/sync_notifier.h"

#include "core/utils/app_exception.h"

QCoro::Task<void> MemorySyncNotifier::createLocalNotification(QString title, QString body, NotificationType type,
                                                              QVariantMap data, QString userId)
{
    if (m_failing)
        throw AppException(QStringLiteral("The notification store is not available."));
    m_entries.append(Entry{std::move(title), std::move(body), type, std::move(data), std::move(userId)});
    co_return;
}
