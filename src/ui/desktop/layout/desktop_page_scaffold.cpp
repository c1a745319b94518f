/*
 * Builds a desktop page from a white header band above a body box on the page background. The
 * header has the title and a wrapping subtitle at the left and an actions box at the right. The
 * constructor passes its actions and body through setActions and setBody, the same setters used
 * later, which track the current widgets in m_actions and m_body so they can be replaced.
 */
#include "ui/desktop/layout/desktop_page_scaffold.h"

#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

DesktopPageScaffold::DesktopPageScaffold(const QString &title, const QString &subtitle, const QList<QWidget *> &actions,
                                         QWidget *body, QWidget *parent)
    : DesktopSurface(AppTheme::color(AppTheme::PageBackground), parent)
{
    setObjectName(QStringLiteral("desktopPageScaffold"));

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    auto *header = new DesktopSurface(Qt::white, this);
    header->setObjectName(QStringLiteral("pageHeader"));
    header->setBottomLine(AppTheme::color(AppTheme::Divider));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(24, 16, 24, 16);
    headerLayout->setSpacing(16);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new PlainLabel(title, header);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_title->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 700; color: %1;")
                               .arg(AppTheme::css(AppTheme::color(AppTheme::Primary))));
    m_subtitle = new PlainLabel(subtitle, header);
    m_subtitle->setObjectName(QStringLiteral("pageSubtitle"));
    m_subtitle->setStyleSheet(
        QStringLiteral("font-size: 13px; color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::Hint))));
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    // Stretch 1 gives the texts all spare width, pushing the actions to the right edge.
    headerLayout->addLayout(texts, 1);

    m_actionsBox = new QWidget(header);
    m_actionsBox->setObjectName(QStringLiteral("pageActions"));
    m_actionsLayout = new QHBoxLayout(m_actionsBox);
    m_actionsLayout->setContentsMargins(0, 0, 0, 0);
    m_actionsLayout->setSpacing(8);
    headerLayout->addWidget(m_actionsBox, 0, Qt::AlignTop);

    m_layout->addWidget(header);

    m_bodyBox = new QWidget(this);
    m_bodyBox->setObjectName(QStringLiteral("pageBody"));
    m_bodyLayout = new QVBoxLayout(m_bodyBox);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 lets the body box take all height left under the header.
    m_layout->addWidget(m_bodyBox, 1);

    setActions(actions);
    setBody(body);
}

QString DesktopPageScaffold::title() const
{
    return m_title->text();
}

QString DesktopPageScaffold::subtitle() const
{
    return m_subtitle->text();
}

void DesktopPageScaffold::setActions(const QList<QWidget *> &actions)
{
    // Old actions that are also in the new list are kept; only dropped ones are deleted, with
    // deleteLater so one still running its own signal is not destroyed under it.
    for (QWidget *old : std::as_const(m_actions)) {
        if (!actions.contains(old))
            old->deleteLater();
    }
    // Every old widget leaves the layout, kept ones too; those are added again below in the new
    // order.
    for (QWidget *old : std::as_const(m_actions))
        m_actionsLayout->removeWidget(old);
    m_actions = actions;
    for (QWidget *action : actions)
        m_actionsLayout->addWidget(action, 0, Qt::AlignTop);
    // With no actions the box is hidden rather than left as an empty slot.
    m_actionsBox->setVisible(!actions.isEmpty());
}

void DesktopPageScaffold::setBody(QWidget *body)
{
    // Returns when the body is unchanged, which includes a null body while none is set.
    if (m_body == body)
        return;
    if (m_body) {
        m_bodyLayout->removeWidget(m_body);
        m_body->deleteLater();
    }
    // Any other null body is swapped for an empty QWidget.
    m_body = body ? body : new QWidget;
    m_bodyLayout->addWidget(m_body);
}
