/*
 * Builds a form for a new account with name, email, role and two password fields, taking the auth
 * and user providers from the enclosing AppScope. The save button and Enter in any text field run
 * _submit(), which validates every field, sends accountFields() to createUser and reports the
 * outcome in a snack bar, emitting created() on success. refreshButton() follows the user
 * provider's changed signal and swaps the button label for a progress ring while the provider is
 * loading.
 */
#include "ui/widgets/common/new_user_form.h"

#include "providers/auth_provider.h"
#include "providers/permissions.h"
#include "providers/role_rules.h"
#include "providers/user_provider.h"
#include "ui/app_scope.h"
#include "ui/desktop/widgets/desktop_icons.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/dropdown_field.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/common/progress_ring.h"
#include "ui/widgets/common/snack_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

NewUserForm::NewUserForm(ButtonStyle style, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("newUserForm"));
    // Without an AppScope both providers stay null: Permissions::of gets a null auth provider, and
    // _submit() returns before sending anything.
    if (AppScope *app = AppScope::of(parent)) {
        m_auth = app->authProvider();
        m_users = app->userProvider();
    }
    const QColor iconColour = AppTheme::color(AppTheme::PrimaryDark);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    m_name = new LabeledTextField(QStringLiteral("Nama Lengkap"), QString(), this);
    m_name->setObjectName(QStringLiteral("fieldNama"));
    m_name->lineEdit()->addAction(DesktopIcons::icon(QStringLiteral("person"), iconColour), QLineEdit::LeadingPosition);
    m_name->setValidator(
        [](const QString &text) { return text.trimmed().isEmpty() ? QStringLiteral("Nama harus diisi") : QString(); });

    m_email = new LabeledTextField(QStringLiteral("Email"), QString(), this);
    m_email->setObjectName(QStringLiteral("fieldEmail"));
    m_email->setLeadingIcon(AppIcons::Email);
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // The email check is only for an '@'; empty text gets its own message first.
    m_email->setValidator([](const QString &text) {
        if (text.isEmpty())
            return QStringLiteral("Email harus diisi");
        return text.contains(QLatin1Char('@')) ? QString() : QStringLiteral("Email tidak valid");
    });

    m_role = new DropdownField(QStringLiteral("Role"), QStringLiteral("Pilih role"), this);
    m_role->setObjectName(QStringLiteral("fieldRole"));
    QList<DropdownField::Item> roles;
    // Each role text serves as both the label and the value of its item.
    for (const QString &role : _roles())
        roles.append({role, role});
    m_role->setItems(roles);
    const QIcon shield = DesktopIcons::icon(QStringLiteral("shield_check"), iconColour);
    // Runs after setItems so that every combo box item, one per role, gets the shield icon.
    for (int i = 0; i < m_role->comboBox()->count(); ++i)
        m_role->comboBox()->setItemIcon(i, shield);
    // One role only: chosen as soon as the form is shown.
    if (roles.size() == 1)
        m_role->setCurrentValue(roles.first().value);
    else
        m_role->clearSelection();
    m_role->setValidator(
        [](const QVariant &value) { return value.isValid() ? QString() : QStringLiteral("Role harus dipilih"); });

    m_password = new LabeledTextField(QStringLiteral("Password"), QString(), this);
    m_password->setObjectName(QStringLiteral("fieldPassword"));
    m_password->setLeadingIcon(AppIcons::Lock);
    m_password->setPasswordMode(true);
    m_password->setValidator([](const QString &text) {
        if (text.isEmpty())
            return QStringLiteral("Password harus diisi");
        return text.size() < 8 ? QStringLiteral("Password minimal 8 karakter") : QString();
    });

    m_passwordConfirm = new LabeledTextField(QStringLiteral("Konfirmasi Password"), QString(), this);
    m_passwordConfirm->setObjectName(QStringLiteral("fieldPasswordConfirm"));
    m_passwordConfirm->setLeadingIcon(AppIcons::Lock);
    m_passwordConfirm->setPasswordMode(true);
    // Captures this so the comparison uses the password text at the moment validate() runs,
    // including edits made after this field was filled.
    m_passwordConfirm->setValidator([this](const QString &text) {
        if (text.isEmpty())
            return QStringLiteral("Konfirmasi password harus diisi");
        return text != m_password->text() ? QStringLiteral("Password tidak sama") : QString();
    });

    layout->addWidget(m_name);
    layout->addWidget(m_email);
    layout->addWidget(m_role);
    layout->addWidget(m_password);
    layout->addWidget(m_passwordConfirm);
    layout->addSpacing(8);

    m_save = new QPushButton(QStringLiteral("SIMPAN USER"), this);
    m_save->setObjectName(QStringLiteral("saveUserButton"));
    m_save->setDefault(true);
    // The layout inside the button centres the ring on it; the label is cleared while the provider
    // is busy, so the two never overlap.
    auto *buttonLayout = new QHBoxLayout(m_save);
    buttonLayout->setContentsMargins(12, 0, 12, 0);
    m_progress = new ProgressRing(18, Qt::white, m_save);
    m_progress->setObjectName(QStringLiteral("saveUserProgress"));
    m_progress->hide();
    buttonLayout->addWidget(m_progress, 0, Qt::AlignCenter);
    if (style == ButtonStyle::Filled) {
        m_save->setIcon(DesktopIcons::icon(QStringLiteral("save"), Qt::white));
        layout->addWidget(m_save, 0, Qt::AlignLeft);
    } else {
        m_save->setMinimumHeight(48);
        m_save->setStyleSheet(QStringLiteral("QPushButton#saveUserButton { font-weight: 700; }"));
        layout->addWidget(m_save);
    }
    connect(m_save, &QPushButton::clicked, this, [this] { _submit(); });
    // Enter in any text field submits the form; the role dropdown has no such connection.
    for (LabeledTextField *field : {m_name, m_email, m_password, m_passwordConfirm})
        connect(field, &LabeledTextField::returnPressed, this, [this] { _submit(); });
    if (m_users)
        connect(m_users, &UserProvider::changed, this, &NewUserForm::refreshButton);
    refreshButton();
}

