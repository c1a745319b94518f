/*
 * Shows where field samples were taken on a tile map, one pin per aggregated sampling point, and
 * lists that point's pest findings and lab results in a slide panel when its pin is clicked.
 * UjiLabProvider holds the map data, its loading flag and its error. Its changed signal drives
 * refresh(), which picks the loading, error or map page of the stack and rebuilds the pins. A row
 * of category chips narrows the points to those with a lab result of that group. The pin colour
 * comes from the highest-priority finding of each point and whether it is verified. The first
 * fetch waits until the page is first shown.
 */
#include "ui/desktop/pages/peta_sebar_desktop_page.h"

#include "core/di/injection.h"
#include "core/network/pocketbase_client.h"
#include "core/network/pocketbase_service.h"
#include "core/utils/settings.h"
#include "providers/uji_lab_provider.h"
#include "ui/app_scope.h"
#include "ui/desktop/layout/desktop_page_scaffold.h"
#include "ui/desktop/layout/desktop_slide_panel.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/progress_ring.h"
#include "ui/widgets/common/tile_map_view.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace
{

// One row of the category table: the group text as found in golonganOptk, its pin and chip colour,
// and its rank for choosing a point's marker colour.
struct Category {
    QString text;
    QRgb color;
    int priority;
};

// Used for a point with no findings and for any group outside the table, including "Semua".
constexpr QRgb GreyColor = 0xFF9E9E9E;

const QList<Category> &categoryTable()
{
    // Higher priority wins when a point has several findings, so A1 (4) outranks both A2 groups (3
    // and 2) and OPT (1). Any other text ranks 0.
    static const QList<Category> table = {
        {QStringLiteral("A1"), 0xFFF44336, 4},
        {QStringLiteral("A2 dalam daerah sebar"), 0xFFFF9800, 3},
        {QStringLiteral("A2 luar daerah sebar"), 0xFFFFC107, 2},
        {QStringLiteral("OPT"), 0xFF4CAF50, 1},
    };
    return table;
}

QString categoryOf(const OptTargetWithLab &target)
{
    // A finding without a lab result has no group and so ranks 0 and takes the grey colour.
    return target.labResult ? target.labResult->golonganOptk : QString();
}

bool isVerified(const OptTargetWithLab &target)
{
    // Compared after lowercasing, so "Verified" and "VERIFIED" count too. A finding without a lab
    // result is never verified.
    return target.labResult && target.labResult->statusVerifikasi.toLower() == QLatin1String("verified");
}

QLabel *makeLabel(const QString &text, const QString &name, const QString &style, QWidget *parent)
{
    auto *l = new PlainLabel(text, parent);
    l->setObjectName(name);
    l->setStyleSheet(style);
    return l;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Divider))));
    return line;
}

// The tile server of the settings, else the PocketBase server. The tile
// requests carry the sign-in only when they go to the server that issued
// it: a tile server elsewhere gets no token.
void connectTileServer(TileMapView *map)
{
    // tryGet is used here, so a missing service leaves an empty base URL rather than failing.
    auto *service = sl.tryGet<PocketBaseService>();
    QUrl base = service ? service->baseUrl() : QUrl();
    const QString configured = Settings::get(Settings::TileServerUrl).trimmed();
    if (!configured.isEmpty()) {
        const QUrl url(configured);
        // A configured address replaces the default only when it parses and uses http or https.
        // Anything else, such as a bare host name, is ignored.
        if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
            base = url;
    }
    // With no client there is no sign-in to attach, so tiles are requested plainly.
    QPointer<PocketBaseClient> client = service ? service->client() : nullptr;
    if (!client) {
        map->setTileServer(base);
        return;
    }
    // The token is asked for at each request, not read once, and the guarded client yields an
    // empty string after it is destroyed.
    map->setTileServer(base, [client, base] { return client ? client->authorizationFor(base) : QString(); });
}

} // namespace

// ---- MapRecordPanel ----

QColor MapRecordPanel::badgeColor(const OptTargetWithLab &target)
{
    // Unverified findings all share one colour whatever their group. Verified ones take their
    // group's colour.
    if (!isVerified(target))
        return QColor::fromRgba(PetaSebarDesktopPage::UnverifiedColor);
    return PetaSebarDesktopPage::categoryColor(categoryOf(target));
}

QColor MapRecordPanel::statusColor(const QString &status)
{
    // Compared as given, so only the exact lowercase "verified" gets the first colour. Any other
    // status gets the second.
    return status == QLatin1String("verified") ? QColor::fromRgba(0xFF4CAF50) : QColor::fromRgba(0xFFFF9800);
}

