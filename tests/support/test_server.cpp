/*
 * Runs the real server binary as a child process for the tests and gives them blocking HTTP
 * helpers against it. start() creates a temporary data folder, runs the binary's seed step if seed
 * arguments were given, then its superuser upsert step, then launches `serve` on a loopback port
 * and polls /api/health until it answers. request() is the one HTTP path: health polling,
 * superuser and user sign-in and record creation all go through it, so it needs m_port set by
 * start(). The superuser token is cached, and stop() drops it, so it is fetched again after a
 * restart.
 */
#include "test_server.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace
{

// Binds port 0 so the system picks a free port, then releases it for the server. Another process
// can take the port between close() and the server's bind, which is why start() tries up to three
// ports. Returns 0 when even the probe cannot listen.
quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QString randomToken(int length)
{
    // 26 letters plus 10 digits is 36 characters, so bounded(36) gives 0 to 35 and never reaches
    // the terminating NUL.
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    out.reserve(length);
    auto *rng = QRandomGenerator::system();
    for (int i = 0; i < length; ++i)
        out.append(QLatin1Char(alphabet[rng->bounded(36)]));
    return out;
}

// On Linux the modifier runs in the child before exec, so the kernel sends the server SIGKILL when
// the test program dies, even if it crashed. On other platforms this does nothing.
void dieWithParent(QProcess &process)
{
#ifdef Q_OS_LINUX
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#else
    Q_UNUSED(process);
#endif
}

} // namespace

TestServer::TestServer() : TestServer(Options{}) {}

TestServer::TestServer(Options options) : m_options(std::move(options)) {}

TestServer::~TestServer()
{
    stop();
}

TestServer &TestServer::shared()
{
    // Function-local static: built on the first call and destroyed at program exit, where the
    // destructor stops the process. Each later call only restarts it if it has stopped.
    static TestServer server;
    if (!server.isRunning()) {
        QString error;
        if (!server.start(&error))
            qFatal("TestServer: %s", qPrintable(error));
    }
    return server;
}

QString TestServer::serverBinary() const
{
    // The environment variable wins over the path fixed at build time, so the binary can be
    // swapped without rebuilding.
    const QString fromEnv = qEnvironmentVariable("TORVELA_SERVER_BIN");
    return fromEnv.isEmpty() ? QStringLiteral(TORVELA_SERVER_BIN) : fromEnv;
}

QString TestServer::dataDir() const
{
    // Empty until start() has created the temporary directory.
    return m_dir ? m_dir->filePath(QStringLiteral("pb_data")) : QString();
}

QString TestServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

bool TestServer::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

QString TestServer::randomPassword()
{
    return randomToken(24);
}

// Runs a one-shot subcommand of the server binary and waits for it: up to 10 s to start and 300 s
// to finish. It counts as success only on a normal exit with code 0. The error text keeps the last
// 2000 characters of merged stdout and stderr. Every caller passes a non-empty args, whose first
// item names the step.
bool TestServer::runTool(const QStringList &args, QString *error)
{
    QProcess tool;
    dieWithParent(tool);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(serverBinary(), args);
    if (!tool.waitForStarted(10000) || !tool.waitForFinished(300000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("`%1 %2` failed: %3")
                         .arg(serverBinary(), args.first(), QString::fromUtf8(tool.readAll()).right(2000));
        return false;
    }
    return true;
}

bool TestServer::start(QString *error)
{
    if (isRunning())
        return true;
    if (!QFileInfo::exists(serverBinary())) {
        if (error)
            *error = QStringLiteral("server binary not found at %1").arg(serverBinary());
        return false;
    }
    // A fresh directory on every start(), replacing any earlier one, so the server never sees data
    // from a previous run.
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        if (error)
            *error = QStringLiteral("cannot create a temporary directory");
        return false;
    }
    const QString dir = dataDir();

    // Seeding and the superuser upsert both write into the data folder before `serve` starts, so
    // the server starts with them in place.
    if (!m_options.seedArgs.isEmpty()) {
        QStringList args{QStringLiteral("seed"), QStringLiteral("--dir"), dir};
        args += m_options.seedArgs;
        if (!runTool(args, error))
            return false;
    }

    // A random part in the email and a random password. superuserToken() later signs in with
    // exactly these two values.
    m_superEmail = QStringLiteral("root-%1@torvela.test").arg(randomToken(6));
    m_superPassword = randomPassword();
    if (!runTool({QStringLiteral("superuser"), QStringLiteral("upsert"), m_superEmail, m_superPassword,
                  QStringLiteral("--dir"), dir},
                 error))
        return false;

    // Each attempt takes a new free port and a new process. On failure the error holds only the
    // last attempt's output, because each attempt overwrites it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = freeLoopbackPort();
        m_process = std::make_unique<QProcess>();
        dieWithParent(*m_process);
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start(serverBinary(), {QStringLiteral("serve"), QStringLiteral("--dir"), dir,
                                          QStringLiteral("--http"), QStringLiteral("127.0.0.1:%1").arg(m_port)});
        // Success needs both a started process and a 200 from /api/health within 60 s.
        if (m_process->waitForStarted(10000) && waitForHealth(60000))
            return true;
        const QString output = QString::fromUtf8(m_process->readAll());
        m_process->kill();
        m_process->waitForFinished(5000);
        if (error)
            *error = QStringLiteral("server did not answer /api/health: %1").arg(output.right(2000));
    }
    return false;
}

