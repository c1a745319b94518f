#!/bin/sh
# Runs the desktop-notification test program twice:
#  1. with no session bus at all, as on a bare machine;
#  2. inside a private D-Bus session that offers no services of its own (no
#     service activation), where the program plays the notification server.
# Without dbus-run-session the program is told to skip.
set -u
bin="$1"
shift

if ! command -v dbus-run-session >/dev/null 2>&1; then
  TORVELA_DBUS_SKIP="dbus-run-session is not installed" "$bin" "$@"
  exit $?
fi

DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/torvela-no-bus" TORVELA_DBUS_MODE=nobus "$bin" "$@" || exit $?

conf=$(mktemp)
trap 'rm -f "$conf"' EXIT INT TERM
cat >"$conf" <<'CONF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

TORVELA_DBUS_MODE=session dbus-run-session --config-file="$conf" -- "$bin" "$@"
