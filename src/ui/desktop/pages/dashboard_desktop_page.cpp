/*
 * Builds the desktop dashboard from widgets it creates once and then only refills: a hero band
 * with badges and a refresh button, a grid of four figure cards, a donut chart with its legend,
 * and quick-action tiles. The constructor takes its providers from the AppScope of its parent,
 * builds every part, connects UserProvider changes to the figures and UjiLabProvider changes to
 * figures and chart, then fills them once. Each resize runs applyWidth, which picks the card
 * column count, stacks or splits the lower panels and moves the refresh button. Quick actions push
 * screens through the Navigator, ask the shell for a route, or run a synchronisation.
 */
#include "ui/desktop/pages/dashboard_desktop_page.h"

#include "core/network/sync_service.h"
#include "core/utils/app_log.h"
#include "providers/auth_provider.h"
#include "providers/permissions.h"
#include "providers/role_rules.h"
#include "providers/state_holder.h"
#include "providers/uji_lab_provider.h"
#include "providers/user_provider.h"
#include "ui/app_scope.h"
#include "ui/desktop/layout/desktop_layout.h"
#include "ui/desktop/pages/coming_soon_desktop_page.h"
#include "ui/desktop/widgets/desktop_elided_label.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/desktop/widgets/desktop_surface.h"
#include "ui/desktop/widgets/desktop_sync_dialog.h"
#include "ui/desktop/widgets/desktop_text.h"
#include "ui/screens/create_fit_data_lapangan_screen.h"
#include "ui/screens/create_user_screen.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/navigator.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/progress_ring.h"
#include "ui/widgets/common/snack_bar.h"
#include "ui/widgets/common/status_badge.h"

#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QEasingCurve>
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>

#include <iterator>

// The figure cards: a grid whose column count the page sets, of cards of
// one compact height (DashboardDesktopPage::CardHeight) that hold an icon,
// a title and a figure and nothing more. It does not scroll by itself; its
// height follows its rows.
class DashboardCardGrid : public QWidget
{
public:
    // Gap between cards in both directions, in pixels; heightForWidth and place both use it, so
    // the reported size and the placement agree.
    static constexpr int Spacing = 16;

    // Height-for-width lets the enclosing layout ask how tall the grid must be at a given width,
    // since the cards are placed by hand and no child layout reports a size.
    explicit DashboardCardGrid(QWidget *parent = nullptr) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // Reparents the card and places all cards again at once, so a card added after the grid is
    // shown appears without waiting for a resize.
    void addCard(QWidget *card)
    {
        card->setParent(this);
        m_cards << card;
        place();
    }
    // An unchanged count returns early; otherwise updateGeometry makes the parent layout ask
    // heightForWidth again, as the row count may change. The count must be at least 1, since place
    // and heightForWidth divide by it.
    void setColumns(int columns)
    {
        if (columns == m_columns)
            return;
        m_columns = columns;
        updateGeometry();
        place();
    }
    int columns() const { return m_columns; }
    QList<QWidget *> cards() const { return m_cards; }

    bool hasHeightForWidth() const override { return true; }
    // Rows are the card count divided by the columns, rounded up. Example: 4 cards in 2 columns
    // give 2 rows, so 2 × 88 + 1 × 16 = 192; in 4 columns 1 row gives 88. With no cards the height
    // is 0.
    int heightForWidth(int width) const override
    {
        const int rows = (int(m_cards.size()) + m_columns - 1) / m_columns;
        return rows * cardHeight(width) + qMax(0, rows - 1) * Spacing;
    }
    QSize sizeHint() const override { return {800, heightForWidth(800)}; }
    QSize minimumSizeHint() const override { return {200, 0}; }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    // Splits the width left after the gaps evenly; the remainder of the integer division stays
    // unused at the right. Example: 800 wide in 4 columns gives (800 − 48) / 4 = 188.
    int cardWidth(int width) const { return (width - (m_columns - 1) * Spacing) / m_columns; }
    int cardHeight(int) const { return DashboardDesktopPage::CardHeight; }
    // Cards fill the rows from left to right: card i goes to row i / columns and column i %
    // columns. With 2 columns the fourth card (i = 3) lands at row 1, column 1.
    void place()
    {
        const int w = cardWidth(width());
        const int h = cardHeight(width());
        for (int i = 0; i < m_cards.size(); ++i) {
            const int row = i / m_columns;
            const int column = i % m_columns;
            m_cards[i]->setGeometry(column * (w + Spacing), row * (h + Spacing), w, h);
        }
    }

