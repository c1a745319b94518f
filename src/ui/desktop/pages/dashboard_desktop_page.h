#pragma once

#include "ui/desktop/shell/desktop_menu_route.h"
#include "ui/desktop/widgets/desktop_surface.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class AuthProvider;
class DashboardCardGrid;
class QBoxLayout;
class QChartView;
class QGridLayout;
class QLabel;
class QPieSeries;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class StatusBadge;
class SyncService;
class UjiLabProvider;
class UserProvider;

// The first page of the desktop workspace: headline figures, the
// distribution of findings over target pests as a donut chart, and the quick
// actions.
//
// It loads nothing when it opens: it shows what UserProvider and
// UjiLabProvider hold and redraws whenever either changes. "Refresh Data"
// and a synchronisation started here reload both.
//
// Layout, in one vertically scrolling column at most 1320 wide: the hero band
// with the title, the figure badges and "Refresh Data"; the figure cards (4
// columns from a width of 1180, 2 from 760, else 1); the distribution panel
// and the quick-action panel side by side (5 : 3) from a width of 1040, one
// above the other below it. The width that counts is the width the page is
// given, capped at 1320.
//
// Object names: "heroTitle", "badgeUsers", "badgeA1", "badgeA2Internal",
// "refreshButton", "card_{totalUsers|totalA1|a2Internal|a2External}" with
// "cardValue" inside, "distributionPanel", "distributionLoading",
// "distributionEmpty", "distributionChart", "legendRow" (with "legendDot",
// "legendName", "legendCount"), "quickActionsPanel" and
// "quickAction_{entriSampling|tambahUser|lihatPeta|daftarUjiLab|syncData}".
class DashboardDesktopPage : public DesktopSurface
{
    Q_OBJECT
public:
    using RouteCallback = std::function<void(DesktopMenuRoute)>;

    enum class QuickAction { entriSampling, tambahUser, lihatPeta, daftarUjiLab, syncData };

    static constexpr int MaxContentWidth = 1320;
    static constexpr int ChartAnimationMs = 150;
    // The height of a figure card, whatever its width.
    static constexpr int CardHeight = 88;

    explicit DashboardDesktopPage(RouteCallback onRouteSelected, QWidget *parent = nullptr);

    // Colour of distribution item `index` of `count`: the five colours of
    // the programme first, then five more, in turn; the last item never
    // takes a colour that looks like the first one's (they meet in the
    // ring).
    static QColor distributionColor(int index, int count);
    static int cardColumnsForWidth(int width);
    static bool isWideLayoutForWidth(int width);

    int cardColumnCount() const;
    bool isDistributionBesideQuickActions() const;
    QList<QuickAction> quickActions() const { return m_actions; }

    void _handleQuickActionTap(QuickAction action);
    // 2: the distribution map, 3: the lab results.
    void _navigateToTab(int index);
    // Runs a synchronisation with the sync dialog; does nothing while one runs.
    QCoro::Task<void> _showSyncOverlay();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildHero();
    QWidget *buildCards();
    QWidget *buildDistributionPanel();
    QWidget *buildQuickActionsPanel();
    void applyWidth();
    void refreshFigures();
    void refreshDistribution();
    void refreshAll();

    RouteCallback m_onRouteSelected;
    QPointer<AuthProvider> m_auth;
    QPointer<UserProvider> m_users;
    QPointer<UjiLabProvider> m_ujiLab;
    QPointer<SyncService> m_sync;
    QList<QuickAction> m_actions;

    QGridLayout *m_heroLayout = nullptr;
    QWidget *m_heroTexts = nullptr;
    QPushButton *m_refresh = nullptr;
    StatusBadge *m_badgeUsers = nullptr;
    StatusBadge *m_badgeA1 = nullptr;
    StatusBadge *m_badgeA2Internal = nullptr;
    DashboardCardGrid *m_cards = nullptr;
    QList<QLabel *> m_cardValues;
    QBoxLayout *m_lowerLayout = nullptr;
    QWidget *m_distributionPanel = nullptr;
    QWidget *m_quickPanel = nullptr;
    QStackedWidget *m_chartStack = nullptr;
    QWidget *m_chartArea = nullptr;
    QChartView *m_chartView = nullptr;
    QPieSeries *m_series = nullptr;
    QVBoxLayout *m_legendLayout = nullptr;
    QList<QPair<QString, int>> m_shownDistribution;
    bool m_distributionShown = false;
};