MapRecordPanel::MapRecordPanel(const AggregatedUjiLabModel &point, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mapRecordPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(10);
    const QString hint = AppTheme::css(AppTheme::color(AppTheme::Hint));

    // The header counts findings, which may be zero. The empty case below still shows it, as "0
    // Temuan...".
    column->addWidget(makeLabel(QStringLiteral("%1 Temuan OPT / Hasil Lab").arg(point.optTargets.size()),
                                QStringLiteral("panelCount"),
                                QStringLiteral("font-size: 15px; font-weight: 700; color: %1;")
                                    .arg(AppTheme::css(AppTheme::color(AppTheme::Primary))),
                                this));
    column->addWidget(divider(this));

    if (point.optTargets.isEmpty()) {
        auto *empty =
            makeLabel(QStringLiteral("Belum ada temuan atau hasil lab terdaftar."), QStringLiteral("panelEmpty"),
                      QStringLiteral("color: %1; padding: 24px;").arg(hint), this);
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        column->addWidget(empty);
        column->addStretch(1);
        return;
    }

    for (int i = 0; i < point.optTargets.size(); ++i) {
        const OptTargetWithLab &target = point.optTargets[i];
        // Dividers go only between rows, so three findings get two dividers and none trails the
        // last row.
        if (i > 0)
            column->addWidget(divider(this));
        auto *row = new QWidget(this);
        row->setObjectName(QStringLiteral("panelRow"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 4, 0, 4);
        rowLayout->setSpacing(12);

        const QColor badge = badgeColor(target);
        auto *icon = new PlainLabel(row);
        icon->setObjectName(QStringLiteral("rowBadge"));
        icon->setProperty("badgeColor", badge);
        icon->setFixedSize(40, 40);
        icon->setAlignment(Qt::AlignCenter);
        QColor tint = badge;
        // The badge background is the same colour at alpha 36 of 255, a faint tint behind the
        // full-colour icon.
        tint.setAlpha(36);
        icon->setStyleSheet(QStringLiteral("background: %1; border-radius: 20px;").arg(AppTheme::css(tint)));
        icon->setPixmap(DesktopIcons::pixmap(QStringLiteral("bug"), badge, 22));
        rowLayout->addWidget(icon, 0, Qt::AlignTop);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        QString title;
        // The title prefers the lab's pest name, then the field target's name, then a waiting note
        // when neither is filled in.
        if (target.labResult && !target.labResult->namaOptk.isEmpty())
            title = target.labResult->namaOptk;
        else if (target.optTarget.namaOptTarget && !target.optTarget.namaOptTarget->isEmpty())
            title = *target.optTarget.namaOptTarget;
        else
            title = QStringLiteral("Menunggu hasil lab");
        auto *titleLabel = makeLabel(title, QStringLiteral("rowTitle"),
                                     QStringLiteral("font-weight: 700; font-size: 14px; color: %1;")
                                         .arg(AppTheme::css(AppTheme::color(AppTheme::TextPrimary))),
                                     row);
        titleLabel->setWordWrap(true);
        texts->addWidget(titleLabel);
        const QString golongan = categoryOf(target);
        texts->addWidget(makeLabel(QStringLiteral("Golongan: ") + (golongan.isEmpty() ? QStringLiteral("-") : golongan),
                                   QStringLiteral("rowGolongan"), QStringLiteral("color: %1;").arg(hint), row));
        // The status line appears only when the lab result has a non-empty status, so findings
        // awaiting the lab show just title and group.
        if (target.labResult && !target.labResult->statusVerifikasi.isEmpty()) {
            const QString status = target.labResult->statusVerifikasi;
            const QColor color = statusColor(status);
            auto *line = new QWidget(row);
            line->setObjectName(QStringLiteral("rowStatus"));
            line->setProperty("statusColor", color);
            auto *lineLayout = new QHBoxLayout(line);
            lineLayout->setContentsMargins(0, 0, 0, 0);
            lineLayout->setSpacing(4);
            auto *mark = new PlainLabel(line);
            mark->setPixmap(DesktopIcons::pixmap(QStringLiteral("verified"), color, 14));
            lineLayout->addWidget(mark);
            lineLayout->addWidget(makeLabel(QStringLiteral("Status: ") + status, QStringLiteral("rowStatusText"),
                                            QStringLiteral("color: %1; font-size: 12px;").arg(AppTheme::css(color)),
                                            line));
            lineLayout->addStretch(1);
            texts->addWidget(line);
        }
        rowLayout->addLayout(texts, 1);
        column->addWidget(row);
    }
    column->addStretch(1);
}

// ---- PetaSebarDesktopPage ----

const QStringList &PetaSebarDesktopPage::categories()
{
    // "Semua" comes first and is not in the category table, so its chip is drawn with the grey
    // colour.
    static const QStringList list = {QStringLiteral("Semua"), QStringLiteral("A1"),
                                     QStringLiteral("A2 dalam daerah sebar"), QStringLiteral("A2 luar daerah sebar"),
                                     QStringLiteral("OPT")};
    return list;
}

QColor PetaSebarDesktopPage::categoryColor(const QString &category)
{
    // Linear search over four entries. Unknown text, including an empty group, falls through to
    // grey.
    for (const Category &c : categoryTable())
        if (c.text == category)
            return QColor::fromRgba(c.color);
    return QColor::fromRgba(GreyColor);
}

int PetaSebarDesktopPage::categoryPriority(const QString &category)
{
    for (const Category &c : categoryTable())
        if (c.text == category)
            return c.priority;
    return 0;
}

QColor PetaSebarDesktopPage::_getMarkerColorByPriority(const AggregatedUjiLabModel &point)
{
    // Points without findings get grey, not the unverified colour.
    if (point.optTargets.isEmpty())
        return QColor::fromRgba(GreyColor);
    // The first target with the highest priority; a later one replaces it
    // only with a strictly higher one.
    const OptTargetWithLab *kept = &point.optTargets.first();
    int keptPriority = categoryPriority(categoryOf(*kept));
    for (const OptTargetWithLab &target : point.optTargets) {
        const int priority = categoryPriority(categoryOf(target));
        if (priority > keptPriority) {
            kept = &target;
            keptPriority = priority;
        }
    }
    // Only the chosen finding's verification counts. With an unverified A1 and a verified OPT on
    // one point, A1 wins on priority 4 against 1, and the pin takes the unverified colour. If no
    // finding has a lab result, the first one is kept at rank 0 and the pin is unverified too.
    if (isVerified(*kept))
        return categoryColor(categoryOf(*kept));
    return QColor::fromRgba(UnverifiedColor);
}

QList<AggregatedUjiLabModel> PetaSebarDesktopPage::filterByCategory(const QList<AggregatedUjiLabModel> &points,
                                                                    const QString &category)
{
    // "Semua" returns the list as it is. Any other text keeps only points that have at least one
    // lab result of exactly that group.
    if (category == QLatin1String("Semua"))
        return points;
    QList<AggregatedUjiLabModel> out;
    for (const AggregatedUjiLabModel &point : points) {
        for (const OptTargetWithLab &target : point.optTargets) {
            if (target.labResult && target.labResult->golonganOptk == category) {
                out.append(point);
                // Stops at the first match, so a point with two A1 findings is added once.
                break;
            }
        }
    }
    return out;
}

QList<AggregatedUjiLabModel> PetaSebarDesktopPage::_getFilteredData(const QList<AggregatedUjiLabModel> &points) const
{
    // The filter reads the page's current category. applyFilter() is the caller that turns the
    // result into pins.
    return filterByCategory(points, m_selectedCategory);
}

PetaSebarDesktopPage::PetaSebarDesktopPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("petaSebarPage"));
    // Without an AppScope there is no provider: the page shows an empty map and the refresh
    // buttons do nothing.
    if (AppScope *app = AppScope::of(parent))
        m_ujiLab = app->ujiLabProvider();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scaffold = new DesktopPageScaffold(QStringLiteral("Peta Sebar"),
                                         QStringLiteral("Sebaran data sampling dan hasil lab"), {}, nullptr, this);
    layout->addWidget(m_scaffold);
    m_scaffold->setActions({buildChips()});

    m_stack = new QStackedWidget(m_scaffold->bodyParent());
    m_stack->setObjectName(QStringLiteral("mapStack"));

    m_loading = new QWidget(m_stack);
    m_loading->setObjectName(QStringLiteral("mapLoading"));
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(new ProgressRing(40, AppTheme::color(AppTheme::Primary), m_loading), 0, Qt::AlignCenter);

    m_error = new QWidget(m_stack);
    m_error->setObjectName(QStringLiteral("mapError"));
    auto *errorLayout = new QVBoxLayout(m_error);
    errorLayout->addStretch(1);
    auto *errorIcon = new PlainLabel(m_error);
    errorIcon->setPixmap(AppIcons::pixmap(AppIcons::Error, AppTheme::color(AppTheme::Error), 56));
    errorLayout->addWidget(errorIcon, 0, Qt::AlignHCenter);
    m_errorText = makeLabel(
        QString(), QStringLiteral("mapErrorText"),
        QStringLiteral("color: %1; font-size: 14px;").arg(AppTheme::css(AppTheme::color(AppTheme::Error))), m_error);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWordWrap(true);
    errorLayout->addWidget(m_errorText);
    // The error page's retry calls the same fetch() as the map's refresh button.
    auto *retry = new QPushButton(QStringLiteral("Refresh Peta"), m_error);
    retry->setObjectName(QStringLiteral("mapRefreshErrorButton"));
    retry->setIcon(AppIcons::icon(AppIcons::Refresh, Qt::white));
    connect(retry, &QPushButton::clicked, this, &PetaSebarDesktopPage::fetch);
    errorLayout->addWidget(retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch(1);

    // The stack's three pages; refresh() switches between them by widget, not by index.
    m_stack->addWidget(m_loading);
    m_stack->addWidget(m_error);
    m_stack->addWidget(buildMapArea());
    m_scaffold->setBody(m_stack);

    if (m_ujiLab)
        connect(m_ujiLab, &UjiLabProvider::changed, this, &PetaSebarDesktopPage::refresh);
    // Runs once at construction so the stack reflects the provider's current state before any
    // fetch.
    refresh();
}

