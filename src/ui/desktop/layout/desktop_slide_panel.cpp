/*
 * Builds a slide-in panel on top of ModalOverlay: open() creates and starts it, show() also awaits
 * the value it is closed with, and of() finds an unfinished panel among a widget's ancestors. The
 * constructor assembles a shadowed white sheet with a header and a scroll area around the child
 * and hands it over through setPanel. panelRect then places the sheet for a progress from 0 to 1,
 * which gives the slide.
 */
#include "ui/desktop/layout/desktop_slide_panel.h"

#include "ui/desktop/widgets/desktop_surface.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

DesktopSlidePanel *DesktopSlidePanel::open(QWidget *context, const QString &title, QWidget *child, int width)
{
    auto *panel = new DesktopSlidePanel(context, title, child, width);
    // Qualified, because this class's static open() hides the base member of the same name.
    panel->ModalOverlay::open();
    return panel;
}

QCoro::Task<QVariant> DesktopSlidePanel::show(QWidget *context, QString title, QWidget *child, int width)
{
    DesktopSlidePanel *panel = open(context, title, child, width);
    // Completes once result() does, after done() or a dismissal.
    co_return co_await panel->result();
}

DesktopSlidePanel *DesktopSlidePanel::of(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *panel = qobject_cast<DesktopSlidePanel *>(w))
            return panel->isFinished() ? nullptr : panel;
    }
    return nullptr;
}

DesktopSlidePanel::DesktopSlidePanel(QWidget *context, const QString &title, QWidget *child, int width)
    : ModalOverlay(context), m_child(child), m_width(width)
{
    setObjectName(QStringLiteral("slidePanelLayer"));
    setAnimationDuration(AnimationMs);

    // Built without a parent; setPanel at the end gives it to the overlay.
    m_sheet = new DesktopSurface(Qt::white);
    m_sheet->setObjectName(QStringLiteral("slidePanel"));
    auto *shadow = new QGraphicsDropShadowEffect(m_sheet);
    shadow->setBlurRadius(24);
    // A negative x offset casts the shadow to the left, onto the dimmed window beside the panel.
    shadow->setOffset(-4, 0);
    shadow->setColor(QColor(0, 0, 0, 70));
    m_sheet->setGraphicsEffect(shadow);

    auto *layout = new QVBoxLayout(m_sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new DesktopSurface(Qt::white, m_sheet);
    header->setObjectName(QStringLiteral("slidePanelHeader"));
    header->setBottomLine(AppTheme::color(AppTheme::Divider));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(20, 14, 12, 14);
    m_title = new PlainLabel(title, header);
    m_title->setObjectName(QStringLiteral("slidePanelTitle"));
    m_title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700; color: %1;")
                               .arg(AppTheme::css(AppTheme::color(AppTheme::Primary))));
    auto *closeButton = new QToolButton(header);
    closeButton->setObjectName(QStringLiteral("slidePanelClose"));
    closeButton->setToolTip(QStringLiteral("Tutup"));
    closeButton->setProperty("variant", QStringLiteral("icon"));
    closeButton->setIcon(AppIcons::icon(AppIcons::Close, AppTheme::color(AppTheme::TextSecondary)));
    closeButton->setIconSize({20, 20});
    // The close button ends the panel with an empty QVariant, the same value as a click outside.
    connect(closeButton, &QToolButton::clicked, this, [this] { done(QVariant()); });
    headerLayout->addWidget(m_title, 1);
    headerLayout->addWidget(closeButton);
    layout->addWidget(header);

    auto *scroll = new QScrollArea(m_sheet);
    scroll->setObjectName(QStringLiteral("slidePanelScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A null child leaves the scroll area empty.
    if (child)
        scroll->setWidget(child);
    layout->addWidget(scroll, 1);

    setPanel(m_sheet);
}

QString DesktopSlidePanel::title() const
{
    return m_title->text();
}

QRect DesktopSlidePanel::panelRect(const QRect &area, qreal progress) const
{
    // From one panel width off the right edge (0) to flush with it (1).
    const int width = qMin(m_width, area.width());
    // Example: area at x 0 and 1000 wide, m_width 400: progress 0 gives x 1000 (just off the right
    // edge), 0.5 gives 800, 1 gives 600, flush with the edge. qMin keeps the panel inside a window
    // narrower than m_width.
    const int x = area.right() + 1 - qRound(width * progress);
    return {x, area.top(), width, area.height()};
}
