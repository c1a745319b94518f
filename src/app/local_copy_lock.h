#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QTimer;

// Who has the local copy (the offline database of one user) open for
// writing: the window, or one `torvela sync` run. A lock file in the
// database folder says so; it is never stale by age, only a dead owner
// (checked by process id) frees it.
//
// The sync verb asks once and refuses to run while the lock is held. The
// window takes the lock at start; when a sync run holds it just then, the
// window opens anyway and takes the lock as soon as the run ends, so a
// timer's next run does not start beside the window.
class LocalCopyLock : public QObject
{
    Q_OBJECT
public:
    explicit LocalCopyLock(const QString &databaseDirectory, QObject *parent = nullptr);
    ~LocalCopyLock() override;

    QString path() const { return m_path; }

    // Takes the lock at once or answers false.
    bool tryLock();
    // Takes the lock now or, while someone else holds it, keeps trying
    // every `intervalMs` until it does.
    void lockWhenFree(int intervalMs = 1000);
    bool isLocked() const;

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QTimer *m_retry = nullptr;
};
