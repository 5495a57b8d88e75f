#!/usr/bin/env bash
# Renders quorvane.svg into the PNG sizes that are installed and committed
# (48, 128 and 256 pixels square). Needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for size in 48 128 256; do
  rsvg-convert -w "$size" -h "$size" "$here/quorvane.svg" -o "$here/quorvane-$size.png"
done