QWidget *PetaSebarDesktopPage::buildChips()
{
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("mapChips"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *row = new QWidget(scroll);
    row->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const QString &category : categories()) {
        auto *chip = new QPushButton(category, row);
        chip->setObjectName(QStringLiteral("chip_") + category);
        chip->setProperty("category", category);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFocusPolicy(Qt::TabFocus);
        // Each chip carries its category by value; selectCategory() decides whether the click
        // changes anything.
        connect(chip, &QPushButton::clicked, this, [this, category] { selectCategory(category); });
        layout->addWidget(chip);
        m_chips << chip;
    }
    scroll->setWidget(row);
    // As wide as the chips when the header has room; narrower, it scrolls.
    const int chipsWidth = row->sizeHint().width() + 24; // room for the check marks
    // The 24 spare pixels leave room for the "✓ " prefix. A 700-pixel row gives 724: the strip may
    // shrink to 640 and then scrolls, and never grows past 724.
    scroll->setMinimumWidth(qMin(chipsWidth, 640));
    scroll->setMaximumWidth(chipsWidth);
    scroll->setFixedHeight(row->sizeHint().height() + 12);
    styleChips();
    return scroll;
}

void PetaSebarDesktopPage::styleChips()
{
    for (QPushButton *chip : std::as_const(m_chips)) {
        const QString category = chip->property("category").toString();
        // Exactly one chip matches, since m_selectedCategory only ever holds a name from
        // categories().
        const bool selected = category == m_selectedCategory;
        chip->setChecked(selected);
        // The check mark is in the label as well as the checked state, which widens the selected
        // chip. That is the room reserved in buildChips().
        chip->setText(selected ? QStringLiteral("✓ ") + category : category);
        const QColor color = categoryColor(category);
        if (selected) {
            chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1;"
                                               " border-radius: 15px; padding: 5px 12px; font-weight: 600; }")
                                    .arg(AppTheme::css(color)));
        } else {
            chip->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid #D0D7DA;"
                                               " border-radius: 15px; padding: 5px 12px; }"
                                               "QPushButton:hover { background: #EEF4F5; }")
                                    .arg(AppTheme::css(AppTheme::color(AppTheme::TextSecondary))));
        }
    }
}

