/*
 * Decides at start-up whether this process is the first one. start() takes a lock file and, when
 * it gets it, listens on a local socket beside it. Otherwise it connects to that socket, sends a
 * magic number with the argument list, and waits for a two-byte "ok". The listening side checks
 * the magic number, answers, and emits activated() with the arguments. The lock and socket paths
 * share one base name chosen by defaultBase.
 */
#include "app/single_instance.h"

#include "core/utils/app_log.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace
{
constexpr quint32 kMagic = 0x54525631; // "TRV1"

// An explicit folder wins, then the runtime folder, then the temporary folder; if USER and
// USERNAME are both empty, the name is just "torvela-".
QString defaultBase(const QString &folder)
{
    if (!folder.isEmpty())
        return QDir(folder).filePath(QStringLiteral("torvela"));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(QStringLiteral("torvela"));
    // A shared temporary folder: the user's name keeps users apart.
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    return QDir(QDir::tempPath()).filePath(QStringLiteral("torvela-%1").arg(user));
}
} // namespace

SingleInstance::SingleInstance(QString folder, QObject *parent) : QObject(parent), m_base(defaultBase(folder)) {}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lock)
        m_lock->unlock();
}

SingleInstance::Role SingleInstance::start(const QStringList &arguments, int timeoutMs)
{
    QDir().mkpath(QFileInfo(lockPath()).absolutePath());
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Never stale by age: only a dead owner (checked by process id) frees it.
    m_lock->setStaleLockTime(0);
    // Primary is answered even when listening fails; later starts then cannot reach this instance
    // and end as Failed after their timeout.
    if (m_lock->tryLock(0)) {
        if (listen())
            return Role::Primary;
        // Running without the socket still beats not running at all.
        TLOG << "SingleInstance: cannot listen on " << socketPath();
        return Role::Primary;
    }
    // Dropping the lock object it does not hold keeps the destructor from unlocking a file that
    // another process owns.
    m_lock.reset();
    return handOver(arguments, timeoutMs) ? Role::Secondary : Role::Failed;
}

bool SingleInstance::listen()
{
    // A socket file left by a killed instance would refuse the listen.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    // Only the same user may connect to the socket.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                QDataStream in(socket);
                // The transaction rolls the stream back when only part of the message has arrived,
                // so the next readyRead retries from the start.
                in.startTransaction();
                quint32 magic = 0;
                QStringList arguments;
                in >> magic >> arguments;
                if (!in.commitTransaction())
                    return; // not all there yet
                if (magic != kMagic) {
                    socket->abort();
                    return;
                }
                socket->write("ok");
                socket->flush();
                TLOG << "SingleInstance: activated by a second start";
                emit activated(arguments);
            });
        }
    });
    return m_server->listen(socketPath());
}

bool SingleInstance::handOver(const QStringList &arguments, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // The first instance may hold the lock a moment before it listens.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        // Each wait uses the remaining time but at least 1 ms, so a nearly spent deadline never
        // turns into a zero or negative wait.
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime())))) {
            QByteArray message;
            QDataStream out(&message, QIODevice::WriteOnly);
            out << kMagic << arguments;
            socket.write(message);
            socket.flush();
            while (socket.bytesAvailable() < 2 && !deadline.hasExpired())
                if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                    break;
            if (socket.read(2) == "ok")
                return true;
        }
        // A failed or unanswered attempt waits 100 ms and tries again until the deadline expires.
        QThread::msleep(100);
    }
    return false;
}
