// `torvela sync`, `--version` and `--help` of the built program, run as a
// separate process without a display against a real torvela-server: the
// first run pulls into the local copy under XDG_DATA_HOME, a later one
// uploads a record waiting there; failures are one line on standard error;
// a held local copy is refused, a lock left by a dead process is not;
// records left waiting (refused by the server, in conflict) are named one
// line each and end the run with 4.

#include "app/local_copy_lock.h"
#include "core/network/db_helper.h"
#include "support/test_server.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace
{

// Runs the built torvela program as a child process with no display and checks, through its exit
// code and its two output streams, the sync command, --version and --help. Every run gets
// XDG_DATA_HOME and XDG_CONFIG_HOME inside one temporary home, so the local SQLite copy is shared
// by the whole test and is inspected or seeded directly with short-lived SQLite connections. The
// server and one officer account are made once in initTestCase. Later slots rely on the local copy
// that earlier runs leave behind, except recordsLeftWaitingAreNamed, which makes one itself when
// it is absent. Records on the server are checked over REST with the superuser token.
struct Run {
    // -2 stays when the process did not finish within the wait in run(); -1 replaces the code when
    // the process crashed instead of exiting normally.
    int exitCode = -2;
    QByteArray out;
    QByteArray err;
};

// One value from the local copy, read with a connection of its own.
QVariant localScalar(const QString &path, const QString &sql, const QVariantList &args = {})
{
    // Stays an invalid QVariant when the file cannot be opened, the query fails or it returns no
    // row, so callers comparing its toInt() see 0.
    QVariant value;
    // A fresh UUID as the connection name keeps this connection apart from any other connection
    // the process has registered.
    const QString name = QUuid::createUuid().toString();
    {
        // The inner block ends the life of db and q before removeDatabase below; Qt warns when a
        // connection is removed while objects still use it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(sql);
            // Arguments bind in order to the positional ? placeholders of sql.
            for (const QVariant &arg : args)
                q.addBindValue(arg);
            if (q.exec() && q.next())
                value = q.value(0);
        }
    }
    // Releases the named connection so repeated calls do not pile up registered connections.
    QSqlDatabase::removeDatabase(name);
    return value;
}

// Runs one write on the local copy through its own connection. An open or exec failure is recorded
// as a failure of the running test, with SQLite's error text.
void localExec(const QString &path, const QString &sql, const QVariantList &args)
{
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant &arg : args)
            q.addBindValue(arg);
        // lastError carries SQLite's message, for example a missing column, so a schema mismatch
        // shows in the test log.
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    // Runs after the block, so the database and query objects are already destroyed.
    QSqlDatabase::removeDatabase(name);
}

} // namespace

// Each private slot is a separate test function run in declaration order; initTestCase must
// succeed first because every slot uses m_server, m_officer and m_passwordFile.
class TestSyncCommand : public QObject
{
    Q_OBJECT

private:
    // Started in initTestCase with no regions and no sample records; every slot reads its URL and
    // superuser token.
    std::unique_ptr<TestServer> m_server;
    // The officer whose e-mail and password file every sync run signs in with.
    TestServer::Account m_officer;
    // Holds data/, config/ and the password files; it and everything in it are removed when the
    // test object is destroyed.
    QTemporaryDir m_home;
    // The officer's password, one line ending in a newline, given to the program through
    // --password-file.
    QString m_passwordFile;

    QString dataHome() const { return m_home.filePath(QStringLiteral("data")); }
    // The folder where the program puts its local copy under XDG_DATA_HOME; the lock file tests
    // look for local-copy.lock here.
    QString databaseFolder() const { return dataHome() + QStringLiteral("/TORVELA/TORVELA/databases"); }
    // DbHelper::FileName is the same constant the program uses, so this path follows any rename of
    // the database file.
    QString databasePath() const { return databaseFolder() + QLatin1Char('/') + QLatin1String(DbHelper::FileName); }

