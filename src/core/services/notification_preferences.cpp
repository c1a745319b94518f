/*
 * Reads, changes and keeps the notification switches, one boolean member per Flag. A
 * pointer-to-member lookup lets `value`, `copyWith`, `load` and `save` treat all nine switches
 * through one Flag index. Each switch lives under the settings key "notifications/" plus its flag
 * name. `load` starts from the member defaults, and `save` writes every switch.
 */
#include "core/services/notification_preferences.h"

#include "core/utils/settings.h"

namespace
{

// Maps each flag to its member; a value outside the enum falls back to `soundEnabled`.
bool NotificationPreferences::*member(NotificationPreferences::Flag flag)
{
    using P = NotificationPreferences;
    switch (flag) {
    case P::labResult:
        return &P::labResultEnabled;
    case P::labCritical:
        return &P::labCriticalEnabled;
    case P::syncSuccess:
        return &P::syncSuccessEnabled;
    case P::syncError:
        return &P::syncErrorEnabled;
    case P::dataConflict:
        return &P::dataConflictEnabled;
    case P::systemMaintenance:
        return &P::systemMaintenanceEnabled;
    case P::userAssigned:
        return &P::userAssignedEnabled;
    case P::sound:
        return &P::soundEnabled;
    case P::vibration:
        return &P::vibrationEnabled;
    }
    return &P::soundEnabled;
}

QByteArray settingsKey(NotificationPreferences::Flag flag)
{
    // For example labResult gives "notifications/labResultEnabled".
    return "notifications/" + NotificationPreferences::flagName(flag).toLatin1();
}

} // namespace

bool NotificationPreferences::value(Flag flag) const
{
    return this->*member(flag);
}

NotificationPreferences NotificationPreferences::copyWith(Flag flag, bool on) const
{
    NotificationPreferences copy = *this;
    copy.*member(flag) = on;
    return copy;
}

QString NotificationPreferences::flagName(Flag flag)
{
    // Indexed by the flag's integer value, so the entries must keep the enum's order.
    static const char *const names[FlagCount] = {
        "labResultEnabled",    "labCriticalEnabled",  "syncSuccessEnabled",
        "syncErrorEnabled",    "dataConflictEnabled", "systemMaintenanceEnabled",
        "userAssignedEnabled", "soundEnabled",        "vibrationEnabled",
    };
    return QString::fromLatin1(names[int(flag)]);
}

bool NotificationPreferences::allowsDesktop(NotificationType type) const
{
    switch (type) {
    case NotificationType::labResult:
        return labResultEnabled;
    // labCritical ignores `labCriticalEnabled`; it raises a desktop notification even when that
    // switch is off.
    case NotificationType::labCritical:
        return true;
    case NotificationType::syncSuccess:
        return syncSuccessEnabled;
    case NotificationType::syncError:
        return syncErrorEnabled;
    case NotificationType::dataConflict:
        return dataConflictEnabled;
    case NotificationType::systemMaintenance:
        return systemMaintenanceEnabled;
    case NotificationType::userAssigned:
        return userAssignedEnabled;
    // `general`, which has no switch, always may.
    default:
        return true;
    }
}

NotificationPreferences NotificationPreferences::load()
{
    NotificationPreferences prefs;
    for (int i = 0; i < FlagCount; ++i) {
        const Flag flag = Flag(i);
        const QByteArray key = settingsKey(flag);
        // The member default is the fallback, so a never-stored key keeps it, e.g. syncSuccess
        // stays false.
        prefs.*member(flag) = Settings::rawValue(key.constData(), prefs.value(flag)).toBool();
    }
    return prefs;
}

void NotificationPreferences::save() const
{
    // Writes all nine switches, including ones still at their defaults.
    for (int i = 0; i < FlagCount; ++i) {
        const Flag flag = Flag(i);
        const QByteArray key = settingsKey(flag);
        Settings::setRawValue(key.constData(), value(flag));
    }
}
