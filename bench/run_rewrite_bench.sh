#!/bin/bash
# Rewrite benchmark: builds quorvane-bench-rewrite (Release), authors the large
# menu VOB (cached under bench/work/), then in one run times a plain copy of
# the VOB and the rewrite (with and without --keep-audio), best of 3 each, and
# prints a table: copy and rewrite seconds, their ratio (goal: at most 1.5),
# peak memory against the budget, output size and the share saved.
#
# Usage: run_rewrite_bench.sh [RUNS]     (RUNS defaults to 3)
# Exit status is 0 when every rewrite succeeded, whether the goals are met or
# not; the table says which are.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/.." && pwd)"
BUILD="$ROOT/build-bench"
WORK="$HERE/work"
RUNS=${1:-3}
RATIO_GOAL=1.5

mkdir -p "$WORK"
echo "== build (Release, $BUILD)"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release > "$WORK/cmake.log" 2>&1 ||
    { cat "$WORK/cmake.log" >&2; exit 1; }
cmake --build "$BUILD" --target quorvane-bench-rewrite
BENCH="$BUILD/bench/quorvane-bench-rewrite"

echo "== input"
"$HERE/make_large_menu.sh" "$WORK/large" | tail -n 1
IN="$WORK/large/dvd/VIDEO_TS/VTS_01_0.VOB"
COPY="$WORK/copy.VOB"
OUT="$WORK/rewritten.VOB"
IN_BYTES=$(stat -c %s "$IN")

# Every timed run starts the same way: no target file and no dirty pages left
# over from the previous run, the input in the page cache.
prepare() {
    rm -f "$COPY" "$OUT"
    sync
}

echo "== warm the page cache"
cat "$IN" > /dev/null

echo "== copy, best of $RUNS"
best_copy=
for ((r = 1; r <= RUNS; r++)); do
    prepare
    t0=$EPOCHREALTIME
    cp "$IN" "$COPY"
    t1=$EPOCHREALTIME
    s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
    echo "  run $r: ${s} s"
    if [ -z "$best_copy" ] || awk -v a="$s" -v b="$best_copy" 'BEGIN { exit !(a < b) }'; then
        best_copy=$s
    fi
done
rm -f "$COPY"

# rewrite LABEL [ARGS...]: best in-process seconds of RewriteVob, highest peak RSS over the runs, and the
# fields of the last result line, into R_* variables.
rewrite() {
    local label=$1; shift
    R_SECONDS='' R_PEAK=0
    local r line kv
    for ((r = 1; r <= RUNS; r++)); do
        prepare
        if ! line=$("$BENCH" "$IN" "$OUT" "$@"); then
            echo "$line" >&2
            echo "rewrite ($label) failed" >&2
            exit 1
        fi
        echo "  run $r: $line"
        local key val seconds='' peak=''
        for kv in $line; do
            key=${kv%%=*} val=${kv#*=}
            case "$key" in
                seconds) seconds=$val ;;
                peak_rss_kib) peak=$val ;;
                budget_kib) R_BUDGET=$val ;;
                out_sectors) R_OUT=$val ;;
                in_sectors) R_IN=$val ;;
            esac
        done
        if [ -z "$R_SECONDS" ] || awk -v a="$seconds" -v b="$R_SECONDS" 'BEGIN { exit !(a < b) }'; then
            R_SECONDS=$seconds
        fi
        [ "$peak" -gt "$R_PEAK" ] && R_PEAK=$peak
    done
    rm -f "$OUT"
}

rows=()
row() {  # label
    local ratio saved ratio_ok mem_ok
    ratio=$(awk -v a="$R_SECONDS" -v b="$best_copy" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    saved=$(awk -v o="$R_OUT" -v i="$R_IN" 'BEGIN { printf "%.2f", 100 * (1 - o / i) }')
    ratio_ok=$(awk -v r="$ratio" -v g="$RATIO_GOAL" 'BEGIN { print (r <= g ? "ok" : "SLOW") }')
    mem_ok=$([ "$R_PEAK" -le "$R_BUDGET" ] && echo ok || echo OVER)
    rows+=("$(printf "%-12s %9s %10s %7s %-4s %9s %9s %-4s %10s %8s" \
        "$1" "$best_copy" "$R_SECONDS" "$ratio" "$ratio_ok" "$R_PEAK" "$R_BUDGET" "$mem_ok" \
        "$R_OUT" "$saved%")")
}

echo "== rewrite, still frames without audio, best of $RUNS"
rewrite "no audio"
row "no-audio"
echo "== rewrite, --keep-audio, best of $RUNS"
rewrite "keep audio" --keep-audio
row "keep-audio"

echo
echo "input: $IN"
echo "       $IN_BYTES bytes, $R_IN sectors; goal: rewrite/copy <= $RATIO_GOAL, peak RSS <= budget"
printf "%-12s %9s %10s %7s %-4s %9s %9s %-4s %10s %8s\n" \
    mode copy_s rewrite_s ratio "" peak_kib budget_kib "" out_sect saved
for r in "${rows[@]}"; do echo "$r"; done
