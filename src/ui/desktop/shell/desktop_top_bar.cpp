/*
 * Builds the shell's top bar and a tool button that can paint its icon turned. The bar redraws its
 * unread badge on each NotificationProvider::changed. It also drives a looping QVariantAnimation
 * from SyncService::isSyncingChanged, feeding its values to RotatingIconButton::setAngle. Both
 * update methods run once at the end of construction, so the first look already matches the
 * providers. A provider that is null or gone hides the badge or disables the sync button.
 */
#include "ui/desktop/shell/desktop_top_bar.h"

#include "core/network/sync_service.h"
#include "providers/notification_provider.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QVariantAnimation>

// update() only schedules a repaint; paintEvent reads m_angle when it runs.
void RotatingIconButton::setAngle(qreal degrees)
{
    m_angle = degrees;
    update();
}

// The style draws the frame and hover background with icon and text removed, then the saved icon
// is drawn by hand about the centre. For the 40 by 40 button, rect().center() is (19, 19), so the
// pivot becomes (19.5, 19.5), and the pixmap's top-left sits half its size up and left of it.
void RotatingIconButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const QIcon icon = option.icon;
    option.icon = QIcon();
    option.text.clear();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);

    // While a run goes on the button is disabled, so the Disabled pixmap is the one that turns.
    const QPixmap glyph = icon.pixmap(iconSize(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(rect().center() + QPointF(0.5, 0.5));
    painter.rotate(m_angle);
    painter.drawPixmap(QPointF(-iconSize().width() / 2.0, -iconSize().height() / 2.0), glyph);
}

DesktopTopBar::DesktopTopBar(NotificationProvider *notifications, SyncService *sync, QWidget *parent)
    : QWidget(parent), m_notifications(notifications), m_syncService(sync)
{
    setObjectName(QStringLiteral("desktopTopBar"));
    setFixedHeight(Height);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#desktopTopBar { background: %1; }"
                                 "#desktopTopBar QToolButton { border-radius: 18px; padding: 6px; }"
                                 "#desktopTopBar QToolButton:hover { background: rgba(255,255,255,30); }")
                      .arg(AppTheme::css(AppTheme::color(AppTheme::Primary))));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 0, 16, 0);
    layout->setSpacing(8);

    auto *title = new PlainLabel(QStringLiteral("TORVELA"), this);
    title->setObjectName(QStringLiteral("topBarTitle"));
    title->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: 700; letter-spacing: 1px;"));
    layout->addWidget(title);
    layout->addStretch(1);

    const QColor white(Qt::white);
    auto *bell = new QToolButton(this);
    bell->setObjectName(QStringLiteral("notificationBell"));
    bell->setIcon(DesktopIcons::icon(QStringLiteral("bell"), white));
    bell->setIconSize({22, 22});
    bell->setFixedSize(40, 40);
    bell->setCursor(Qt::PointingHandCursor);
    connect(bell, &QToolButton::clicked, this, &DesktopTopBar::notificationsRequested);
    layout->addWidget(bell);

    // The badge sits over the bell's top-right corner.
    m_badge = new PlainLabel(bell);
    m_badge->setObjectName(QStringLiteral("notificationBadge"));
    m_badge->setAlignment(Qt::AlignCenter);
    // The badge is a child of the bell, placed by hand in updateBadge; mouse events pass through
    // it, so clicking the badge clicks the bell.
    m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_badge->setStyleSheet(QStringLiteral("background: %1; color: white; font-size: 10px; font-weight: 700;"
                                          "border-radius: 8px; padding: 0 4px;")
                               .arg(AppTheme::css(AppTheme::color(AppTheme::Error))));

    m_sync = new RotatingIconButton(this);
    m_sync->setObjectName(QStringLiteral("syncButton"));
    m_sync->setToolTip(QStringLiteral("Sync Data"));
    m_sync->setIcon(DesktopIcons::icon(QStringLiteral("sync"), white, QColor(255, 255, 255, 150)));
    m_sync->setIconSize({22, 22});
    m_sync->setFixedSize(40, 40);
    m_sync->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_sync);

    // Runs from 0 to 360 degrees every TurnMs, and a loop count of -1 repeats it until it is
    // paused.
    m_rotation = new QVariantAnimation(this);
    m_rotation->setStartValue(0.0);
    m_rotation->setEndValue(360.0);
    m_rotation->setDuration(TurnMs);
    m_rotation->setLoopCount(-1);
    connect(m_rotation, &QVariantAnimation::valueChanged, m_sync,
            [this](const QVariant &value) { m_sync->setAngle(value.toReal()); });

    // Starts a run only when a service exists and no run is going on.
    connect(m_sync, &QToolButton::clicked, this, [this] {
        if (m_syncService && !m_syncService->isSyncing())
            m_syncService->startSync(); // not awaited: the run reports its own outcome
    });
    if (m_syncService)
        connect(m_syncService, &SyncService::isSyncingChanged, this, &DesktopTopBar::updateSyncState);
    if (m_notifications)
        connect(m_notifications, &NotificationProvider::changed, this, &DesktopTopBar::updateBadge);
    updateBadge();
    updateSyncState();
}

// For example, 0 or -3 give "", 7 gives "7", 99 gives "99" and 100 gives "99+".
QString DesktopTopBar::badgeText(int unread)
{
    if (unread <= 0)
        return {};
    return unread >= 100 ? QStringLiteral("99+") : QString::number(unread);
}

// A paused animation counts as not rotating.
bool DesktopTopBar::isRotating() const
{
    return m_rotation->state() == QAbstractAnimation::Running;
}

void DesktopTopBar::updateBadge()
{
    const QString text = badgeText(m_notifications ? m_notifications->unreadCount() : 0);
    m_badge->setText(text);
    m_badge->setVisible(!text.isEmpty());
    if (text.isEmpty())
        return;
    m_badge->adjustSize();
    // The badge is 16 high and at least 16 wide. x is 40 - width + 2, 40 being the bell's fixed
    // size, so a 16-wide badge starts at 26 and its right edge lies 2 pixels past the bell's
    // width.
    const QSize size(qMax(16, m_badge->sizeHint().width()), 16);
    m_badge->resize(size);
    m_badge->move(40 - size.width() + 2, 0);
    m_badge->raise();
}

// When idle the animation is paused, not stopped: resume continues from the angle where the icon
// stands, whereas start would restart the turn from 0 degrees.
void DesktopTopBar::updateSyncState()
{
    const bool syncing = m_syncService && m_syncService->isSyncing();
    m_sync->setEnabled(m_syncService && !syncing);
    if (syncing) {
        if (m_rotation->state() == QAbstractAnimation::Paused)
            m_rotation->resume();
        else if (m_rotation->state() == QAbstractAnimation::Stopped)
            m_rotation->start();
    } else if (m_rotation->state() == QAbstractAnimation::Running) {
        m_rotation->pause(); // stops where it is
    }
}
