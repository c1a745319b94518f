#pragma once

#include "core/services/notification_model.h"

#include <QString>

// Which kinds of notification pop up on the desktop, plus sound and
// vibration. Kept between runs in the application's settings
// ("notifications/{flag}"). A kind switched off is still stored and listed;
// it only raises no desktop notification.
struct NotificationPreferences {
    enum Flag {
        labResult,
        labCritical,
        syncSuccess,
        syncError,
        dataConflict,
        systemMaintenance,
        userAssigned,
        sound,
        vibration,
    };
    static constexpr int FlagCount = 9;

    bool labResultEnabled = true;
    bool labCriticalEnabled = true;
    bool syncSuccessEnabled = false;
    bool syncErrorEnabled = true;
    bool dataConflictEnabled = true;
    bool systemMaintenanceEnabled = true;
    bool userAssignedEnabled = true;
    bool soundEnabled = true;
    bool vibrationEnabled = true;

    bool value(Flag flag) const;
    // A copy with `flag` replaced.
    NotificationPreferences copyWith(Flag flag, bool on) const;
    // The settings key's last part, e.g. "labResultEnabled".
    static QString flagName(Flag flag);

    // Whether a notification of `type` may raise a desktop notification.
    // Critical lab findings always may (the settings screen says so); kinds
    // without a switch (general) too.
    bool allowsDesktop(NotificationType type) const;

    // The stored preferences, defaults for what was never stored.
    static NotificationPreferences load();
    void save() const;

    bool operator==(const NotificationPreferences &) const = default;
};
