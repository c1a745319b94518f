/*
 * Builds the sidebar's user card, a logo, name, e-mail and role badge stacked in one column, and
 * fills the texts in refresh(), which runs once at construction and again on each AuthProvider
 * changed signal.
 */
#include "ui/desktop/shell/app_drawer_header_widget.h"

#include "providers/auth_provider.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"
#include "ui/widgets/common/status_badge.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

AppDrawerHeaderWidget::AppDrawerHeaderWidget(AuthProvider *auth, QWidget *parent) : QWidget(parent), m_auth(auth)
{
    setObjectName(QStringLiteral("appDrawerHeader"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(4);

    auto *logo = new PlainLabel(this);
    logo->setObjectName(QStringLiteral("drawerLogo"));
    QPixmap picture(QStringLiteral(":/assets/images/login_logo.png"));
    // If the image resource cannot be loaded, a 64px leaf icon in the primary colour is shown
    // instead, and the fallback property records which of the two is displayed.
    if (picture.isNull()) {
        logo->setPixmap(AppIcons::pixmap(AppIcons::Leaf, AppTheme::color(AppTheme::Primary), 64));
        logo->setProperty("fallback", true);
    } else {
        // The image is scaled to 64 logical pixels in device pixels and tagged with the ratio so
        // it stays sharp. Example: ratio 2 scales it to 128 pixels high, drawn 64 high.
        const qreal ratio = devicePixelRatioF();
        QPixmap scaled = picture.scaledToHeight(qRound(64 * ratio), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        logo->setPixmap(scaled);
        logo->setProperty("fallback", false);
    }
    logo->setFixedHeight(64);
    layout->addWidget(logo);
    layout->addSpacing(8);

    m_name = new PlainLabel(this);
    m_name->setObjectName(QStringLiteral("drawerName"));
    m_name->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; color: %1;")
                              .arg(AppTheme::css(AppTheme::color(AppTheme::TextPrimary))));
    m_email = new PlainLabel(this);
    m_email->setObjectName(QStringLiteral("drawerEmail"));
    m_email->setStyleSheet(
        QStringLiteral("font-size: 12px; color: %1;").arg(AppTheme::css(AppTheme::color(AppTheme::TextSecondary))));
    m_role = new StatusBadge(QString(), StatusBadge::Primary, this);
    m_role->setObjectName(QStringLiteral("drawerRole"));
    layout->addWidget(m_name);
    layout->addWidget(m_email);
    layout->addSpacing(4);
    layout->addWidget(m_role, 0, Qt::AlignLeft);

    if (m_auth)
        connect(m_auth, &AuthProvider::changed, this, &AppDrawerHeaderWidget::refresh);
    refresh();
}

void AppDrawerHeaderWidget::refresh()
{
    // With no provider or no signed-in user, all three fields show the guest texts; orElse applies
    // the same fallback to a signed-in user whose field is empty.
    const std::optional<UserModel> user = m_auth ? m_auth->currentUser() : std::nullopt;
    auto orElse = [](const QString &value, const QString &fallback) { return value.isEmpty() ? fallback : value; };
    m_name->setText(user ? orElse(user->name, QStringLiteral("Guest User")) : QStringLiteral("Guest User"));
    m_email->setText(user ? orElse(user->email, QStringLiteral("Not logged in")) : QStringLiteral("Not logged in"));
    m_role->setText(user ? orElse(user->role, QStringLiteral("Guest")) : QStringLiteral("Guest"));
}
