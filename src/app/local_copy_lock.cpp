/*
 * Guards the database folder's local-copy.lock with a QLockFile that the object owns. tryLock
 * makes one immediate attempt. lockWhenFree repeats that attempt on a timer the object owns until
 * it succeeds, then drops the timer. The destructor releases the lock if one was taken.
 */
#include "app/local_copy_lock.h"

#include "core/utils/private_files.h"

#include <QDir>
#include <QTimer>

LocalCopyLock::LocalCopyLock(const QString &databaseDirectory, QObject *parent)
    : QObject(parent), m_path(QDir(databaseDirectory).filePath(QStringLiteral("local-copy.lock")))
{
}

LocalCopyLock::~LocalCopyLock()
{
    if (m_lock)
        m_lock->unlock();
}

bool LocalCopyLock::tryLock()
{
    if (isLocked())
        return true;
    PrivateFiles::makeFolder(QFileInfo(m_path).absolutePath());
    auto lock = std::make_unique<QLockFile>(m_path);
    lock->setStaleLockTime(0);
    // A zero timeout makes this a single attempt, so the caller never blocks.
    if (!lock->tryLock(0))
        return false;
    // QLockFile creates the file with the umask's mode; the folder is
    // private already, the file follows the rest of the local copy.
    PrivateFiles::restrict(m_path);
    m_lock = std::move(lock);
    return true;
}

void LocalCopyLock::lockWhenFree(int intervalMs)
{
    if (tryLock() || m_retry)
        return;
    m_retry = new QTimer(this);
    m_retry->setInterval(intervalMs);
    connect(m_retry, &QTimer::timeout, this, [this] {
        if (!tryLock())
            return;
        m_retry->deleteLater();
        m_retry = nullptr;
    });
    m_retry->start();
}

bool LocalCopyLock::isLocked() const
{
    return m_lock && m_lock->isLocked();
}
