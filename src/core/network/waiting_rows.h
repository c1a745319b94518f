#pragma once

#include <QString>
#include <QVariantList>

#include <QCoroTask>

class DbHelper;

// Rows captured on this computer that wait for upload (`is_synced` 0)
// belong to the account that captured them: a field record to its `id_user`,
// which capture always sets to the signed-in account; a photo or a
// target-pest link to the field record it points at (by local key, or by
// server id once the record went up without it). They are shown and uploaded
// only while that account is signed in.
//
// A waiting field record without `id_user` (kept before capture recorded
// it) belongs to nobody yet: whoever is signed in sees it, and the upload
// writes that account into it before it sends it (without an owner the
// server refuses it anyway). So does a waiting photo or link that points at
// no field record here.
namespace WaitingRows
{

// SQL conditions on a row of the named table (or its alias), each with one
// `?` for the account id.
QString recordOwned(const QString &table = QStringLiteral("fit_data_lapangan"));
QString photoOwned(const QString &table = QStringLiteral("fit_foto"));
QString linkOwned(const QString &table = QStringLiteral("fit_data_opt_target"));

struct Count {
    int records = 0;
    // Photos and links of records that went up without them.
    int photos = 0;
    int links = 0;
    int total() const { return records + photos + links; }
};

// What waits for `account`: its waiting field records, and the photos and
// links waiting on records of its that already went up (those of waiting
// records go with them). Rows without an owner are not counted. None for an
// empty account.
QCoro::Task<Count> count(DbHelper &db, QString account);

// Gives the waiting field records without an owner to `account`; returns
// how many it took.
QCoro::Task<int> adoptOwnerless(DbHelper &db, QString account);

} // namespace WaitingRows
