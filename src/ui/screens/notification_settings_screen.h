#pragma once

#include "core/services/notification_preferences.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class NotificationProvider;
class SwitchRow;

// Which kinds of notification pop up on the desktop, sound and vibration,
// and a clear-all action. Opens with the stored preferences; "Simpan"
// stores them and closes the screen.
//
// Object names: "notificationSettingsScreen", "settingsBack",
// "saveNotificationSettings", "pref_{flag name}" (the switch rows, e.g.
// "pref_labResultEnabled"), "clearAllNotifications".
class NotificationSettingsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit NotificationSettingsScreen(NotificationProvider *provider, QWidget *parent = nullptr);

    const NotificationPreferences &preferences() const { return m_preferences; }

    void _savePreferences();
    // Asks, then deletes every listed notification.
    void clearAll();

private:
    QWidget *section(const QString &title, const QList<NotificationPreferences::Flag> &flags);

    QPointer<NotificationProvider> m_provider;
    NotificationPreferences m_preferences;
};
