#pragma once

#include <QPixmap>
#include <QWidget>

#include <QCoroTask>

class QVariantAnimation;

// The first screen: the logo, the product name and a tagline fade and grow
// in on the brand colour for 2 seconds, hold, and after 2200 ms the screen
// replaces itself with the desktop shell when the stored sign-in is still
// valid, or with the login screen otherwise.
class SplashScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int AnimationMs = 2000;
    static constexpr int HandOverDelayMs = 2200;
    static constexpr const char *LogoResource = ":/assets/images/login_logo.png";
    static constexpr const char *Tagline = "Plant pest surveillance, from field sample to lab result";

    explicit SplashScreen(QWidget *parent = nullptr);
    ~SplashScreen() override;

    // Current values of the two animations (0 → 1 and 0.8 → 1).
    qreal fadeValue() const { return m_fadeAnimation; }
    qreal scaleValue() const { return m_scaleAnimation; }
    // False when the logo asset could not be read and the leaf icon stands in.
    bool hasLogo() const { return !m_logo.isNull(); }

Q_SIGNALS:
    // Right before the screen replaces itself; `signedIn` tells where it goes.
    void handingOver(bool signedIn);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _initializeAnimations();
    QCoro::Task<void> _navigateToHome();
    bool isSignedIn() const;

    QVariantAnimation *m_controller = nullptr;
    QVariantAnimation *m_spinner = nullptr;
    QPixmap m_logo;
    qreal m_fadeAnimation = 0;
    qreal m_scaleAnimation = 0.8;
    qreal m_spin = 0;
};
