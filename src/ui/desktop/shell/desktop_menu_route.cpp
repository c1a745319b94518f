/*
 * Holds the fixed sidebar table for every desktop route and two per-route rules: which roles see a
 * route, and where dividers fall. entries() builds the list once on the first call, and entry()
 * looks a route up by its enum value used as an index.
 */
#include "ui/desktop/shell/desktop_menu_route.h"

#include "providers/role_rules.h"

namespace DesktopMenu
{

const QList<DesktopMenuEntry> &entries()
{
    using R = DesktopMenuRoute;
    // The function-local static is built on the first call and reused; the entries must stay in
    // enum order, since entry() indexes this list by the route's integer value. Example: tanaman
    // is the fifteenth enumerator, index 14, and reads the Data Inang entry.
    static const QList<DesktopMenuEntry> list = {
        {R::dashboard, QStringLiteral("dashboard"), QStringLiteral("Dashboard"), QStringLiteral("dashboard")},
        {R::profile, QStringLiteral("profile"), QStringLiteral("Profile"), QStringLiteral("profile")},
        {R::users, QStringLiteral("users"), QStringLiteral("Users"), QStringLiteral("users")},
        {R::mySampling, QStringLiteral("mySampling"), QStringLiteral("My Sampling"), QStringLiteral("my_sampling")},
        {R::dataHasilLab, QStringLiteral("dataHasilLab"), QStringLiteral("Data Hasil Lab"),
         QStringLiteral("data_hasil_lab")},
        {R::petaSebar, QStringLiteral("petaSebar"), QStringLiteral("Peta Sebar"), QStringLiteral("peta_sebar")},
        {R::reports, QStringLiteral("reports"), QStringLiteral("Reports"), QStringLiteral("reports")},
        {R::monitoringPusat, QStringLiteral("monitoringPusat"), QStringLiteral("Monitoring Pusat"),
         QStringLiteral("monitoring_pusat")},
        {R::arahan, QStringLiteral("arahan"), QStringLiteral("Arahan"), QStringLiteral("arahan")},
        {R::pedoman, QStringLiteral("pedoman"), QStringLiteral("Pedoman"), QStringLiteral("pedoman")},
        {R::laporanPemantauan, QStringLiteral("laporanPemantauan"), QStringLiteral("Laporan Pemantauan"),
         QStringLiteral("laporan_pemantauan")},
        {R::rumusan, QStringLiteral("rumusan"), QStringLiteral("Rumusan"), QStringLiteral("rumusan")},
        {R::bagianSampel, QStringLiteral("bagianSampel"), QStringLiteral("Data Bagian Sampel"),
         QStringLiteral("bagian_sampel")},
        {R::optTarget, QStringLiteral("optTarget"), QStringLiteral("Data OPT Target"), QStringLiteral("opt_target")},
        {R::tanaman, QStringLiteral("tanaman"), QStringLiteral("Data Inang"), QStringLiteral("tanaman")},
        {R::settings, QStringLiteral("settings"), QStringLiteral("Settings"), QStringLiteral("settings")},
        {R::helpSupport, QStringLiteral("helpSupport"), QStringLiteral("Help & Support"),
         QStringLiteral("help_support")},
        {R::privacyPolicy, QStringLiteral("privacyPolicy"), QStringLiteral("Privacy Policy"),
         QStringLiteral("privacy_policy")},
    };
    return list;
}

const DesktopMenuEntry &entry(DesktopMenuRoute route)
{
    return entries().at(int(route));
}

bool isVisibleToRole(DesktopMenuRoute route, const QString &role)
{
    // Only five routes consult RoleRules: users, monitoringPusat and the three master-data routes.
    // Every other route returns true whatever the role, including an empty one.
    switch (route) {
    case DesktopMenuRoute::users:
        return RoleRules::canSeeUsersMenu(role);
    case DesktopMenuRoute::monitoringPusat:
        return RoleRules::canSeeMonitoringPusat(role);
    case DesktopMenuRoute::bagianSampel:
    case DesktopMenuRoute::optTarget:
    case DesktopMenuRoute::tanaman:
        return RoleRules::canManageMasterData(role);
    default:
        return true;
    }
}

bool hasDividerAfter(DesktopMenuRoute route)
{
    // Four routes end a group; privacyPolicy is the last entry, so its divider closes the list.
    switch (route) {
    case DesktopMenuRoute::monitoringPusat:
    case DesktopMenuRoute::rumusan:
    case DesktopMenuRoute::tanaman: // closes the master data group
    case DesktopMenuRoute::privacyPolicy:
        return true;
    default:
        return false;
    }
}

} // namespace DesktopMenu
