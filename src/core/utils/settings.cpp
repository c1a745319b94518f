#include "core/utils/settings.h"

#include "core/utils/private_files.h"

#include <QFileInfo>
#include <QSettings>

namespace Settings
{

namespace
{

#define TORVELA_SETTINGS(name)                                                                                         \
    QSettings name(QSettings::UserScope, QStringLiteral("TORVELA"), QStringLiteral("TORVELA"))

// Written at once into a folder and a file of the user's alone: QSettings
// creates both with the umask's modes, and keeps the mode of a file that
// exists when it rewrites it.
void writePrivately(QSettings &store)
{
    PrivateFiles::makeFolder(QFileInfo(store.fileName()).absolutePath());
    store.sync();
    PrivateFiles::restrict(store.fileName());
}

} // namespace

QString fileName()
{
    TORVELA_SETTINGS(store);
    return store.fileName();
}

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
    writePrivately(store);
}

void removeValue(const char *name)
{
    TORVELA_SETTINGS(store);
    store.remove(QLatin1String(name));
    writePrivately(store);
}

} // namespace Settings
