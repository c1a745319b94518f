#pragma once

#include "ui/theme/app_icons.h"

#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;

// A text field with its label above it and its validation message under it.
//
// Validation runs only when the form asks for it (validate()), never while
// the user types: the validator returns the message to show, or an empty
// text when the value is fine. The message stays until the next validate()
// or clearError().
//
// Child object names: "fieldLabel", "fieldInput" (the QLineEdit),
// "fieldError" (the message), "passwordToggle" (the eye action's button).
class LabeledTextField : public QWidget
{
    Q_OBJECT
public:
    using Validator = std::function<QString(const QString &text)>;

    explicit LabeledTextField(const QString &label, const QString &hint = {}, QWidget *parent = nullptr);

    QLineEdit *lineEdit() const { return m_edit; }
    QString label() const;
    void setLabel(const QString &label);
    QString text() const;
    void setText(const QString &text);
    void setHint(const QString &hint);
    void setReadOnly(bool readOnly);

    // An icon inside the field, in front of the text.
    void setLeadingIcon(AppIcons::Name icon);

    // Hidden input with an eye button at the end that shows and hides it:
    // an open eye while hidden, a crossed eye while shown.
    void setPasswordMode(bool password);
    bool isTextHidden() const;
    void setTextHidden(bool hidden);
    QAction *passwordToggle() const { return m_toggle; }

    void setValidator(Validator validator) { m_validator = std::move(validator); }
    // Runs the validator and shows its message; true when the value is valid
    // (also when no validator is set).
    bool validate();
    void setErrorText(const QString &message);
    QString errorText() const;
    void clearError() { setErrorText({}); }
    bool hasError() const { return !errorText().isEmpty(); }

Q_SIGNALS:
    void textChanged(const QString &text);
    void returnPressed();

private:
    void updateToggleIcon();

    QLabel *m_label = nullptr;
    QLineEdit *m_edit = nullptr;
    QLabel *m_error = nullptr;
    QAction *m_toggle = nullptr;
    Validator m_validator;
};
