#pragma once

#include <QWidget>

#include <functional>

class RegistryNotificationHost;
struct LabListItemModel;

// The screen changes of the root navigator that more than one screen makes:
// into the desktop workspace after sign-in (splash screen, login screen) and
// back to the login screen after logout (sidebar).
//
// The workspace is built through a factory so that this layer does not
// depend on it; the desktop shell registers its own at start (MyApp does it
// when the shell is part of the build).
namespace AppRoutes
{

using ScreenFactory = std::function<QWidget *()>;

void setDesktopShellFactory(ScreenFactory factory);
bool hasDesktopShellFactory();
// A new desktop shell; null when no factory is registered.
QWidget *createDesktopShell();

// Every screen of the root navigator leaves the history and the desktop
// shell becomes the only one. False when no shell could be built.
bool openDesktopShell(QWidget *from);
// Every screen leaves the history and a new LoginScreen is the only one.
void openLoginScreen(QWidget *from);

// "Daftar Uji Lab" (the lab work list, UjiLabScreen, object name
// "ujiLabListScreen") and "Data Lapangan" (the field records,
// FitDataLapanganListScreen, object name "dataLapanganScreen") as full
// screens with an app bar, pushed on the navigator that holds `from` (the
// root navigator when none does). The screen, or null without a navigator.
QWidget *openLabWorkList(QWidget *from);
QWidget *openFieldRecordList(QWidget *from);

// LabDetailScreen for `item` on top of the root navigator's screens; false
// when no window is there yet.
bool openLabDetail(const LabListItemModel &item);
// Lets the notification service open the lab detail of a tapped lab result
// notification (through openLabDetail).
void installLabDetailOpener(RegistryNotificationHost &host);

} // namespace AppRoutes
