#pragma once

#include <QString>
#include <QVariant>

// Typed setting keys, kept in one place. Values live in the per-user
// QSettings of the application (organisation and application name "TORVELA");
// an unset key reads as its default.
//
//   const QString host = Settings::get(Settings::ConnectivityCheckHost);
namespace Settings
{

template <typename T> struct Key {
    const char *name;
    T defaultValue;
};

// Host name resolved by the connectivity check.
inline const Key<QString> ConnectivityCheckHost{"network/connectivityCheckHost", QStringLiteral("google.com")};
// Plain http to a server on another computer: refused unless this is set
// (or the environment variable TORVELA_ALLOW_INSECURE_HTTP is 1), because
// the password and the session token would cross the network unencrypted.
// For a closed network whose server has no certificate.
inline const Key<bool> AllowInsecureHttp{"network/allowInsecureHttp", false};
// Transfer timeout of one server request, milliseconds.
inline const Key<int> RequestTimeoutMs{"network/requestTimeoutMs", 30000};
// How long start-up waits for the keychain to hand back the stored sign-in
// before it starts signed out (a locked keychain shows an unlock prompt).
inline const Key<int> KeychainReadGraceMs{"auth/keychainReadGraceMs", 1500};
// Keychain service name under which `pb_auth` is kept.
inline const Key<QString> KeychainService{"auth/keychainService", QStringLiteral("TORVELA")};
// Label of this client in the sign-in records (`fit_personal_acces_tokens.name`).
inline const Key<QString> SignInTokenLabel{"auth/signInTokenLabel", QStringLiteral("TORVELA Desktop")};
// Base address of the map tile server (tiles at /osm-tiles/{z}/{x}/{y}.png
// below it); empty: the PocketBase server's address.
inline const Key<QString> TileServerUrl{"map/tileServerUrl", QString()};

// The file that holds the settings.
QString fileName();

QVariant rawValue(const char *name, const QVariant &fallback);
void setRawValue(const char *name, const QVariant &value);
void removeValue(const char *name);

template <typename T> T get(const Key<T> &key)
{
    return rawValue(key.name, QVariant::fromValue(key.defaultValue)).template value<T>();
}

template <typename T> void set(const Key<T> &key, const T &value)
{
    setRawValue(key.name, QVariant::fromValue(value));
}

template <typename T> void reset(const Key<T> &key)
{
    removeValue(key.name);
}

} // namespace Settings
