/*
 * Builds the capture form's Clear and SIMPAN button row and switches it between its idle and
 * saving looks. The constructor lays out both buttons, places a hidden progress ring inside
 * SIMPAN, and wires the clicks to the given callbacks. It ends by applying the initial saving flag
 * through setSaving, which every later change also goes through.
 */
#include "ui/widgets/lapangan/create_fit_data_action_buttons.h"

#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/progress_ring.h"

#include <QHBoxLayout>
#include <QPushButton>

CreateFitDataActionButtons::CreateFitDataActionButtons(bool isSaving, std::function<void()> onClear,
                                                       std::function<void()> onSubmit, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("actionButtons"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_clear = new QPushButton(QStringLiteral("Clear"), this);
    m_clear->setObjectName(QStringLiteral("clearButton"));
    m_clear->setProperty("variant", QStringLiteral("outlined"));
    m_clear->setIcon(AppIcons::icon(AppIcons::Close, AppTheme::color(AppTheme::Primary)));
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setStyleSheet(QStringLiteral("QPushButton { min-height: 44px; max-height: 44px; padding: 0 16px; }"));
    m_submit = new QPushButton(QStringLiteral("SIMPAN"), this);
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_submit->setIcon(DesktopIcons::icon(QStringLiteral("save"), Qt::white));
    m_submit->setCursor(Qt::PointingHandCursor);
    m_submit->setStyleSheet(
        QStringLiteral("QPushButton { min-height: 44px; max-height: 44px; padding: 0 16px; font-weight: 700; }"));
    // The ring sits inside the button, left of its text.
    auto *inner = new QHBoxLayout(m_submit);
    // The 16-pixel left margin matches the button's horizontal padding, so the ring starts where
    // the content of the button starts.
    inner->setContentsMargins(16, 0, 0, 0);
    m_ring = new ProgressRing(18, Qt::white, m_submit);
    m_ring->setObjectName(QStringLiteral("submitProgress"));
    m_ring->hide();
    inner->addWidget(m_ring, 0, Qt::AlignLeft | Qt::AlignVCenter);
    inner->addStretch(1);
    row->addWidget(m_clear, 1);
    row->addWidget(m_submit, 1);
    // An empty callback is ignored, so either callback may be left out.
    connect(m_clear, &QPushButton::clicked, this, [onClear] {
        if (onClear)
            onClear();
    });
    connect(m_submit, &QPushButton::clicked, this, [onSubmit] {
        if (onSubmit)
            onSubmit();
    });
    setSaving(isSaving);
}

void CreateFitDataActionButtons::setSaving(bool saving)
{
    m_saving = saving;
    // Both buttons are disabled while saving, so neither callback can fire again until saving
    // ends.
    m_clear->setEnabled(!saving);
    m_submit->setEnabled(!saving);
    m_submit->setText(saving ? QStringLiteral("Menyimpan...") : QStringLiteral("SIMPAN"));
    // The icon is cleared while saving so that the ring, not the save icon, sits left of the text.
    m_submit->setIcon(saving ? QIcon() : DesktopIcons::icon(QStringLiteral("save"), Qt::white));
    m_ring->setVisible(saving);
}
