/*
 * Builds a placeholder page with a centred icon, a "Coming soon" heading and a note that names the
 * page's title, all wrapped in a DesktopPageScaffold under the same title. When offerBack is set,
 * the scaffold also gets a "Kembali" button that pops the nearest Navigator. Otherwise the actions
 * list stays empty and the page has no button.
 */
#include "ui/desktop/pages/coming_soon_desktop_page.h"

#include "ui/desktop/layout/desktop_page_scaffold.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/navigator.h"
#include "ui/widgets/common/plain_label.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ComingSoonDesktopPage::ComingSoonDesktopPage(const QString &title, bool offerBack, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("comingSoonPage"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    // The stretches of 1 above and 2 below place the icon, heading and note about a third of the
    // way down the body rather than at its exact centre.
    column->addStretch(1);
    auto *icon = new PlainLabel(body);
    icon->setPixmap(DesktopIcons::pixmap(QStringLiteral("settings"), AppTheme::color(AppTheme::Secondary), 64));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *heading = new PlainLabel(QStringLiteral("Coming soon"), body);
    heading->setObjectName(QStringLiteral("comingSoonTitle"));
    heading->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700; color: %1;")
                               .arg(AppTheme::css(AppTheme::color(AppTheme::Primary))));
    column->addWidget(heading, 0, Qt::AlignHCenter);
    auto *note = new PlainLabel(
        QStringLiteral("Halaman \"%1\" sedang disiapkan dan akan hadir pada versi berikutnya.").arg(title), body);
    note->setObjectName(QStringLiteral("comingSoonNote"));
    note->setProperty("role", QStringLiteral("subtitle"));
    column->addWidget(note, 0, Qt::AlignHCenter);
    column->addStretch(2);

    QList<QWidget *> actions;
    if (offerBack) {
        auto *back = new QPushButton(QStringLiteral("Kembali"));
        back->setObjectName(QStringLiteral("comingSoonBack"));
        back->setProperty("variant", QStringLiteral("outlined"));
        connect(back, &QPushButton::clicked, this, [this] {
            // The Navigator is looked up at click time, not at construction; if none is found
            // above the page, the click does nothing.
            if (Navigator *navigator = Navigator::of(this))
                navigator->pop();
        });
        actions << back;
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The scaffold gets the body and the possibly empty action list; the outer layout has zero
    // margins so the scaffold fills the page.
    layout->addWidget(new DesktopPageScaffold(title, QStringLiteral("Coming soon"), actions, body, this));
}
