#pragma once

#include "core/network/db_helper.h"
#include "core/network/pocketbase_client.h"
#include "core/services/connection_service.h"
#include "core/utils/app_log.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <exception>

// A master list read from the server, or from its copy in the local
// database when the server gave no answer at all. Shared by the offline
// master repositories.
namespace LocalMasterCopy
{

// Where one list lives locally: the table, the ordering the server's list
// uses, and the parent condition of a region level (empty: none).
struct Source {
    QString table;
    QString orderBy;
    QString parentColumn;
    QString parentId;
};

// The rows of `source` as records of the server's shape (text fields;
// `tahun` of a plant back to its list of years).
QCoro::Task<QList<QJsonObject>> rows(DbHelper &db, Source source);

// `remote` (already started); when it fails for lack of any answer, the
// local rows of `source` converted by `convert`, and `*localCopy` set. A
// refusal, another failure, or no answer while the local table holds no
// row, fails with the server's failure. The connection service hears that
// the server is out of reach, so that it notices its return.
template <typename Model, typename Convert>
QCoro::Task<QList<Model>> orLocalCopy(QCoro::Task<QList<Model>> remote, DbHelper &db, Source source, Convert convert,
                                      bool *localCopy)
{
    std::exception_ptr noAnswer;
    try {
        QList<Model> list = co_await std::move(remote);
        *localCopy = false;
        co_return list;
    } catch (const PocketBaseException &e) {
        if (!e.isNetworkError())
            throw;
        noAnswer = std::current_exception();
        TLOG << "Master data: no answer for " << source.table << " (" << e.message() << "), reading the local copy";
    }
    ConnectionService::instance().noteServerUnreachable();
    const QList<QJsonObject> records = co_await rows(db, source);
    if (records.isEmpty())
        std::rethrow_exception(noAnswer);
    QList<Model> list;
    list.reserve(records.size());
    for (const QJsonObject &record : records)
        list.append(convert(record));
    *localCopy = true;
    co_return list;
}

} // namespace LocalMasterCopy
