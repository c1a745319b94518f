#pragma once

#include "ui/widgets/common/modal_overlay.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A modal alert in the middle of the window: a title, a message (or any
// content) and a row of actions at the bottom right. Each action closes
// the dialog with its result; Escape and a click outside close it with an
// invalid result.
//
// Object names: "alertDialog" (the layer), "alertPanel", "alertTitle",
// "alertMessage", and "alertAction_{text}" for the buttons.
class AlertDialog : public ModalOverlay
{
    Q_OBJECT
public:
    enum ActionStyle {
        TextAction,    // flat, brand colour ("Cancel")
        PrimaryAction, // filled, brand colour
        DangerAction,  // flat, red text ("Delete", "Logout")
        DangerFilledAction,
    };

    AlertDialog(QWidget *anyWidgetInWindow, const QString &title, const QString &message);

    QPushButton *addAction(const QString &text, const QVariant &result, ActionStyle style = TextAction);
    // A button in the same row that does not close the dialog: its owner
    // connects it (for an action that may fail and keep the dialog open).
    QPushButton *addButton(const QString &text, ActionStyle style = TextAction);
    // Extra content under the message (form fields, lists).
    QVBoxLayout *contentLayout() const { return m_content; }
    QString title() const;
    QString message() const;

private:
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
    QVBoxLayout *m_content = nullptr;
    QHBoxLayout *m_actions = nullptr;
};