    // Starts the program with args and collects its exit code and output once it exits.
    Run run(const QStringList &args)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM removed, any attempt to open a window
        // has no display to use, so these runs show the commands work without one.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        // Points the program at the test's own data and configuration folders instead of the
        // user's.
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(TORVELA_BIN), args);
        Run result;
        // Waits at most 180000 ms (three minutes). On a timeout the result keeps exitCode -2 and
        // empty output.
        if (!process.waitForFinished(180000))
            return result;
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // The sign-in arguments of the sync command: server URL, e-mail and the password file.
    QStringList signIn() const
    {
        return {QStringLiteral("--server"),        m_server->url(), QStringLiteral("--email"), m_officer.email,
                QStringLiteral("--password-file"), m_passwordFile};
    }

    // Returns the id of the record that sorts first by id in a collection on the server. The pull
    // and upload fixtures use it for references that must exist.
    QString firstServerId(const QString &collection)
    {
        // perPage=1 keeps the reply to the single record needed; the superuser token reads past
        // the collection's access rules.
        const auto r =
            m_server->request("GET", QStringLiteral("/api/collections/%1/records?perPage=1&sort=id").arg(collection),
                              {}, m_server->superuserToken());
        return r.json.value(QStringLiteral("items"))
            .toArray()
            .first()
            .toObject()
            .value(QStringLiteral("id"))
            .toString();
    }

    // Counts the server's fit_data_lapangan records whose sample code equals code. For a code C
    // the filter is kode_sampel_lapangan='C', percent-encoded into the query string.
    int serverCount(const QString &code)
    {
        const auto r = m_server->request(
            "GET",
            QStringLiteral("/api/collections/fit_data_lapangan/records?filter=%1")
                .arg(QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral("kode_sampel_lapangan='%1'").arg(code)))),
            {}, m_server->superuserToken());
        // -1 when the reply has no totalItems, so a failed request never equals the 0 or 1 the
        // tests expect.
        return r.json.value(QStringLiteral("totalItems")).toInt(-1);
    }

    // Exactly one line on standard error, naming `what`; nothing on standard
    // output.
    static void expectOneLine(const Run &r, int code, const QByteArray &what)
    {
        QCOMPARE(r.exitCode, code);
        QVERIFY2(r.out.isEmpty(), r.out.constData());
        // The error text must be one line: it begins with "torvela sync: ", ends with a newline,
        // and has exactly one newline.
        QVERIFY2(r.err.startsWith("torvela sync: ") && r.err.endsWith('\n') && r.err.count('\n') == 1,
                 r.err.constData());
        QVERIFY2(r.err.contains(what), r.err.constData());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The server starts with no region data and zero generated records, so the only field
        // records are the ones these tests create.
        m_server = std::make_unique<TestServer>(
            TestServer::Options{{QStringLiteral("--no-regions"), QStringLiteral("--records"), QStringLiteral("0")}});
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        // "UPT" is the role given to the officer account.
        m_officer = m_server->createAccount(QStringLiteral("UPT"));
        QVERIFY(m_home.isValid());
        m_passwordFile = m_home.filePath(QStringLiteral("password"));
        QFile password(m_passwordFile);
        QVERIFY(password.open(QIODevice::WriteOnly));
        // The program reads the password from this file; the trailing newline is part of what it
        // is given.
        password.write(m_officer.password.toUtf8() + "\n");
    }

    void versionAndHelpNeedNoDisplay()
    {
        // --version and --help must work with no server and no display.
        const Run version = run({QStringLiteral("--version")});
        QCOMPARE(version.exitCode, 0);
        // The macros join at compile time, so the output must start with "torvela ", the project
        // version, then "+".
        QVERIFY2(version.out.startsWith("torvela " TORVELA_PROJECT_VERSION "+"), version.out.constData());
        QVERIFY(version.err.isEmpty());
        const Run help = run({QStringLiteral("--help")});
        QCOMPARE(help.exitCode, 0);
        // Each usage line must appear somewhere in the help output; their order and other text are
        // not checked.
        for (const char *line : {"torvela sync [--server URL] [--email E --password-file F]",
                                 "torvela export --year YEAR --kind report|rekap --out FILE",
                                 "torvela pdf --sample KODE --out FILE", "--version"})
            QVERIFY2(help.out.contains(line), line);
    }

    void pullsThenUploadsTheWaitingRecord()
    {
        // A record made on the server for the officer before the first run, so the first run has
        // something to pull.
        const QJsonObject onServer = m_server->createRecordAsSuperuser(
            QStringLiteral("fit_data_lapangan"), {{"kode_sampel_lapangan", "14122026-TST-SYN-001"},
                                                  {"latitude", -6.2},
                                                  {"longitude", 106.8},
                                                  {"id_user", m_officer.id},
                                                  {"id_upt", m_officer.idUpt},
                                                  {"id_regional", m_officer.idRegional},
                                                  {"id_ekosistem", firstServerId("fit_ekosistem")},
                                                  {"id_tanaman", firstServerId("fit_tanaman")},
                                                  {"id_bagian_sampel", firstServerId("fit_bagian_sampel")}});

        // The first run finds no local copy; it creates one and pulls, and must print nothing at
        // all.
        const Run first = run(QStringList{QStringLiteral("sync")} + signIn());
        QVERIFY2(first.exitCode == 0, first.err.constData());
        QVERIFY2(first.out.isEmpty() && first.err.isEmpty(), (first.out + first.err).constData());
        // The local copy is the window's, under XDG_DATA_HOME.
        QVERIFY(QFile::exists(databasePath()));
        // The pulled record is found by its server id and must be marked is_synced = 1.
        QCOMPARE(localScalar(databasePath(),
                             QStringLiteral("SELECT is_synced FROM fit_data_lapangan WHERE server_id = ?"),
                             {onServer.value(QStringLiteral("id")).toString()})
                     .toInt(),
                 1);
        // A master table must come down as well, not only field records.
        QVERIFY(localScalar(databasePath(), QStringLiteral("SELECT count(*) FROM fit_ekosistem")).toInt() > 0);

        // A record captured offline waits in the local copy.
        const QString code = QStringLiteral("14122026-TST-SYN-002");
        // Written directly into the local copy with is_synced = 0, as a record captured offline
        // would be. The references point at existing master records so the server can store it.
        localExec(databasePath(),
                  QStringLiteral("INSERT INTO fit_data_lapangan (id_lap, kode_sampel_lapangan, latitude, longitude, "
                                 "id_user, id_upt, id_regional, id_ekosistem, id_tanaman, id_bagian_sampel, created, "
                                 "updated, is_synced) VALUES ('local-sync-1', ?, -7.25, 112.75, ?, ?, ?, ?, ?, ?, "
                                 "'2026-12-14T09:00:00', '2026-12-14T09:00:00', 0)"),
                  {code, m_officer.id, m_officer.idUpt, m_officer.idRegional, firstServerId("fit_ekosistem"),
                   firstServerId("fit_tanaman"), firstServerId("fit_bagian_sampel")});
        // Not yet on the server before the second run.
        QCOMPARE(serverCount(code), 0);
        // Another officer's record waits beside it, for that officer.
        const TestServer::Account other = m_server->createAccount(QStringLiteral("User"));
        const QString otherCode = QStringLiteral("14122026-TST-SYN-003");
        localExec(databasePath(),
                  QStringLiteral("INSERT INTO fit_data_lapangan (id_lap, kode_sampel_lapangan, latitude, longitude, "
                                 "id_user, id_upt, id_regional, id_ekosistem, id_tanaman, id_bagian_sampel, created, "
                                 "updated, is_synced) VALUES ('local-sync-2', ?, -7.25, 112.75, ?, ?, ?, ?, ?, ?, "
                                 "'2026-12-14T09:00:00', '2026-12-14T09:00:00', 0)"),
                  {otherCode, other.id, other.idUpt, other.idRegional, firstServerId("fit_ekosistem"),
                   firstServerId("fit_tanaman"), firstServerId("fit_bagian_sampel")});

        // The second run must upload the officer's waiting record and still end silently with 0.
        const Run second = run(QStringList{QStringLiteral("sync")} + signIn());
        QVERIFY2(second.exitCode == 0, second.err.constData());
        QVERIFY(second.out.isEmpty() && second.err.isEmpty());
        QCOMPARE(serverCount(code), 1);
        // The other officer's record is not sent.
        QCOMPARE(serverCount(otherCode), 0);
        // "0|" means is_synced is still 0 and sync_error is NULL or empty, since COALESCE turns
        // NULL into the empty string. The other officer's row is left waiting with no error
        // recorded.
        QCOMPARE(localScalar(databasePath(), QStringLiteral("SELECT is_synced || '|' || COALESCE(sync_error, '') FROM "
                                                            "fit_data_lapangan WHERE id_lap = 'local-sync-2'"))
                     .toString(),
                 QStringLiteral("0|"));
        // The uploaded row is marked synced in place; exactly one row with its code remains, so
        // the upload added no second copy.
        QCOMPARE(localScalar(databasePath(),
                             QStringLiteral("SELECT count(*) FROM fit_data_lapangan WHERE "
                                            "kode_sampel_lapangan = ? AND is_synced = 1"),
                             {code})
                     .toInt(),
                 1);
    }

    // Each row gives the arguments of one failing run, its expected exit code and a phrase its
    // single error line must contain. In these rows 2 goes with malformed arguments and 1 with
    // failures met while doing the work.
    void failuresAreOneLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("what");

        // Listening on an ephemeral local port and then closing it gives a port number on which
        // nothing is listening once closed.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString deadUrl = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        // A password file holding a password that does not match the officer's.
        const QString wrongPassword = m_home.filePath(QStringLiteral("wrong"));
        QFile wrong(wrongPassword);
        QVERIFY(wrong.open(QIODevice::WriteOnly));
        wrong.write("not-the-password\n");

        QTest::newRow("wrong password") << QStringList{"sync",          "--server",        m_server->url(), "--email",
                                                       m_officer.email, "--password-file", wrongPassword}
                                        << 1 << QByteArray("wrong e-mail or password");
        QTest::newRow("no server") << QStringList{"sync",          "--server",        deadUrl,       "--email",
                                                  m_officer.email, "--password-file", m_passwordFile}
                                   << 1 << QByteArray("cannot reach the server");
        // The file named here is never created.
        QTest::newRow("missing password file")
            << QStringList{"sync",          "--server",        m_server->url(),        "--email",
                           m_officer.email, "--password-file", m_home.filePath("none")}
            << 1 << QByteArray("cannot read the password file");
        // --email given without --password-file.
        QTest::newRow("e-mail alone") << QStringList{"sync", "--email", m_officer.email} << 2
                                      << QByteArray("go together");
        // Refused before anything is read or sent.
        QTest::newRow("plain http to another computer")
            << QStringList{"sync",          "--server",        "http://10.0.0.5:8090", "--email",
                           m_officer.email, "--password-file", m_passwordFile}
            << 1 << QByteArray("use the server's https:// address");
        // An address that is not http or https is treated as a malformed argument, exit 2.
        QTest::newRow("not a server address")
            << QStringList{"sync", "--server", "ftp://x"} << 2 << QByteArray("--server needs");
        QTest::newRow("stray argument") << QStringList{"sync", "now"} << 2 << QByteArray("unexpected argument");
    }

    // Runs each row of failuresAreOneLine_data and checks its single error line.
    void failuresAreOneLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QByteArray, what);
        expectOneLine(run(args), code, what);
    }

    // Starts the real window program against the same local copy and checks that sync refuses with
    // exit 3 while it runs, then succeeds once it has been killed.
    void theWindowHoldsTheLocalCopy()
    {
        // The real window, on the offscreen platform, with its own runtime
        // folder (the one-window lock) and the same local copy.
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QProcess window;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A private runtime folder for the window, so its one-window lock does not meet any other
        // TORVELA window.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        // Points the window at the test server.
        env.insert(QStringLiteral("POCKETBASE_URL"), m_server->url());
        window.setProcessEnvironment(env);
        window.start(QStringLiteral(TORVELA_BIN), QStringList{});
        QVERIFY(window.waitForStarted());
        const QString lockPath = databaseFolder() + QStringLiteral("/local-copy.lock");
        // The window's lock file in the database folder shows that it holds the local copy;
        // startup is given up to 60 s.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lockPath), 60000);

        // Exit code 3 goes with a local copy held by a window.
        expectOneLine(run(QStringList{QStringLiteral("sync")} + signIn()), 3, "open in a TORVELA window");

        // A window that is gone (killed: its lock file stays behind) no
        // longer counts.
        window.kill();
        QVERIFY(window.waitForFinished());
        QVERIFY(QFile::exists(lockPath));
        // The sync run must treat the lock of the dead window as stale and go ahead.
        const Run after = run(QStringList{QStringLiteral("sync")} + signIn());
        QVERIFY2(after.exitCode == 0, after.err.constData());
    }

    // Holds the lock in-process through the application's LocalCopyLock, then checks that a lock
    // file naming a dead process does not block sync and is removed by it.
    void aHeldLocalCopyIsRefused()
    {
        {
            // The lock stays held until this object leaves the block; sync must refuse with exit 3
            // meanwhile.
            LocalCopyLock window(databaseFolder());
            QVERIFY(window.tryLock());
            expectOneLine(run(QStringList{QStringLiteral("sync")} + signIn()), 3, "open in a TORVELA window");
        }
        // A lock left behind by a process that is gone does not count.
        QFile stale(databaseFolder() + QStringLiteral("/local-copy.lock"));
        // Written by hand after the block's lock has been released.
        QVERIFY(stale.open(QIODevice::WriteOnly));
        QProcess gone;
        // Runs the system's true command only to get the pid of a process that has surely ended.
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted());
        const qint64 deadPid = gone.processId();
        QVERIFY(gone.waitForFinished());
        // The lock file holds three lines: the pid, "torvela" and this machine's host name, each
        // ending in a newline.
        stale.write(QByteArray::number(deadPid) + "\ntorvela\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        stale.close();
        const Run after = run(QStringList{QStringLiteral("sync")} + signIn());
        QVERIFY2(after.exitCode == 0, after.err.constData());
        // The run removes the stale lock file as part of taking the local copy.
        QVERIFY(!QFile::exists(stale.fileName()));
    }

    // Leaves three waiting records of the officer, one the server refuses, one marked in conflict
    // and one good, and checks that the run names the first two and ends with 4.
    void recordsLeftWaitingAreNamed()
    {
        // The local copy, made by a first run when no test before made it.
        if (!QFile::exists(databasePath()))
            QCOMPARE(run(QStringList{QStringLiteral("sync")} + signIn()).exitCode, 0);
        // The same INSERT as the pull test with sync_error and sync_conflict added; the date text
        // is fixed and only the ? columns change per row.
        const QString insert =
            QStringLiteral("INSERT INTO fit_data_lapangan (id_lap, kode_sampel_lapangan, latitude, longitude, "
                           "id_user, id_upt, id_regional, id_ekosistem, id_tanaman, id_bagian_sampel, created, "
                           "updated, is_synced, sync_error, sync_conflict) VALUES (?, ?, -7.25, 112.75, ?, ?, ?, ?, ?, "
                           "?, '2026-12-14T09:00:00', '2026-12-14T09:00:00', 0, ?, ?)");
        // Inserts one waiting row for the officer; plant fills id_tanaman, error fills sync_error
        // and conflict fills sync_conflict.
        const auto waitingRow = [&](const QString &key, const QString &code, const QString &plant,
                                    const QVariant &error, int conflict) {
            localExec(databasePath(), insert,
                      {key, code, m_officer.id, m_officer.idUpt, m_officer.idRegional, firstServerId("fit_ekosistem"),
                       plant, firstServerId("fit_bagian_sampel"), error, conflict});
        };
        // A null QVariant of type QString, bound as SQL NULL, so sync_error starts empty.
        const QVariant none(QMetaType::fromType<QString>());
        // A plant that does not exist: the server refuses the record.
        const QString refused = QStringLiteral("14122026-TST-SYN-010");
        // id_tanaman names a plant that does not exist on the server.
        waitingRow(QStringLiteral("local-sync-refused"), refused, QStringLiteral("nosuchplant0000"), none, 0);
        // In conflict with the server's record under its id: not sent at all.
        const QString conflict = QStringLiteral("14122026-TST-SYN-011");
        // sync_conflict = 1 with an error text already stored; the run must report it without
        // sending it.
        waitingRow(QStringLiteral("local-sync-conflict"), conflict, firstServerId("fit_tanaman"),
                   QStringLiteral("Data dengan ID x sudah berubah sejak pertama dikirim (diubah di server)"), 1);
        // And a good one beside them.
        const QString good = QStringLiteral("14122026-TST-SYN-012");
        waitingRow(QStringLiteral("local-sync-good"), good, firstServerId("fit_tanaman"), none, 0);

        // Exit code 4 goes with a run that left records waiting, while the good record still goes
        // up.
        const Run r = run(QStringList{QStringLiteral("sync")} + signIn());
        QCOMPARE(r.exitCode, 4);
        QVERIFY2(r.out.isEmpty(), r.out.constData());
        // After trimming the final newline, exactly two lines must remain, one per record left
        // waiting.
        const QList<QByteArray> lines = r.err.trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        const QByteArray refusedLine = "torvela sync: " + refused.toUtf8() + ": the server refused it: ";
        const QByteArray conflictLine = "torvela sync: " + conflict.toUtf8() + ": in conflict with the server's record";
        // The order of the two lines is not fixed; the line that starts like the refusal is taken
        // as first and the other as second.
        const QByteArray &first = lines.at(0).startsWith(refusedLine) ? lines.at(0) : lines.at(1);
        // Compares addresses to find which list element first refers to, then takes the other one.
        const QByteArray &second = &first == &lines.at(0) ? lines.at(1) : lines.at(0);
        // The refusal line carries the server's reason, which names the refused field id_tanaman.
        QVERIFY2(first.startsWith(refusedLine) && first.contains("id_tanaman"), r.err.constData());
        QVERIFY2(second.startsWith(conflictLine), r.err.constData());
        QCOMPARE(serverCount(good), 1);
        QCOMPARE(serverCount(refused), 0);
        QCOMPARE(serverCount(conflict), 0);
        // Both stay waiting; the refused one with the server's reason.
        QCOMPARE(localScalar(databasePath(),
                             QStringLiteral("SELECT group_concat(kode_sampel_lapangan) FROM (SELECT "
                                            "kode_sampel_lapangan FROM fit_data_lapangan WHERE is_synced = 0 AND "
                                            "id_user = ? ORDER BY kode_sampel_lapangan)"),
                             {m_officer.id})
                     .toString(),
                 refused + QLatin1Char(',') + conflict);
        // The refused row keeps the server's reason in sync_error.
        QVERIFY(
            localScalar(databasePath(),
                        QStringLiteral("SELECT sync_error FROM fit_data_lapangan WHERE id_lap = 'local-sync-refused'"))
                .toString()
                .contains(QStringLiteral("id_tanaman")));

        // Once they are gone (deleted in the window), a run ends with 0 again.
        localExec(databasePath(),
                  QStringLiteral("DELETE FROM fit_data_lapangan WHERE id_lap IN ('local-sync-refused', "
                                 "'local-sync-conflict')"),
                  {});
        // With both rows deleted, no record of the officer is left waiting, so the run ends with 0
        // and prints no error.
        const Run after = run(QStringList{QStringLiteral("sync")} + signIn());
        QCOMPARE(after.exitCode, 0);
        QVERIFY2(after.err.isEmpty(), after.err.constData());
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, so the test process itself needs no display
// either.
QTEST_GUILESS_MAIN(TestSyncCommand)
#include "test_sync_command.moc"
