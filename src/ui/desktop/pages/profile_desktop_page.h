#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class AuthProvider;
class DesktopPageScaffold;
class LabeledTextField;
class QLabel;
class QPushButton;
class QStackedWidget;
class StatusBadge;
class SyncService;
class UjiLabProvider;
class UserProvider;

// "Profile": the signed-in user's account. The user may change name, phone
// number and password, and run a synchronisation with a progress dialog.
//
// The form fields belong to the page and keep their text while the page
// redraws after every change of AuthProvider. Validation runs only on save.
//
// Object names: "profileNoUser", "editButton", "cancelButton", "saveButton",
// "profileLoading", "profileForm", "avatarImage" (property `placeholder`),
// "avatarName", "avatarEmail", "avatarRole", "infoUpt", "infoRegional",
// "fieldName", "fieldEmail", "fieldPhone", "fieldOldPassword", "fieldPassword",
// "fieldPasswordConfirm", "passwordNote", "manualSyncButton".
class ProfileDesktopPage : public QWidget
{
    Q_OBJECT
public:
    explicit ProfileDesktopPage(QWidget *parent = nullptr);

    bool isEditing() const { return m_isEditing; }

    QCoro::Task<void> _saveProfile();
    void _cancelEdit();
    QCoro::Task<void> _manualSync();

private:
    QWidget *buildAvatarCard();
    QWidget *buildForm();
    void setEditing(bool editing);
    void fillFromUser();
    void refresh();
    QCoro::Task<void> reloadUser();

    QPointer<AuthProvider> m_auth;
    QPointer<UserProvider> m_users;
    QPointer<UjiLabProvider> m_ujiLab;
    QPointer<SyncService> m_sync;
    bool m_isEditing = false;

    QStackedWidget *m_outer;
    QLabel *m_noUser;
    DesktopPageScaffold *m_scaffold;
    QPushButton *m_edit;
    QPushButton *m_cancel;
    QPushButton *m_save;
    QStackedWidget *m_bodyStack;

    QLabel *m_avatar;
    QLabel *m_avatarName;
    QLabel *m_avatarEmail;
    StatusBadge *m_avatarRole;
    QLabel *m_infoUpt;
    QLabel *m_infoRegional;

    LabeledTextField *m_nameController;
    LabeledTextField *m_emailField;
    LabeledTextField *m_hpController;
    LabeledTextField *m_oldPasswordController;
    LabeledTextField *m_passwordController;
    LabeledTextField *m_passwordConfirmController;
    QLabel *m_passwordNote;
};
