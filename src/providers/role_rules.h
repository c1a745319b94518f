#pragma once

#include "data/models/user_model.h"

#include <QString>
#include <QStringList>

#include <optional>

// The role texts of `users.role`, compared exactly.
namespace Roles
{
inline const QString Superuser = QStringLiteral("Superuser");
inline const QString Pusat = QStringLiteral("Pusat");
inline const QString Regional = QStringLiteral("Regional");
inline const QString Upt = QStringLiteral("UPT");
inline const QString User = QStringLiteral("User");
} // namespace Roles

// The regulatory statuses of a finding (`golongan_optk`).
namespace GolonganOptk
{
inline const QString A1 = QStringLiteral("A1");
inline const QString A2Dalam = QStringLiteral("A2 dalam daerah sebar");
inline const QString A2Luar = QStringLiteral("A2 luar daerah sebar");
inline const QString Opt = QStringLiteral("OPT");
} // namespace GolonganOptk

// The decisions the client takes by role alone: which menu entries and
// page controls a role sees. What a role may do on a given record (edit,
// delete, verify, upload) is the table of Permissions (permissions.h), which
// follows the server's access rules. Screens ask these functions instead of
// comparing role texts themselves. An empty role stands for "nobody signed
// in"; it, and any unknown role text, passes no rule.
//
// The client only hides what a role may not do; the server's access rules
// are what actually refuse it.
class RoleRules
{
public:
    // The "Users" entry of the sidebar.
    static bool canSeeUsersMenu(const QString &role);
    // The "Tambah User" quick action on the dashboard.
    static bool canAddUserFromDashboard(const QString &role);
    // The "Monitoring Pusat" entry of the sidebar.
    static bool canSeeMonitoringPusat(const QString &role);
    // The master data entries of the sidebar ("Data Bagian Sampel",
    // "Data OPT Target", "Data Inang").
    static bool canManageMasterData(const QString &role);
    // The "Rekap UPT" export button of the reports page.
    static bool canExportRekapUpt(const QString &role);
    // Adding, editing and deleting surveillance documents.
    static bool canManageDocuments(const QString &role);

    // Roles a creator may give a new account, in the order offered.
    static QStringList rolesOfferedForNewUser(const QString &creatorRole);

    // The unit a new account gets from its creator: "UPT", "Regional" and
    // "Pusat" creators pass their own `id_upt` and `id_regional`; anyone
    // else sends neither (nullopt).
    struct Unit {
        QString idUpt;
        QString idRegional;
        bool operator==(const Unit &) const = default;
    };
    static std::optional<Unit> unitForNewUser(const std::optional<UserModel> &creator);

    // A finding whose category (`golongan_optk`) is "A1" or
    // "A2 luar daerah sebar": central staff verify it and are alerted to it.
    static bool isCriticalCategory(const QString &golonganOptk);

    // The push-message topic of a signed-in user, "role_{role}"; empty for
    // an empty role (no topic).
    static QString pushTopicForRole(const QString &role);

    // Who receives the local alert about a critical lab finding saved on
    // this computer.
    static bool receivesCriticalLabNotification(const QString &role);
};
