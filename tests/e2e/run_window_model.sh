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
display=:$((90 + $$ % 100))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & xs=$!
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 & wm=$!
sleep 1
DISPLAY=$display QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb \
  dbus-run-session -- /usr/bin/python3 "$here/$script" "$program" "$work/dvd" "$fixture" 2>&1 |
  grep -v "dbus-daemon\|SpiRegistry"
exit "${PIPESTATUS[0]}"
