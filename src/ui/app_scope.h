#pragma once

class AdminRegionProvider;
class AuthProvider;
class BagianSampelProvider;
class EkosistemProvider;
class FitDataLapanganProvider;
class Navigator;
class NotificationProvider;
class OPTTargetProvider;
class QWidget;
class SyncService;
class TanamanProvider;
class UjiLabProvider;
class UserProvider;

// What every screen finds from its place in the window: the root navigator
// and the application-wide state holders. The application root (MyApp) is
// one; screens reach it without depending on the root itself:
//   AuthProvider *auth = AppScope::of(this)->authProvider();
// A holder is null when it is not registered (tests register only what they
// need).
class AppScope
{
public:
    virtual ~AppScope();

    // The scope built last, null when none exists.
    static AppScope *instance();
    // The scope of the window that holds `widget`; instance() when none does.
    static AppScope *of(QWidget *widget);
    // The root navigator; null when no scope exists. Also used where no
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

protected:
    // Becomes instance().
    AppScope();
    AppScope(const AppScope &) = delete;
    AppScope &operator=(const AppScope &) = delete;

    // Looks the state holders up in the service registry.
    void lookUpStateHolders();

    Navigator *m_navigator = nullptr;

private:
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
