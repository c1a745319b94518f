/*
 * Builds the main window. It sets the title and sizes, applies the light theme and plain tooltips,
 * and looks up the registered state holders. It installs a desktop shell factory when that header
 * is available and none is set yet. Finally it makes a navigator the central widget and pushes the
 * first screen. instance() and of() find the window from any code or widget.
 */
#include "app/my_app.h"

#include "ui/app_routes.h"
#include "ui/screens/splash_screen.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/navigator.h"
#include "ui/widgets/common/plain_label.h"

#include <QApplication>
#include <QPointer>

#if __has_include("ui/desktop/shell/desktop_shell.h")
#include "ui/desktop/shell/desktop_shell.h"
#define TORVELA_HAS_DESKTOP_SHELL 1
#endif

MyApp::MyApp(QWidget *home, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("myApp"));
    setWindowTitle(QString::fromLatin1(Title));
    QGuiApplication::setApplicationDisplayName(QString::fromLatin1(Title));
    setMinimumSize(1024, 640);
    resize(1366, 768);

    // The light theme, whatever the desktop's colour preference.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        AppTheme::apply(*app, AppTheme::lightTheme());
    // Tooltips show server texts as they are, never as rich text.
    PlainToolTips::install();

    lookUpStateHolders();

#ifdef TORVELA_HAS_DESKTOP_SHELL
    // A factory registered earlier is kept rather than replaced.
    if (!AppRoutes::hasDesktopShellFactory())
        AppRoutes::setDesktopShellFactory([] { return new DesktopShell; });
#endif

    m_navigator = new Navigator(this);
    m_navigator->setObjectName(QStringLiteral("rootNavigator"));
    setCentralWidget(m_navigator);
    m_navigator->push(home ? home : new SplashScreen);
}

MyApp::~MyApp() = default;

MyApp *MyApp::instance()
{
    return dynamic_cast<MyApp *>(AppScope::instance());
}

MyApp *MyApp::of(QWidget *widget)
{
    // Walks up the parent chain, so a widget inside the window finds its own root; a widget
    // outside any window falls back to the process root.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *root = qobject_cast<MyApp *>(w))
            return root;
    }
    return instance();
}
