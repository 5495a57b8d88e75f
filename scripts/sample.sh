#!/usr/bin/env bash
# Builds Quorvane and runs the Process job on a fresh copy of the bundled
# sample DVD, showing the sizes before and after.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORVANE_BUILD_DIR:-$top/build}
bash "$top/scripts/build.sh"
work=${QUORVANE_SAMPLE_DIR:-$top/out/sample}
rm -rf "$work"
mkdir -p "$work"
cp -r "$top/tests/fixtures/dvd/ntsc_multi/VIDEO_TS" "$work/"
echo "Sample DVD copied to $work/VIDEO_TS"
cli="$build/cli/quorvane-cli"
echo "== Before"
"$cli" scan "$work" --lang en
echo
echo "== Process"
"$cli" process "$work" --lang en
echo
echo "== After (menu sizes of the originals are read from the backup folder)"
ls -l "$work/VIDEO_TS"
