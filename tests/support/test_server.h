#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A real torvela-server for one test program: a fresh data folder in a
// temporary directory, a free loopback port, every migration applied. The
// process is stopped when the TestServer is destroyed (also when a test
// fails) and is told to die with the test program if that crashes.
//
//   TestServer &server = TestServer::shared();   // started on first use
//   auto pusat = server.createAccount("Pusat");
//   ... client under test talks to server.url() ...
class TestServer
{
public:
    struct Options {
        // Extra arguments for `torvela-server seed` run before the server
        // starts; empty means no seed at all (schema only).
        QStringList seedArgs;
    };

    struct Account {
        QString id;
        QString email;
        QString password;
        QString role;
        QString idUpt;
        QString idRegional;
        QJsonObject record;
    };

    struct Reply {
        int status = 0;   // HTTP status, 0 when no answer came
        QJsonObject json; // parsed body when it was a JSON object
        QByteArray body;
    };

    TestServer();
    explicit TestServer(Options options);
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    // One server per test program, started on first use; aborts the
    // program with a clear message when it cannot start.
    static TestServer &shared();

    bool start(QString *error = nullptr);
    void stop();
    // Stops the server and starts it again on the same data folder and
    // port, as after a server restart; true once it answers again.
    bool restart(QString *error = nullptr);
    bool isRunning() const;

    QString url() const; // http://127.0.0.1:PORT
    quint16 port() const { return m_port; }
    QString dataDir() const;
    QString serverBinary() const;

    // Signed in as the PocketBase superuser of this test server.
    QString superuserToken();

    // Creates a user of the given role with a random password. A unit and a
    // regional are created for it unless given.
    Account createAccount(const QString &role, const QString &idUpt = {}, const QString &idRegional = {});
    // Password sign-in; returns the token or an empty string.
    QString signIn(const QString &email, const QString &password);

    QString createRegional(const QString &name);
    QString createUpt(const QString &name, const QString &idRegional);

    // Creates a record as superuser and returns it; fails the running test
    // through QTest when the server refuses.
    QJsonObject createRecordAsSuperuser(const QString &collection, const QJsonObject &body);

    // Plain synchronous request for test set-up and checks.
    Reply request(const QByteArray &method, const QString &path, const QJsonObject &body = {},
                  const QString &token = {});

    static QString randomPassword();

private:
    bool waitForHealth(int timeoutMs);
    bool runTool(const QStringList &args, QString *error);

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_superEmail;
    QString m_superPassword;
    QString m_superToken;
    int m_counter = 0;
};
