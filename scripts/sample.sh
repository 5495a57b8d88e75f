#!/usr/bin/env bash
# Builds Quorvane and runs it on a fresh copy of the bundled sample DVD.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANE_BUILD_DIR:-$top/build}
bash "$top/scripts/build.sh"
work=${QUORVANE_SAMPLE_DIR:-$top/out/sample}
rm -rf "$work"
mkdir -p "$work"
cp -r "$top/tests/fixtures/dvd/ntsc_multi/VIDEO_TS" "$work/"
echo "Sample DVD copied to $work/VIDEO_TS"
"$build/cli/quorvane-cli" scan "$work" --lang en
