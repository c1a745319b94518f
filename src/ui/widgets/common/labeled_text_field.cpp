/*
 * A label, a line edit and a hidden error line stacked vertically, forwarding the edit's
 * textChanged and returnPressed signals. Password mode adds a trailing action whose icon and
 * tooltip follow the echo mode through updateToggleIcon; the action is made once and removed when
 * password mode is turned off. validate() runs the optional validator on the text and shows its
 * message, and setErrorText toggles an "invalid" property for the style sheet.
 */
#include "ui/widgets/common/labeled_text_field.h"

#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

LabeledTextField::LabeledTextField(const QString &label, const QString &hint, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    m_label = new PlainLabel(label, this);
    m_label->setObjectName(QStringLiteral("fieldLabel"));
    m_label->setProperty("role", "fieldLabel");
    // A hidden label takes no space in the layout, so an unlabelled field starts with its edit.
    m_label->setVisible(!label.isEmpty());

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("fieldInput"));
    m_edit->setPlaceholderText(hint);
    m_edit->setClearButtonEnabled(false);
    // The buddy lets a mnemonic in the label move focus to the edit.
    m_label->setBuddy(m_edit);

    m_error = new PlainLabel(this);
    m_error->setObjectName(QStringLiteral("fieldError"));
    m_error->setProperty("role", "fieldError");
    m_error->setWordWrap(true);
    m_error->hide();

    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    layout->addWidget(m_error);

    connect(m_edit, &QLineEdit::textChanged, this, &LabeledTextField::textChanged);
    connect(m_edit, &QLineEdit::returnPressed, this, &LabeledTextField::returnPressed);
    // Focusing the field puts the focus into the edit.
    setFocusProxy(m_edit);
}

QString LabeledTextField::label() const
{
    return m_label->text();
}

void LabeledTextField::setLabel(const QString &label)
{
    m_label->setText(label);
    m_label->setVisible(!label.isEmpty());
}

QString LabeledTextField::text() const
{
    return m_edit->text();
}

void LabeledTextField::setText(const QString &text)
{
    m_edit->setText(text);
}

void LabeledTextField::setHint(const QString &hint)
{
    m_edit->setPlaceholderText(hint);
}

void LabeledTextField::setReadOnly(bool readOnly)
{
    m_edit->setReadOnly(readOnly);
    // Repolishing lets style rules that depend on the read-only state take effect.
    AppTheme::repolish(m_edit);
}

void LabeledTextField::setLeadingIcon(AppIcons::Name icon)
{
    // Each call adds another leading action; an earlier icon is not removed.
    m_edit->addAction(AppIcons::icon(icon, AppTheme::color(AppTheme::PrimaryDark), 18), QLineEdit::LeadingPosition);
}

void LabeledTextField::setPasswordMode(bool password)
{
    // Turning password mode off shows the text and removes and deletes the toggle, so a later call
    // with true builds a fresh one.
    if (!password) {
        m_edit->setEchoMode(QLineEdit::Normal);
        if (m_toggle) {
            m_edit->removeAction(m_toggle);
            delete m_toggle;
            m_toggle = nullptr;
        }
        return;
    }
    m_edit->setEchoMode(QLineEdit::Password);
    if (!m_toggle) {
        // Made only once; a repeated call with true reuses it and only resets the echo mode to
        // Password.
        m_toggle = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
        m_toggle->setObjectName(QStringLiteral("passwordToggleAction"));
        connect(m_toggle, &QAction::triggered, this, [this] { setTextHidden(!isTextHidden()); });
        // The button QLineEdit makes for the action, so tests and screen
        // readers can find it.
        for (QToolButton *button : m_edit->findChildren<QToolButton *>()) {
            if (button->defaultAction() == m_toggle) {
                button->setObjectName(QStringLiteral("passwordToggle"));
                button->setCursor(Qt::PointingHandCursor);
            }
        }
    }
    updateToggleIcon();
}

bool LabeledTextField::isTextHidden() const
{
    // "Hidden" means the Password echo mode, which setTextHidden switches and the toggle flips.
    return m_edit->echoMode() == QLineEdit::Password;
}

void LabeledTextField::setTextHidden(bool hidden)
{
    m_edit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    updateToggleIcon();
}

void LabeledTextField::updateToggleIcon()
{
    if (!m_toggle)
        return;
    const bool hidden = isTextHidden();
    // The icon and tooltip show what a click will do: the eye and "Show password" while the text
    // is hidden, the crossed eye and "Hide password" while it is shown.
    m_toggle->setIcon(
        AppIcons::icon(hidden ? AppIcons::Eye : AppIcons::EyeOff, AppTheme::color(AppTheme::PrimaryDark), 18));
    m_toggle->setToolTip(hidden ? QStringLiteral("Show password") : QStringLiteral("Hide password"));
    m_toggle->setData(hidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"));
}

bool LabeledTextField::validate()
{
    // Without a validator the message is empty, so validation passes and any earlier error is
    // cleared.
    const QString message = m_validator ? m_validator(m_edit->text()) : QString();
    setErrorText(message);
    return message.isEmpty();
}

void LabeledTextField::setErrorText(const QString &message)
{
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
    const bool invalid = !message.isEmpty();
    // Repolishing only when the "invalid" property flips avoids restyling on every call; style
    // rules keyed on a dynamic property need a repolish to see the new value.
    if (m_edit->property("invalid").toBool() != invalid) {
        m_edit->setProperty("invalid", invalid);
        AppTheme::repolish(m_edit);
    }
}

QString LabeledTextField::errorText() const
{
    return m_error->text();
}
