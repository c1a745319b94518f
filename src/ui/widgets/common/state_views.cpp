/*
 * Builds the loading and failure views of a list page. The widget and every part a caller reaches
 * get object names made from one prefix, so "orders" yields "ordersLoading", "ordersError",
 * "ordersErrorText" and "ordersRetry".
 */
#include "ui/widgets/common/state_views.h"

#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/progress_ring.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace StateViews
{

QWidget *loading(const QString &prefix, QWidget *parent)
{
    auto *view = new QWidget(parent);
    view->setObjectName(prefix + QStringLiteral("Loading"));
    auto *layout = new QVBoxLayout(view);
    layout->addWidget(new ProgressRing(40, AppTheme::color(AppTheme::Primary), view), 0, Qt::AlignCenter);
    return view;
}

ErrorView error(const QString &prefix, QWidget *parent)
{
    ErrorView view;
    view.widget = new QWidget(parent);
    view.widget->setObjectName(prefix + QStringLiteral("Error"));
    auto *layout = new QVBoxLayout(view.widget);
    // Stretches above and below keep the icon, text and button together in the vertical middle.
    layout->addStretch();
    auto *icon = new PlainLabel(view.widget);
    icon->setPixmap(AppIcons::pixmap(AppIcons::Error, AppTheme::color(AppTheme::Error), 48));
    layout->addWidget(icon, 0, Qt::AlignCenter);
    // The label starts empty, and nothing here connects the retry button. The owner sets the text
    // and connects the button.
    view.text = new PlainLabel(view.widget);
    view.text->setObjectName(prefix + QStringLiteral("ErrorText"));
    view.text->setProperty("role", QStringLiteral("errorText"));
    view.text->setWordWrap(true);
    view.text->setAlignment(Qt::AlignCenter);
    layout->addWidget(view.text, 0, Qt::AlignCenter);
    view.retry = new QPushButton(QStringLiteral("Coba Lagi"), view.widget);
    view.retry->setObjectName(prefix + QStringLiteral("Retry"));
    layout->addWidget(view.retry, 0, Qt::AlignCenter);
    layout->addStretch();
    return view;
}

} // namespace StateViews
