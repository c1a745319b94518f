/*
 * Answers each menu and page decision from a role text alone, or from the creator account for
 * unitForNewUser, by exact comparison with the Roles and GolonganOptk constants. The functions are
 * static and share no state.
 */
#include "providers/role_rules.h"

namespace
{

bool isOneOf(const QString &role, std::initializer_list<const QString *> roles)
{
    // An empty role fails at once; the constants are passed by pointer, so the checks use them
    // without copying.
    if (role.isEmpty())
        return false;
    for (const QString *r : roles)
        if (role == *r)
            return true;
    return false;
}

} // namespace

bool RoleRules::canSeeUsersMenu(const QString &role)
{
    return isOneOf(role, {&Roles::Superuser, &Roles::Upt, &Roles::Pusat});
}

bool RoleRules::canAddUserFromDashboard(const QString &role)
{
    return isOneOf(role, {&Roles::Superuser, &Roles::Upt, &Roles::Pusat});
}

bool RoleRules::canSeeMonitoringPusat(const QString &role)
{
    return isOneOf(role, {&Roles::Pusat, &Roles::Superuser});
}

bool RoleRules::canManageMasterData(const QString &role)
{
    return isOneOf(role, {&Roles::Superuser, &Roles::Pusat});
}

bool RoleRules::canExportRekapUpt(const QString &role)
{
    return isOneOf(role, {&Roles::Upt, &Roles::Superuser});
}

bool RoleRules::canManageDocuments(const QString &role)
{
    return role == Roles::Pusat;
}

QStringList RoleRules::rolesOfferedForNewUser(const QString &creatorRole)
{
    // Pusat gets {Pusat} and UPT gets {User}; every other role, including Superuser, empty or
    // unknown texts, falls through to {Pusat, User}, so callers such as
    // Permissions::rolesForNewUser gate this call with canCreateUsers first.
    if (creatorRole == Roles::Pusat)
        return {Roles::Pusat};
    if (creatorRole == Roles::Upt)
        return {Roles::User};
    return {Roles::Pusat, Roles::User};
}

std::optional<RoleRules::Unit> RoleRules::unitForNewUser(const std::optional<UserModel> &creator)
{
    // Superuser and User creators get nullopt; the creator's ids are passed on as they are, even
    // when empty.
    if (!creator || !isOneOf(creator->role, {&Roles::Upt, &Roles::Regional, &Roles::Pusat}))
        return std::nullopt;
    return Unit{creator->idUpt, creator->idRegional};
}

bool RoleRules::isCriticalCategory(const QString &golonganOptk)
{
    return golonganOptk == GolonganOptk::A1 || golonganOptk == GolonganOptk::A2Luar;
}

QString RoleRules::pushTopicForRole(const QString &role)
{
    // Example: "UPT" gives "role_UPT"; the role text is not checked against known roles.
    return role.isEmpty() ? QString() : QStringLiteral("role_") + role;
}

bool RoleRules::receivesCriticalLabNotification(const QString &role)
{
    return role == Roles::Pusat;
}
