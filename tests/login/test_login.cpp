// The login screen, the splash screen's hand-over and logout's return to the
// login screen, against a real torvela-server behind a recording proxy (so
// the tests see exactly what the client sent).
#include "support/await_task.h"
#include "support/loopback_proxy.h"

#include "app/my_app.h"
#include "core/di/injection.h"
#include "core/network/pocketbase_service.h"
#include "core/network/secret_store_memory.h"
#include "core/network/server_address.h"
#include "data/repositories/remote/user_repository_remote.h"
#include "providers/auth_provider.h"
#include "support/test_server.h"
#include "ui/app_routes.h"
#include "ui/screens/login_screen.h"
#include "ui/screens/splash_screen.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/common/navigator.h"
#include "ui/widgets/common/progress_ring.h"

#include <QDir>
#include <QFrame>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace
{

// Compared word for word, including the leading "Exception: ", with the error label after the
// server rejects a password.
const QString WrongLogin =
    QStringLiteral("Exception: Email atau password salah, atau Anda tidak memiliki wewenang untuk mengakses ini.");

// Stands for the desktop workspace: the shell is tested on its own, and here
// only the hand-over to it matters.
QWidget *makeShellMarker()
{
    auto *shell = new QLabel(QStringLiteral("desktop workspace"));
    // The tests recognise the hand-over only by this object name on the navigator's top page;
    // nothing else about the widget is checked.
    shell->setObjectName(QStringLiteral("desktopShell"));
    return shell;
}

// Counts only requests whose target contains "/auth-with-password", so any other traffic through
// the proxy does not change the result; 1 means exactly one sign-in attempt went out.
int signInRequests(const LoopbackProxy &proxy)
{
    int n = 0;
    for (const auto &r : proxy.requests())
        n += r.target.contains("/auth-with-password") ? 1 : 0;
    return n;
}

} // namespace

// Runs the login, splash and logout flows in one window (m_app) against a shared server, reached
// through m_proxy so each test can read the requests the client sent; init and cleanup return
// every test to a signed-out state with an empty request log.
class LoginTest : public QObject
{
    Q_OBJECT

private:
    // Shared by all test programs and not owned here; initTestCase takes it before anything else
    // is built.
    TestServer *m_server = nullptr;
    // Created once in initTestCase and used by every test that signs in with a known email and
    // password.
    TestServer::Account m_pusat;
    std::unique_ptr<LoopbackProxy> m_proxy;
    MemorySecretStore m_secrets;
    // Declared after m_secrets and before the repository, provider and app, so members are
    // destroyed in reverse order: m_app first, then the objects it uses, with m_secrets outliving
    // the service that was given its address.
    std::unique_ptr<PocketBaseService> m_service;
    std::unique_ptr<UserRepositoryRemote> m_repository;
    std::unique_ptr<AuthProvider> m_auth;
    std::unique_ptr<MyApp> m_app;

    // A window whose only screen is a login screen.
    LoginScreen *openLogin()
    {
        // Built without an AuthProvider; the tests that use it check m_auth's loading and error
        // state after a click.
        auto *login = new LoginScreen;
        // Replacing m_app destroys the previous test's window, if one is still open.
        m_app = std::make_unique<MyApp>(login);
        m_app->show();
        // Returns nullptr rather than failing here, so each caller's QVERIFY(login) reports the
        // failure in the test itself.
        if (!QTest::qWaitForWindowExposed(m_app.get()))
            return nullptr;
        return login;
    }

    // A sign-in against http://10.0.0.5:8090, a computer that is not this
    // one; its client's HTTP proxy is `proxy`, which records what would go
    // out (and cannot pass it on).
    struct RemoteSignIn {
        // Declaration order matters: secrets exists before service is initialised with its
        // address, and auth and repository are destroyed before the service they were built on.
        MemorySecretStore secrets;
        PocketBaseService service;
        std::unique_ptr<UserRepositoryRemote> repository;
        std::unique_ptr<AuthProvider> auth;