    QList<QWidget *> m_cards;
    int m_columns = 4;
};

namespace
{

// Creates a PlainLabel under parent that carries the given object name and its own style sheet.
QLabel *label(const QString &text, const QString &name, const QString &style, QWidget *parent)
{
    auto *l = new PlainLabel(text, parent);
    l->setObjectName(name);
    l->setStyleSheet(style);
    return l;
}

// Builds a card-styled frame with a title label and a subtitle label named after it (name +
// "Title", name + "Subtitle"). It hands its vertical layout back through content, so the caller
// appends its own widgets below the 12-pixel gap; content must not be null.
QFrame *panelFrame(const QString &name, const QString &title, const QString &subtitle, QVBoxLayout **content)
{
    auto *frame = new QFrame;
    frame->setObjectName(name);
    frame->setProperty("card", true);
    frame->setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(4);
    layout->addWidget(label(title, name + QStringLiteral("Title"),
                            QStringLiteral("font-size: 17px; font-weight: 700; color: %1;")
                                .arg(AppTheme::css(AppTheme::color(AppTheme::Primary))),
                            frame));
    layout->addWidget(label(
        subtitle, name + QStringLiteral("Subtitle"),
        QStringLiteral("font-size: 12px; color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Hint))), frame));
    layout->addSpacing(12);
    *content = layout;
    return frame;
}

// One row of the quick-action table: the enum value the tile triggers, the key used in the tile's
// object name, its caption and its icon name.
struct QuickActionInfo {
    DashboardDesktopPage::QuickAction action;
    QString key;
    QString title;
    QString icon;
};

// Built on the first call and kept; its order is the order of the tiles in the panel.
const QList<QuickActionInfo> &quickActionTable()
{
    using A = DashboardDesktopPage::QuickAction;
    static const QList<QuickActionInfo> table = {
        {A::entriSampling, QStringLiteral("entriSampling"), QStringLiteral("Entri Sampling"),
         QStringLiteral("add_sample")},
        {A::tambahUser, QStringLiteral("tambahUser"), QStringLiteral("Tambah User"), QStringLiteral("person_add")},
        {A::lihatPeta, QStringLiteral("lihatPeta"), QStringLiteral("Lihat Peta"), QStringLiteral("peta_sebar")},
        {A::daftarUjiLab, QStringLiteral("daftarUjiLab"), QStringLiteral("Daftar Uji Lab"),
         QStringLiteral("data_hasil_lab")},
        {A::syncData, QStringLiteral("syncData"), QStringLiteral("Sync Data"), QStringLiteral("sync")},
    };
    return table;
}

} // namespace

// If no AppScope is found from the parent, all four provider pointers stay null. The figures then
// show 0, the chart shows its empty state, and the refresh and sync buttons do nothing.
DashboardDesktopPage::DashboardDesktopPage(RouteCallback onRouteSelected, QWidget *parent)
    : DesktopSurface(AppTheme::color(AppTheme::PageBackground), parent), m_onRouteSelected(std::move(onRouteSelected))
{
    setObjectName(QStringLiteral("dashboardPage"));
    if (AppScope *app = AppScope::of(parent)) {
        m_auth = app->authProvider();
        m_users = app->userProvider();
        m_ujiLab = app->ujiLabProvider();
        m_sync = app->syncService();
    }

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("dashboardContent"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(buildHero());
    column->addWidget(buildCards());
    // Kept as a member because applyWidth switches its direction between side by side and stacked.
    m_lowerLayout = new QBoxLayout(QBoxLayout::LeftToRight);
    m_lowerLayout->setSpacing(20);
    m_distributionPanel = buildDistributionPanel();
    m_quickPanel = buildQuickActionsPanel();
    // The 5 : 3 stretch applies when the panels sit side by side; AlignTop keeps the shorter panel
    // from stretching to the taller one's height.
    m_lowerLayout->addWidget(m_distributionPanel, 5, Qt::AlignTop);
    m_lowerLayout->addWidget(m_quickPanel, 3, Qt::AlignTop);
    column->addLayout(m_lowerLayout);
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DesktopLayout::centredScroll(content, MaxContentWidth, {24, 24, 24, 24}, this));

    // A user change affects only the figures; a lab change can alter both the counts and the
    // distribution, so it redraws both.
    if (m_users)
        connect(m_users, &UserProvider::changed, this, &DashboardDesktopPage::refreshFigures);
    if (m_ujiLab)
        connect(m_ujiLab, &UjiLabProvider::changed, this, &DashboardDesktopPage::refreshAll);
    // Runs only after every part is built, because the refresh methods write straight into the
    // badges, card labels and chart. applyWidth then sets the first arrangement before any resize
    // event arrives.
    refreshAll();
    applyWidth();
}

QColor DashboardDesktopPage::distributionColor(int index, int count)
{
    static const QRgb colours[] = {0xFF003B46, 0xFFF57C00, 0xFF388E3C, 0xFF66A5AD, 0xFF07575B,
                                   0xFF8E24AA, 0xFFC0CA33, 0xFF6D4C41, 0xFFD81B60, 0xFF1E88E5};
    constexpr int n = int(std::size(colours));
    // The double modulo keeps the slot in 0..n−1 even for a negative index: with n = 10, index −1
    // gives ((−1 % 10) + 10) % 10 = 9.
    int slot = ((index % n) + n) % n;
    // The last section touches the first in the ring: it takes the next
    // colour that can be told from the first one's (the two dark teals
    // cannot) and differs from its other neighbour's.
    if (count > 1 && index == count - 1) {
        // Two colours count as near when the summed absolute differences of their red, green and
        // blue channels are under 96.
        const auto near = [](QRgb a, QRgb b) {
            return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) < 96;
        };
        // Example with count 5 and index 4: slot 4 holds 0xFF07575B, whose channel differences
        // from slot 0 sum to 7 + 28 + 21 = 56, so it is near. Slot 5 is neither near slot 0 nor
        // equal to previous (3), so the last item takes slot 5.
        const int previous = (index - 1) % n;
        while (near(colours[slot], colours[0]) || slot == previous)
            slot = (slot + 1) % n;
    }
    return QColor::fromRgba(colours[slot]);
}

int DashboardDesktopPage::cardColumnsForWidth(int width)
{
    // Widths above MaxContentWidth count as 1320. Example: 900 gives 2 columns, 700 gives 1, and
    // 1500 is capped to 1320 and gives 4.
    width = qMin(width, MaxContentWidth);
    return width >= 1000 ? 4 : width >= 760 ? 2 : 1;
}

bool DashboardDesktopPage::isWideLayoutForWidth(int width)
{
    // From 1040 the distribution and quick-action panels sit side by side; below that they stack.
    return qMin(width, MaxContentWidth) >= 1040;
}

int DashboardDesktopPage::cardColumnCount() const
{
    return m_cards->columns();
}

bool DashboardDesktopPage::isDistributionBesideQuickActions() const
{
    return m_lowerLayout->direction() == QBoxLayout::LeftToRight;
}

QWidget *DashboardDesktopPage::buildHero()
{
    auto *hero = new DesktopSurface(AppTheme::color(AppTheme::Primary));
    hero->setObjectName(QStringLiteral("heroBand"));
    hero->setGradientEnd(AppTheme::color(AppTheme::PrimaryDark));
    hero->setRadius(16);
    m_heroLayout = new QGridLayout(hero);
    m_heroLayout->setContentsMargins(28, 24, 28, 24);
    m_heroLayout->setHorizontalSpacing(16);
    m_heroLayout->setVerticalSpacing(16);

    // The texts sit in their own widget so that applyWidth can move just the refresh button,
    // either beside them or into the row below.
    m_heroTexts = new QWidget(hero);
    auto *texts = new QVBoxLayout(m_heroTexts);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(6);
    auto *title = label(QStringLiteral("Dashboard Surveilans FIT"), QStringLiteral("heroTitle"),
                        QStringLiteral("font-size: 26px; font-weight: 800; color: white;"), m_heroTexts);
    title->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(label(QStringLiteral("Ringkasan performa dan distribusi data terbaru"),
                           QStringLiteral("heroSubtitle"), QStringLiteral("font-size: 14px; color: white;"),
                           m_heroTexts));
    texts->addSpacing(8);
    auto *badges = new QHBoxLayout;
    badges->setSpacing(8);
    auto badge = [&](const QString &name) {
        auto *b = new StatusBadge(m_heroTexts);
        b->setObjectName(name);
        // Translucent white fill (alpha 38) with white text, drawn over the primary-coloured band.
        b->setColors(QColor(255, 255, 255, 38), Qt::white);
        badges->addWidget(b);
        return b;
    };
    m_badgeUsers = badge(QStringLiteral("badgeUsers"));
    m_badgeA1 = badge(QStringLiteral("badgeA1"));
    m_badgeA2Internal = badge(QStringLiteral("badgeA2Internal"));
    badges->addStretch(1);
    texts->addLayout(badges);

    m_refresh = new QPushButton(QStringLiteral("Refresh Data"), hero);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setIcon(AppIcons::icon(AppIcons::Refresh, AppTheme::color(AppTheme::Primary)));
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; }"
                                            "QPushButton:hover { background: #E8F1F3; }")
                                 .arg(AppTheme::css(AppTheme::color(AppTheme::Primary))));
    // Only asks the providers to reload; their changed signals then redraw the page through the
    // connections made in the constructor.
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        // Not awaited: the state holders keep their own failures.
        if (m_users)
            m_users->fetchUsersPaginated(1, 1);
        if (m_ujiLab)
            m_ujiLab->fetchCounts();
    });

    // Column 0 takes all the spare width, which pushes the button to the right edge in the wide
    // arrangement.
    m_heroLayout->addWidget(m_heroTexts, 0, 0);
    m_heroLayout->addWidget(m_refresh, 0, 1, Qt::AlignRight | Qt::AlignTop);
    m_heroLayout->setColumnStretch(0, 1);
    return hero;
}

