#pragma once

#include "core/network/pocketbase_client.h"
#include "core/utils/app_exception.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <QCoroTask>

// Creates that may be sent again without making a second record.
//
// A new field record, photo or target-pest link gets its id on this device
// when it is made (newRecordId()), and every create of it carries that id.
// When an answer is lost after the server stored the record, the next
// attempt (a second press, "Simpan offline" and the upload, the next run)
// sends the same id again; the server refuses it as taken, and the record it
// stores under that id is read back: when it holds what was sent, that
// record is the result, as if the create had answered.

// 15 characters of the server's id alphabet [a-z0-9], from the system's
// cryptographically secure generator.
QString newRecordId();
// Whether `id` has the shape newRecordId() gives (an id chosen on this
// device, or any server id): rows kept under older local keys ("local-…")
// are created without an id and take the one the server gives.
bool isNewRecordIdShape(const QString &id);

// The server holds another record under the id a create sent (its values
// differ from those sent): never taken for the created one.
class RecordIdTakenError : public AppException
{
public:
    RecordIdTakenError(QString collection, QString id, QStringList differing);
    QString collection() const { return m_collection; }
    QString id() const { return m_id; }
    // The sent fields whose stored values differ.
    QStringList differing() const { return m_differing; }

private:
    QString m_collection;
    QString m_id;
    QStringList m_differing;
};

// The server holds this account's own record under the id a create sent,
// with other values, and somebody worked on it since it was created there
// (it was changed, or a laboratory result names it): the values sent are an
// older version of a record others have built on, never written over it.
class RecordChangedOnServerError : public AppException
{
public:
    RecordChangedOnServerError(QString collection, QString id, bool edited, int labResults, bool verified);
    QString collection() const { return m_collection; }
    QString id() const { return m_id; }
    // The record was changed on the server after its creation.
    bool edited() const { return m_edited; }
    // Laboratory results that name the record (up to the first page read),
    // and whether one of them is verified.
    int labResults() const { return m_labResults; }
    bool verified() const { return m_verified; }

private:
    QString m_collection;
    QString m_id;
    bool m_edited;
    int m_labResults;
    bool m_verified;
};

// Whether the failure is the server's "this id exists already" to a create.
bool isRecordIdTaken(const PocketBaseException &error);

// The fields of `sent` (all but `id`) whose values `stored` does not hold.
// The server keeps no null: a null sent matches an empty text, 0 or false;
// a field the stored record does not have is not compared (the server
// ignores it on create).
QStringList differingFields(const QJsonObject &stored, const QJsonObject &sent);

// Whether a stored record still holds what its create wrote: its `updated`
// is its `created` (the server stamps the two one after the other within the
// save, so they may lie a millisecond or two apart; any later change lies
// further apart).
bool isUnchangedSinceCreate(const QJsonObject &stored);

// Creates the record `body` (which carries its `id`) in `collection`; when
// the server answers that the id is taken, reads the record stored under it
// and answers it when it holds the fields of `body`.
//
// A stored field record of the same account (`id_user` of `body`) with other
// values is that account's own earlier attempt, whose answer was lost, with
// values changed on this device since. It is completed with `body` (updated
// and answered) only while nobody has worked on it: unchanged since its
// create and named by no laboratory result. Otherwise the create fails with
// RecordChangedOnServerError and the server keeps its record as it is.
//
// Any other record under the id fails with RecordIdTakenError. A body
// without an id is created as it is. Every other failure is the create's own
// (PocketBaseException).
QCoro::Task<QJsonObject> createOnce(PocketBaseClient *client, QString collection, QJsonObject body,
                                    QList<PbFile> files = {});