        explicit RemoteSignIn(const LoopbackProxy &proxy)
        {
            // Awaited so the service is ready before the proxy is set and before the repository is
            // built on it.
            awaitTask(service.initialize(QUrl(QStringLiteral("http://10.0.0.5:8090")), &secrets));
            // Every request from this client now goes to the recording proxy as an HTTP proxy
            // request; the port comes from the proxy's own URL.
            service.client()->networkAccessManager()->setProxy(
                QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), QUrl(proxy.url()).port()));
            repository = std::make_unique<UserRepositoryRemote>(service);
            auth = std::make_unique<AuthProvider>(*repository);
        }
    };

    // A window whose only screen is a login screen on `auth`.
    LoginScreen *openLogin(AuthProvider &auth)
    {
        // The screen is bound to `auth`, so the RemoteSignIn that owns it must outlive m_app; both
        // tests that use this reset m_app before returning.
        auto *login = new LoginScreen(auth);
        m_app = std::make_unique<MyApp>(login);
        m_app->show();
        if (!QTest::qWaitForWindowExposed(m_app.get()))
            return nullptr;
        return login;
    }

    static LabeledTextField *field(LoginScreen *login, const char *name)
    {
        // Looks the field up by object name; callers use the result without a null check.
        return login->findChild<LabeledTextField *>(QString::fromLatin1(name));
    }

    static void fill(LoginScreen *login, const QString &email, const QString &password)
    {
        // Sets the text directly on the line edits, without typing any key events.
        field(login, "emailField")->lineEdit()->setText(email);
        field(login, "passwordField")->lineEdit()->setText(password);
    }

    static QPushButton *button(LoginScreen *login)
    {
        return login->findChild<QPushButton *>(QStringLiteral("signInButton"));
    }

    static QFrame *errorBox(LoginScreen *login) { return login->findChild<QFrame *>(QStringLiteral("loginErrorBox")); }

    static QString screenshotPath(const QString &name)
    {
        // The folder comes from a build-time macro and is created on every call; the result of
        // mkpath is not checked, but each caller verifies the save.
        const QString dir = QStringLiteral(TORVELA_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        return dir + QLatin1Char('/') + name;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The account and the proxy must exist before the service, because the service is
        // initialised with the proxy's URL, so every request the client makes passes through it.
        m_server = &TestServer::shared();
        m_pusat = m_server->createAccount(QStringLiteral("Pusat"));
        m_proxy = std::make_unique<LoopbackProxy>(QUrl(m_server->url()));
        QVERIFY(m_proxy->listen());
        m_service = std::make_unique<PocketBaseService>();
        awaitTask(m_service->initialize(QUrl(m_proxy->url()), &m_secrets));
        m_repository = std::make_unique<UserRepositoryRemote>(*m_service);
        m_auth = std::make_unique<AuthProvider>(*m_repository);
        // Registered so screens and the app built without arguments find these objects;
        // rootOffersTheStateHolders checks that MyApp hands back m_auth.
        sl.registerSingleton<PocketBaseService>(m_service.get());
        sl.registerSingleton<UserRepository>(m_repository.get());
        sl.registerSingleton<AuthProvider>(m_auth.get());
        // From here on a successful sign-in or splash hand-over shows the marker label instead of
        // the real workspace.
        AppRoutes::setDesktopShellFactory(&makeShellMarker);
    }

    void cleanupTestCase()
    {
        // The window goes first, while the registered objects it may still use are in place; only
        // then is the locator emptied.
        m_app.reset();
        sl.reset();
    }

    void init()
    {
        // Holds because cleanup logs out after any test that signed in.
        QVERIFY(!m_auth->isAuthenticated());
        // Each test then sees only the requests it caused.
        m_proxy->clearRequests();
    }

    void cleanup()
    {
        m_app.reset();
        // Flushes deleteLater so screens removed by the navigator are really gone before the next
        // test opens a window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (m_auth->currentUser())
            awaitTask(m_auth->logout());
        // An error left by a failed sign-in would otherwise carry over to the next test's login
        // screen.
        m_auth->clearError();
    }

    void emptyFormShowsBothMessagesAndSendsNothing()
    {
        LoginScreen *login = openLogin();
        QVERIFY(login);
        QVERIFY(field(login, "emailField")->errorText().isEmpty()); // nothing before a sign-in starts
        // Both fields are checked on the same click; neither message stops the other from
        // appearing.
        QTest::mouseClick(button(login), Qt::LeftButton);
        QCOMPARE(field(login, "emailField")->errorText(), QStringLiteral("Please enter your email"));
        QCOMPARE(field(login, "passwordField")->errorText(), QStringLiteral("Please enter your password"));
        QVERIFY(field(login, "emailField")->findChild<QLabel *>(QStringLiteral("fieldError"))->isVisible());
        QVERIFY(field(login, "passwordField")->findChild<QLabel *>(QStringLiteral("fieldError"))->isVisible());
        QVERIFY(!m_auth->isLoading());
        // Validation fails before the provider starts loading, so no request reaches the proxy.
        QVERIFY(m_proxy->requests().isEmpty());
        QCOMPARE(MyApp::navigatorKey()->top(), static_cast<QWidget *>(login));
    }

    // An empty message means the email is accepted. The rows pin the rules: the last part must be
    // 2 to 4 letters ("c" and "comco" fail), "+" is refused, and blanks are not trimmed.
    void emailPattern_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("message");
        const QString invalid = QStringLiteral("Please enter a valid email");
        QTest::newRow("empty") << ""
                               << "Please enter your email";
        QTest::newRow("plain") << "officer@karantina.go.id"
                               << "";
        QTest::newRow("dots, dash, underscore") << "first.last-name_1@sub.example.co.id"
                                                << "";
        QTest::newRow("digits in the name") << "upt123@torvela.test"
                                            << "";
        QTest::newRow("two-letter end") << "a@b.id"
                                        << "";
        QTest::newRow("four-letter end") << "a@b.info"
                                         << "";
        QTest::newRow("no dot after the at sign") << "officer@localhost" << invalid;
        QTest::newRow("last part of five") << "officer@example.comco" << invalid;
        QTest::newRow("last part of one") << "officer@example.c" << invalid;
        QTest::newRow("plus sign before the at sign") << "officer+lab@example.com" << invalid;
        QTest::newRow("leading blank") << " officer@example.com" << invalid;
        QTest::newRow("trailing blank") << "officer@example.com " << invalid;
        QTest::newRow("blank inside") << "off icer@example.com" << invalid;
        QTest::newRow("no name") << "@example.com" << invalid;
        QTest::newRow("no at sign") << "officer.example.com" << invalid;
        QTest::newRow("two at signs") << "officer@@example.com" << invalid;
        QTest::newRow("empty label") << "officer@.com" << invalid;
        QTest::newRow("ends with a dot") << "officer@example.com." << invalid;
    }

    void emailPattern()
    {
        QFETCH(QString, email);
        QFETCH(QString, message);
        // The static check runs first, then the same email goes through the form.
        QCOMPARE(LoginScreen::validateEmail(email), message);

        // Through the form, with a password too short to send anything.
        LoginScreen *login = openLogin();
        QVERIFY(login);
        // "12345" is five characters, so the password check always fails and nothing is sent, even
        // for emails that are accepted.
        fill(login, email, QStringLiteral("12345"));
        QTest::mouseClick(button(login), Qt::LeftButton);
        QCOMPARE(field(login, "emailField")->errorText(), message);
        QCOMPARE(field(login, "passwordField")->errorText(), QStringLiteral("Password must be at least 6 characters"));
        QVERIFY(m_proxy->requests().isEmpty());
    }

    void passwordRules_data()
    {
        // Only the length is checked: six blanks pass, and they are not trimmed to an empty
        // password.
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "Please enter your password";
        QTest::newRow("five characters") << "abcde"
                                         << "Password must be at least 6 characters";
        QTest::newRow("six characters") << "abcdef"
                                        << "";
        QTest::newRow("six blanks") << "      "
                                    << "";
    }

    void passwordRules()
    {
        QFETCH(QString, password);
        QFETCH(QString, message);
        QCOMPARE(LoginScreen::validatePassword(password), message);
    }

    void wrongPasswordShowsTheErrorBox()
    {
        LoginScreen *login = openLogin();
        QVERIFY(login);
        QVERIFY(errorBox(login)->isHidden());
        fill(login, m_pusat.email, QStringLiteral("not-the-password"));
        QSignalSpy finished(login, &LoginScreen::loginFinished);
        QTest::mouseClick(button(login), Qt::LeftButton);

        // Busy: the button is disabled and shows a ring instead of its text;
        // pressing it (or Enter) again starts nothing.
        QVERIFY(m_auth->isLoading());
        // While loading, the button is disabled with no text and the ring is shown in its place.
        QVERIFY(!button(login)->isEnabled());
        QVERIFY(button(login)->text().isEmpty());
        QVERIFY(login->findChild<ProgressRing *>(QStringLiteral("signInProgress"))->isVisible());
        // This click and the Return key below arrive while the first request is still running; the
        // count of 1 after it finishes shows neither started another.
        QTest::mouseClick(button(login), Qt::LeftButton);
        QTest::keyClick(field(login, "passwordField")->lineEdit(), Qt::Key_Return);

        QVERIFY(finished.wait(20000));
        // The signal's first argument is false when sign-in fails.
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(signInRequests(*m_proxy), 1);
        QVERIFY(errorBox(login)->isVisible());
        QCOMPARE(login->findChild<QLabel *>(QStringLiteral("loginErrorText"))->text(), WrongLogin);
        QVERIFY(button(login)->isEnabled());
        QCOMPARE(button(login)->text(), QStringLiteral("Sign In"));
        QVERIFY(!login->findChild<ProgressRing *>(QStringLiteral("signInProgress"))->isVisible());
        QCOMPARE(MyApp::navigatorKey()->top(), static_cast<QWidget *>(login));
        QVERIFY(!m_auth->currentUser());

        // The grab is saved for inspection; only the success of the save is checked.
        QVERIFY(m_app->grab().save(screenshotPath(QStringLiteral("login_error.png"))));

        // The close button clears the error and hides the box.
        QTest::mouseClick(login->findChild<QToolButton *>(QStringLiteral("loginErrorClose")), Qt::LeftButton);
        QVERIFY(errorBox(login)->isHidden());
        // Closing the box also clears the provider's error, not just the widget.
        QVERIFY(m_auth->error().isEmpty());
    }

    void nextSignInClearsTheErrorBox()
    {
        LoginScreen *login = openLogin();
        QVERIFY(login);
        fill(login, m_pusat.email, QStringLiteral("not-the-password"));
        QSignalSpy finished(login, &LoginScreen::loginFinished);
        QTest::mouseClick(button(login), Qt::LeftButton);
        QVERIFY(finished.wait(20000));
        QVERIFY(errorBox(login)->isVisible());
        QTest::mouseClick(button(login), Qt::LeftButton);
        // Checked right after the click, before the second reply arrives: the box hides as soon as
        // the new sign-in starts.
        QVERIFY(errorBox(login)->isHidden()); // cleared as the next sign-in starts
        QVERIFY(finished.wait(20000));
        QVERIFY(errorBox(login)->isVisible());
    }

    void goodSignInOpensTheShellAndTheLoginScreenIsGone()
    {
        // Held as a QPointer because the navigator deletes the login screen after the hand-over.
        QPointer<LoginScreen> login = openLogin();
        QVERIFY(login);
        fill(login, m_pusat.email, m_pusat.password);
        Navigator *navigator = MyApp::navigatorKey();
        QSignalSpy pages(navigator, &Navigator::pagesChanged);
        // Enter in the password field signs in like the button.
        QTest::keyClick(field(login, "passwordField")->lineEdit(), Qt::Key_Return);
        // Waits for the first page change, which is the replacement by the shell marker.
        QVERIFY(pages.wait(20000));

        // The login screen is replaced rather than pushed under the shell: depth 1 and nothing to
        // pop.
        QCOMPARE(navigator->depth(), 1);
        QCOMPARE(navigator->top()->objectName(), QStringLiteral("desktopShell"));
        QVERIFY(!navigator->canPop()); // Back cannot return to the login screen
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(login.isNull());
        QVERIFY(m_auth->isAuthenticated());
        QCOMPARE(m_auth->currentUser()->email, m_pusat.email);

        QCOMPARE(signInRequests(*m_proxy), 1);
        const auto &request = m_proxy->requests().first();
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        // The email is sent under the key "identity" in the JSON body.
        QCOMPARE(body.value(QStringLiteral("identity")).toString(), m_pusat.email);
    }

    void blanksInThePasswordAreSent()
    {
        TestServer::Account account = m_server->createAccount(QStringLiteral("UPT"));
        const QString password = QStringLiteral("  kata sandi  ");
        // The superuser sets a password with leading and trailing blanks; a sign-in only succeeds
        // if the client sends those blanks unchanged.
        const auto reply = m_server->request(
            "PATCH", QStringLiteral("/api/collections/users/records/") + account.id,
            QJsonObject{{QStringLiteral("password"), password}, {QStringLiteral("passwordConfirm"), password}},
            m_server->superuserToken());
        QCOMPARE(reply.status, 200);

        LoginScreen *login = openLogin();
        QVERIFY(login);
        fill(login, account.email, password);
        QSignalSpy finished(login, &LoginScreen::loginFinished);
        QTest::mouseClick(button(login), Qt::LeftButton);
        QVERIFY(finished.wait(20000));
        QCOMPARE(finished.first().first().toBool(), true);
        const QJsonObject body = QJsonDocument::fromJson(m_proxy->requests().first().body).object();
        // The body carries the password exactly as typed.
        QCOMPARE(body.value(QStringLiteral("password")).toString(), password);
        QCOMPARE(MyApp::navigatorKey()->top()->objectName(), QStringLiteral("desktopShell"));
    }

    // Plain http to another computer: the sign-in screen refuses before the
    // password leaves (the client's HTTP proxy is the recording proxy, which
    // would see the attempt) and names https; no note is shown.
    void plainHttpToAnotherComputerIsRefused()
    {
        // Unset so the refusal of plain http to another computer applies.
        qunsetenv(AllowInsecureHttpVariable);
        RemoteSignIn remote(*m_proxy);
        LoginScreen *login = openLogin(*remote.auth);
        QVERIFY(login);
        QVERIFY(login->findChild<QLabel *>(QStringLiteral("loginConnectionNote"))->isHidden());
        fill(login, m_pusat.email, m_pusat.password);
        QSignalSpy finished(login, &LoginScreen::loginFinished);
        QTest::mouseClick(button(login), Qt::LeftButton);
        // Polls the count instead of waiting for a new emission, so this also passes when the
        // signal came during the click itself.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        QCOMPARE(finished.first().first().toBool(), false);
        QVERIFY(errorBox(login)->isVisible());
        const QString text = login->findChild<QLabel *>(QStringLiteral("loginErrorText"))->text();
        QVERIFY2(text.contains(QLatin1String("https://")) && text.contains(QLatin1String("http://10.0.0.5:8090")),
                 qPrintable(text));
        QVERIFY(!remote.auth->isAuthenticated());
        // Gives any late request time to reach the proxy before asserting that none was recorded.
        QTest::qWait(100);
        QVERIFY(m_proxy->requests().isEmpty());
        QCOMPARE(MyApp::navigatorKey()->top(), static_cast<QWidget *>(login));
        m_app->resize(1366, 768);
        QVERIFY(m_app->grab().save(screenshotPath(QStringLiteral("login_plain_http_refused.png"))));
        // Closed here because the screen uses remote.auth, which is destroyed when this function
        // returns.
        m_app.reset();
    }

    // Allowed by the administrator: the screen says the connection is not
    // encrypted, and the sign-in goes out.
    void allowedPlainHttpShowsTheNote()
    {
        // Set before the RemoteSignIn and the screen are built; the note is checked straight after
        // the screen opens.
        qputenv(AllowInsecureHttpVariable, "1");
        RemoteSignIn remote(*m_proxy);
        LoginScreen *login = openLogin(*remote.auth);
        QVERIFY(login);
        auto *note = login->findChild<QLabel *>(QStringLiteral("loginConnectionNote"));
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QStringLiteral("Koneksi ke server tidak terenkripsi (http)."));
        m_app->resize(1366, 768);
        QVERIFY(m_app->grab().save(screenshotPath(QStringLiteral("login_plain_http_allowed.png"))));

        fill(login, m_pusat.email, m_pusat.password);
        QSignalSpy finished(login, &LoginScreen::loginFinished);
        QTest::mouseClick(button(login), Qt::LeftButton);
        // The proxy cannot pass it on to 10.0.0.5: the sign-in fails.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        // Unset before the checks below, so a failing QVERIFY cannot leave it set for later tests.
        qunsetenv(AllowInsecureHttpVariable);
        // (Qt sends it again when its connection is cut.)
        QVERIFY(signInRequests(*m_proxy) >= 1);
        // The proxy records absolute URLs, as an HTTP proxy receives them; every attempt, resends
        // included, must target the sign-in endpoint at 10.0.0.5.
        for (const auto &request : m_proxy->requests())
            QVERIFY2(request.target.startsWith("http://10.0.0.5:8090/api/collections/users/auth-with-password"),
                     request.target.constData());
        m_app.reset();
    }

    void splashGoesToLoginWhenSignedOut()
    {
        // Built with no screen, the app starts with the splash screen on top.
        m_app = std::make_unique<MyApp>();
        Navigator *navigator = MyApp::navigatorKey();
        QPointer<SplashScreen> splash = qobject_cast<SplashScreen *>(navigator->top());
        QVERIFY(splash);
        QVERIFY(splash->hasLogo());
        QSignalSpy handOver(splash.data(), &SplashScreen::handingOver);
        QSignalSpy pages(navigator, &Navigator::pagesChanged);
        QImage picture;
        // The grab runs when the signal fires, while the splash is still on screen, so the picture
        // shows its last frame.
        connect(splash.data(), &SplashScreen::handingOver, this, [&] { picture = splash->grab().toImage(); });
        m_app->show();
        QVERIFY(pages.wait(10000));

        QCOMPARE(handOver.count(), 1);
        // The hand-over's argument is false when nobody is signed in.
        QCOMPARE(handOver.first().first().toBool(), false);
        QCOMPARE(navigator->depth(), 1);
        QVERIFY(qobject_cast<LoginScreen *>(navigator->top()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(splash.isNull());
        // No request went out: the signed-out decision was made without the server.
        QVERIFY(m_proxy->requests().isEmpty());

        // The picture it held at the end: the animation had finished.
        QVERIFY(!picture.isNull());
        QVERIFY(picture.save(screenshotPath(QStringLiteral("splash.png"))));
        // The corner pixel must be the background colour, while the point 60 pixels above the
        // centre must differ from it, which the test takes to mean the logo box was drawn.
        QCOMPARE(picture.pixelColor(5, 5), QColor(0x00, 0x3B, 0x46));
        const QPoint centre(picture.width() / 2, picture.height() / 2 - 60);
        QVERIFY(picture.pixelColor(centre) != QColor(0x00, 0x3B, 0x46)); // the logo box is there
    }

    void splashGoesToTheShellWhenSignedIn()
    {
        // Signed in before the app exists, so the splash sees an authenticated provider.
        awaitTask(m_auth->login(m_pusat.email, m_pusat.password));
        QVERIFY(m_auth->isAuthenticated());
        m_app = std::make_unique<MyApp>();
        Navigator *navigator = MyApp::navigatorKey();
        QList<QString> seen;
        // Connected before show so every top page the navigator switches to is recorded in order.
        connect(navigator, &Navigator::pagesChanged, this, [&] { seen.append(navigator->top()->objectName()); });
        QSignalSpy pages(navigator, &Navigator::pagesChanged);
        m_app->show();
        QVERIFY(pages.wait(10000));
        QCOMPARE(seen, QList<QString>{QStringLiteral("desktopShell")}); // no login screen on the way
        QCOMPARE(navigator->depth(), 1);
    }

    void splashDoesNothingOnceItIsGone()
    {
        m_app = std::make_unique<MyApp>();
        m_app->show();
        Navigator *navigator = MyApp::navigatorKey();
        QPointer<SplashScreen> splash = qobject_cast<SplashScreen *>(navigator->top());
        QVERIFY(splash);
        // Something else takes over before the splash hands over.
        navigator->reset(makeShellMarker());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(splash.isNull());
        QCOMPARE(navigator->top()->objectName(), QStringLiteral("desktopShell"));
    }

    void logoutReturnsToTheLoginScreen()
    {
        awaitTask(m_auth->login(m_pusat.email, m_pusat.password));
        m_app = std::make_unique<MyApp>(makeShellMarker());
        Navigator *navigator = MyApp::navigatorKey();
        QWidget *shell = navigator->top();
        auto *pushed = new QLabel(QStringLiteral("a pushed screen"));
        // The shell is no longer on top, so the return to the login screen must clear pages below
        // the one it is called from.
        navigator->push(pushed);
        awaitTask(m_auth->logout());
        // Called from the pushed screen; afterwards the stack holds only a login screen, with the
        // shell removed.
        AppRoutes::openLoginScreen(pushed);
        QCOMPARE(navigator->depth(), 1);
        QVERIFY(qobject_cast<LoginScreen *>(navigator->top()));
        QVERIFY(!navigator->pages().contains(shell));
        QVERIFY(!m_auth->currentUser());
    }

    void rootOffersTheStateHolders()
    {
        m_app = std::make_unique<MyApp>(new QLabel);
        QCOMPARE(m_app->authProvider(), m_auth.get());
        // MyApp::of finds the app from any widget shown in its navigator.
        QCOMPARE(MyApp::of(m_app->navigator()->top()), m_app.get());
        QCOMPARE(m_app->windowTitle(), QStringLiteral("TORVELA"));
        // No UserProvider is registered with sl in this program, so the app offers none.
        QVERIFY(!m_app->userProvider()); // not registered in this test program
    }

    void loginScreenshots()
    {
        LoginScreen *login = openLogin();
        QVERIFY(login);
        m_app->resize(1366, 768);
        // Processes the resize so the layout is applied before the size check and the grab.
        QCoreApplication::processEvents();
        QCOMPARE(m_app->size(), QSize(1366, 768));
        const QImage empty = m_app->grab().toImage();
        QVERIFY(empty.save(screenshotPath(QStringLiteral("login.png"))));
        // The form is centred and at most 450 wide.
        QVERIFY(button(login)->width() <= LoginScreen::MaxFormWidth);
        const QPoint buttonCentre = button(login)->mapTo(m_app.get(), button(login)->rect().center());
        // With the window 1366 wide, the button's centre must lie within 20 pixels of x = 683.
        QVERIFY(qAbs(buttonCentre.x() - 1366 / 2) <= 20);
        // The logo label's "fallback" property is false, which this test requires of the logo it
        // shows.
        QVERIFY(!login->findChild<QLabel *>(QStringLiteral("loginLogo"))->property("fallback").toBool());

        // A click on the empty form shows both field messages for the second screenshot.
        QTest::mouseClick(button(login), Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(m_app->grab().save(screenshotPath(QStringLiteral("login_validation.png"))));
    }
};

QTEST_MAIN(LoginTest)
#include "test_login.moc"