QWidget *DashboardDesktopPage::buildCards()
{
    m_cards = new DashboardCardGrid;
    m_cards->setObjectName(QStringLiteral("dashboardCards"));
    struct Card {
        QString key;
        QString title;
        QString icon;
        QColor tint;
    };
    // This order fixes the order of m_cardValues, which refreshFigures fills by index 0 to 3.
    const Card cards[] = {
        {QStringLiteral("totalUsers"), QStringLiteral("Total Users"), QStringLiteral("users"),
         AppTheme::color(AppTheme::Primary)},
        {QStringLiteral("totalA1"), QStringLiteral("Total A1"), QStringLiteral("opt_target"),
         AppTheme::color(AppTheme::Error)},
        {QStringLiteral("a2Internal"), QStringLiteral("A2 Internal"), QStringLiteral("shield_check"),
         QColor::fromRgba(0xFFF57C00)},
        {QStringLiteral("a2External"), QStringLiteral("A2 External"), QStringLiteral("globe"),
         QColor::fromRgba(0xFF388E3C)},
    };
    for (const Card &card : cards) {
        auto *frame = new QFrame;
        frame->setObjectName(QStringLiteral("card_") + card.key);
        frame->setProperty("card", true);
        frame->setAttribute(Qt::WA_StyledBackground);
        auto *layout = new QHBoxLayout(frame);
        layout->setContentsMargins(16, 10, 16, 10);
        layout->setSpacing(14);
        auto *icon = new PlainLabel(frame);
        icon->setFixedSize(48, 48);
        icon->setAlignment(Qt::AlignCenter);
        QColor tint = card.tint;
        // The icon's round backdrop is the card's tint at alpha 28, while the glyph itself keeps
        // the full tint.
        tint.setAlpha(28);
        icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 24px;").arg(AppTheme::css(tint)));
        icon->setPixmap(DesktopIcons::pixmap(card.icon, card.tint, 26));
        layout->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addStretch(1);
        texts->addWidget(label(
            card.title, QStringLiteral("cardTitle"),
            QStringLiteral("font-size: 13px; color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::TextSecondary))),
            frame));
        // Left empty here; the constructor's refreshAll sets the number once every part is built.
        auto *value = label(QString(), QStringLiteral("cardValue"),
                            QStringLiteral("font-size: 28px; font-weight: 800; color: %1;")
                                .arg(AppTheme::css(AppTheme::color(AppTheme::TextPrimary))),
                            frame);
        texts->addWidget(value);
        texts->addStretch(1);
        layout->addLayout(texts, 1);
        m_cardValues << value;
        m_cards->addCard(frame);
    }
    return m_cards;
}

QWidget *DashboardDesktopPage::buildDistributionPanel()
{
    QVBoxLayout *content = nullptr;
    QFrame *panel = panelFrame(QStringLiteral("distributionPanel"), QStringLiteral("Distribusi OPTK"),
                               QStringLiteral("Komposisi 5 kategori OPTK teratas berdasarkan jumlah data"), &content);

    // A fixed height keeps the panel from changing size as the stack switches between spinner,
    // empty text and chart.
    m_chartStack = new QStackedWidget(panel);
    m_chartStack->setFixedHeight(300);

    auto *loading = new QWidget(m_chartStack);
    loading->setObjectName(QStringLiteral("distributionLoading"));
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new ProgressRing(36, AppTheme::color(AppTheme::Primary), loading), 0, Qt::AlignCenter);

    auto *empty = new PlainLabel(QStringLiteral("Belum ada data OPT"), m_chartStack);
    empty->setObjectName(QStringLiteral("distributionEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setProperty("role", QStringLiteral("emptyText"));

    m_chartArea = new QWidget(m_chartStack);
    m_chartArea->setObjectName(QStringLiteral("distributionChart"));
    auto *row = new QHBoxLayout(m_chartArea);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    // The hole turns the pie into a donut. The series lives as long as the page;
    // refreshDistribution only clears it and appends slices.
    m_series = new QPieSeries;
    m_series->setHoleSize(0.55);
    m_series->setPieSize(0.92);
    auto *chart = new QChart;
    chart->addSeries(m_series);
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setAnimationOptions(QChart::SeriesAnimations);
    chart->setAnimationDuration(ChartAnimationMs);
    chart->setAnimationEasingCurve(QEasingCurve::Linear);
    m_chartView = new QChartView(chart, m_chartArea);
    m_chartView->setObjectName(QStringLiteral("distributionChartView"));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    row->addWidget(m_chartView, 6);

    auto *legendScroll = new QScrollArea(m_chartArea);
    legendScroll->setObjectName(QStringLiteral("distributionLegend"));
    legendScroll->setWidgetResizable(true);
    legendScroll->setFrameShape(QFrame::NoFrame);
    legendScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *legend = new QWidget(legendScroll);
    m_legendLayout = new QVBoxLayout(legend);
    m_legendLayout->setContentsMargins(0, 8, 0, 8);
    m_legendLayout->setSpacing(10);
    // A trailing stretch keeps the legend rows packed at the top; refreshDistribution removes it
    // along with the rows and adds it back afterwards.
    m_legendLayout->addStretch(1);
    legendScroll->setWidget(legend);
    row->addWidget(legendScroll, 5);

    // The order sets the stack indexes that refreshDistribution switches to: 0 is loading, 1 is
    // empty, 2 is the chart.
    m_chartStack->addWidget(loading);
    m_chartStack->addWidget(empty);
    m_chartStack->addWidget(m_chartArea);
    content->addWidget(m_chartStack);
    return panel;
}

QWidget *DashboardDesktopPage::buildQuickActionsPanel()
{
    QVBoxLayout *content = nullptr;
    QFrame *panel = panelFrame(QStringLiteral("quickActionsPanel"), QStringLiteral("Aksi Cepat"),
                               QStringLiteral("Akses fitur operasional utama dengan satu klik"), &content);
    content->setSpacing(8);

    // The role is read once, when the panel is built. "Tambah User" needs
    // both the role rule of the dashboard and the server's leave to create
    // accounts (a UPT account without a unit may not).
    const QString role = m_auth ? m_auth->currentRole() : QString();
    const bool mayCreateUsers = RoleRules::canAddUserFromDashboard(role) && Permissions::of(m_auth).canCreateUsers();
    const QColor primary = AppTheme::color(AppTheme::Primary);
    for (const QuickActionInfo &info : quickActionTable()) {
        if (info.action == QuickAction::tambahUser && !mayCreateUsers)
            continue;
        // m_actions lists only the tiles actually shown, in table order; quickActions() returns
        // it.
        m_actions << info.action;
        auto *tile = new QPushButton(panel);
        tile->setObjectName(QStringLiteral("quickAction_") + info.key);
        tile->setCursor(Qt::PointingHandCursor);
        // The height comes from the style sheet: the theme's min-height of
        // buttons would win over setMinimumHeight().
        tile->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 10px;"
                                           "  padding: 0; min-height: 54px; }"
                                           "QPushButton:hover { background: %3; }")
                                .arg(AppTheme::css(AppTheme::color(AppTheme::PageBackground)),
                                     AppTheme::css(AppTheme::color(AppTheme::Divider)),
                                     AppTheme::css(AppTheme::primaryTint(20))));
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(14, 8, 14, 8);
        row->setSpacing(12);
        auto *icon = new PlainLabel(tile);
        icon->setPixmap(DesktopIcons::pixmap(info.icon, primary, 22));
        // The icon, title and arrow pass clicks through to the tile, so a click anywhere on the
        // tile triggers the button.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *title = label(info.title, QStringLiteral("quickActionTitle"),
                            QStringLiteral("font-size: 14px; font-weight: 600; color: %1; background: transparent;")
                                .arg(AppTheme::css(AppTheme::color(AppTheme::TextPrimary))),
                            tile);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *arrow = new PlainLabel(tile);
        arrow->setPixmap(DesktopIcons::pixmap(QStringLiteral("arrow_forward"), primary, 18));
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(icon);
        row->addWidget(title, 1);
        row->addWidget(arrow);
        // Copied so that the lambda captures the enum value itself.
        const QuickAction action = info.action;
        connect(tile, &QPushButton::clicked, this, [this, action] { _handleQuickActionTap(action); });
        content->addWidget(tile);
    }
    return panel;
}

