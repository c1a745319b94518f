#pragma once

#include "core/network/waiting_rows.h"
#include "ui/desktop/shell/desktop_menu_route.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class AuthProvider;
class QLabel;
class QPushButton;

// The fixed sidebar (280 wide) of the desktop shell: the user card, the page
// entries filtered by the signed-in user's role, the logout entry and the
// version line.
//
// An entry is "sidebar_{route value}" (for example "sidebar_dashboard"), a
// button whose dynamic property `selected` marks the current page; the
// logout entry is "sidebar_logout", the version line "sidebarVersion".
// Logout asks first (logoutQuestion); "Cancel" keeps the session.
class DesktopSidebar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Width = 280;

    DesktopSidebar(AuthProvider *auth, DesktopMenuRoute currentRoute, QWidget *parent = nullptr);

    DesktopMenuRoute currentRoute() const { return m_current; }
    void setCurrentRoute(DesktopMenuRoute route);

    QPushButton *entryButton(DesktopMenuRoute route) const { return m_entries.value(route); }
    // The routes the sidebar offers now, in order.
    QList<DesktopMenuRoute> visibleRoutes() const;

    // "TORVELA v{version}+{build}" from the application's version text
    // ("{version}+{build}"), or "TORVELA ..." while there is none.
    static QString versionLine();
    // The question before a sign-out: how many rows of the signed-in
    // account wait for upload, when any do.
    static QString logoutQuestion(const WaitingRows::Count &waiting);

Q_SIGNALS:
    // The user clicked a page entry (also the one already shown).
    void routeSelected(DesktopMenuRoute route);

private:
    QCoro::Task<void> _confirmLogout();
    void applyRole();

    QPointer<AuthProvider> m_auth;
    DesktopMenuRoute m_current;
    QHash<DesktopMenuRoute, QPushButton *> m_entries;
    QWidget *m_masterDivider = nullptr;
};
