/*
 * Builds the placeholder for the reports page: a vertical layout centres a round icon badge, a
 * bold title and a wrapped hint line between two equal stretches. The text colours come from
 * AppTheme, so they follow the theme's primary and hint colours.
 */
#include "ui/widgets/reports/reports_empty_state.h"

#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"

#include <QLabel>
#include <QVBoxLayout>

ReportsEmptyState::ReportsEmptyState(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reportsEmptyState"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    // This stretch and the one at the end are both weight 1, so the block stays vertically centred
    // at any height.
    layout->addStretch(1);

    const QColor green = QColor::fromRgba(0xFF388E3C);
    auto *icon = new PlainLabel(this);
    icon->setFixedSize(96, 96);
    icon->setAlignment(Qt::AlignCenter);
    // A radius of 48px is half the fixed 96×96 size, so the pale background is drawn as a full
    // circle.
    icon->setStyleSheet(QStringLiteral("background: #E8F5E9; border-radius: 48px;"));
    // The 44-pixel icon sits centred inside the 96-pixel circle through the label's AlignCenter.
    icon->setPixmap(DesktopIcons::pixmap(QStringLiteral("my_sampling"), green, 44));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(6);

    auto *title = new PlainLabel(QStringLiteral("Select a year to view reports"), this);
    title->setObjectName(QStringLiteral("reportsEmptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700; color: %1;")
                             .arg(AppTheme::css(AppTheme::color(AppTheme::TextPrimary))));
    layout->addWidget(title);

    auto *text = new PlainLabel(QStringLiteral("Choose a year from the filter above to see available reports"), this);
    text->setObjectName(QStringLiteral("reportsEmptyText"));
    text->setAlignment(Qt::AlignCenter);
    // Wrapping lets the hint break onto more lines in a narrow window instead of being cut off.
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Hint))));
    layout->addWidget(text);
    layout->addStretch(1);
}
