/*
 * Signs a user in with an e-mail address and password against an AuthProvider taken from the
 * application root or the service registry. build() creates the form once, and refresh() copies
 * the provider's loading flag, error text and connection note into the button, the error box and
 * the note, running again on each change the provider signals. _handleLogin() checks both fields,
 * awaits the provider's login, emits loginFinished with the outcome and, on success, opens the
 * desktop shell. Without a provider the form still shows, but a sign-in returns at once.
 */
#include "ui/screens/login_screen.h"

#include "core/di/injection.h"
#include "core/utils/app_log.h"
#include "providers/auth_provider.h"
#include "ui/app_routes.h"
#include "ui/app_scope.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/progress_ring.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace
{

// The root scope's provider comes first and the registry lookup is the fallback. The lookup may
// yield null, and the constructor stores that as it is; every later use checks m_auth.
AuthProvider *applicationAuth()
{
    if (AppScope *root = AppScope::instance(); root && root->authProvider())
        return root->authProvider();
    return sl.tryGet<AuthProvider>();
}

} // namespace

LoginScreen::LoginScreen(QWidget *parent) : QWidget(parent), m_auth(applicationAuth())
{
    build();
}

// The caller keeps ownership of the provider. Because m_auth is a QPointer, it turns null if that
// object is destroyed.
LoginScreen::LoginScreen(AuthProvider &auth, QWidget *parent) : QWidget(parent), m_auth(&auth)
{
    build();
}

bool LoginScreen::isValidEmail(const QString &email)
{
    // Name part of letters, digits, '_', '-' and '.'; then one or more
    // labels each followed by a dot; then 2 to 4 final characters.
    static const QRegularExpression pattern(
        QStringLiteral(R"(\A[A-Za-z0-9_\-.]+@([A-Za-z0-9_\-]+\.)+[A-Za-z0-9_\-]{2,4}\z)"));
    return pattern.match(email).hasMatch();
}

// An empty field and a malformed address get separate messages. An empty return means the field is
// valid.
QString LoginScreen::validateEmail(const QString &email)
{
    if (email.isEmpty())
        return QStringLiteral("Please enter your email");
    if (!isValidEmail(email))
        return QStringLiteral("Please enter a valid email");
    return {};
}

QString LoginScreen::validatePassword(const QString &password)
{
    if (password.isEmpty())
        return QStringLiteral("Please enter your password");
    // The length is counted in UTF-16 code units, so "abc12" (5) is rejected and "abc123" (6)
    // passes. Nothing beyond presence and length is checked here.
    if (password.size() < 6)
        return QStringLiteral("Password must be at least 6 characters");
    return {};
}

