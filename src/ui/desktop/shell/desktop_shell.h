#pragma once

#include "ui/desktop/shell/desktop_menu_route.h"

#include <QPointer>
#include <QWidget>

class AuthProvider;
class DesktopSidebar;
class DesktopTopBar;
class Navigator;
class NotificationProvider;
class QVBoxLayout;
class SyncService;
class UjiLabProvider;
class UserProvider;

// The home of a signed-in user: the sidebar at the left, and to its right the
// top bar over the page area.
//
// The page area is a navigator of its own, keyed by the current route:
// choosing another page discards it with everything in it (the page's
// filters, scroll position and loaded rows, and any screen pushed over it)
// and builds a new one with a new page. Choosing the page already shown
// changes nothing.
//
// One turn of the event loop after it first appears it starts, without
// waiting, the loads the dashboard needs: the user count, the lab figures
// and the stored notifications.
//
// Object names: "desktopShell", "pageNavigator" (the page area).
class DesktopShell : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopShell(QWidget *parent = nullptr);

    DesktopMenuRoute currentRoute() const { return m_currentRoute; }
    DesktopSidebar *sidebar() const { return m_sidebar; }
    DesktopTopBar *topBar() const { return m_topBar; }
    Navigator *pageNavigator() const { return m_navigator; }

    // Shows `route` (the sidebar's and the dashboard's callback).
    void _onRouteSelected(DesktopMenuRoute route);
    // A new page for `route`.
    QWidget *_buildPageForRoute(DesktopMenuRoute route, QWidget *parent);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void startInitialLoads();
    void openNotifications();

    QPointer<AuthProvider> m_auth;
    QPointer<UserProvider> m_users;
    QPointer<UjiLabProvider> m_ujiLab;
    QPointer<NotificationProvider> m_notifications;
    QPointer<SyncService> m_sync;

    DesktopMenuRoute m_currentRoute = DesktopMenuRoute::dashboard;
    DesktopSidebar *m_sidebar;
    DesktopTopBar *m_topBar;
    QVBoxLayout *m_column;
    Navigator *m_navigator = nullptr;
    bool m_started = false;
};
