/*
 * Runs the headless export verb. runExportCommand builds a window-less application and parses the
 * command line into Options. It then starts a coroutine from the event loop that checks the output
 * path and the server address, reads the password file, signs in through HeadlessSession and has
 * ReportExportService write the yearly workbook. Every failure comes back as a Failure that holds
 * one line and an exit code; it is printed once on standard error and becomes the process's exit
 * status. Success leaves the status at 0.
 */
#include "app/export_command.h"

#include "app/headless_session.h"

#include "core/network/auth_store.h"
#include "core/network/pocketbase_client.h"
#include "core/network/pocketbase_service.h"
#include "core/network/server_address.h"
#include "data/repositories/error_text.h"
#include "data/services/report_export_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <QCoroTask>

#include <cstdio>
#include <memory>
#include <optional>

namespace
{

// parse only ever returns failures with code 2 (ExitUsage), and run's failures keep the default
// code 1 (ExitFailed).
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

struct Options {
    int year = 0;
    ReportExportKind kind = ReportExportKind::report;
    QString out;
    QString server;
    QString email;
    QString passwordFile;
};

// A failure of the verb: its one line and its exit code.
struct Failure {
    QString line;
    int code = ExitFailed;
};

void printError(const QString &line)
{
    std::fprintf(stderr, "torvela export: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

std::optional<Failure> parse(const QStringList &arguments, Options *options)
{
    QCommandLineParser parser;
    // Single-dash words such as -year are read as long options rather than as a cluster of
    // one-letter flags.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption year(QStringLiteral("year"), QString(), QStringLiteral("YEAR"));
    const QCommandLineOption kind(QStringLiteral("kind"), QString(), QStringLiteral("KIND"));
    const QCommandLineOption out(QStringLiteral("out"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption server(QStringLiteral("server"), QString(), QStringLiteral("URL"));
    const QCommandLineOption email(QStringLiteral("email"), QString(), QStringLiteral("E"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"), QString(), QStringLiteral("F"));
    parser.addOptions({year, kind, out, server, email, passwordFile});
    // The parser drops the program name, so the verb itself is the one positional argument that is
    // expected; any other positional argument is refused just below.
    parser.addPositionalArgument(QStringLiteral("export"), QString());
    const QString usage = QStringLiteral("usage: torvela export --year YEAR --kind report|rekap --out FILE [--server "
                                         "URL] [--email E --password-file F]");
    if (!parser.parse(arguments))
        return Failure{parser.errorText() + QStringLiteral("; ") + usage, ExitUsage};
    if (parser.positionalArguments() != QStringList{QStringLiteral("export")})
        return Failure{QStringLiteral("unexpected argument; ") + usage, ExitUsage};

    bool ok = false;
    const QString yearText = parser.value(year);
    options->year = yearText.toInt(&ok);
    // Examples: "2024" passes. "24" fails the length test. "0999" passes toInt and the length test
    // but fails the lower bound. A missing --year gives an empty text, which leaves ok false.
    if (!ok || yearText.size() != 4 || options->year < 1000)
        return Failure{QStringLiteral("--year needs a four-digit year; ") + usage, ExitUsage};
    const QString kindText = parser.value(kind);
    if (kindText == QLatin1String("report"))
        options->kind = ReportExportKind::report;
    else if (kindText == QLatin1String("rekap"))
        options->kind = ReportExportKind::rekap;
    else
        return Failure{QStringLiteral("--kind must be report or rekap; ") + usage, ExitUsage};
    options->out = parser.value(out);
    if (options->out.isEmpty())
        return Failure{QStringLiteral("--out needs a file name; ") + usage, ExitUsage};
    options->server = parser.value(server);
    if (parser.isSet(server)) {
        // Only a given --server is checked here; StrictMode makes a malformed address invalid
        // instead of repairing it. "server:8090" parses with the scheme "server" and is refused.
        // The address taken from the environment is checked later in run.
        const QUrl url(options->server, QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
            url.host().isEmpty())
            return Failure{QStringLiteral("--server needs an http(s) address"), ExitUsage};
    }
    options->email = parser.value(email);
    options->passwordFile = parser.value(passwordFile);
    // The two options come both or neither. Neither means the stored session is used; one without
    // the other is a usage error.
    if (options->email.isEmpty() != options->passwordFile.isEmpty())
        return Failure{QStringLiteral("--email and --password-file go together"), ExitUsage};
    return std::nullopt;
}

QCoro::Task<std::optional<Failure>> run(Options options)
{
    // Before anything else, so that a wrong path costs no sign-in.
    const QFileInfo out(QDir::current().absoluteFilePath(options.out));
    // The folder part must exist and the name must not be a folder. Whether the file can really be
    // written is only learned when the export writes it.
    if (!QFileInfo(out.absolutePath()).isDir())
        co_return Failure{QStringLiteral("cannot write %1: the folder does not exist").arg(out.filePath())};
    if (out.isDir())
        co_return Failure{QStringLiteral("cannot write %1: it is a folder").arg(out.filePath())};

    // A given --server wins over the environment. Both kinds of address pass through
    // serverAddressProblem, which can still refuse an address that parse accepted.
    const QUrl url = options.server.isEmpty() ? PocketBaseService::serverUrlFromEnvironment() : QUrl(options.server);
    if (const QString problem = serverAddressProblem(url); !problem.isEmpty())
        co_return Failure{problem};

    QString password;
    if (!options.email.isEmpty()) {
        if (std::optional<QString> wrong = HeadlessSession::readPassword(options.passwordFile, &password))
            co_return Failure{*wrong};
    }

    // A given e-mail signs in for this run only: the session the
    // application keeps in the keychain stays as it is.
    const std::unique_ptr<SecretStore> secrets = HeadlessSession::secretsFor(options.email);
    // The service gets only a raw pointer to secrets. Because secrets is declared first, the
    // language destroys it after the service, so the pointer stays valid for the service's whole
    // life.
    PocketBaseService service;
    co_await service.initialize(url, secrets.get());
    PocketBaseClient *client = service.client();

    std::optional<Failure> failure;
    const std::optional<QString> refused = co_await HeadlessSession::signIn(service, options.email, password);
    // A refused sign-in ends the run before any report is read.
    if (refused)
        co_return Failure{*refused};
    if (failure)
        co_return failure;

    try {
        co_await ReportExportService::exportYear(*client, options.kind, options.year, out.filePath());
    } catch (const std::exception &e) {
        // A failed read is told as the server's answer, a failed write as
        // it is.
        failure = Failure{
            dynamic_cast<const PocketBaseException *>(&e)
                ? HeadlessSession::requestFailure(
                      service, e, QStringLiteral("cannot read %1").arg(ReportExportService::yearlyView(options.year)))
                : errorText(e)};
    }
    // No value here means the workbook was written, and the exit status stays 0.
    co_return failure;
}

} // namespace

bool isExportCommand(int argc, char *argv[])
{
    // Only argv[1] selects the verb, just as handleInfoOption looks only at argv[1].
    return argc > 1 && qstrcmp(argv[1], "export") == 0;
}

int runExportCommand(int argc, char *argv[])
{
    // No window and no display: a plain application object is enough.
    QCoreApplication app(argc, argv);
    // These names form the per-user folders the help text names (TORVELA/TORVELA). They must equal
    // the window program's names, or its local copy and stored data are not found.
    QCoreApplication::setApplicationName(QStringLiteral("TORVELA"));
    QCoreApplication::setOrganizationName(QStringLiteral("TORVELA"));
    // Nothing but errors on the console.
    QLoggingCategory::setFilterRules(QStringLiteral("torvela.debug=false\nqt.*.debug=false"));

    Options options;
    // Command-line errors are printed and returned before any event loop or network work starts.
    if (std::optional<Failure> wrong = parse(QCoreApplication::arguments(), &options)) {
        printError(wrong->line);
        return wrong->code;
    }

    int code = 0;
    // The coroutine starts only once app.exec() is running the event loop, which its network
    // awaits need. code is captured by reference; that is sound because app.exec() returns before
    // this function does.
    QTimer::singleShot(0, &app, [&] {
        [](Options options, int *code) -> QCoro::Task<void> {
            std::optional<Failure> failure;
            try {
                failure = co_await run(std::move(options));
            } catch (const std::exception &e) {
                failure = Failure{errorText(e)};
            }
            if (failure) {
                printError(failure->line);
                *code = failure->code;
            }
            // This ends app.exec(). The function then returns the value stored in code, not the
            // argument given to exit.
            QCoreApplication::exit(*code);
        }(options, &code);
    });
    app.exec();
    return code;
}