QStringList NewUserForm::_roles() const
{
    return Permissions::of(m_auth).rolesForNewUser();
}

void NewUserForm::refreshButton()
{
    // When there is no user provider the form never counts as busy, so the button stays enabled.
    const bool busy = m_users && m_users->isLoading();
    m_save->setEnabled(!busy);
    // The ring replaces the label while the holder works.
    m_save->setText(busy ? QString() : QStringLiteral("SIMPAN USER"));
    m_progress->setVisible(busy);
}

bool NewUserForm::validate()
{
    // Every validator runs even after an earlier one fails, so all messages appear at once; the
    // call comes before && so it is never skipped.
    bool valid = m_name->validate();
    valid = m_email->validate() && valid;
    valid = m_role->validate() && valid;
    valid = m_password->validate() && valid;
    valid = m_passwordConfirm->validate() && valid;
    return valid;
}

QJsonObject NewUserForm::accountFields() const
{
    QJsonObject fields{
        {QStringLiteral("name"), m_name->text()},
        {QStringLiteral("email"), m_email->text()},
        {QStringLiteral("password"), m_password->text()},
        {QStringLiteral("passwordConfirm"), m_passwordConfirm->text()},
        {QStringLiteral("role"), m_role->currentValue().toString()},
        {QStringLiteral("emailVisibility"), true},
        {QStringLiteral("is_active"), true},
    };
    // The new account gets the creator's unit when RoleRules gives one; otherwise id_upt and
    // id_regional are left out.
    const std::optional<UserModel> creator = m_auth ? m_auth->currentUser() : std::nullopt;
    if (const std::optional<RoleRules::Unit> unit = RoleRules::unitForNewUser(creator)) {
        fields.insert(QStringLiteral("id_upt"), unit->idUpt);
        fields.insert(QStringLiteral("id_regional"), unit->idRegional);
    }
    return fields;
}

QCoro::Task<void> NewUserForm::_submit()
{
    // The button is disabled while the provider loads, which also stops Enter from starting a
    // second save.
    if (!m_save->isEnabled() || !validate() || !m_users)
        co_return;
    const QJsonObject fields = accountFields();
    // The form and the provider may both be destroyed while createUser runs, so each is held by a
    // guard.
    QPointer<NewUserForm> self(this);
    QPointer<UserProvider> users = m_users;
    std::optional<UserModel> user;
    QString failure;
    try {
        user = co_await users->createUser(fields);
    } catch (const std::exception &e) {
        failure = StateHolder::failureText(e);
    }
    // If the form is gone, no snack bar is shown, whatever the outcome.
    if (!self)
        co_return;
    // No user means the save failed, whether createUser threw or returned nothing.
    if (!user) {
        failure.remove(QStringLiteral("Exception: "));
        SnackBar::show(this, failure, SnackBar::Error);
        co_return;
    }
    SnackBar::show(this, QStringLiteral("User berhasil dibuat"), SnackBar::Success);
    // created() is emitted last, so nothing here touches the form after its slots have run.
    Q_EMIT created(*user);
}
