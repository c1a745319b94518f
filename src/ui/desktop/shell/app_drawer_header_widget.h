#pragma once

#include <QPointer>
#include <QWidget>

class AuthProvider;
class QLabel;
class StatusBadge;

// The user card at the top of the desktop sidebar: the logo (64 high; a leaf
// when the image cannot be loaded), the signed-in user's name or
// "Guest User", the e-mail or "Not logged in", and a small badge with the
// role or "Guest". Redrawn whenever the sign-in state changes.
//
// Object names: "drawerLogo", "drawerName", "drawerEmail", "drawerRole".
class AppDrawerHeaderWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AppDrawerHeaderWidget(AuthProvider *auth, QWidget *parent = nullptr);

private:
    void refresh();

    QPointer<AuthProvider> m_auth;
    QLabel *m_name;
    QLabel *m_email;
    StatusBadge *m_role;
};
