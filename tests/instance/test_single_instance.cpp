/*
 * Starts the built program as separate processes that share one temporary folder, and drives
 * SingleInstance directly, to check that a second start passes its arguments to the first and
 * exits. Program sets each process's environment and collects its standard error, and waitForLog
 * polls that output for known log lines. The first test runs four starts one after another against
 * one folder. The third start must still become primary after the first was killed and left its
 * lock and socket behind. The second test runs the secondary start in a thread because that start
 * blocks while handing over.
 */
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/single_instance.h"

namespace
{

// One start of the program, in a private home, runtime and working folder,
// against a server address where nothing answers (it stays at the login).
class Program
{
public:
    explicit Program(const QString &folder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("torvela.debug=true"));
        // The runtime folder and HOME both point at the given folder, so starts that share a
        // folder meet each other's lock and socket, while different temporary folders stay apart.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
        env.insert(QStringLiteral("HOME"), folder);
        env.insert(QStringLiteral("POCKETBASE_URL"), QStringLiteral("http://127.0.0.1:9"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(folder);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(TORVELA_BIN), {});
    }
    ~Program()
    {
        // Kills a start that is still running when it goes out of scope, so a failed check leaves
        // no process behind; it waits at most five seconds for the process to end.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess &process() { return m_process; }
    QString log()
    {
        // New standard error output is appended on each call, so the returned text holds
        // everything seen so far, not only the newest chunk.
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_log;
    }
    bool waitForLog(const QString &line, int timeoutMs = 30000)
    {
        // qWaitFor keeps the event loop running while it polls, which lets QProcess deliver
        // output; it returns false once the timeout has passed.
        return QTest::qWaitFor([&] { return log().contains(line); }, timeoutMs);
    }

private:
    QProcess m_process;
    QString m_log;
};

const QString kStarted = QStringLiteral("TORVELA started");
const QString kActivated = QStringLiteral("SingleInstance: activated by a second start");

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondStartHandsOverAndExits_andAKilledFirstBlocksNothing()
    {
        QTemporaryDir folder;
        auto first = std::make_unique<Program>(folder.path());
        QVERIFY2(first->waitForLog(kStarted), qPrintable(first->log()));

        {
            Program second(folder.path());
            // A second start should hand over and exit on its own with code 0 within 15 seconds.
            QVERIFY(second.process().waitForFinished(15000));
            QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.process().exitCode(), 0);
            QVERIFY2(!second.log().contains(kStarted), qPrintable(second.log())); // no second window
        }
        QVERIFY2(first->waitForLog(kActivated, 10000), qPrintable(first->log()));
        QCOMPARE(first->process().state(), QProcess::Running);

        // Killed without a chance to clean up: its lock and socket stay behind.
        first->process().kill();
        QVERIFY(first->process().waitForFinished(5000));
        // The process has already finished, so the destructor does nothing to it; the lock and
        // socket it left stay in the folder.
        first.reset();

        // The third start meets the leftover files and must still start normally, then serve the
        // fourth start the way the first served the second.
        Program third(folder.path());
        QVERIFY2(third.waitForLog(kStarted), qPrintable(third.log()));
        Program fourth(folder.path());
        QVERIFY(fourth.process().waitForFinished(15000));
        QCOMPARE(fourth.process().exitCode(), 0);
        QVERIFY2(third.waitForLog(kActivated, 10000), qPrintable(third.log()));
    }

    // The hand-over itself: the second start's arguments arrive.
    void handOverCarriesTheArguments()
    {
        QTemporaryDir folder;
        SingleInstance primary(folder.path());
        QCOMPARE(primary.start({QStringLiteral("torvela")}), SingleInstance::Role::Primary);
        QSignalSpy activated(&primary, &SingleInstance::activated);

        // The second start blocks on its socket, so it runs in another thread.
        SingleInstance::Role role = SingleInstance::Role::Failed;
        // role is written in the worker thread and read only after isFinished is true, so the read
        // comes after the write.
        std::unique_ptr<QThread> thread(QThread::create([&] {
            SingleInstance secondary(folder.path());
            role = secondary.start({QStringLiteral("torvela"), QStringLiteral("--open")}, 5000);
        }));
        thread->start();
        QVERIFY(QTest::qWaitFor([&] { return thread->isFinished(); }, 10000));
        QCOMPARE(role, SingleInstance::Role::Secondary);
        QCOMPARE(activated.count(), 1);
        // The signal's first argument carries the secondary's full argument list, including the
        // program name.
        QCOMPARE(activated.first().first().toStringList(), QStringList({"torvela", "--open"}));
    }
};

QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
