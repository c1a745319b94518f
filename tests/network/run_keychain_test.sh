#!/bin/sh
# Runs the keychain test program twice:
#  1. with no session bus at all, as on a bare machine;
#  2. inside a private D-Bus session with a fresh, unlocked gnome-keyring
#     whose files live in a temporary home, so the user's own keychain is
#     never touched.
# Without dbus-run-session or gnome-keyring-daemon the program is told to
# skip.
set -u
bin="$1"
shift

if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
  TORVELA_KEYCHAIN_SKIP="dbus-run-session or gnome-keyring-daemon is not installed" "$bin" "$@"
  exit $?
fi

DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/torvela-no-bus" TORVELA_KEYCHAIN_MODE=nobus "$bin" "$@" || exit $?

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT INT TERM
mkdir -p "$home/data" "$home/config" "$home/run"
chmod 700 "$home/run"

HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run" \
  dbus-run-session -- sh -c '
    # A random keyring password: nothing is stored beyond this run.
    head -c 24 /dev/urandom | od -An -tx1 | tr -d " \n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 1
    TORVELA_KEYCHAIN_MODE=session "$@"
  ' sh "$bin" "$@"
