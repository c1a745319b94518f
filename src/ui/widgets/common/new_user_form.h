#pragma once

#include "data/models/user_model.h"

#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

class AuthProvider;
class DropdownField;
class LabeledTextField;
class ProgressRing;
class QPushButton;
class UserProvider;

// The form that creates a user account, shared by the user page's creation
// panel and the full-screen CreateUserScreen: "Nama Lengkap", "Email",
// "Role", "Password", "Konfirmasi Password" and the button "SIMPAN USER".
//
// The roles offered (`_roles`) are those the server lets the signed-in
// creator give (Permissions::rolesForNewUser); when only one is offered it
// is chosen at once. Validation runs on save only.
// A new account carries the creator's unit and regional when the creator is
// a "UPT", "Regional" or "Pusat" user. Outcomes are told in snack bars: green
// "User berhasil dibuat", or red with the failure's text; on failure the
// input stays as typed.
//
// Object names: "fieldNama", "fieldEmail", "fieldRole", "fieldPassword",
// "fieldPasswordConfirm", "saveUserButton", "saveUserProgress".
class NewUserForm : public QWidget
{
    Q_OBJECT
public:
    enum class ButtonStyle {
        Filled,    // a filled button with a save icon (side panel)
        FullWidth, // a full-width bold button (full-screen form)
    };

    NewUserForm(ButtonStyle style, QWidget *parent = nullptr);

    QStringList _roles() const;

    // Every rule runs, so every message shows at once; true when all pass.
    bool validate();
    // The new account's fields as sent: name, email, password,
    // passwordConfirm, role, emailVisibility, is_active, and the creator's
    // id_upt and id_regional where the creator's role gives them.
    QJsonObject accountFields() const;

    QCoro::Task<void> _submit();

    LabeledTextField *nameField() const { return m_name; }
    LabeledTextField *emailField() const { return m_email; }
    DropdownField *roleField() const { return m_role; }
    LabeledTextField *passwordField() const { return m_password; }
    LabeledTextField *passwordConfirmField() const { return m_passwordConfirm; }
    QPushButton *saveButton() const { return m_save; }

Q_SIGNALS:
    // After a successful creation, while the form is still shown.
    void created(const UserModel &user);

private:
    void refreshButton();

    QPointer<AuthProvider> m_auth;
    QPointer<UserProvider> m_users;
    LabeledTextField *m_name;
    LabeledTextField *m_email;
    DropdownField *m_role;
    LabeledTextField *m_password;
    LabeledTextField *m_passwordConfirm;
    QPushButton *m_save;
    ProgressRing *m_progress;
};
