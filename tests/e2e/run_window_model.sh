#!/bin/bash
# Runs an end-to-end script (window_model.py unless named) under a private X
# server (Xvfb) with a window manager (openbox) and a D-Bus session with the
# accessibility bus.
#   run_window_model.sh PROGRAM FIXTURE_DVD [SCRIPT]
# Exit 77 (skipped) when a tool is missing and CI is not set.
set -u
program=$1 fixture=$2 script=${3:-window_model.py}
here=$(cd "$(dirname "$0")" && pwd)
missing=()
for t in Xvfb openbox xdotool xwininfo dbus-run-session; do
  command -v "$t" >/dev/null 2>&1 || missing+=("$t")
done
/usr/bin/python3 -c "import pyatspi" 2>/dev/null || missing+=(python3-pyatspi)
if [ ${#missing[@]} -gt 0 ]; then
  echo "missing: ${missing[*]} (apt-get install -y xvfb openbox xdotool x11-utils dbus-bin at-spi2-core python3-pyatspi)"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
work=$(mktemp -d)
trap 'kill $wm $xs 2>/dev/null; rm -rf "$work"' EXIT
cp -a "$fixture" "$work/dvd"
# The X server picks a display number no other server holds and says which
# (two runs at once, of this test or another, never share a server).
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 & xs=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
display=:$(head -n1 "$work/display")
if [ "$display" = ":" ]; then
  echo "Xvfb did not start"
  exit 1
fi
DISPLAY=$display openbox >/dev/null 2>&1 & wm=$!
sleep 1
DISPLAY=$display QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb \
  dbus-run-session -- /usr/bin/python3 "$here/$script" "$program" "$work/dvd" "$fixture" 2>&1 |
  grep -v "dbus-daemon\|SpiRegistry"
exit "${PIPESTATUS[0]}"
