#pragma once

#include <QPointer>
#include <QToolButton>
#include <QWidget>

class NotificationProvider;
class QLabel;
class QVariantAnimation;
class SyncService;

// A tool button whose icon can be turned about its centre.
class RotatingIconButton : public QToolButton
{
    Q_OBJECT
public:
    using QToolButton::QToolButton;
    qreal angle() const { return m_angle; }
    void setAngle(qreal degrees);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_angle = 0;
};

// The top bar (56 high, primary colour) of the desktop shell: the product
// name, the notification bell with its unread badge, and the sync button.
//
// The sync button follows SyncService::isSyncing, whoever started the run:
// idle, it stands still and starts a run when clicked; while a run goes on it
// is disabled and its icon turns once every 2 seconds; when the run ends the
// icon stops where it is.
//
// Object names: "topBarTitle", "notificationBell", "notificationBadge",
// "syncButton".
class DesktopTopBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Height = 56;
    static constexpr int TurnMs = 2000;

    DesktopTopBar(NotificationProvider *notifications, SyncService *sync, QWidget *parent = nullptr);

    // The badge text for `unread` notifications: empty for none, the count,
    // or "99+" from 100 on.
    static QString badgeText(int unread);

    RotatingIconButton *syncButton() const { return m_sync; }
    bool isRotating() const;

Q_SIGNALS:
    void notificationsRequested();

private:
    void updateBadge();
    void updateSyncState();

    QPointer<NotificationProvider> m_notifications;
    QPointer<SyncService> m_syncService;
    QLabel *m_badge;
    RotatingIconButton *m_sync;
    QVariantAnimation *m_rotation; // _rotationController
};
