#!/usr/bin/env bash
# Makes sure the Debian packages that building and testing Quorvane need are
# installed. As root it installs what is missing with apt-get; otherwise it
# prints the exact command to run and fails.
set -euo pipefail

# fonts-urw-base35 gives Nimbus Sans, the face the dialogs are laid out with
# (the GUI tests check that their texts fit); without it Qt falls back to a
# wider face and labels are clipped. genisoimage masters the processed
# fixtures into DVD-Video images in tests/unit/mastering_test.cpp, and
# quorvane-cli's images (--output); libudfread reads the DVD-Video images
# quorvane-cli is given (engine/dvd_image.cpp). Xvfb,
# openbox, xdotool, a D-Bus session and AT-SPI run the end-to-end test of the
# desktop program (tests/e2e); qt6-translations-l10n gives Qt's own dialogs
# their French texts.
packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libmpeg2-4-dev libdvdnav-dev libdvdread-dev libudfread-dev groff genisoimage
  qt6-base-dev qt6-translations-l10n fonts-urw-base35
  clang libclang-rt-14-dev
  xvfb openbox xdotool x11-utils dbus-daemon at-spi2-core python3-pyatspi
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Quorvane needs these Debian packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
