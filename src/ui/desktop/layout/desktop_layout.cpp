#include "ui/desktop/layout/desktop_layout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>

namespace DesktopLayout
{

QScrollArea *centredScroll(QWidget *content, int maxWidth, const QMargins &margins, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(margins);
    row->setSpacing(0);
    content->setMaximumWidth(maxWidth);
    // The content takes the space up to its maximum width; what is left
    // goes to the two sides equally.
    row->addStretch(1);
    row->addWidget(content, 1000, Qt::AlignTop);
    row->addStretch(1);
    scroll->setWidget(holder);
    return scroll;
}

QWidget *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setProperty("divider", true);
    line->setFixedHeight(1);
    return line;
}

} // namespace DesktopLayout
