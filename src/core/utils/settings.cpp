#include "core/utils/settings.h"

#include <QSettings>

namespace Settings
{

namespace
{

#define TORVELA_SETTINGS(name)                                                                                         \
    QSettings name(QSettings::UserScope, QStringLiteral("TORVELA"), QStringLiteral("TORVELA"))

} // namespace

QVariant rawValue(const char *name, const QVariant &fallback)
{
    TORVELA_SETTINGS(store);
    const QVariant value = store.value(QLatin1String(name));
    if (!value.isValid())
        return fallback;
    QVariant converted = value;
    if (fallback.isValid() && !converted.convert(fallback.metaType()))
        return fallback;
    return converted;
}

void setRawValue(const char *name, const QVariant &value)
{
    TORVELA_SETTINGS(store);
    store.setValue(QLatin1String(name), value);
}

void removeValue(const char *name)
{
    TORVELA_SETTINGS(store);
    store.remove(QLatin1String(name));
}

} // namespace Settings
