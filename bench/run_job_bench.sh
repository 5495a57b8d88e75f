#!/bin/bash
# Whole-job benchmark: builds quorvane-cli (Release), authors the large DVD
# (a VMG menu and 3 titleset menus of about 125 MB each; cached under
# bench/work/), then in one run times a plain copy of the menu files against
# `quorvane-cli process` on the DVD folder (with and without --keep-audio),
# best of RUNS each, and prints a table: copy and job seconds, their ratio
# (goal: at most 1.5), the menu VOBs' total size before and after, and the
# job's peak RSS.
#
# Every job run starts from the original DVD (`quorvane-cli restore` first);
# the DVD is restored once more at the end, so the cache stays original.
#
# Usage: run_job_bench.sh [RUNS]     (RUNS defaults to 3)
# Exit status is 0 when every job succeeded, whether the goal is met or not;
# the table says whether it is.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/.." && pwd)"
BUILD="$ROOT/build-bench"
WORK="$HERE/work"
RUNS=${1:-3}
RATIO_GOAL=1.5
# GCC 12 at -O3 reports a false -Wrestrict in std::string code; it must not
# stop the build. BENCH_CXX_FLAGS= (empty) builds with the flags as they are.
BENCH_CXX_FLAGS=${BENCH_CXX_FLAGS--Wno-error=restrict}

case "$RUNS" in
    ''|*[!0-9]*|0) echo "usage: $0 [RUNS]  (RUNS a positive number)" >&2; exit 2 ;;
esac
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (apt-get install -y time)" >&2; exit 1; }

mkdir -p "$WORK"
echo "== build (Release, $BUILD)"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS=$BENCH_CXX_FLAGS" > "$WORK/cmake.log" 2>&1 ||
    { cat "$WORK/cmake.log" >&2; exit 1; }
cmake --build "$BUILD" --target quorvane-cli
CLI="$BUILD/cli/quorvane-cli"

echo "== input"
"$HERE/make_large_dvd.sh" "$WORK/large_dvd" | tail -n 1
DVD="$WORK/large_dvd/dvd/VIDEO_TS"
SCRATCH="$WORK/job_copy"
LOG="$WORK/job.log"
TIMEFILE="$WORK/job.time"

cd "$DVD"
MENU_VOBS=(VIDEO_TS.VOB VTS_*_0.VOB)
MENU_FILES=(VIDEO_TS.VOB VTS_*_0.VOB VTS_*_0.IFO VTS_*_0.BUP VIDEO_TS.IFO VIDEO_TS.BUP)

restore() {
    if ! "$CLI" restore "$DVD" --quiet > "$LOG" 2>&1; then
        cat "$LOG" >&2
        echo "restore failed" >&2
        exit 1
    fi
}
# Whatever happens, the cached DVD is left original.
trap 'cd "$HERE"; rm -rf "$SCRATCH"; "$CLI" restore "$DVD" --quiet > /dev/null 2>&1 || true' EXIT

menu_bytes() {
    local total=0 f
    for f in "${MENU_VOBS[@]}"; do total=$(( total + $(stat -c %s "$f") )); done
    echo "$total"
}
mib() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
less_than() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

restore   # a run that was cut short may have left the DVD processed
IN_BYTES=$(menu_bytes)

echo "== warm the page cache"
cat "${MENU_FILES[@]}" > /dev/null

echo "== copy of the menu files (${MENU_FILES[*]}), best of $RUNS"
best_copy=
for ((r = 1; r <= RUNS; r++)); do
    rm -rf "$SCRATCH"
    mkdir -p "$SCRATCH"
    sync
    t0=$EPOCHREALTIME
    cp "${MENU_FILES[@]}" "$SCRATCH/"
    t1=$EPOCHREALTIME
    s=$(elapsed "$t0" "$t1")
    echo "  run $r: ${s} s"
    if [ -z "$best_copy" ] || less_than "$s" "$best_copy"; then best_copy=$s; fi
done
rm -rf "$SCRATCH"

# job LABEL [ARGS...]: best seconds of `quorvane-cli process` over RUNS runs,
# each from the original DVD, into J_SECONDS; the highest peak RSS (KiB) into
# J_PEAK, the menu VOBs' total bytes after the last run into J_OUT.
job() {
    local label=$1; shift
    J_SECONDS='' J_PEAK=0
    local r t0 t1 s peak status
    for ((r = 1; r <= RUNS; r++)); do
        restore
        sync
        t0=$EPOCHREALTIME
        status=0
        /usr/bin/time -f %M -o "$TIMEFILE" \
            "$CLI" process "$DVD" --quiet --lang en "$@" > "$LOG" 2>&1 || status=$?
        t1=$EPOCHREALTIME
        if [ "$status" -ne 0 ]; then
            cat "$LOG" >&2
            echo "job ($label) failed with exit status $status" >&2
            exit 1
        fi
        s=$(elapsed "$t0" "$t1")
        peak=$(tail -n 1 "$TIMEFILE")
        echo "  run $r: ${s} s, peak RSS ${peak} KiB"
        if [ -z "$J_SECONDS" ] || less_than "$s" "$J_SECONDS"; then J_SECONDS=$s; fi
        [ "$peak" -gt "$J_PEAK" ] && J_PEAK=$peak
    done
    J_OUT=$(menu_bytes)
}

rows=()
row() {  # label
    local ratio ratio_ok
    ratio=$(awk -v a="$J_SECONDS" -v b="$best_copy" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    ratio_ok=$(awk -v r="$ratio" -v g="$RATIO_GOAL" 'BEGIN { print (r <= g ? "ok" : "SLOW") }')
    rows+=("$(printf "%-12s %8s %8s %6s %-4s %10s %10s %10s" \
        "$1" "$best_copy" "$J_SECONDS" "$ratio" "$ratio_ok" \
        "$(mib "$IN_BYTES")" "$(mib "$J_OUT")" "$J_PEAK")")
}

echo "== process, still menus without audio, best of $RUNS"
job "no audio"
row "no-audio"
echo "== process --keep-audio, best of $RUNS"
job "keep audio" --keep-audio
row "keep-audio"

echo "== restore"
restore
[ "$(menu_bytes)" -eq "$IN_BYTES" ] || { echo "the restored menus differ in size" >&2; exit 1; }

echo
echo "DVD: $DVD"
echo "     ${#MENU_VOBS[@]} menu VOBs, $IN_BYTES bytes; goal: job/copy <= $RATIO_GOAL"
printf "%-12s %8s %8s %6s %-4s %10s %10s %10s\n" \
    mode copy_s job_s ratio "" before_MiB after_MiB peak_KiB
for r in "${rows[@]}"; do echo "$r"; done
