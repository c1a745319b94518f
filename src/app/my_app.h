#pragma once

#include <QMainWindow>

class AdminRegionProvider;
class AuthProvider;
class BagianSampelProvider;
class EkosistemProvider;
class FitDataLapanganProvider;
class Navigator;
class NotificationProvider;
class OPTTargetProvider;
class SyncService;
class TanamanProvider;
class UjiLabProvider;
class UserProvider;

// The root of the user interface: the one window of the application.
//
// It installs the light theme, offers the application-wide state holders to
// every screen and holds the root navigator (navigatorKey()), whose first
// screen is the splash screen. The state holders are the single instances
// registered at start-up; MyApp only looks them up (null when one is not
// registered, as in tests that register only what they need).
//
// Screens reach the holders from their place in the window:
//   AuthProvider *auth = MyApp::of(this)->authProvider();
class MyApp : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr const char *Title = "TORVELA";

    // `home` becomes the first screen (a SplashScreen when null).
    explicit MyApp(QWidget *home = nullptr, QWidget *parent = nullptr);
    ~MyApp() override;

    // The root of the process (the last one built), null when none exists.
    static MyApp *instance();
    // The root of the window that holds `widget`; instance() when none does.
    static MyApp *of(QWidget *widget);
    // The root navigator; null when no root exists. Also used where no
    // screen is at hand (opening a notification).
    static Navigator *navigatorKey();

    Navigator *navigator() const { return m_navigator; }

    AuthProvider *authProvider() const { return m_authProvider; }
    UserProvider *userProvider() const { return m_userProvider; }
    EkosistemProvider *ekosistemProvider() const { return m_ekosistemProvider; }
    BagianSampelProvider *bagianSampelProvider() const { return m_bagianSampelProvider; }
    TanamanProvider *tanamanProvider() const { return m_tanamanProvider; }
    AdminRegionProvider *adminRegionProvider() const { return m_adminRegionProvider; }
    OPTTargetProvider *optTargetProvider() const { return m_optTargetProvider; }
    UjiLabProvider *ujiLabProvider() const { return m_ujiLabProvider; }
    FitDataLapanganProvider *fitDataLapanganProvider() const { return m_fitDataLapanganProvider; }
    NotificationProvider *notificationProvider() const { return m_notificationProvider; }
    SyncService *syncService() const { return m_syncService; }

private:
    void lookUpStateHolders();

    Navigator *m_navigator = nullptr;
    AuthProvider *m_authProvider = nullptr;
    UserProvider *m_userProvider = nullptr;
    EkosistemProvider *m_ekosistemProvider = nullptr;
    BagianSampelProvider *m_bagianSampelProvider = nullptr;
    TanamanProvider *m_tanamanProvider = nullptr;
    AdminRegionProvider *m_adminRegionProvider = nullptr;
    OPTTargetProvider *m_optTargetProvider = nullptr;
    UjiLabProvider *m_ujiLabProvider = nullptr;
    FitDataLapanganProvider *m_fitDataLapanganProvider = nullptr;
    NotificationProvider *m_notificationProvider = nullptr;
    SyncService *m_syncService = nullptr;
};
