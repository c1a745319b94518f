#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class AuthProvider;
class LabeledTextField;
class ProgressRing;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

// Sign-in with e-mail address and password. The form is checked only when a
// sign-in starts; the busy flag and the error come from AuthProvider, whose
// changes redraw the button and the error box. A successful sign-in makes
// the desktop shell the only screen.
//
// Object names: "emailField", "passwordField" (LabeledTextFields),
// "signInButton", "signInProgress", "loginErrorBox", "loginErrorText",
// "loginErrorClose", "loginLogo", and "loginConnectionNote": the warning,
// shown under the form, that the connection to the server is not encrypted
// (plain http allowed by the administrator).
class LoginScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MaxFormWidth = 450;
    static constexpr const char *LogoResource = ":/assets/images/login_logo.png";

    // With the application's AuthProvider (from the root, or the registry).
    explicit LoginScreen(QWidget *parent = nullptr);
    LoginScreen(AuthProvider &auth, QWidget *parent = nullptr);

    // The form checks, one message per field (empty: valid).
    static QString validateEmail(const QString &email);
    static QString validatePassword(const QString &password);
    // Whether the whole text is an e-mail address as the form accepts it.
    static bool isValidEmail(const QString &email);

    // Starts a sign-in as the button does.
    QCoro::Task<void> _handleLogin();

Q_SIGNALS:
    // After a sign-in attempt ended (whatever its outcome).
    void loginFinished(bool success);

private:
    void build();
    void refresh();

    QPointer<AuthProvider> m_auth;
    QLabel *m_logo = nullptr;
    LabeledTextField *m_email = nullptr;
    LabeledTextField *m_password = nullptr;
    QPushButton *m_button = nullptr;
    ProgressRing *m_busy = nullptr;
    QFrame *m_errorBox = nullptr;
    QLabel *m_errorText = nullptr;
    QToolButton *m_errorClose = nullptr;
    QLabel *m_connectionNote = nullptr;
};