void DashboardDesktopPage::_handleQuickActionTap(QuickAction action)
{
    // Screens are pushed only when a Navigator is found above the page; the two tab actions go
    // through the route callback; the sync action starts a coroutine whose task is not kept here.
    switch (action) {
    case QuickAction::entriSampling:
        if (Navigator *navigator = Navigator::of(this))
            navigator->push(new CreateFitDataLapanganScreen(std::nullopt, navigator));
        break;
    case QuickAction::tambahUser:
        if (Navigator *navigator = Navigator::of(this))
            navigator->push(new CreateUserScreen);
        break;
    case QuickAction::lihatPeta:
        _navigateToTab(2);
        break;
    case QuickAction::daftarUjiLab:
        _navigateToTab(3);
        break;
    case QuickAction::syncData:
        _showSyncOverlay();
        break;
    }
}

void DashboardDesktopPage::_navigateToTab(int index)
{
    // Only indexes 2 and 3 map to routes; any other index, or an unset callback, does nothing.
    if (!m_onRouteSelected)
        return;
    if (index == 2)
        m_onRouteSelected(DesktopMenuRoute::petaSebar);
    else if (index == 3)
        m_onRouteSelected(DesktopMenuRoute::dataHasilLab);
}

QCoro::Task<void> DashboardDesktopPage::_showSyncOverlay()
{
    // Held as a QPointer so that a service destroyed during the wait reads as null rather than
    // dangling.
    QPointer<SyncService> sync = m_sync;
    // Returns at once when there is no service or a run is already under way, so a second tap
    // never starts a second run.
    if (!sync || sync->isSyncing())
        co_return;
    // The page may be destroyed while the run is awaited; self then turns null and the code after
    // the wait returns before touching any member.
    QPointer<DashboardDesktopPage> self(this);
    // The run marks itself as running before its first wait, so the dialog
    // opens in its running state.
    QCoro::Task<SyncOutcome> run = sync->startSync();
    DesktopSyncDialog::start(this, sync, DesktopSyncDialog::Outcome);
    QString failure;
    QString incomplete;
    try {
        // A failure is recorded either as the outcome's error or, if the run throws, as
        // StateHolder's text for the exception. A run that did not fail but held records back
        // yields heldSummary() instead.
        const SyncOutcome outcome = co_await std::move(run);
        if (outcome.failed())
            failure = outcome.error;
        else
            incomplete = outcome.heldSummary();
    } catch (const std::exception &e) {
        TLOG << "Dashboard: sync failed: " << e.what();
        failure = StateHolder::failureText(e);
    }
    if (!self)
        co_return;
    // Reloads both providers so the cards and chart show what the sync brought; their changed
    // signals then redraw the page.
    if (m_ujiLab)
        m_ujiLab->fetchCounts();
    if (m_users)
        m_users->fetchUsersPaginated(1, 1);
    // A failed run is not a success, nor one that left records waiting: say
    // so, in red.
    if (!failure.isEmpty())
        SnackBar::show(this, QStringLiteral("Gagal sinkronisasi: ") + failure, SnackBar::Error);
    else if (!incomplete.isEmpty())
        SnackBar::show(this, incomplete, SnackBar::Error);
    else
        SnackBar::show(this, QStringLiteral("Sinkronisasi data berhasil"), SnackBar::Success);
}

void DashboardDesktopPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

void DashboardDesktopPage::applyWidth()
{
    // This is the page's own width, not the content's; the width helpers cap it at
    // MaxContentWidth.
    const int available = width();
    m_cards->setColumns(cardColumnsForWidth(available));
    m_lowerLayout->setDirection(isWideLayoutForWidth(available) ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // The button goes under the texts when the band is narrow.
    const bool narrowHero = qMin(available, MaxContentWidth) < 720;
    // Example: at a width of 700 the button goes to row 1, column 0, aligned left; at 900 it stays
    // at row 0, column 1, aligned right and top.
    const int row = narrowHero ? 1 : 0;
    const int column = narrowHero ? 0 : 1;
    int r = -1, c = -1, rs = 0, cs = 0;
    // Reads the button's current cell and moves the button only when that cell differs, so
    // repeated resizes do not re-add it each time.
    m_heroLayout->getItemPosition(m_heroLayout->indexOf(m_refresh), &r, &c, &rs, &cs);
    if (r != row || c != column) {
        m_heroLayout->removeWidget(m_refresh);
        m_heroLayout->addWidget(m_refresh, row, column, narrowHero ? Qt::AlignLeft : Qt::AlignRight | Qt::AlignTop);
    }
}

void DashboardDesktopPage::refreshAll()
{
    refreshFigures();
    refreshDistribution();
}

void DashboardDesktopPage::refreshFigures()
{
    const QString dots = QStringLiteral("...");
    // The users figure shows "..." only while loading with no total known yet, so a reload over an
    // existing total keeps the old number. The counts show "..." for their whole loading time.
    const bool usersPending = m_users && m_users->isLoading() && m_users->totalItems() == 0;
    const QString users = usersPending ? dots : DesktopText::plainNumber(m_users ? m_users->totalItems() : 0);
    const bool countsPending = m_ujiLab && m_ujiLab->isLoadingCounts();
    auto count = [&](int value) { return countsPending ? dots : DesktopText::plainNumber(value); };
    const QString a1 = count(m_ujiLab ? m_ujiLab->totalA1() : 0);
    const QString a2Internal = count(m_ujiLab ? m_ujiLab->totalA2Internal() : 0);
    const QString a2External = count(m_ujiLab ? m_ujiLab->totalA2External() : 0);

    m_badgeUsers->setText(QStringLiteral("Users: ") + users);
    m_badgeA1->setText(QStringLiteral("A1: ") + a1);
    m_badgeA2Internal->setText(QStringLiteral("A2 Internal: ") + a2Internal);
    // The indexes follow the card order in buildCards: users, A1, A2 internal, A2 external; the
    // fourth figure has no badge.
    m_cardValues[0]->setText(users);
    m_cardValues[1]->setText(a1);
    m_cardValues[2]->setText(a2Internal);
    m_cardValues[3]->setText(a2External);
}

void DashboardDesktopPage::refreshDistribution()
{
    // While the counts load, the spinner page (index 0) shows and the chart keeps its old slices.
    if (m_ujiLab && m_ujiLab->isLoadingCounts()) {
        m_chartStack->setCurrentIndex(0);
        return;
    }
    QList<QPair<QString, int>> items;
    if (m_ujiLab) {
        for (const OptDistributionItem &item : m_ujiLab->optDistribution())
            items.append({item.namaOptk, item.total});
    }
    if (items.isEmpty()) {
        m_chartStack->setCurrentIndex(1);
        return;
    }
    m_chartStack->setCurrentIndex(2);
    // An unchanged list is not redrawn after the first draw, so a changed signal with the same
    // data neither flickers nor restarts the animation.
    if (m_distributionShown && items == m_shownDistribution)
        return;
    // What the page shows when it opens is drawn at once; later changes
    // animate.
    QChart *chart = m_chartView->chart();
    chart->setAnimationOptions(m_distributionShown ? QChart::SeriesAnimations : QChart::NoAnimation);
    m_distributionShown = true;
    m_shownDistribution = items;

    m_series->clear();
    // Takes every legend item, the trailing stretch included; a stretch has no widget, so its
    // widget() is null and the delete does nothing.
    while (QLayoutItem *item = m_legendLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < items.size(); ++i) {
        // Each colour depends on both the item's place and the total count, which lets the last
        // slice avoid looking like the first.
        const QColor colour = distributionColor(i, int(items.size()));
        // Qt Charts reads slice labels as rich text: only the count goes
        // there; the pest's name is in the plain legend label below.
        QPieSlice *slice = m_series->append(QString::number(items[i].second), items[i].second);
        slice->setColor(colour);
        slice->setBorderColor(Qt::white);
        slice->setBorderWidth(2);
        slice->setLabelVisible(true);
        slice->setLabelPosition(QPieSlice::LabelInsideHorizontal);
        slice->setLabelColor(Qt::white);

        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("legendRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 4, 0);
        layout->setSpacing(10);
        auto *dot = new PlainLabel(row);
        dot->setObjectName(QStringLiteral("legendDot"));
        dot->setFixedSize(12, 12);
        dot->setProperty("dotColor", colour);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px;").arg(AppTheme::css(colour)));
        auto *name = new DesktopElidedLabel(items[i].first, row);
        name->setObjectName(QStringLiteral("legendName"));
        auto *total = new PlainLabel(QString::number(items[i].second), row);
        total->setObjectName(QStringLiteral("legendCount"));
        total->setStyleSheet(QStringLiteral("font-weight: 700;"));
        layout->addWidget(dot);
        layout->addWidget(name, 1);
        layout->addWidget(total);
        m_legendLayout->addWidget(row);
    }
    m_legendLayout->addStretch(1);
    // Animations are switched back on so the next change animates, even after a first draw that
    // was instant.
    chart->setAnimationOptions(QChart::SeriesAnimations);
}
