/*
 * Builds the state that the state holder tests share on the shared test server: a client session,
 * three master records and a field record that points to them. ClientSession owns an in-memory
 * secret store and a backend service, initialises the service against a URL, and can also sign in
 * with an account's password. FieldMasters creates the master records as superuser and keeps only
 * their ids. createFieldRecord then writes a field record that uses those ids and the owner's
 * account, unit and regional ids. Each helper waits on its asynchronous call with awaitTask, so
 * the caller gets finished objects.
 */
#pragma once

// Shared set-up of the state holder tests: services signed in against the
// shared test server, master records and field records.

#include "support/await_task.h"

#include "core/network/auth_store.h"
#include "core/network/pocketbase_service.h"
#include "core/network/secret_store_memory.h"
#include "support/test_server.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QtTest>

#include <memory>

// A backend client on its own keychain stand-in, as one run of the
// application sees it.
struct ClientSession {
    // Declared before the service so that it is destroyed after it, because start hands the
    // service a raw pointer to this store.
    std::unique_ptr<MemorySecretStore> secrets = std::make_unique<MemorySecretStore>();
    std::unique_ptr<PocketBaseService> service;

    // Initialises a new service against url with the session's own fresh secret store and waits
    // until that is done; no sign-in takes place here.
    static std::unique_ptr<ClientSession> start(const QString &url)
    {
        auto s = std::make_unique<ClientSession>();
        s->service = std::make_unique<PocketBaseService>();
        awaitTask(s->service->initialize(QUrl(url), s->secrets.get()));
        return s;
    }
    // Starts a session as start does, then signs in against the "users" collection with the
    // account's email and password. The call also passes the relation field names id_upt and
    // id_regional.
    static std::unique_ptr<ClientSession> signedIn(const QString &url, const TestServer::Account &account)
    {
        auto s = start(url);
        awaitTask(s->service->client()->authWithPassword(QStringLiteral("users"), account.email, account.password,
                                                         QStringLiteral("id_upt,id_regional")));
        return s;
    }
};

// The master records a field record points to.
struct FieldMasters {
    QString ekosistem;
    QString tanaman;
    QString bagianSampel;

    // The tag keeps names apart between callers: tag "A" gives "Eko A", "Tan A" and "Bag A". Each
    // member keeps only the "id" of the returned record, which is an empty string if the answer
    // has no id.
    static FieldMasters create(TestServer &server, const QString &tag)
    {
        FieldMasters m;
        m.ekosistem = server
                          .createRecordAsSuperuser(QStringLiteral("fit_ekosistem"),
                                                   {{QStringLiteral("name"), QStringLiteral("Eko %1").arg(tag)}})
                          .value(QStringLiteral("id"))
                          .toString();
        // The plant record also needs a status_asal value besides its common name.
        m.tanaman = server
                        .createRecordAsSuperuser(QStringLiteral("fit_tanaman"),
                                                 {{QStringLiteral("nama_umum"), QStringLiteral("Tan %1").arg(tag)},
                                                  {QStringLiteral("status_asal"), QStringLiteral("lokal")}})
                        .value(QStringLiteral("id"))
                        .toString();
        m.bagianSampel = server
                             .createRecordAsSuperuser(QStringLiteral("fit_bagian_sampel"),
                                                      {{QStringLiteral("name"), QStringLiteral("Bag %1").arg(tag)}})
                             .value(QStringLiteral("id"))
                             .toString();
        return m;
    }
};

// A field record of `owner`, created directly on the server.
inline QJsonObject createFieldRecord(TestServer &server, const TestServer::Account &owner, const FieldMasters &m,
                                     const QString &kode)
{
    // Fixed coordinates, province and regency codes and temperature; the owner's id, unit and
    // regional ids make the record belong to that account's unit, and the three master ids link it
    // to its masters.
    return server.createRecordAsSuperuser(QStringLiteral("fit_data_lapangan"),
                                          {{QStringLiteral("kode_sampel_lapangan"), kode},
                                           {QStringLiteral("latitude"), -6.595},
                                           {QStringLiteral("longitude"), 106.8166},
                                           {QStringLiteral("id_user"), owner.id},
                                           {QStringLiteral("id_upt"), owner.idUpt},
                                           {QStringLiteral("id_regional"), owner.idRegional},
                                           {QStringLiteral("id_provinsi"), QStringLiteral("32")},
                                           {QStringLiteral("nama_provinsi"), QStringLiteral("JAWA BARAT")},
                                           {QStringLiteral("id_kabupaten"), QStringLiteral("3201")},
                                           {QStringLiteral("nama_kabupaten"), QStringLiteral("KABUPATEN BOGOR")},
                                           {QStringLiteral("id_ekosistem"), m.ekosistem},
                                           {QStringLiteral("id_tanaman"), m.tanaman},
                                           {QStringLiteral("id_bagian_sampel"), m.bagianSampel},
                                           {QStringLiteral("suhu"), 28.5}});
}

// Gives an empty string when the record has no "id".
inline QString recordId(const QJsonObject &record)
{
    return record.value(QStringLiteral("id")).toString();
}
