/*
 * Builds the alert's card panel: a title label, a plain-text message label, an empty content
 * layout for callers, and an action row aligned to the right. Each label is hidden when its text
 * is empty. addAction wraps addButton and connects the click to done(result). addButton only
 * creates the styled button and appends it to the row, so its owner decides what the button does.
 */
#include "ui/widgets/common/alert_dialog.h"

#include "ui/widgets/common/plain_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AlertDialog::AlertDialog(QWidget *anyWidgetInWindow, const QString &title, const QString &message)
    : ModalOverlay(anyWidgetInWindow)
{
    setObjectName(QStringLiteral("alertDialog"));
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("alertPanel"));
    panel->setProperty("card", true);
    panel->setAttribute(Qt::WA_StyledBackground);
    panel->setMinimumWidth(340);
    panel->setMaximumWidth(520);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(24, 22, 24, 16);
    layout->setSpacing(14);

    m_title = new PlainLabel(title, panel);
    m_title->setObjectName(QStringLiteral("alertTitle"));
    m_title->setProperty("role", "title");
    m_title->setWordWrap(true);
    m_title->setVisible(!title.isEmpty());

    m_message = new PlainLabel(message, panel);
    m_message->setObjectName(QStringLiteral("alertMessage"));
    m_message->setWordWrap(true);
    // Plain text, so markup characters in the message are shown as typed and not read as rich
    // text.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setVisible(!message.isEmpty());

    m_content = new QVBoxLayout;
    m_content->setSpacing(10);

    m_actions = new QHBoxLayout;
    m_actions->setSpacing(8);
    // The stretch goes in before any button, so every button added later sits after it at the
    // right end of the row.
    m_actions->addStretch();

    layout->addWidget(m_title);
    layout->addWidget(m_message);
    layout->addLayout(m_content);
    layout->addSpacing(4);
    layout->addLayout(m_actions);
    setPanel(panel);
}

QPushButton *AlertDialog::addAction(const QString &text, const QVariant &result, ActionStyle style)
{
    QPushButton *button = addButton(text, style);
    // The result is captured by value. With this as the context object, the connection ends when
    // the dialog is destroyed.
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    return button;
}

QPushButton *AlertDialog::addButton(const QString &text, ActionStyle style)
{
    auto *button = new QPushButton(text, panel());
    // The name is built from the raw button text, so "Delete" gives "alertAction_Delete". Two
    // buttons with the same text get the same object name.
    button->setObjectName(QStringLiteral("alertAction_") + text);
    switch (style) {
    case TextAction:
        button->setProperty("variant", "text");
        break;
    // No variant property means the theme's default filled, brand-coloured button style.
    case PrimaryAction:
        break;
    case DangerAction:
        button->setProperty("variant", "dangerText");
        break;
    case DangerFilledAction:
        button->setProperty("variant", "danger");
        break;
    }
    button->setCursor(Qt::PointingHandCursor);
    m_actions->addWidget(button);
    // Lays the panel out again once the row has the new button.
    layoutPanel();
    return button;
}

QString AlertDialog::title() const
{
    return m_title->text();
}

QString AlertDialog::message() const
{
    return m_message->text();
}