QWidget *PetaSebarDesktopPage::buildMapArea()
{
    m_mapArea = new QWidget(m_stack);
    m_mapArea->setObjectName(QStringLiteral("mapArea"));
    auto *layout = new QVBoxLayout(m_mapArea);
    layout->setContentsMargins(0, 0, 0, 0);
    // The tile server must be set before the first view, so the initial tiles come from the chosen
    // server.
    m_map = new TileMapView(m_mapArea);
    connectTileServer(m_map);
    m_map->setView({InitialLatitude, InitialLongitude}, InitialZoom);
    layout->addWidget(m_map);
    // Pins are built in the order of m_shown, so the clicked pin's index maps straight to its
    // point. An index from older pins that is out of range is ignored.
    connect(m_map, &TileMapView::pinClicked, this, [this](int index) {
        if (index >= 0 && index < m_shown.size())
            _showRecordInfo(m_shown[index]);
    });

    // The two small buttons at the map's top-right corner.
    m_mapButtons = new QWidget(m_map);
    auto *buttons = new QVBoxLayout(m_mapButtons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    auto mapButton = [&](const QString &name, const QIcon &icon, const QString &tip) {
        auto *b = new QPushButton(m_mapButtons);
        b->setObjectName(name);
        b->setIcon(icon);
        b->setIconSize(QSize(20, 20));
        b->setFixedSize(40, 40);
        b->setToolTip(tip);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(
            QStringLiteral("QPushButton { background: white; border: 1px solid #C8D0D3; border-radius: 8px; }"
                           "QPushButton:hover { background: #EEF4F5; }"));
        buttons->addWidget(b);
        return b;
    };
    auto *focus = mapButton(QStringLiteral("mapFocusButton"),
                            DesktopIcons::icon(QStringLiteral("my_location"), AppTheme::color(AppTheme::Primary)),
                            QStringLiteral("Fokus ke data pertama"));
    connect(focus, &QPushButton::clicked, this, &PetaSebarDesktopPage::_focusFirst);
    auto *refreshButton = mapButton(QStringLiteral("mapRefreshButton"),
                                    AppIcons::icon(AppIcons::Refresh, AppTheme::color(AppTheme::Primary)),
                                    QStringLiteral("Refresh Peta"));
    connect(refreshButton, &QPushButton::clicked, this, &PetaSebarDesktopPage::fetch);
    m_mapButtons->adjustSize();
    // The filter catches the map's resize and show events, so the buttons follow its right edge.
    m_map->installEventFilter(this);
    return m_mapArea;
}

bool PetaSebarDesktopPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_map && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeMapButtons();
    return QWidget::eventFilter(watched, event);
}