// Called once from each constructor. Widgets are added to the column in their visual order, top to
// bottom.
void LoginScreen::build()
{
    setObjectName(QStringLiteral("loginScreen"));
    setAutoFillBackground(true);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto *page = new QWidget;
    scroll->setWidget(page);
    auto *pageLayout = new QHBoxLayout(page);
    pageLayout->setContentsMargins(24, 24, 24, 24);

    auto *column = new QWidget(page);
    // The column grows with the window up to MaxFormWidth (450 px). The equal side stretches,
    // weighted 1 against the column's 100, absorb the remaining width and keep the column centred.
    column->setMaximumWidth(MaxFormWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    pageLayout->addStretch(1);
    pageLayout->addWidget(column, 100, Qt::AlignVCenter);
    pageLayout->addStretch(1);

    auto *form = new QVBoxLayout(column);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(16);

    // 1. Logo
    m_logo = new PlainLabel(column);
    m_logo->setObjectName(QStringLiteral("loginLogo"));
    m_logo->setAlignment(Qt::AlignCenter);
    const QPixmap logo(QString::fromLatin1(LogoResource));
    if (!logo.isNull()) {
        // The pixmap is scaled in device pixels and then tagged with the ratio, so it lays out at
        // 160 logical pixels yet stays sharp. At ratio 2 it is scaled to fit 320 by 320.
        const qreal ratio = devicePixelRatioF();
        QPixmap scaled = logo.scaled(QSize(160, 160) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        m_logo->setPixmap(scaled);
        // The "fallback" property records which image is shown, so style sheets or tests can read
        // it.
        m_logo->setProperty("fallback", false);
    } else {
        m_logo->setPixmap(AppIcons::pixmap(AppIcons::Leaf, AppTheme::color(AppTheme::Primary), 120));
        m_logo->setProperty("fallback", true);
    }
    form->addWidget(m_logo);
    form->addSpacing(8);

    // 2. E-mail
    m_email = new LabeledTextField(QStringLiteral("Email Address"), QStringLiteral("Enter your email"), column);
    m_email->setObjectName(QStringLiteral("emailField"));
    m_email->setLeadingIcon(AppIcons::Email);
    // These are hints for on-screen keyboards; they do not restrict what is typed on a physical
    // keyboard.
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_email->setValidator(&LoginScreen::validateEmail);
    form->addWidget(m_email);

    // 3. Password
    m_password = new LabeledTextField(QStringLiteral("Password"), QStringLiteral("Enter your password"), column);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setLeadingIcon(AppIcons::Lock);
    m_password->setPasswordMode(true);
    m_password->setValidator(&LoginScreen::validatePassword);
    form->addWidget(m_password);

    // Enter in the e-mail field moves focus to the password. Enter in the password field submits,
    // just as the button does.
    connect(m_email, &LabeledTextField::returnPressed, this, [this] { m_password->lineEdit()->setFocus(); });
    connect(m_password, &LabeledTextField::returnPressed, this, [this] { _handleLogin(); });

    // 4. Button, with a ring in place of its text while busy
    form->addSpacing(8);
    m_button = new QPushButton(QStringLiteral("Sign In"), column);
    m_button->setObjectName(QStringLiteral("signInButton"));
    m_button->setMinimumHeight(48);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_button->setStyleSheet(
        QStringLiteral("QPushButton#signInButton { background: #003B46; color: white; font-size: 15px; }"
                       "QPushButton#signInButton:hover { background: #07575B; }"
                       "QPushButton#signInButton:disabled { background: #4D7780; color: white; }"));
    // A layout inside the button centres the ring over it. refresh() empties the button text while
    // loading, so the ring stands alone.
    auto *buttonLayout = new QHBoxLayout(m_button);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    m_busy = new ProgressRing(20, Qt::white, m_button);
    m_busy->setObjectName(QStringLiteral("signInProgress"));
    m_busy->hide();
    buttonLayout->addWidget(m_busy, 0, Qt::AlignCenter);
    connect(m_button, &QPushButton::clicked, this, [this] { _handleLogin(); });
    form->addWidget(m_button);

    // 5. Error box
    m_errorBox = new QFrame(column);
    m_errorBox->setObjectName(QStringLiteral("loginErrorBox"));
    m_errorBox->setProperty("errorBox", true);
    m_errorBox->setAttribute(Qt::WA_StyledBackground);
    auto *errorLayout = new QHBoxLayout(m_errorBox);
    errorLayout->setContentsMargins(12, 10, 6, 10);
    errorLayout->setSpacing(10);
    auto *errorIcon = new PlainLabel(m_errorBox);
    errorIcon->setPixmap(AppIcons::pixmap(AppIcons::Error, AppTheme::color(AppTheme::Error), 20));
    m_errorText = new PlainLabel(m_errorBox);
    m_errorText->setObjectName(QStringLiteral("loginErrorText"));
    m_errorText->setWordWrap(true);
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorClose = new QToolButton(m_errorBox);
    m_errorClose->setObjectName(QStringLiteral("loginErrorClose"));
    m_errorClose->setIcon(AppIcons::icon(AppIcons::Close, AppTheme::color(AppTheme::Error), 18));
    m_errorClose->setToolTip(QStringLiteral("Close"));
    m_errorClose->setCursor(Qt::PointingHandCursor);
    // Closing only clears the provider's error. The box disappears when refresh() next runs and
    // finds the error empty.
    connect(m_errorClose, &QToolButton::clicked, this, [this] {
        if (m_auth)
            m_auth->clearError();
    });
    errorLayout->addWidget(errorIcon, 0, Qt::AlignTop);
    errorLayout->addWidget(m_errorText, 1);
    errorLayout->addWidget(m_errorClose, 0, Qt::AlignTop);
    form->addWidget(m_errorBox);

    // 6. The connection's note (plain http allowed on a closed network)
    m_connectionNote = new PlainLabel(column);
    m_connectionNote->setObjectName(QStringLiteral("loginConnectionNote"));
    m_connectionNote->setWordWrap(true);
    m_connectionNote->setAlignment(Qt::AlignCenter);
    m_connectionNote->setStyleSheet(
        QStringLiteral("color: %1; font-weight: 600;").arg(AppTheme::css(AppTheme::color(AppTheme::Warning))));
    form->addWidget(m_connectionNote);

    // Without this connection, the button and the error box would not follow the provider after
    // build().
    if (m_auth)
        connect(m_auth, &StateHolder::changed, this, &LoginScreen::refresh);
    else
        TLOG << "LoginScreen: no AuthProvider is registered";
    // Sets the initial state, because the provider may already be loading or hold an error when
    // the screen is created.
    refresh();
    // Giving the screen focus puts the caret in the e-mail field.
    setFocusProxy(m_email);
}

void LoginScreen::refresh()
{
    // With no provider, loading is false and the button stays enabled. The error box and the note
    // each show only when their text is non-empty.
    const bool loading = m_auth && m_auth->isLoading();
    m_button->setEnabled(!loading);
    m_button->setText(loading ? QString() : QStringLiteral("Sign In"));
    m_busy->setVisible(loading);
    const QString error = m_auth ? m_auth->error() : QString();
    m_errorText->setText(error);
    m_errorBox->setVisible(!error.isEmpty());
    const QString note = m_auth ? m_auth->connectionNote() : QString();
    m_connectionNote->setText(note);
    m_connectionNote->setVisible(!note.isEmpty());
}

QCoro::Task<void> LoginScreen::_handleLogin()
{
    // Returns at once when there is no provider or a sign-in is already pending, so repeated
    // clicks or Enter presses start only one request.
    if (!m_auth || m_auth->isLoading())
        co_return;
    // Both fields are validated before the results are combined, so each field shows its own
    // message even when the other one also fails.
    const bool emailValid = m_email->validate();
    const bool passwordValid = m_password->validate();
    if (!emailValid || !passwordValid)
        co_return;

    // Only the address is trimmed; the password is sent exactly as typed.
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text();
    TLOG << "Login attempt with email: \"" << email << "\"";
    if (email.isEmpty())
        co_return;

    // The screen may be destroyed while login is awaited. self is checked after the await, so the
    // code that follows never touches a freed widget.
    QPointer<LoginScreen> self(this);
    QPointer<AuthProvider> auth = m_auth;
    bool success = false;
    try {
        co_await auth->login(email, password);
        success = true;
    } catch (const std::exception &) {
        // AuthProvider keeps the failure in error(); the box shows it.
    }
    // If the screen is gone, neither the signal nor the navigation happens.
    if (!self)
        co_return;
    // The signal goes out before navigation, so listeners learn the outcome before the shell takes
    // over. The outcome is false when login threw.
    Q_EMIT loginFinished(success);
    if (success)
        AppRoutes::openDesktopShell(self);
}
