/*
 * Implements the sync verb. run() parses and checks the options on a plain core application.
 * runTask then validates the server, reads the password file, secures the private folders, takes
 * the local-copy lock, signs in, opens the local database and runs one synchronisation. Every
 * failure is a Failure, whose line goes to standard error with a prefix and whose code becomes the
 * exit status. Records held back are reported one line each and make the run end with ExitHeld.
 */
#include "app/sync_command.h"

#include "app/headless_session.h"
#include "app/local_copy_lock.h"
#include "app/private_storage.h"
#include "core/network/db_helper.h"
#include "core/network/pocketbase_client.h"
#include "core/network/pocketbase_service.h"
#include "core/network/server_address.h"
#include "core/network/sync_service.h"
#include "data/repositories/error_text.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QUrl>

#include <QCoroTask>

#include <cstdio>
#include <memory>

namespace SyncCommand
{

namespace
{

const char *const Usage = "usage: torvela sync [--server URL] [--email E --password-file F]";

struct Options {
    QString server;
    QString email;
    QString passwordFile;
};

// A failure with the one line the user sees.
struct Failure {
    QString line;
    // ExitFailed unless the failure names another exit status, such as ExitBusy or ExitUsage.
    int code = ExitFailed;
};

// Prints the line in the local 8-bit encoding and flushes at once, so each line appears before the
// next step; answers the code for the caller to return.
int report(const Failure &failure)
{
    std::fprintf(stderr, "torvela sync: %s\n", failure.line.toLocal8Bit().constData());
    std::fflush(stderr);
    return failure.code;
}

// A conflict gets advice on what the user can do. Any other held record names the refused part (a
// photo, a target pest link, or the record itself) with the server's reason.
QString heldLine(const HeldRecord &held)
{
    if (held.kind == HeldRecord::Conflict)
        return QStringLiteral("%1: in conflict with the server's record under its id, which was changed or checked "
                              "there since this computer first sent it; nothing was sent: keep the server's version "
                              "or send it as a new record in the window (My Sampling)")
            .arg(held.sampleCode);
    const QString what = held.part == HeldRecord::Photo  ? QStringLiteral("a photo of it")
                         : held.part == HeldRecord::Link ? QStringLiteral("a target pest of it")
                                                         : QStringLiteral("it");
    return QStringLiteral("%1: the server refused %2: %3").arg(held.sampleCode, what, held.reason);
}

QCoro::Task<int> runTask(Options options)
{
    try {
        const QUrl server =
            options.server.isEmpty() ? PocketBaseService::serverUrlFromEnvironment() : QUrl(options.server);
        // Before a password file is read or anything is sent.
        if (const QString problem = serverAddressProblem(server); !problem.isEmpty())
            throw Failure{problem};
        // Stays empty when no e-mail is given; signIn then checks the stored session instead.
        QString password;
        if (!options.email.isEmpty()) {
            if (std::optional<QString> wrong = HeadlessSession::readPassword(options.passwordFile, &password))
                throw Failure{*wrong};
        }

        // The window's local copy, held for the whole run, in folders that
        // are the user's alone.
        PrivateStorage::secure();
        const QString directory = DbHelper::defaultDirectory();
        // The lock lives until runTask returns, so the local copy stays held through sign-in,
        // database opening and the sync; the destructor releases it.
        LocalCopyLock lock(directory);
        // A single attempt: a lock that is already held ends the run at once with ExitBusy.
        if (!lock.tryLock())
            throw Failure{QStringLiteral("the local copy in %1 is open in a TORVELA window or another sync run; "
                                         "synchronise from the window or try again later")
                              .arg(directory),
                          ExitBusy};

        // A given e-mail signs in for this run only: the session the
        // window keeps in the keychain stays as it is.
        const std::unique_ptr<SecretStore> secrets = HeadlessSession::secretsFor(options.email);
        PocketBaseService service;
        co_await service.initialize(server, secrets.get());
        const std::optional<QString> refused = co_await HeadlessSession::signIn(service, options.email, password);
        if (refused)
            throw Failure{*refused};

        // Opened only after the lock and the sign-in have succeeded, so a refused run never
        // touches the local database.
        DbHelper db(directory);
        try {
            co_await db.database();
        } catch (const std::exception &e) {
            throw Failure{QStringLiteral("cannot open the local copy in %1: %2").arg(directory, errorText(e))};
        }
        SyncService sync(service, db);
        const SyncOutcome outcome = co_await sync.startSync();
        // Records that stay waiting for a person: one line each.
        for (const HeldRecord &held : outcome.held)
            report(Failure{heldLine(held)});
        // Held records have already been reported by this point, even when the run as a whole
        // failed.
        if (!outcome.succeeded())
            throw Failure{QStringLiteral("synchronisation failed: %1").arg(outcome.error)};
        if (outcome.notSent > 0)
            report(Failure{QStringLiteral("%1 waiting rows were not sent, no answer from the server: %2; the next "
                                          "run sends them")
                               .arg(outcome.notSent)
                               .arg(outcome.notSentError)});
        // Exit priority: held records give ExitHeld, else unsent rows give ExitFailed, else 0.
        if (!outcome.held.isEmpty())
            co_return ExitHeld;
        co_return outcome.notSent > 0 ? ExitFailed : 0;
    } catch (const Failure &failure) {
        co_return report(failure);
    } catch (const std::exception &e) {
        co_return report(Failure{errorText(e)});
    }
}

} // namespace

bool matches(int argc, char *argv[])
{
    return argc > 1 && qstrcmp(argv[1], "sync") == 0;
}

int run(int argc, char *argv[])
{
    // No window and no display: a plain application object is enough.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TORVELA"));
    QCoreApplication::setOrganizationName(QStringLiteral("TORVELA"));
    // Only errors reach the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));

    QCommandLineParser parser;
    // Single-dash words such as -server are read as long options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption server(QStringLiteral("server"), QString(), QStringLiteral("URL"));
    const QCommandLineOption email(QStringLiteral("email"), QString(), QStringLiteral("E"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"), QString(), QStringLiteral("F"));
    parser.addOptions({server, email, passwordFile});
    const QString usage = QString::fromLatin1(Usage);
    if (!parser.parse(QCoreApplication::arguments()))
        return report({parser.errorText() + QStringLiteral("; ") + usage, ExitUsage});
    // Exactly one positional argument, the verb itself, is allowed; any extra word is a usage
    // error.
    if (parser.positionalArguments() != QStringList{QStringLiteral("sync")})
        return report({QStringLiteral("unexpected argument; ") + usage, ExitUsage});

    Options options{parser.value(server), parser.value(email), parser.value(passwordFile)};
    // Only an explicit --server is checked here, strictly and with a non-empty host; an address
    // taken from the environment is checked in runTask.
    if (parser.isSet(server)) {
        const QUrl url(options.server, QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
            url.host().isEmpty())
            return report({QStringLiteral("--server needs an http(s) address"), ExitUsage});
    }
    if (options.email.isEmpty() != options.passwordFile.isEmpty())
        return report({QStringLiteral("--email and --password-file go together"), ExitUsage});

    // Blocks on this application's event loop until runTask ends and returns its exit status.
    return QCoro::waitFor(runTask(options));
}

} // namespace SyncCommand
