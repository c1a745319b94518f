#!/usr/bin/env bash
# The Debian packages of this build: built and checked by scripts/package
# (lintian, desktop-file-validate, appstreamcli), unpacked into a throwaway
# root with dpkg -x, their programs run from there, their systemd units
# checked with systemd-analyze verify, then removed with the root.
#
#   package_test.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mapfile -t debs < <("$src/scripts/package" --no-build --out "$work/debs")
client=${debs[0]}
server=${debs[1]}
[ -f "$client" ] && [ -f "$server" ] || { echo "FAIL: scripts/package gave no packages" >&2; exit 1; }

field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$client" Package)" = torvela ] || fail "client package name"
[ "$(field "$server" Package)" = torvela-server ] || fail "server package name"
version=$(field "$client" Version)
upstream=${version%-*}
field "$client" Depends | grep -q libqt6widgets6 || fail "the client depends on the Qt libraries it links"

root=$work/root
dpkg-deb -x "$client" "$root"
dpkg-deb -x "$server" "$root"

for f in usr/bin/torvela usr/bin/torvela-server \
  usr/share/applications/org.torvela.Torvela.desktop usr/share/metainfo/org.torvela.Torvela.metainfo.xml \
  usr/share/icons/hicolor/48x48/apps/org.torvela.Torvela.png usr/share/icons/hicolor/512x512/apps/org.torvela.Torvela.png \
  usr/share/man/man1/torvela.1.gz usr/share/man/man1/torvela-server.1.gz \
  usr/share/doc/torvela/copyright usr/share/doc/torvela-server/copyright usr/share/doc/torvela-server/operations.md \
  usr/share/doc/torvela/examples/torvela-sync.service usr/share/doc/torvela/examples/torvela-sync.timer \
  lib/systemd/system/torvela-server.service usr/lib/sysusers.d/torvela-server.conf etc/default/torvela-server; do
  [ -e "$root/$f" ] || fail "missing /$f"
done

# The programs, from the unpacked root, without a display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/torvela" --version) || fail "torvela --version ends non-zero"
[ "$out" = "torvela $upstream+${TORVELA_BUILD_NUMBER:-1}" ] || [ "${out%+*}" = "torvela $upstream" ] \
  || fail "torvela --version says '$out', the package is $version"
help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/torvela" --help) || fail "torvela --help ends non-zero"
for verb in "torvela sync" "torvela export" "torvela pdf"; do
  grep -q "$verb" <<<"$help" || fail "--help does not name $verb"
done
"$root/usr/bin/torvela-server" --help | grep -q restore || fail "torvela-server --help does not name restore"
"$root/usr/bin/torvela-server" restore --help >/dev/null || fail "torvela-server restore --help"
zcat "$root/usr/share/man/man1/torvela.1.gz" | grep -q "torvela sync\|^\.B sync" || fail "the man page names sync"

# The units, with their programs pointed into the unpacked root.
if command -v systemd-analyze >/dev/null 2>&1; then
  units=$work/units
  mkdir -p "$units"
  sed "s|/usr/bin/|$root/usr/bin/|g" "$root/lib/systemd/system/torvela-server.service" >"$units/torvela-server.service"
  systemd-analyze verify --man=no "$units/torvela-server.service" || fail "systemd-analyze verify torvela-server.service"
  for option in NoNewPrivileges=yes ProtectSystem=strict ReadWritePaths=/var/lib/torvela PrivateTmp=yes \
    Restart=on-failure User=torvela "TORVELA_HTTP=127.0.0.1:"; do
    grep -q "$option" "$units/torvela-server.service" || fail "the server unit lacks $option"
  done
  mkdir -p "$work/runtime" && chmod 700 "$work/runtime"
  for unit in torvela-sync.service torvela-sync.timer; do
    sed "s|/usr/bin/|$root/usr/bin/|g" "$root/usr/share/doc/torvela/examples/$unit" >"$units/$unit"
  done
  XDG_RUNTIME_DIR=$work/runtime systemd-analyze verify --user --man=no "$units/torvela-sync.service" \
    "$units/torvela-sync.timer" || fail "systemd-analyze verify of the sync units"
else
  echo "systemd-analyze not found: units not verified"
fi

# The maintainer scripts parse.
control=$work/control
dpkg-deb -e "$server" "$control"
for script in postinst prerm postrm; do
  sh -n "$control/$script" || fail "$script does not parse"
done
grep -qx /etc/default/torvela-server "$control/conffiles" || fail "the settings file is a conffile"

# Removal: the throwaway root goes.
rm -rf "$root"
[ ! -e "$root" ] || fail "the unpacked root could not be removed"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package test passed: $(basename "$client") $(basename "$server")"