// Asks the server to terminate and waits 10 s, then kills it. The token is cleared because it
// belonged to the stopped process.
void TestServer::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(10000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
    m_superToken.clear();
}

bool TestServer::restart(QString *error)
{
    // With no data folder or port yet there is nothing to reuse, so this falls back to a full
    // start().
    if (!m_dir || m_port == 0)
        return start(error);
    stop();
    m_process = std::make_unique<QProcess>();
    dieWithParent(*m_process);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // Same folder and same port, so records, accounts and the superuser survive, and URLs handed
    // out before stay valid.
    m_process->start(serverBinary(), {QStringLiteral("serve"), QStringLiteral("--dir"), dataDir(),
                                      QStringLiteral("--http"), QStringLiteral("127.0.0.1:%1").arg(m_port)});
    if (m_process->waitForStarted(10000) && waitForHealth(60000))
        return true;
    if (error)
        *error =
            QStringLiteral("server did not come back: %1").arg(QString::fromUtf8(m_process->readAll()).right(2000));
    return false;
}

// Fails at once if the process has exited. Otherwise it polls about every 100 ms: waitForReadyRead
// acts as the pause and returns early when the server prints something. It does not consume that
// output, so the callers' readAll() still gets it for the error message.
bool TestServer::waitForHealth(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running)
            return false;
        if (request("GET", QStringLiteral("/api/health")).status == 200)
            return true;
        m_process->waitForReadyRead(100);
    }
    return false;
}

TestServer::Reply TestServer::request(const QByteArray &method, const QString &path, const QJsonObject &body,
                                      const QString &token)
{
    // One manager for the whole program, parented to the application object so it goes away with
    // it. Created lazily because the application object must exist first.
    static QNetworkAccessManager *nam = nullptr;
    if (!nam)
        nam = new QNetworkAccessManager(QCoreApplication::instance());

    QNetworkRequest req(QUrl(url() + path));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    if (!token.isEmpty())
        req.setRawHeader("Authorization", token.toUtf8());
    // The 30 s transfer timeout is what makes the event loop below finish: without an answer the
    // reply finishes with an error and status stays 0.
    req.setTransferTimeout(30000);

    // An empty object sends no body at all, which matters for GET requests such as the health
    // check.
    const QByteArray payload = body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact);
    QNetworkReply *reply = nam->sendCustomRequest(req, method, payload);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A nested event loop makes the call blocking while Qt's network code still runs.
    loop.exec();

    Reply out;
    // Without an HTTP answer the attribute is invalid and toInt() gives 0.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    const QJsonDocument doc = QJsonDocument::fromJson(out.body);
    // json stays empty unless the body parsed as a JSON object; arrays and non-JSON bodies only
    // show up in body.
    if (doc.isObject())
        out.json = doc.object();
    reply->deleteLater();
    return out;
}