void PetaSebarDesktopPage::placeMapButtons()
{
    m_mapButtons->adjustSize();
    // The buttons sit 12 pixels in from the top and right. On an 800-pixel map with a 40-pixel
    // column they sit at x = 748.
    m_mapButtons->move(m_map->width() - m_mapButtons->width() - 12, 12);
    // Raised so the buttons stay above the map's own drawing and any children it adds later.
    m_mapButtons->raise();
}

void PetaSebarDesktopPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show fetches. Later visits to the page rely on the provider's data and the
    // refresh buttons.
    if (m_started)
        return;
    m_started = true;
    // Deferred to the event loop, so the page finishes showing before the fetch starts.
    QTimer::singleShot(0, this, &PetaSebarDesktopPage::fetch);
}

void PetaSebarDesktopPage::fetch()
{
    // Not awaited: the state holder keeps its own failure.
    if (m_ujiLab)
        m_ujiLab->fetchMapData();
}

void PetaSebarDesktopPage::refresh()
{
    // Loading wins over an error, so a retry shows the spinner even while the old error text is
    // still set.
    if (m_ujiLab && m_ujiLab->isLoadingMap()) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    if (m_ujiLab && !m_ujiLab->mapError().isEmpty()) {
        m_errorText->setText(QStringLiteral("Error Peta: ") + m_ujiLab->mapError());
        m_stack->setCurrentWidget(m_error);
        return;
    }
    // Reached also without a provider, leaving the map with no pins.
    m_stack->setCurrentWidget(m_mapArea);
    applyFilter();
}

void PetaSebarDesktopPage::applyFilter()
{
    // m_shown is kept as a member because pin clicks and the focus button look points up in it
    // later.
    m_shown = m_ujiLab ? _getFilteredData(m_ujiLab->mapData()) : QList<AggregatedUjiLabModel>();
    QVector<TileMapView::Pin> pins;
    pins.reserve(m_shown.size());
    for (const AggregatedUjiLabModel &point : std::as_const(m_shown))
        pins.append({point.dataLapangan.latitude, point.dataLapangan.longitude, _getMarkerColorByPriority(point)});
    m_map->setPins(pins);
}

void PetaSebarDesktopPage::selectCategory(const QString &category)
{
    // Besides a click on the selected chip, a name outside categories() is refused, so the filter
    // only ever holds a known group.
    if (category == m_selectedCategory || !categories().contains(category)) {
        styleChips(); // a click on the selected chip keeps it selected
        return;
    }
    m_selectedCategory = category;
    styleChips();
    applyFilter();
}

void PetaSebarDesktopPage::_focusFirst()
{
    // With the current filter showing no points, the view stays where it is.
    if (m_shown.isEmpty())
        return;
    const FitDataLapanganModel &record = m_shown.first().dataLapangan;
    m_map->setView({record.latitude, record.longitude}, FocusZoom);
}

void PetaSebarDesktopPage::_showRecordInfo(const AggregatedUjiLabModel &point)
{
    // Each click opens a new panel, titled with the sample's field code and built from a copy of
    // that point's data.
    DesktopSlidePanel::open(this, point.dataLapangan.kodeSampelLapangan, new MapRecordPanel(point), PanelWidth);
}
