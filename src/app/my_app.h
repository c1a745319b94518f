#pragma once

#include "ui/app_scope.h"

#include <QMainWindow>

// The root of the user interface: the one window of the application.
//
// It installs the light theme, offers the application-wide state holders to
// every screen (as their AppScope) and holds the root navigator
// (navigatorKey()), whose first screen is the splash screen. The state
// holders are the single instances registered at start-up; MyApp only looks
// them up (null when one is not registered, as in tests that register only
// what they need).
class MyApp : public QMainWindow, public AppScope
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
};