QString TestServer::superuserToken()
{
    if (m_superToken.isEmpty()) {
        const Reply r = request(
            "POST", QStringLiteral("/api/collections/_superusers/auth-with-password"),
            QJsonObject{{QStringLiteral("identity"), m_superEmail}, {QStringLiteral("password"), m_superPassword}});
        // On failure the token stays empty, so the next call tries to sign in again instead of
        // caching the failure.
        m_superToken = r.json.value(QStringLiteral("token")).toString();
        if (m_superToken.isEmpty())
            qWarning("TestServer: superuser sign-in failed (%d): %s", r.status, r.body.constData());
    }
    return m_superToken;
}

QJsonObject TestServer::createRecordAsSuperuser(const QString &collection, const QJsonObject &body)
{
    const Reply r =
        request("POST", QStringLiteral("/api/collections/%1/records").arg(collection), body, superuserToken());
    if (r.status != 200) {
        // qFail marks the running test as failed but does not return from it. The empty object
        // returned makes the callers' id lookups give an empty string.
        QTest::qFail(qPrintable(QStringLiteral("creating a %1 record failed (%2): %3")
                                    .arg(collection)
                                    .arg(r.status)
                                    .arg(QString::fromUtf8(r.body))),
                     __FILE__, __LINE__);
        return {};
    }
    return r.json;
}

QString TestServer::createRegional(const QString &name)
{
    return createRecordAsSuperuser(QStringLiteral("fit_regional"),
                                   {{QStringLiteral("name"), name}, {QStringLiteral("deskripsi"), name}})
        .value(QStringLiteral("id"))
        .toString();
}

QString TestServer::createUpt(const QString &name, const QString &idRegional)
{
    return createRecordAsSuperuser(QStringLiteral("fit_upt"), {{QStringLiteral("name"), name},
                                                               {QStringLiteral("id_regional"), idRegional},
                                                               {QStringLiteral("deskripsi"), name}})
        .value(QStringLiteral("id"))
        .toString();
}

TestServer::Account TestServer::createAccount(const QString &role, const QString &idUpt, const QString &idRegional)
{
    Account account;
    account.role = role;
    account.idRegional = idRegional;
    account.idUpt = idUpt;
    // One counter value names the regional, the unit, the email and the display name of this
    // account. For role "Pusat" and n = 1 that is "Regional Uji 1", "UPT Uji 1", "pusat-1-<five
    // random characters>@torvela.test" and "Pusat Uji 1".
    const int n = ++m_counter;
    if (account.idRegional.isEmpty())
        account.idRegional = createRegional(QStringLiteral("Regional Uji %1").arg(n));
    // A given idRegional is used for the new unit as well, so an account can be placed under an
    // existing regional with a fresh unit.
    if (account.idUpt.isEmpty())
        account.idUpt = createUpt(QStringLiteral("UPT Uji %1").arg(n), account.idRegional);

    account.email = QStringLiteral("%1-%2-%3@torvela.test").arg(role.toLower()).arg(n).arg(randomToken(5));
    account.password = randomPassword();
    // The account is created active and verified, so it can sign in right away. passwordConfirm
    // must match password.
    account.record = createRecordAsSuperuser(QStringLiteral("users"),
                                             {{QStringLiteral("email"), account.email},
                                              {QStringLiteral("emailVisibility"), true},
                                              {QStringLiteral("password"), account.password},
                                              {QStringLiteral("passwordConfirm"), account.password},
                                              {QStringLiteral("name"), QStringLiteral("%1 Uji %2").arg(role).arg(n)},
                                              {QStringLiteral("role"), role},
                                              {QStringLiteral("id_upt"), account.idUpt},
                                              {QStringLiteral("id_regional"), account.idRegional},
                                              {QStringLiteral("is_active"), true},
                                              {QStringLiteral("verified"), true}});
    account.id = account.record.value(QStringLiteral("id")).toString();
    return account;
}

QString TestServer::signIn(const QString &email, const QString &password)
{
    const Reply r = request("POST", QStringLiteral("/api/collections/users/auth-with-password"),
                            QJsonObject{{QStringLiteral("identity"), email}, {QStringLiteral("password"), password}});
    // Empty when sign-in fails, because the token field is then missing from json.
    return r.json.value(QStringLiteral("token")).toString();
}
