#pragma once

#include "data/models/fit_data_lapangan_model.h"
#include "data/models/user_model.h"

#include <QString>
#include <QStringList>

#include <optional>

class AuthProvider;

// A lab result as far as the access rules look at it.
struct LabResultAccess {
    QString idUser;           // who entered it (`id_user`)
    QString statusVerifikasi; // "Pending", "Verified", "Need Revised" or empty
    QString golonganOptk;     // the finding's category
    QString sampleIdUpt;      // the unit of the field record it belongs to
};

// What the signed-in account may do on each kind of record: the server's
// access rules (server/README.md, "Access rules") read for one account, so
// that a screen offers an action exactly when the server will accept it.
// Every screen that offers a create, edit, delete, verification or upload
// asks this table; none compares role texts itself.
//
// Roles are compared exactly, as the server compares them. Nobody signed in,
// or a role the server does not know, passes nothing.
class Permissions
{
public:
    // Nobody signed in.
    Permissions() = default;
    explicit Permissions(const std::optional<UserModel> &user);
    // The table of whoever `auth` holds (nobody for null).
    static Permissions of(const AuthProvider *auth);

    bool isSignedIn() const { return !m_id.isEmpty(); }

    // Field records. Creating one of one's own (the record carries the
    // creator's unit and region) is open to every account; changing or
    // deleting one, and adding or deleting its photos and target pests, to
    // the officer who captured it and to the UPT head of its unit.
    bool canCreateFieldRecord() const;
    bool canEditFieldRecord(const FitDataLapanganModel &record) const;
    bool canDeleteFieldRecord(const FitDataLapanganModel &record) const;
    bool canAddPhoto(const FitDataLapanganModel &record) const;
    bool canDeletePhoto(const FitDataLapanganModel &record) const;

    // Lab results. Entering one ("Input Hasil", "Isi Hasil Lab") is for UPT
    // and User accounts; changing or deleting one for whoever entered it
    // while it is not verified.
    bool canEnterLabResult() const;
    bool canEditLabResult(const LabResultAccess &result) const;
    bool canDeleteLabResult(const LabResultAccess &result) const;
    // The statuses the account may give the result, in the order the
    // buttons are offered: "Need Revised" and "Verified" for Pusat and
    // Superuser on "A1" and "A2 luar daerah sebar"; "Verified" for the UPT
    // head of the sample's unit on "OPT" and "A2 dalam daerah sebar";
    // nothing on a verified result, nor on one's own.
    QStringList verificationStatuses(const LabResultAccess &result) const;
    bool canVerifyLabResult(const LabResultAccess &result) const;

    // Accounts. Creating one: Superuser (roles Pusat and User), Pusat (role
    // Pusat, in its own unit), the UPT head of a unit (role User, in that
    // unit). Changing or deleting another account: Superuser.
    bool canCreateUsers() const;
    // The roles a new account may be given, in the order offered; empty
    // when the account may create none.
    QStringList rolesForNewUser() const;
    bool canEditUser(const UserModel &other) const;
    bool canDeleteUser(const UserModel &other) const;

    // Master data (host plants, sample parts, target pests, regions, units,
    // laboratories): Superuser and Pusat. Surveillance documents: Pusat.
    bool canManageMasterData() const;
    bool canManageDocuments() const;

private:
    bool isOwnerOrUnitHead(const FitDataLapanganModel &record) const;
    bool isUnitHeadOf(const QString &idUpt) const;

    QString m_id;
    QString m_role;
    QString m_idUpt;
};
