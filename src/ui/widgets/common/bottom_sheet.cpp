/*
 * Builds a white panel with rounded top corners, a grab handle, an optional title and a content
 * layout, then hands it to setPanel with a 250 ms animation. panelRect places the panel for each
 * step of that animation. Its width is capped at m_maxWidth and centred, and its height is
 * clamped. Its top edge rises from the bottom of the area as progress goes from 0 to 1. present
 * builds a new sheet per call, opens it and awaits its result.
 */
#include "ui/widgets/common/bottom_sheet.h"

#include "ui/widgets/common/plain_label.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

BottomSheet::BottomSheet(QWidget *anyWidgetInWindow, const QString &title) : ModalOverlay(anyWidgetInWindow)
{
    setObjectName(QStringLiteral("bottomSheet"));
    setAnimationDuration(250);
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("bottomSheetPanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setStyleSheet(QStringLiteral(
        "QFrame#bottomSheetPanel { background: white; border-top-left-radius: 16px; border-top-right-radius: 16px; }"
        "QFrame#bottomSheetHandle { background: #BDBDBD; border-radius: 2px; }"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(20, 10, 20, 20);
    layout->setSpacing(12);
    auto *handle = new QFrame(panel);
    handle->setObjectName(QStringLiteral("bottomSheetHandle"));
    handle->setFixedSize(40, 4);
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    m_title = new PlainLabel(title, panel);
    m_title->setObjectName(QStringLiteral("bottomSheetTitle"));
    m_title->setProperty("role", "sectionTitle");
    m_title->setVisible(!title.isEmpty());
    layout->addWidget(m_title);
    m_content = new QVBoxLayout;
    m_content->setSpacing(8);
    layout->addLayout(m_content);
    setPanel(panel);
}

void BottomSheet::setTitle(const QString &title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

QCoro::Task<QVariant> BottomSheet::present(QWidget *anyWidgetInWindow, QWidget *content, const QString &title)
{
    auto *sheet = new BottomSheet(anyWidgetInWindow, title);
    // Adding the widget to the layout places it inside the sheet's panel.
    if (content)
        sheet->contentLayout()->addWidget(content);
    sheet->open();
    // The coroutine suspends here until the sheet produces its result.
    const QVariant value = co_await sheet->result();
    co_return value;
}

QRect BottomSheet::panelRect(const QRect &area, qreal progress) const
{
    QWidget *p = panel();
    if (!p)
        return {};
    const int width = qMin(area.width(), m_maxWidth);
    // Height-for-width lets wrapping content, such as a ChipRow, report the height it needs at the
    // capped width.
    int height = p->hasHeightForWidth() ? p->heightForWidth(width) : p->sizeHint().height();
    // For an area 600 high and a wanted height of 700, the result is min(max(700, minimum), 540) =
    // 540. The 90% cap wins even over the minimum size hint.
    height = qMin(qMax(height, p->minimumSizeHint().height()), int(area.height() * 0.9));
    // For an area at x 0 that is 1000 wide, the width is 720 and x is (1000 - 720) / 2 = 140.
    const int x = area.x() + (area.width() - width) / 2;
    // area.bottom() + 1 is the first row below the area. At progress 0 the panel sits fully below
    // it. At progress 1 its bottom edge meets the area's bottom. For an area from y 0 to 599 with
    // height 400 and progress 0.5, y = 600 - 200 = 400.
    const int y = area.bottom() + 1 - int(height * progress);
    return {x, y, width, height};
}
