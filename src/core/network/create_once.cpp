#include "core/network/create_once.h"

#include "core/network/pb_filter.h"
#include "core/network/pocketbase_dates.h"
#include "core/utils/app_log.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QRandomGenerator>

namespace
{

constexpr qsizetype kIdLength = 15;
const QString kIdAlphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
// How far apart the server may stamp `created` and `updated` of one create:
// each autodate field takes the time on its own, microseconds apart within
// the one save, so in milliseconds they are equal or one apart. A later
// change (another request) lies further apart; a stall of the server between
// the two stamps makes at worst a conflict the officer resolves, never an
// overwrite.
constexpr qint64 kCreateStampSpreadMs = 2;
const QString kFieldRecords = QStringLiteral("fit_data_lapangan");
const QString kLabResults = QStringLiteral("fit_data_laboratorium");

bool isZero(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return true;
    case QJsonValue::String:
        return value.toString().isEmpty();
    case QJsonValue::Double:
        return value.toDouble() == 0.0;
    case QJsonValue::Bool:
        return !value.toBool();
    case QJsonValue::Array:
        return value.toArray().isEmpty();
    case QJsonValue::Object:
        return value.toObject().isEmpty();
    }
    return false;
}

bool sameValue(const QJsonValue &stored, const QJsonValue &sent)
{
    if (sent.isNull() || sent.isUndefined())
        return isZero(stored);
    if (sent.isDouble() && stored.isDouble())
        return sent.toDouble() == stored.toDouble();
    return stored == sent;
}

} // namespace

QString newRecordId()
{
    // Bytes from 0 to 251 map evenly onto the 36 characters; the rest are
    // drawn again.
    constexpr quint32 kEven = 252;
    QRandomGenerator *random = QRandomGenerator::system();
    QString id;
    id.reserve(kIdLength);
    while (id.size() < kIdLength) {
        const quint32 word = random->generate();
        for (int shift = 0; shift < 32 && id.size() < kIdLength; shift += 8) {
            const quint32 byte = (word >> shift) & 0xff;
            if (byte < kEven)
                id.append(kIdAlphabet.at(byte % 36));
        }
    }
    return id;
}

bool isNewRecordIdShape(const QString &id)
{
    return id.size() == kIdLength && pbIsRecordId(id);
}

RecordIdTakenError::RecordIdTakenError(QString collection, QString id, QStringList differing)
    : AppException(QStringLiteral("Data dengan ID %1 sudah ada di server dengan isi berbeda (%2)")
                       .arg(id, differing.join(QStringLiteral(", ")))),
      m_collection(std::move(collection)), m_id(std::move(id)), m_differing(std::move(differing))
{
}

RecordChangedOnServerError::RecordChangedOnServerError(QString collection, QString id, bool edited, int labResults,
                                                       bool verified)
    : AppException([&] {
          QStringList what;
          if (edited)
              what << QStringLiteral("diubah di server");
          if (verified)
              what << QStringLiteral("hasil lab sudah diverifikasi");
          else if (labResults > 0)
              what << QStringLiteral("sudah ada hasil lab");
          return QStringLiteral("Data dengan ID %1 sudah berubah sejak pertama dikirim (%2); data di server tidak "
                                "ditimpa")
              .arg(id, what.join(QStringLiteral(", ")));
      }()),
      m_collection(std::move(collection)), m_id(std::move(id)), m_edited(edited), m_labResults(labResults),
      m_verified(verified)
{
}

bool isUnchangedSinceCreate(const QJsonObject &stored)
{
    const QDateTime created = pbParseDateTime(stored.value(QStringLiteral("created")).toString());
    const QDateTime updated = pbParseDateTime(stored.value(QStringLiteral("updated")).toString());
    if (!created.isValid() || !updated.isValid())
        return false;
    return qAbs(created.msecsTo(updated)) <= kCreateStampSpreadMs;
}

bool isRecordIdTaken(const PocketBaseException &error)
{
    if (error.status() != 400)
        return false;
    const QString code = error.response()
                             .value(QStringLiteral("data"))
                             .toObject()
                             .value(QStringLiteral("id"))
                             .toObject()
                             .value(QStringLiteral("code"))
                             .toString();
    return code == QLatin1String("validation_not_unique") || code == QLatin1String("validation_pk_invalid");
}

QStringList differingFields(const QJsonObject &stored, const QJsonObject &sent)
{
    QStringList differing;
    for (auto it = sent.begin(); it != sent.end(); ++it) {
        if (it.key() == QLatin1String("id") || !stored.contains(it.key()))
            continue;
        if (!sameValue(stored.value(it.key()), it.value()))
            differing << it.key();
    }
    return differing;
}

QCoro::Task<QJsonObject> createOnce(PocketBaseClient *client, QString collection, QJsonObject body, QList<PbFile> files)
{
    const QString id = body.value(QStringLiteral("id")).toString();
    try {
        co_return co_await client->create(collection, body, files);
    } catch (const PocketBaseException &e) {
        if (id.isEmpty() || !isRecordIdTaken(e))
            throw;
    }
    // The id is taken: read what the server keeps under it.
    // A 404 here (a record this account may not read) fails as it is.
    const QJsonObject stored = co_await client->getOne(collection, id);
    const QStringList differing = differingFields(stored, body);
    const QString owner = body.value(QStringLiteral("id_user")).toString();
    if (!differing.isEmpty() && !owner.isEmpty() && collection == kFieldRecords &&
        stored.value(QStringLiteral("id_user")).toString() == owner) {
        // The same account's earlier attempt, whose answer was lost, and the
        // values were changed here since (the form edited, the waiting row
        // corrected). It may be completed only while nobody has built on it:
        // a correction by the unit's head or a laboratory result would be
        // lost under the older values sent now.
        PbListOptions byRecord;
        QVariantMap params;
        params.insert(QStringLiteral("id"), id);
        byRecord.filter = pbFilter(QStringLiteral("id_data_lapangan = {:id}"), params);
        byRecord.fields = QStringLiteral("id,status_verifikasi");
        byRecord.skipTotal = true;
        const PbListResult results = co_await client->getList(kLabResults, 1, 50, byRecord);
        bool verified = false;
        for (const QJsonObject &result : results.items)
            verified =
                verified || result.value(QStringLiteral("status_verifikasi")).toString() == QLatin1String("Verified");
        const bool edited = !isUnchangedSinceCreate(stored);
        if (edited || !results.items.isEmpty()) {
            TLOG << "createOnce: " << collection << " " << id << " was stored by an earlier attempt and "
                 << (edited ? "changed on the server since" : "has laboratory results") << "; left as it is ("
                 << differing.join(u',') << " differ)";
            throw RecordChangedOnServerError(collection, id, edited, int(results.items.size()), verified);
        }
        TLOG << "createOnce: " << collection << " " << id << " was stored by an earlier attempt with other values ("
             << differing.join(u',') << "); updated";
        QJsonObject changes = body;
        changes.remove(QStringLiteral("id"));
        co_return co_await client->update(collection, id, changes, files);
    }
    if (!differing.isEmpty()) {
        TLOG << "createOnce: " << collection << " " << id << " is taken by another record (" << differing.join(u',')
             << ")";
        throw RecordIdTakenError(collection, id, differing);
    }
    TLOG << "createOnce: " << collection << " " << id << " was stored by an earlier attempt";
    co_return stored;
}
