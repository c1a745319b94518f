/*
 * Builds a vertical column of two 44-pixel round buttons whose clicks are forwarded as this
 * widget's signals. Each button holds a hidden white ring for busy states. setExporting and
 * setProcessing each pass their own button and ring pair to setBusy.
 */
#include "ui/widgets/lapangan/detail_floating_actions.h"

#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/progress_ring.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace
{

// The style sheet is scoped by object name so it reaches only this button. A disabled button uses
// the colour lightened by 20 percent. The icon is drawn white on a fully transparent background.
QPushButton *roundButton(const QString &name, const QString &icon, const QString &tip, const QColor &color,
                         QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFixedSize(DetailFloatingActions::ColumnWidth, DetailFloatingActions::ColumnWidth);
    button->setIcon(DesktopIcons::icon(icon, Qt::white, QColor(255, 255, 255, 0)));
    button->setIconSize(QSize(22, 22));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton#%3 { background: %1; border: none; border-radius: 22px;"
                                         " padding: 0; min-width: 44px; max-width: 44px; min-height: 44px;"
                                         " max-height: 44px; }"
                                         "QPushButton#%3:disabled { background: %2; }")
                              .arg(AppTheme::css(color), AppTheme::css(color.lighter(120)), name));
    return button;
}

} // namespace

DetailFloatingActions::DetailFloatingActions(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("detailFloatingActions"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_pdf = roundButton(QStringLiteral("pdfAction"), QStringLiteral("pdf"), QStringLiteral("Export PDF"),
                        AppTheme::color(AppTheme::Warning), this);
    m_addPhoto = roundButton(QStringLiteral("addPhotoAction"), QStringLiteral("add_photo"), QStringLiteral("Add Photo"),
                             AppTheme::color(AppTheme::PrimaryDark), this);
    column->addWidget(m_pdf);
    column->addWidget(m_addPhoto);
    // The 18-pixel rings are children of their buttons. Moving them to (13, 13) centres them,
    // since (44 - 18) / 2 = 13.
    m_pdfRing = new ProgressRing(18, Qt::white, m_pdf);
    m_photoRing = new ProgressRing(18, Qt::white, m_addPhoto);
    for (ProgressRing *ring : {m_pdfRing, m_photoRing}) {
        ring->move(13, 13);
        ring->hide();
    }
    connect(m_pdf, &QPushButton::clicked, this, &DetailFloatingActions::exportRequested);
    connect(m_addPhoto, &QPushButton::clicked, this, &DetailFloatingActions::addPhotoRequested);
    // With zero margins the widget takes the size of its column: 44 wide and 44 + 12 + 44 = 100
    // tall.
    adjustSize();
}

void DetailFloatingActions::setBusy(QPushButton *button, ProgressRing *ring, bool busy)
{
    // A disabled button emits no clicks, so no second request signal can fire while the first one
    // is busy.
    button->setEnabled(!busy);
    ring->setVisible(busy);
}

void DetailFloatingActions::setExporting(bool busy)
{
    setBusy(m_pdf, m_pdfRing, busy);
}

void DetailFloatingActions::setProcessing(bool busy)
{
    setBusy(m_addPhoto, m_photoRing, busy);
}
