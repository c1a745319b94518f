#pragma once

#include <QList>
#include <QString>

// The pages of the desktop workspace, in sidebar order (also the index
// order).
enum class DesktopMenuRoute {
    dashboard,
    profile,
    users,
    mySampling,
    dataHasilLab,
    petaSebar,
    reports,
    monitoringPusat,
    arahan,
    pedoman,
    laporanPemantauan,
    rumusan,
    bagianSampel,
    optTarget,
    tanaman,
    settings,
    helpSupport,
    privacyPolicy,
};

// What the sidebar shows for one page.
struct DesktopMenuEntry {
    DesktopMenuRoute route;
    QString value; // the route's name, also the entry's object name suffix
    QString label; // sidebar label
    QString icon;  // glyph name in DesktopIcons
};

namespace DesktopMenu
{

// All eighteen entries, in order.
const QList<DesktopMenuEntry> &entries();
const DesktopMenuEntry &entry(DesktopMenuRoute route);

// Whether the sidebar offers `route` to a user with `role` (empty: nobody
// signed in). Decided by the role rules; pages without a rule are for all.
bool isVisibleToRole(DesktopMenuRoute route, const QString &role);

// Entries after which the sidebar draws a divider.
bool hasDividerAfter(DesktopMenuRoute route);

} // namespace DesktopMenu
