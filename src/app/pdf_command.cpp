/*
 * Implements the pdf verb. run() parses the options on an offscreen GUI application. runTask
 * checks the output folder, awaits buildReport and writes the bytes through QSaveFile. buildReport
 * validates the server address and signs in, either with the password file into an in-memory store
 * or with the keychain session. It then finds the sample record by code, gathers its target names,
 * photos, report rows and master-list names, and hands them to the PDF exporter. Every failure
 * becomes a CommandError, whose line goes to standard error and whose code becomes the exit
 * status.
 */
#include "app/pdf_command.h"

#include "core/network/pb_filter.h"
#include "core/network/pocketbase_service.h"
#include "core/network/secret_store_keychain.h"
#include "core/network/secret_store_memory.h"
#include "core/network/server_address.h"
#include "core/utils/app_exception.h"
#include "core/utils/settings.h"
#include "data/repositories/error_text.h"
#include "data/repositories/remote/environmental_repository_remote.h"
#include "data/repositories/remote/fit_data_lapangan_repository_remote.h"
#include "data/repositories/view_report_service.h"
#include "data/services/pdf_export_service.h"
#include "providers/tanaman_provider.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QSaveFile>

#include <QCoroTask>

#include <cstdio>
#include <memory>

namespace PdfCommand
{

namespace
{

// The raw option values; email and passwordFile are either both set or both empty, as run() checks
// before anything else.
struct Options {
    QString sample;
    QString out;
    QString server;
    QString email;
    QString passwordFile;
};

// A failure with the one line the user sees.
struct CommandError {
    QString line;
    // 2 marks an invalid server address or an unreadable password file, the same status as a usage
    // error; every other failure keeps 1.
    int code = 1;
};

// Puts the server address into the line for network errors, so the user sees which address could
// not be reached; other errors keep their usual text.
QString networkAware(const std::exception &e, const QUrl &server)
{
    if (const auto *pb = dynamic_cast<const PocketBaseException *>(&e); pb && pb->isNetworkError())
        return QStringLiteral("cannot reach the server at %1: %2").arg(server.toString(), pb->message());
    return errorText(e);
}

// Builds an id-to-name function over `list`. The hash is captured by value, so the function stays
// valid after the list is gone. With duplicate ids the later item wins, because QHash::insert
// replaces the earlier value.
template <typename List, typename Name>
std::function<std::optional<QString>(const QString &)> lookupOf(const List &list, Name name)
{
    QHash<QString, QString> byId;
    for (const auto &item : list)
        byId.insert(item.id, name(item));
    return [byId](const QString &id) -> std::optional<QString> {
        const auto it = byId.constFind(id);
        return it == byId.constEnd() ? std::nullopt : std::optional<QString>(*it);
    };
}

QCoro::Task<PdfNameLookup> masterNames(PocketBaseService &service)
{
    // Names by id are only needed for records without their own; a list
    // that cannot be read simply knows no names.
    EnvironmentalRepositoryRemote repository(service);
    PdfNameLookup names;
    try {
        const QList<EkosistemModel> list = co_await repository.getEkosistem();
        names.ekosistem = lookupOf(list, [](const EkosistemModel &m) { return m.name; });
    } catch (const std::exception &) {
    }
    try {
        const QList<TanamanModel> list = co_await repository.getTanaman();
        names.tanaman = lookupOf(list, [](const TanamanModel &m) { return TanamanProvider::displayName(m); });
    } catch (const std::exception &) {
    }
    try {
        const QList<BagianSampelModel> list = co_await repository.getBagianSampel();
        names.bagianSampel = lookupOf(list, [](const BagianSampelModel &m) { return m.name; });
    } catch (const std::exception &) {
    }
    co_return names;
}

QCoro::Task<QByteArray> buildReport(Options options)
{
    // Without --server the address comes from the environment; an explicit one that does not parse
    // or is not http or https ends the run with code 2.
    const QUrl server = options.server.isEmpty() ? PocketBaseService::serverUrlFromEnvironment() : QUrl(options.server);
    if (!server.isValid() || (server.scheme() != QLatin1String("http") && server.scheme() != QLatin1String("https")))
        throw CommandError{QStringLiteral("not a server address: %1").arg(options.server), 2};
    if (const QString problem = serverAddressProblem(server); !problem.isEmpty())
        throw CommandError{problem};

    PocketBaseService service;
    MemorySecretStore memory;
    // Created only in the branch without an e-mail, so a one-run sign-in never opens the keychain
    // store.
    std::unique_ptr<KeychainSecretStore> keychain;
    if (!options.email.isEmpty()) {
        QFile file(options.passwordFile);
        if (!file.open(QIODevice::ReadOnly))
            throw CommandError{
                QStringLiteral("cannot read password file %1: %2").arg(options.passwordFile, file.errorString()), 2};
        // The whole file is read and only trailing CR and LF characters are dropped, so a file
        // holding "abc\r\n" gives "abc"; spaces or tabs stay part of the password.
        QString password = QString::fromUtf8(file.readAll());
        while (password.endsWith(QLatin1Char('\n')) || password.endsWith(QLatin1Char('\r')))
            password.chop(1);
        // The session from this sign-in lands in the in-memory store and ends with the process.
        co_await service.initialize(server, &memory);
        try {
            const QString users = QStringLiteral("users");
            co_await service.client()->authWithPassword(users, options.email, password);
        } catch (const std::exception &e) {
            // Network failures name the server; any other sign-in failure names the e-mail with
            // the error's text.
            const auto *pb = dynamic_cast<const PocketBaseException *>(&e);
            if (pb && pb->isNetworkError())
                throw CommandError{networkAware(e, server)};
            throw CommandError{QStringLiteral("sign-in failed for %1: %2").arg(options.email, errorText(e))};
        }
    } else {
        keychain = std::make_unique<KeychainSecretStore>(Settings::get(Settings::KeychainService));
        co_await service.initialize(server, keychain.get());
        // Without a stored session the run stops before any request for the sample is made.
        if (!service.isAuthenticated())
            throw CommandError{QStringLiteral("not signed in: no stored session; give --email and --password-file")};
    }

    try {
        PbListOptions opts;
        // The sample code is passed as the named parameter kode of the filter rather than written
        // into the filter text.
        opts.filter =
            pbFilter(QStringLiteral("kode_sampel_lapangan = {:kode}"), {{QStringLiteral("kode"), options.sample}});
        opts.expand = QStringLiteral("id_tanaman,id_ekosistem");
        const QString collection = QStringLiteral("fit_data_lapangan");
        const QList<QJsonObject> found = co_await service.client()->getFullList(collection, opts);
        // When several records share the code, only the first one returned is used.
        if (found.isEmpty())
            throw CommandError{QStringLiteral("unknown sample code: %1").arg(options.sample)};
        const FitDataLapanganModel record =
            FitDataLapanganModel::fromJson(FitDataLapanganRepositoryRemote::_recordToJson(found.first()));

        FitDataLapanganRepositoryRemote repository(service);
        ViewReportService reports(service);
        const QStringList targets = co_await repository.getOPTTargetNamesByDataId(record.id);
        const QList<FitFotoModel> photos = co_await repository.getPhotosByDataId(record.id);
        const QList<FitViewReportModel> rows = co_await reports.getReportByLapanganId(record.id);
        const PdfNameLookup names = co_await masterNames(service);
        PdfExportService exporter(service, names);
        PdfReport report;
        // Report rows from the server take precedence; a sample without any is printed from its
        // record alone.
        if (rows.isEmpty())
            report = co_await exporter.exportSampleDetail(targets, photos, record);
        else
            report = co_await exporter.exportFromViewReport(targets, photos, rows);
        co_return report.bytes;
    } catch (const CommandError &) {
        throw;
    } catch (const std::exception &e) {
        throw CommandError{networkAware(e, server)};
    }
}

QCoro::Task<int> runTask(Options options)
{
    CommandError error;
    try {
        // Fail before any work when the file cannot be written at all.
        const QFileInfo target(options.out);
        // Runs before sign-in and download, so a bad path costs no network work; target.isDir()
        // also rejects an output path that names a folder.
        const QFileInfo folder(target.absolutePath());
        if (!folder.isDir() || !folder.isWritable() || target.isDir())
            throw CommandError{
                QStringLiteral("cannot write %1: the folder does not exist or is not writable").arg(options.out)};
        const QByteArray bytes = co_await buildReport(options);
        QSaveFile file(options.out);
        // QSaveFile writes to a temporary file and commit() renames it into place, so a short
        // write or failed commit leaves any earlier FILE as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw CommandError{QStringLiteral("cannot write %1: %2").arg(options.out, file.errorString())};
        co_return 0;
    } catch (const CommandError &e) {
        error = e;
    } catch (const std::exception &e) {
        error = CommandError{errorText(e)};
    }
    // Reached only after a failure, because success already returned 0 inside the try.
    std::fprintf(stderr, "torvela pdf: %s\n", qPrintable(error.line));
    co_return error.code;
}

} // namespace

bool matches(int argc, char *argv[])
{
    return argc > 1 && qstrcmp(argv[1], "pdf") == 0;
}

int run(int argc, char *argv[])
{
    // The offscreen platform lets the GUI application start without a display; a platform already
    // chosen in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Only errors reach the terminal: the debug log and Qt's own notes stay quiet.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
    QGuiApplication app(argc, argv);
    // The same names as the window uses, so standard paths and settings resolve to the same
    // places.
    QGuiApplication::setApplicationName(QStringLiteral("TORVELA"));
    QGuiApplication::setOrganizationName(QStringLiteral("TORVELA"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Writes the PDF report of one field sample."));
    parser.addPositionalArgument(QStringLiteral("pdf"), QStringLiteral("The verb."));
    const QCommandLineOption sample(QStringLiteral("sample"), QStringLiteral("Field sample code."),
                                    QStringLiteral("KODE"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("The PDF file to write."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Server address."), QStringLiteral("URL"));
    const QCommandLineOption email(QStringLiteral("email"), QStringLiteral("Sign in as this user."),
                                   QStringLiteral("E"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"), QStringLiteral("File holding the password."),
                                          QStringLiteral("F"));
    parser.addOptions({sample, out, server, email, passwordFile});
    parser.addHelpOption();
    auto usage = [](const QString &why) {
        std::fprintf(stderr,
                     "torvela pdf: %s\nusage: torvela pdf --sample KODE --out FILE [--server URL] "
                     "[--email E --password-file F]\n",
                     qPrintable(why));
        return 2;
    };
    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::fprintf(stdout, "%s", qPrintable(parser.helpText()));
        return 0;
    }
    Options options{parser.value(sample), parser.value(out), parser.value(server), parser.value(email),
                    parser.value(passwordFile)};
    if (options.sample.isEmpty() || options.out.isEmpty())
        return usage(QStringLiteral("--sample and --out are required"));
    // Giving exactly one of the two is a usage error; leaving both empty means the stored session
    // is used.
    if (options.email.isEmpty() != options.passwordFile.isEmpty())
        return usage(QStringLiteral("--email and --password-file go together"));

    // Runs the coroutine to completion on this application's event loop and returns its exit
    // status.
    return QCoro::waitFor(runTask(options));
}

} // namespace PdfCommand
