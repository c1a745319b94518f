#pragma once

#include "core/network/pocketbase_client.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

// Lists, creates, changes and deletes the records of one document
// collection, read as `Model` (a record type with fromJson()). Failures of
// the server requests reach the caller unchanged (PocketBaseException).
//
// The client is taken when the service is made and is not owned; it must
// outlive the service (the application's client lives for the whole run).
template <typename Model> class FitDocumentService
{
public:
    // How many documents a list shows: the newest ones.
    static constexpr int pageSize = 100;

    FitDocumentService(PocketBaseClient *client, QString collection, QString listExpand = {})
        : m_client(client), m_collection(std::move(collection)), m_listExpand(std::move(listExpand))
    {
    }

    PocketBaseClient *client() const { return m_client; }
    QString collectionName() const { return m_collection; }

    // The first page of the collection, newest first (sorted `-created`).
    QCoro::Task<QList<Model>> getAll()
    {
        PbListOptions options;
        options.sort = QStringLiteral("-created");
        options.expand = m_listExpand;
        options.skipTotal = true; // only the items are needed, not the count
        const PbListResult page = co_await m_client->getList(m_collection, 1, pageSize, options);
        QList<Model> documents;
        documents.reserve(page.items.size());
        for (const QJsonObject &record : page.items)
            documents.append(Model::fromJson(record));
        co_return documents;
    }

    // `body` is what the document's form returns (Model::toJson() form).
    QCoro::Task<Model> create(QJsonObject body)
    {
        const QJsonObject record = co_await m_client->create(m_collection, body);
        co_return Model::fromJson(record);
    }

    QCoro::Task<Model> update(QString id, QJsonObject body)
    {
        const QJsonObject record = co_await m_client->update(m_collection, id, body);
        co_return Model::fromJson(record);
    }

    QCoro::Task<void> deleteRecord(QString id) { co_await m_client->remove(m_collection, id); }

private:
    PocketBaseClient *m_client;
    QString m_collection;
    QString m_listExpand;
};
