/*
 * Decides whether an address may receive the password and session: only http or https with a host
 * passes, and plain http passes only to a loopback host or when the environment variable or the
 * setting allows it.
 */
#include "core/network/server_address.h"

#include "core/utils/settings.h"

#include <QHostAddress>

namespace
{

bool isWebScheme(const QString &scheme)
{
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Plain http to a host that is not this computer.
bool isInsecureRemote(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") && !url.host().isEmpty() && !isLoopbackServer(url);
}

QString shown(const QUrl &url)
{
    // User info, query and fragment are left out of the messages that quote the address.
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

} // namespace

bool isLoopbackServer(const QUrl &url)
{
    // QUrl gives the host lower-cased, IPv6 without brackets and IPv4 in
    // dotted form whichever way it was written.
    const QString host = url.host();
    if (host.isEmpty())
        return false;
    if (host == QLatin1String("localhost"))
        return true;
    QHostAddress address;
    // setAddress fails on a name such as "127.0.0.1.example", so only parsed addresses reach
    // isLoopback.
    return address.setAddress(host) && address.isLoopback();
}

bool insecureHttpAllowed()
{
    const QString variable = qEnvironmentVariable(AllowInsecureHttpVariable).trimmed().toLower();
    // A non-empty variable decides alone: "0" or "no" turns plain http off even when the setting
    // allows it.
    if (!variable.isEmpty())
        return variable == QLatin1String("1") || variable == QLatin1String("true") || variable == QLatin1String("yes");
    return Settings::get(Settings::AllowInsecureHttp);
}

QString serverAddressProblem(const QUrl &url, bool allowInsecureHttp)
{
    if (!url.isValid() || !isWebScheme(url.scheme()) || url.host().isEmpty())
        return QStringLiteral("%1 is not a server address (http:// or https:// with a host name)").arg(shown(url));
    if (isInsecureRemote(url) && !allowInsecureHttp)
        return QStringLiteral("refusing to send the password and session to %1 over plain http, which is not "
                              "encrypted: use the server's https:// address (on a closed network, %2=1 allows http)")
            .arg(shown(url), QLatin1String(AllowInsecureHttpVariable));
    return {};
}

QString serverAddressProblem(const QUrl &url)
{
    // The && stops before insecureHttpAllowed() for https or local addresses, so the variable and
    // setting are read only for remote http.
    return serverAddressProblem(url, isInsecureRemote(url) && insecureHttpAllowed());
}

QString unencryptedConnectionNote(const QUrl &url)
{
    if (isInsecureRemote(url) && insecureHttpAllowed())
        return QStringLiteral("Koneksi ke server tidak terenkripsi (http).");
    return {};
}
