#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;

// One running window per user.
//
// The first start takes a lock file in the user's runtime folder and listens
// on a local socket beside it. A later start finds the lock taken, hands its
// arguments to the first one over the socket and should then exit; the
// first one emits activated() with them (the application raises its
// window). A lock left by a killed process is stale and taken over: the
// lock file records the owner's process id, and a dead owner frees it.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role { Primary, Secondary, Failed };

    // `folder` holds the lock file and the socket; default: the user's
    // runtime folder (XDG_RUNTIME_DIR), else the temporary folder with the
    // user's name in the file names.
    explicit SingleInstance(QString folder = {}, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock (Primary, listening from then on) or hands `arguments`
    // to the running instance (Secondary). Failed: the lock is held but the
    // running instance could not be reached within `timeoutMs`.
    Role start(const QStringList &arguments, int timeoutMs = 3000);

    QString lockPath() const { return m_base + QStringLiteral(".lock"); }
    QString socketPath() const { return m_base + QStringLiteral(".sock"); }

Q_SIGNALS:
    // A second start asked for the window, with its arguments.
    void activated(const QStringList &arguments);

private:
    bool listen();
    bool handOver(const QStringList &arguments, int timeoutMs);

    QString m_base;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
