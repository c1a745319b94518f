/*
 * Stacks a LabAppBar above the given body in a margin-free column. The bar's back request and the
 * Escape key both call leave. leave pops only when this screen is the navigator's top, so a screen
 * that is not on top, or has no navigator, stays where it is.
 */
#include "ui/screens/app_bar_screen.h"

#include "ui/widgets/common/navigator.h"
#include "ui/widgets/lab/lab_app_bar.h"

#include <QKeyEvent>
#include <QVBoxLayout>

AppBarScreen::AppBarScreen(const QString &objectName, const QString &title, QWidget *body, QWidget *parent)
    : QWidget(parent), m_title(title), m_body(body)
{
    setObjectName(objectName);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new LabAppBar(title, false, this);
    connect(bar, &LabAppBar::backRequested, this, &AppBarScreen::leave);
    layout->addWidget(bar);
    body->setParent(this);
    layout->addWidget(body, 1);
}

void AppBarScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        leave();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AppBarScreen::leave()
{
    if (Navigator *navigator = Navigator::of(this); navigator && navigator->top() == this)
        navigator->pop();
}
