/*
 * Builds a column of a title, a chip container driven by a flow layout, a grey empty-state label
 * and a divider, then fills it through setNames. The constructor must create m_flow, m_chips and
 * m_empty before that final call, since setNames uses all three. setNames can be called again at
 * any time to replace the chips.
 */
#include "ui/widgets/lapangan/opt_targets_section_widget.h"

#include "ui/theme/app_theme.h"
#include "ui/widgets/common/flow_layout.h"
#include "ui/widgets/common/plain_label.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

OptTargetsSectionWidget::OptTargetsSectionWidget(const QStringList &names, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("optTargetsSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(10);

    auto *title = new PlainLabel(QStringLiteral("OPTK Target"), this);
    title->setObjectName(QStringLiteral("optTargetsTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 700; color: %1;")
                             .arg(AppTheme::css(AppTheme::color(AppTheme::Primary))));
    column->addWidget(title);

    m_chips = new QWidget(this);
    m_flow = new FlowLayout(m_chips, 8, 8);
    m_flow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_chips);

    m_empty = new PlainLabel(QStringLiteral("No OPT targets selected"), this);
    m_empty->setObjectName(QStringLiteral("optTargetsEmpty"));
    m_empty->setStyleSheet(
        QStringLiteral("color: %1; font-style: italic;").arg(AppTheme::css(AppTheme::color(AppTheme::Hint))));
    column->addWidget(m_empty);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Divider))));
    column->addWidget(line);

    setNames(names);
}

void OptTargetsSectionWidget::setNames(const QStringList &names)
{
    m_names = names;
    // takeAt(0) until it returns null empties the layout; the chip widget and its layout item are
    // deleted separately, so none of the previous chips survive a second call, even with the same
    // list.
    while (QLayoutItem *item = m_flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &name : names) {
        auto *chip = new PlainLabel(name, m_chips);
        chip->setObjectName(QStringLiteral("optTargetChip"));
        // The border uses the same colour as the background, so the outline stays invisible while
        // keeping the same chip size as a bordered style.
        chip->setStyleSheet(
            QStringLiteral("QLabel#optTargetChip { background: %1; color: %2; border: 1px solid %1;"
                           " border-radius: 12px; padding: 4px 12px; font-size: 12px; font-weight: 600; }")
                .arg(AppTheme::css(AppTheme::primaryTint(26)), AppTheme::css(AppTheme::color(AppTheme::Primary))));
        m_flow->addWidget(chip);
    }
    // Exactly one of the two is visible: an empty list hides the chip container and shows the
    // hint, and any name does the reverse.
    m_chips->setVisible(!names.isEmpty());
    m_empty->setVisible(names.isEmpty());
}
