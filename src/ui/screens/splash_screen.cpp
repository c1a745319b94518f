/*
 * Shows a painted splash screen. The constructor loads the logo, starts a fade-and-scale animation
 * and a looping spinner, and launches the hand-over coroutine. Each animation tick only stores a
 * value and calls update(); paintEvent then draws the whole screen from those values. After
 * HandOverDelayMs the coroutine checks the stored sign-in and emits handingOver. It then opens the
 * desktop shell, or the login screen when nobody is signed in or the shell does not open.
 */
#include "ui/screens/splash_screen.h"

#include "core/di/injection.h"
#include "core/network/pocketbase_service.h"
#include "core/utils/app_log.h"
#include "providers/auth_provider.h"
#include "ui/app_routes.h"
#include "ui/app_scope.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/common/navigator.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

#include <QCoroTimer>

#include <chrono>

SplashScreen::SplashScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("splashScreen"));
    // paintEvent fills every pixel with the brand colour, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_logo = QPixmap(QString::fromLatin1(LogoResource));
    _initializeAnimations();
    // The coroutine runs up to its first co_await here and later resumes from the event loop; the
    // returned task is not kept.
    _navigateToHome();
}

// Both animations are stopped here, so no further tick reaches their lambdas while the widget is
// torn down.
SplashScreen::~SplashScreen()
{
    m_controller->stop();
    m_spinner->stop();
}

void SplashScreen::_initializeAnimations()
{
    // One controller drives both: the fade on an ease-in-out curve and the
    // scale on an elastic curve.
    m_controller = new QVariantAnimation(this);
    m_controller->setDuration(AnimationMs);
    m_controller->setStartValue(0.0);
    m_controller->setEndValue(1.0);
    QEasingCurve fadeCurve(QEasingCurve::InOutCubic);
    QEasingCurve scaleCurve(QEasingCurve::OutElastic);
    scaleCurve.setAmplitude(1.0);
    scaleCurve.setPeriod(0.4);
    connect(m_controller, &QVariantAnimation::valueChanged, this, [this, fadeCurve, scaleCurve](const QVariant &v) {
        const qreal t = v.toReal();
        m_fadeAnimation = fadeCurve.valueForProgress(t);
        // OutElastic overshoots before settling, so the scale briefly passes 1.0 and then ends at
        // exactly 1.0.
        m_scaleAnimation = 0.8 + 0.2 * scaleCurve.valueForProgress(t);
        update();
    });
    m_controller->start();

    m_spinner = new QVariantAnimation(this);
    m_spinner->setDuration(1100);
    m_spinner->setStartValue(0.0);
    m_spinner->setEndValue(360.0);
    // -1 loops until the animation is stopped; each turn of the value takes 1.1 s.
    m_spinner->setLoopCount(-1);
    connect(m_spinner, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_spin = v.toReal();
        update();
    });
    m_spinner->start();
}

// Asks the AppScope's AuthProvider first, then the registry's, and finally falls back to the
// backend client's own auth state.
bool SplashScreen::isSignedIn() const
{
    if (AppScope *root = AppScope::of(const_cast<SplashScreen *>(this)); root && root->authProvider())
        return root->authProvider()->isAuthenticated();
    if (AuthProvider *auth = sl.tryGet<AuthProvider>())
        return auth->isAuthenticated();
    return PocketBaseService::instance().isAuthenticated();
}

