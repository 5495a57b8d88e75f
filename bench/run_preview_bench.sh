#!/bin/bash
# Preview benchmark: builds quorvane-bench-preview (Release), authors a PAL
# 720x576 menu VOB (cached under bench/work/), and times seeks and steps of the
# frame-selection preview over many positions (goal: median under 20 ms each).
#
# Usage: run_preview_bench.sh [POSITIONS]     (defaults to 300)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/.." && pwd)"
BUILD="$ROOT/build-bench"
WORK="$HERE/work"
mkdir -p "$WORK"
echo "== build (Release, $BUILD)"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release > "$WORK/cmake.log" 2>&1 ||
    { cat "$WORK/cmake.log" >&2; exit 1; }
cmake --build "$BUILD" --target quorvane-bench-preview
echo "== input"
"$HERE/make_pal_menu.sh" "$WORK/pal" | tail -n 1
echo "== preview"
"$BUILD/bench/quorvane-bench-preview" "$WORK/pal/dvd/VIDEO_TS/VTS_01_0.VOB" "${1:-300}"
