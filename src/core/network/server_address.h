#pragma once

#include <QString>
#include <QUrl>

// Where the password and the session token may go. Plain http to a server
// on another computer carries both unencrypted across the network, so it is
// refused unless the administrator allows it (a closed network whose server
// has no certificate). Every path that signs in or sends a token asks here:
// the backend client, the sign-in screen, the headless verbs.

// The variable that allows plain http ("1", "true" or "yes").
inline constexpr const char *AllowInsecureHttpVariable = "TORVELA_ALLOW_INSECURE_HTTP";

// An address on this computer: a loopback address (127.0.0.0/8, ::1) or the
// name "localhost". A name that merely starts with one ("127.0.0.1.example")
// is another computer. Numeric forms that QUrl reads as a loopback address
// ("127.1", "0x7f000001") are loopback: the connection goes where QUrl says.
bool isLoopbackServer(const QUrl &url);

// Whether plain http to another computer is allowed: the environment
// variable, else the setting `network/allowInsecureHttp`.
bool insecureHttpAllowed();

// Why the password and the session token may not be sent to `url`, as one
// line that names https; empty when they may: https, http to this computer,
// or http elsewhere while `allowInsecureHttp`. An address that is not
// http(s) with a host is refused too.
QString serverAddressProblem(const QUrl &url, bool allowInsecureHttp);
// The same with insecureHttpAllowed() (read only for plain http to another
// computer).
QString serverAddressProblem(const QUrl &url);

// The sign-in screen's warning while plain http to another computer is
// allowed: "Koneksi ke server tidak terenkripsi (http)."; empty otherwise.
QString unencryptedConnectionNote(const QUrl &url);