QCoro::Task<void> SplashScreen::_navigateToHome()
{
    QPointer<SplashScreen> self(this);
    // The timer lives in the coroutine frame, so it lasts across the suspension.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(std::chrono::milliseconds(HandOverDelayMs));
    co_await timer;
    // A splash that was destroyed or hidden during the wait hands over to nothing.
    if (!self || !self->isVisible())
        co_return;
    const bool signedIn = self->isSignedIn();
    TLOG << "SplashScreen: " << (signedIn ? "session valid, opening the desktop shell" : "opening the login screen");
    // A connected slot may delete the screen, hence the second check.
    Q_EMIT self->handingOver(signedIn);
    if (!self)
        co_return;
    // If openDesktopShell returns false, control falls through to the login screen.
    if (signedIn && AppRoutes::openDesktopShell(self))
        co_return;
    AppRoutes::openLoginScreen(self);
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), AppTheme::color(AppTheme::Primary));

    // The column: logo on a white box, the name, the tagline.
    const int box = 140;
    QFont nameFont = font();
    nameFont.setPixelSize(40);
    nameFont.setBold(true);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    QFont taglineFont = font();
    taglineFont.setPixelSize(16);
    const int nameHeight = QFontMetrics(nameFont).height();
    const int taglineHeight = QFontMetrics(taglineFont).height();
    // Example: with a 48 px name line and a 20 px tagline line, the column is 140 + 28 + 48 + 8 +
    // 20 = 244 px tall.
    const int columnHeight = box + 28 + nameHeight + 8 + taglineHeight;
    const QPointF centre = QRectF(rect()).center();

    p.save();
    p.setOpacity(qBound(0.0, m_fadeAnimation, 1.0));
    // Translating to the centre, scaling, and translating back scales the column about the
    // widget's centre rather than its top-left corner.
    p.translate(centre);
    p.scale(m_scaleAnimation, m_scaleAnimation);
    p.translate(-centre);
    // Puts half the column above the centre and raises it 20 px more, so the column sits slightly
    // high.
    const qreal top = centre.y() - columnHeight / 2.0 - 20;
    const QRectF boxRect(centre.x() - box / 2.0, top, box, box);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(boxRect, 28, 28);
    const QRectF logoRect = boxRect.adjusted(18, 18, -18, -18);
    if (!m_logo.isNull()) {
        // Fits the logo into the 104 px inset square while keeping its shape: a 200 × 100 image
        // becomes 104 × 52, centred.
        const QSizeF fitted = QSizeF(m_logo.size()).scaled(logoRect.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), fitted);
        target.moveCenter(logoRect.center());
        p.drawPixmap(target, m_logo, QRectF(m_logo.rect()));
    } else {
        // The fallback leaf takes 70 % of the inset, which is 72 px for the 104 px square.
        const int side = int(logoRect.width() * 0.7);
        QRectF target(0, 0, side, side);
        target.moveCenter(logoRect.center());
        p.drawPixmap(target.toRect(), AppIcons::pixmap(AppIcons::Leaf, AppTheme::color(AppTheme::Primary), side));
    }
    p.setPen(Qt::white);
    p.setFont(nameFont);
    const QRectF nameRect(0, boxRect.bottom() + 28, width(), nameHeight);
    p.drawText(nameRect, Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("TORVELA"));
    p.setFont(taglineFont);
    p.setPen(QColor(255, 255, 255, 220));
    p.drawText(QRectF(0, nameRect.bottom() + 8, width(), taglineHeight), Qt::AlignHCenter | Qt::AlignVCenter,
               QString::fromLatin1(Tagline));
    // Restoring drops the scale, so the ring below keeps its size; its opacity is therefore set
    // again.
    p.restore();

    // The busy ring at the bottom.
    const qreal ring = 32;
    // A 32 px ring whose bottom edge sits 72 px above the widget's bottom edge, unaffected by the
    // scale.
    const QRectF ringRect(centre.x() - ring / 2, height() - 72 - ring, ring, ring);
    p.setOpacity(qBound(0.0, m_fadeAnimation, 1.0));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const qreal phase = m_spin / 360.0;
    // The arc length swings between 60° and 260°. At m_spin 90 the phase is 0.25 and the span is
    // 160°; at 180 it peaks at 260°; then it shrinks back.
    const qreal span = 60 + 200 * (phase < 0.5 ? phase * 2 : (1 - phase) * 2);
    // Angles are in sixteenths of a degree, and negative values run clockwise. The start angle
    // moves at twice the spin, making two full turns per loop.
    p.drawArc(ringRect, int(-m_spin * 2 * 16), int(-span * 16));
}
