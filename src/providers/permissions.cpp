/*
 * Takes a snapshot of an account's id, role and unit and answers every access question from those
 * three fields alone. Field record rights reduce to isOwnerOrUnitHead, lab result changes to who
 * entered the result and its status, and account and master data rights to role comparisons,
 * partly through RoleRules. A table built from no user, or from a user with an empty id, keeps
 * empty fields, so isSignedIn is false and every check fails or returns an empty list.
 */
#include "providers/permissions.h"

#include "providers/auth_provider.h"
#include "providers/role_rules.h"

namespace
{

// Status texts are compared exactly, so "verified" in another case does not count as verified.
const QString kVerified = QStringLiteral("Verified");
const QString kNeedRevised = QStringLiteral("Need Revised");

} // namespace

Permissions::Permissions(const std::optional<UserModel> &user)
{
    // An empty id counts as nobody signed in; role and unit are then not copied.
    if (!user || user->id.isEmpty())
        return;
    m_id = user->id;
    m_role = user->role;
    m_idUpt = user->idUpt;
}

Permissions Permissions::of(const AuthProvider *auth)
{
    return auth ? Permissions(auth->currentUser()) : Permissions();
}

bool Permissions::isUnitHeadOf(const QString &idUpt) const
{
    // An empty own unit matches nothing, so a UPT account without a unit is head of no unit, not
    // even of a record whose idUpt is empty.
    return isSignedIn() && m_role == Roles::Upt && !m_idUpt.isEmpty() && idUpt == m_idUpt;
}

bool Permissions::isOwnerOrUnitHead(const FitDataLapanganModel &record) const
{
    // Example: a record with idUser "u1" and idUpt "x" passes for account "u1" with any role, and
    // for a UPT account of unit "x".
    return isSignedIn() && (record.idUser == m_id || isUnitHeadOf(record.idUpt));
}

bool Permissions::canCreateFieldRecord() const
{
    return isSignedIn();
}

bool Permissions::canEditFieldRecord(const FitDataLapanganModel &record) const
{
    return isOwnerOrUnitHead(record);
}

bool Permissions::canDeleteFieldRecord(const FitDataLapanganModel &record) const
{
    return isOwnerOrUnitHead(record);
}

bool Permissions::canAddPhoto(const FitDataLapanganModel &record) const
{
    return isOwnerOrUnitHead(record);
}

bool Permissions::canDeletePhoto(const FitDataLapanganModel &record) const
{
    return isOwnerOrUnitHead(record);
}

bool Permissions::canEnterLabResult() const
{
    return isSignedIn() && (m_role == Roles::Upt || m_role == Roles::User);
}

bool Permissions::canEditLabResult(const LabResultAccess &result) const
{
    // Any status other than "Verified", including empty, "Pending" or "Need Revised", keeps the
    // result open to the account that entered it.
    return isSignedIn() && result.idUser == m_id && result.statusVerifikasi != kVerified;
}

bool Permissions::canDeleteLabResult(const LabResultAccess &result) const
{
    return canEditLabResult(result);
}

QStringList Permissions::verificationStatuses(const LabResultAccess &result) const
{
    // One's own results are excluded before the role is looked at, so no role verifies its own
    // entry.
    if (!isSignedIn() || result.statusVerifikasi == kVerified || result.idUser == m_id)
        return {};
    const QString &category = result.golonganOptk;
    // Example: Pusat on "A1" gets {"Need Revised", "Verified"}; a UPT head of the sample's unit on
    // "OPT" gets {"Verified"}; Superuser on "OPT" gets nothing.
    if ((m_role == Roles::Pusat || m_role == Roles::Superuser) &&
        (category == GolonganOptk::A1 || category == GolonganOptk::A2Luar))
        return {kNeedRevised, kVerified};
    if (isUnitHeadOf(result.sampleIdUpt) && (category == GolonganOptk::Opt || category == GolonganOptk::A2Dalam))
        return {kVerified};
    return {};
}

bool Permissions::canVerifyLabResult(const LabResultAccess &result) const
{
    // Derived from the offered statuses, so the button list and this check cannot disagree.
    return verificationStatuses(result).contains(kVerified);
}

bool Permissions::canCreateUsers() const
{
    if (!isSignedIn())
        return false;
    // A UPT account qualifies only with a unit of its own.
    return m_role == Roles::Superuser || m_role == Roles::Pusat || (m_role == Roles::Upt && !m_idUpt.isEmpty());
}

QStringList Permissions::rolesForNewUser() const
{
    if (!canCreateUsers())
        return {};
    return RoleRules::rolesOfferedForNewUser(m_role);
}

bool Permissions::canEditUser(const UserModel &other) const
{
    // An account never edits or deletes itself, even as Superuser.
    return isSignedIn() && m_role == Roles::Superuser && other.id != m_id;
}

bool Permissions::canDeleteUser(const UserModel &other) const
{
    return canEditUser(other);
}

bool Permissions::canManageMasterData() const
{
    return isSignedIn() && RoleRules::canManageMasterData(m_role);
}

bool Permissions::canManageDocuments() const
{
    return isSignedIn() && RoleRules::canManageDocuments(m_role);
}
