#pragma once

// Shared set-up of the repository tests: a client session of its own against
// the real test server (or the proxy in front of it), master records for
// field records to point to, and a look into the server's database for what
// the API cannot do (placing a record's creation time).

#include "core/network/pocketbase_service.h"
#include "core/network/secret_store_memory.h"
#include "core/utils/app_exception.h"
#include "data/repositories/base/fit_data_lapangan_repository.h"
#include "support/await_task.h"
#include "support/test_server.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <memory>

// One client: its own PocketBaseService with an in-memory keychain.
struct Session {
    std::unique_ptr<MemorySecretStore> secrets;
    std::unique_ptr<PocketBaseService> service;

    PocketBaseService &operator*() const { return *service; }
    PocketBaseService *operator->() const { return service.get(); }
};

// A session against `url`, signed in as `account` when given.
Session openSession(const QUrl &url, const TestServer::Account *account = nullptr);
// The same against the shared test server.
Session openSession(const TestServer::Account *account = nullptr);

// Master records a field record needs, created once per test program.
struct MasterFixture {
    QString idEkosistem;
    QString namaEkosistem;
    QString idTanaman;
    QString namaTanaman;
    QString idBagianSampel;
    QString namaBagianSampel;
    QStringList optTargetIds;   // three target pests
    QStringList optTargetNames; // their names

    static const MasterFixture &get();
};

// Values of a field record of `officer`, with a unique sample code.
FitDataLapanganFields fieldValues(const TestServer::Account &officer, const QString &kode = {});

// The same as a plain record body, for creating records outside the client.
QJsonObject fieldBody(const TestServer::Account &officer, const QString &kode = {});

// A record created as the officer through the raw API; returns it.
QJsonObject createFieldRecordRaw(const TestServer::Account &officer, const QString &kode = {});

// Sets `created` of a record directly in the server's database (the API
// keeps it read-only). `created` in the server's own text form.
void setCreatedInDatabase(const QString &collection, const QString &id, const QString &created);

// Whether a record exists, asked as superuser.
bool recordExists(const QString &collection, const QString &id);
// Number of records matching a filter, asked as superuser.
int countRecords(const QString &collection, const QString &filter);

// A small picture of the given size, PNG encoded.
QByteArray pngImage(int width, int height);

// A unique suffix for names within one test run.
QString uniqueSuffix();

// The message of the AppException that `f` throws; "<no failure>" when it
// returns normally, "<other: …>" for any other exception.
template <typename F> QString failureOf(F &&f)
{
    try {
        f();
    } catch (const AppException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QStringLiteral("<other: %1>").arg(QString::fromUtf8(e.what()));
    }
    return QStringLiteral("<no failure>");
}

// Ids of a list of models, in order.
template <typename List> QStringList idsOf(const List &list)
{
    QStringList ids;
    for (const auto &item : list)
        ids << item.id;
    return ids;
}

// A port on this machine where nothing listens.
QUrl closedPortUrl();
