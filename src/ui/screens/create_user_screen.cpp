/*
 * Builds the new-account screen as a column: a fixed-height app bar with a back button and title,
 * then the account form centred in a scroll area limited to a width of 560. The back button, the
 * form's created signal and the Escape key all lead to close(), which pops the navigator holding
 * the screen and does nothing when none is found.
 */
#include "ui/screens/create_user_screen.h"

#include "ui/desktop/layout/desktop_layout.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/widgets/common/navigator.h"
#include "ui/widgets/common/new_user_form.h"
#include "ui/widgets/common/plain_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

CreateUserScreen::CreateUserScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("createUserScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The bar is a frame marked by the property "appBar"; WA_StyledBackground lets a style sheet
    // paint its background.
    auto *bar = new QFrame(this);
    bar->setProperty("appBar", true);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(56);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 0, 16, 0);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("createUserBack"));
    back->setProperty("variant", QStringLiteral("icon"));
    back->setIcon(DesktopIcons::icon(QStringLiteral("arrow_back"), Qt::white));
    back->setIconSize(QSize(22, 22));
    back->setToolTip(QStringLiteral("Kembali"));
    connect(back, &QToolButton::clicked, this, &CreateUserScreen::close);
    auto *title = new PlainLabel(QStringLiteral("Tambah User Baru"), bar);
    title->setObjectName(QStringLiteral("createUserTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    barLayout->addWidget(back);
    barLayout->addWidget(title, 1);
    layout->addWidget(bar);

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    m_form = new NewUserForm(NewUserForm::ButtonStyle::FullWidth, content);
    contentLayout->addWidget(m_form);
    // The stretch keeps the form at the top when the scroll area is taller than the form.
    contentLayout->addStretch(1);
    layout->addWidget(DesktopLayout::centredScroll(content, 560, {24, 24, 24, 24}, this), 1);
    connect(m_form, &NewUserForm::created, this, &CreateUserScreen::close);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // WidgetWithChildrenShortcut makes Escape fire only while focus is inside this screen or one
    // of its children, so Escape pressed elsewhere does not close it.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &CreateUserScreen::close);
}

void CreateUserScreen::close()
{
    // When Navigator::of returns no navigator, nothing happens and the screen stays open.
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop();
}
