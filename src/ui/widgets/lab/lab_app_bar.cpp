/*
 * Builds a fixed-height application bar from left to right: a back button, a title label that
 * takes the spare width, and an optional refresh button. The buttons do no work themselves; their
 * clicks are forwarded as backRequested and refreshRequested for the owning screen to handle.
 */
#include "ui/widgets/lab/lab_app_bar.h"

#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/widgets/common/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

LabAppBar::LabAppBar(const QString &title, bool withRefresh, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("labAppBar"));
    // This dynamic property, along with the object names and "variant", lets style-sheet selectors
    // pick out these widgets.
    setProperty("appBar", true);
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(56);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);

    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("appBarBack"));
    m_back->setProperty("variant", QStringLiteral("icon"));
    m_back->setIcon(DesktopIcons::icon(QStringLiteral("lab_arrow_back"), Qt::white));
    m_back->setIconSize(QSize(22, 22));
    m_back->setToolTip(QStringLiteral("Kembali"));
    // With this shortcut, Alt+Left clicks the button, so the keyboard also triggers backRequested.
    m_back->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    connect(m_back, &QToolButton::clicked, this, &LabAppBar::backRequested);
    layout->addWidget(m_back);

    m_title = new PlainLabel(title, this);
    m_title->setObjectName(QStringLiteral("appBarTitle"));
    m_title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 600;"));
    // Stretch factor 1 gives the title the free space and pushes the refresh button to the right
    // end.
    layout->addWidget(m_title, 1);

    // Without refresh, m_refresh stays nullptr, and refreshButton() returns null.
    if (withRefresh) {
        m_refresh = new QToolButton(this);
        m_refresh->setObjectName(QStringLiteral("appBarRefresh"));
        m_refresh->setProperty("variant", QStringLiteral("icon"));
        m_refresh->setIcon(DesktopIcons::icon(QStringLiteral("lab_refresh"), Qt::white));
        m_refresh->setIconSize(QSize(22, 22));
        m_refresh->setToolTip(QStringLiteral("Muat ulang"));
        m_refresh->setShortcut(QKeySequence(Qt::Key_F5));
        connect(m_refresh, &QToolButton::clicked, this, &LabAppBar::refreshRequested);
        layout->addWidget(m_refresh);
    }
}
