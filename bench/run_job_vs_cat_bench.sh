#!/bin/bash
# Job against a plain read: the wall time of `quorvane-cli process` on a DVD
# folder as a ratio to `cat` of the same menu VOBs (> /dev/null), and the job's
# peak memory against its allowance.
#
# Cases (the inputs are authored by make_large_dvd.sh and
# make_cell_count_menus.sh and cached in the work folder; authoring is not
# timed):
#   - 628 MB of menus (the VMG menu and one titleset menu, 314 MB each, 12
#     animated cells of 25 s with buttons and AC-3 audio) and 1.2 GB (the VMG
#     menu and three titleset menus, 1255 MB): without and with --keep-audio;
#     targets job/cat at most 1.15 and 1.5;
#   - a 1000-cell menu against a 2-cell menu of the same pictures (about
#     525 MB each): the 1000-cell one's cost per byte at most 20% above the
#     2-cell one's;
#   - cold cache (the page cache dropped before each run, where the machine
#     lets us: root and a writable /proc/sys/vm/drop_caches that really drops):
#     the 628 MB DVD, target job/cat at most 1.05;
#   - peak RSS of every job (from /usr/bin/time) against an allowance of 4 MiB
#     plus 32 bytes per sector of the DVD's largest menu cell.
#
# The runs are paired: each pair is one job run then one cat run of the same
# input files, and the figures are medians over the pairs. Each job runs on a
# fresh copy of the authored DVD in the work folder, made (and synced) before
# the timing; the job writes its output in that copy, on the work folder's
# filesystem, which the printout names. For the warm runs the copy is read
# once by an untimed cat first. The cat reads hard links to the copy's menu
# VOBs taken before the job, so it reads the very files the job read, whatever
# the job did with their names.
#
# Usage: run_job_vs_cat_bench.sh [--quick] [--pairs N] [--work DIR]
#                                [--cli PATH] [--no-cold]
#   --quick      small inputs (13 to 25 MB) and 3 pairs: checks that the script works
#   --pairs N    pairs per case (default 5; 3 with --quick)
#   --work DIR   work folder for the inputs and the copies (default bench/work;
#                put it on a disk, not on tmpfs)
#   --cli PATH   the quorvane-cli to measure (default: built in Release into
#                build-bench/)
#   --no-cold    leave out the cold-cache case
# BENCH_DROP_CACHES=FILE has the cold case write to FILE in place of
# /proc/sys/vm/drop_caches (the script's check gives one that cannot be
# written).
# Exit status: 0 when it ran, whatever the figures (the last lines say which
# targets are met); 1 when it could not run (build, inputs, a failed job);
# 2 on a usage error.
set -euo pipefail

HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/.." && pwd)"

QUICK=0
PAIRS=
WORK="$HERE/work"
CLI=
COLD=1
usage() {
    echo "usage: $0 [--quick] [--pairs N] [--work DIR] [--cli PATH] [--no-cold]" >&2
    exit 2
}
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) QUICK=1 ;;
        --pairs) [ $# -ge 2 ] || usage; PAIRS=$2; shift ;;
        --work) [ $# -ge 2 ] || usage; WORK=$2; shift ;;
        --cli) [ $# -ge 2 ] || usage; CLI=$2; shift ;;
        --no-cold) COLD=0 ;;
        -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        *) usage ;;
    esac
    shift
done
[ -n "$PAIRS" ] || PAIRS=$([ "$QUICK" -eq 1 ] && echo 3 || echo 5)
case "$PAIRS" in ''|*[!0-9]*|0) usage ;; esac

RATIO_TARGET=1.15
RATIO_TARGET_AUDIO=1.5
RATIO_TARGET_COLD=1.05
CELL_COST_TARGET=1.20      # many-cell cost per byte over the 2-cell one's
ALLOWANCE_BASE_KIB=4096    # 4 MiB
ALLOWANCE_BYTES_PER_SECTOR=32

fail() { echo "$*" >&2; exit 1; }
[ -x /usr/bin/time ] || fail "missing /usr/bin/time (apt-get install -y time)"
command -v python3 > /dev/null || fail "missing python3"
mkdir -p "$WORK"
WORK="$(cd "$WORK" && pwd)"

# --- the program -----------------------------------------------------------
if [ -z "$CLI" ]; then
    BUILD="$ROOT/build-bench"
    # GCC 12 at -O3 reports a false -Wrestrict in std::string code; it must
    # not stop the build. BENCH_CXX_FLAGS= (empty) builds with the flags as
    # they are.
    BENCH_CXX_FLAGS=${BENCH_CXX_FLAGS--Wno-error=restrict}
    echo "== build (Release, $BUILD)"
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        "-DCMAKE_CXX_FLAGS=$BENCH_CXX_FLAGS" > "$WORK/cmake.log" 2>&1 ||
        { cat "$WORK/cmake.log" >&2; exit 1; }
    cmake --build "$BUILD" --target quorvane-cli -- -j6 > "$WORK/build.log" 2>&1 ||
        { tail -n 40 "$WORK/build.log" >&2; fail "the build failed (log: $WORK/build.log)"; }
    CLI="$BUILD/cli/quorvane-cli"
fi
[ -x "$CLI" ] || fail "no program at $CLI"

# --- the inputs --------------------------------------------------------------
echo "== inputs (authored once, cached in $WORK)"
if [ "$QUICK" -eq 1 ]; then
    SMALL="$WORK/quick_menus_2" LARGE="$WORK/quick_menus_4" CELLDIR="$WORK/quick_cells"
    export LARGE_DVD_CELLS=2 LARGE_DVD_SECONDS=3
    CELL_ENV=(CELL_MENU_PIECES=4 CELL_MENU_MANY=40)
else
    SMALL="$WORK/menus_626mb" LARGE="$WORK/menus_1200mb" CELLDIR="$WORK/cell_count"
    export LARGE_DVD_CELLS=12 LARGE_DVD_SECONDS=25
    CELL_ENV=(CELL_MENU_PIECES=100 CELL_MENU_MANY=1000)
fi
LARGE_DVD_TITLESETS=1 "$HERE/make_large_dvd.sh" "$SMALL" | tail -n 1 || fail "authoring $SMALL failed"
LARGE_DVD_TITLESETS=3 "$HERE/make_large_dvd.sh" "$LARGE" | tail -n 1 || fail "authoring $LARGE failed"
env "${CELL_ENV[@]}" "$HERE/make_cell_count_menus.sh" "$CELLDIR" | tail -n 2 ||
    fail "authoring $CELLDIR failed"
FEW="$CELLDIR/few" MANY="$CELLDIR/many"

# menu_vobs DIR: the menu VOBs of the VIDEO_TS folder DIR, one a line.
menu_vobs() { find "$1" -maxdepth 1 -type f \( -name VIDEO_TS.VOB -o -name 'VTS_[0-9][0-9]_0.VOB' \) | sort; }
total_bytes() { local t=0 f; while read -r f; do t=$(( t + $(stat -c %s "$f") )); done; echo "$t"; }

# cell_stats ROOT: "CELLS LARGEST_SECTORS" of the DVD under ROOT (all its menu
# VOBs; a cell is a run of sectors under nav packs of one VOB and cell ID),
# cached next to the DVD.
cell_stats() {
    local cache="$1/cell_stats.txt" vts="$1/dvd/VIDEO_TS" v stale=0
    if [ -f "$cache" ]; then
        while read -r v; do [ "$v" -nt "$cache" ] && stale=1; done < <(menu_vobs "$vts")
    else
        stale=1
    fi
    if [ "$stale" -eq 1 ]; then
        menu_vobs "$vts" | xargs python3 -c '
import sys
cells = largest = 0
for path in sys.argv[1:]:
    key = None
    size = 0
    with open(path, "rb") as f:
        while True:
            s = f.read(2048)
            if len(s) < 2048:
                break
            if (s[14:18] == b"\0\0\1\xbb" and s[38:42] == b"\0\0\1\xbf"
                    and s[1024:1028] == b"\0\0\1\xbf"):
                ids = ((s[1055] << 8) | s[1056], s[1058])
                if ids != key:
                    largest = max(largest, size)
                    key, size = ids, 0
                    cells += 1
            size += 1
    largest = max(largest, size)
print(cells, largest)' > "$cache.part" && mv "$cache.part" "$cache"
    fi
    cat "$cache"
}

# --- helpers -------------------------------------------------------------------
RUN="$WORK/run"
TIMEFILE="$WORK/run.time"
LOG="$WORK/run.log"
trap 'rm -rf "$RUN" "$TIMEFILE" "$LOG" "$LOG.out"' EXIT

fsinfo=$(df -PT "$WORK" | awk 'NR == 2 { print $2 " (" $1 ", mounted on " $7 ")" }')
fstype=$(df -PT "$WORK" | awk 'NR == 2 { print $2 }')

median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { if (NR % 2) printf "%.4f", a[(NR + 1) / 2]; else printf "%.4f", (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }
div() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.3f", a / b; else print "inf" }'; }
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a != "inf" && a <= b) }'; }
mb() { awk -v b="$1" 'BEGIN { printf "%.0f", b / 1e6 }'; }

# fresh_copy ROOT: RUN/VIDEO_TS, a copy of ROOT's DVD, RUN/cat_input, hard links
# to its menu VOBs, all on disk.
fresh_copy() {
    rm -rf "$RUN"
    mkdir -p "$RUN/cat_input"
    cp -a "$1/dvd/VIDEO_TS" "$RUN/VIDEO_TS"
    local v
    while read -r v; do ln "$v" "$RUN/cat_input/"; done < <(menu_vobs "$RUN/VIDEO_TS")
    sync
}

# BENCH_DROP_CACHES names another file to write the 3 to (the check of this
# script gives one that cannot be written, to see the cold case refused).
DROP_CACHES=${BENCH_DROP_CACHES:-/proc/sys/vm/drop_caches}
drop_caches() { sync && { echo 3 > "$DROP_CACHES"; } 2> /dev/null; }

# timed OUTVAR STDOUT CMD...: runs CMD under /usr/bin/time, its standard
# output into the file STDOUT; wall seconds into OUTVAR, peak RSS (KiB) into
# PEAK; fails the script when CMD fails.
timed() {
    local var=$1 out=$2; shift 2
    local t0 t1 status=0
    t0=$EPOCHREALTIME
    /usr/bin/time -f %M -o "$TIMEFILE" "$@" > "$out" 2> "$LOG" || status=$?
    t1=$EPOCHREALTIME
    if [ "$status" -ne 0 ]; then
        cat "$LOG" >&2
        fail "'$*' failed with exit status $status"
    fi
    PEAK=$(tail -n 1 "$TIMEFILE")
    printf -v "$var" '%s' "$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')"
}

cat_input() { cat "$RUN"/cat_input/* > /dev/null; }

# pairs ROOT CACHE OPTIONS...: PAIRS pairs on ROOT's DVD (CACHE warm or cold);
# medians into P_JOB and P_CAT, the highest peak RSS into P_PEAK, the menu
# VOBs' bytes before and after into P_IN and P_OUT.
pairs() {
    local root=$1 cache=$2; shift 2
    local jobs=() cats=() r job cat peak
    P_PEAK=0
    for ((r = 1; r <= PAIRS; r++)); do
        fresh_copy "$root"
        P_IN=$(menu_vobs "$RUN/VIDEO_TS" | total_bytes)
        if [ "$cache" = warm ]; then cat_input; else drop_caches || fail "the page cache cannot be dropped"; fi
        timed job "$LOG.out" "$CLI" process "$RUN/VIDEO_TS" --quiet --lang en "$@"
        peak=$PEAK
        [ "$peak" -gt "$P_PEAK" ] && P_PEAK=$peak
        P_OUT=$(menu_vobs "$RUN/VIDEO_TS" | total_bytes)
        [ "$P_OUT" -lt "$P_IN" ] || fail "the job left the menus of $root as large as they were"
        [ "$cache" = warm ] || drop_caches || fail "the page cache cannot be dropped"
        timed cat /dev/null cat "$RUN"/cat_input/*
        echo "  pair $r: job ${job} s, cat ${cat} s, job peak RSS ${peak} KiB"
        jobs+=("$job") cats+=("$cat")
    done
    P_JOB=$(median "${jobs[@]}")
    P_CAT=$(median "${cats[@]}")
    rm -rf "$RUN"
}

# resident_bytes: how much of RUN/cat_input is in the page cache.
resident_bytes() {
    local f sum=0
    for f in "$RUN"/cat_input/*; do
        sum=$(( sum + $(fincore -b -n -o RES "$f" | awk '{ print $1 + 0 }') ))
    done
    echo "$sum"
}

# The cold case needs a page cache that really drops: after a drop, a file
# that was just read must be (almost) out of it.
cold_state() {
    [ "$COLD" -eq 1 ] || { echo "left out (--no-cold)"; return; }
    [ "$(id -u)" -eq 0 ] || { echo "not measurable here (not root)"; return; }
    command -v fincore > /dev/null || { echo "not measurable here (no fincore to check the drop)"; return; }
    fresh_copy "$SMALL"
    cat_input
    local total resident
    total=$(stat -c %s "$RUN"/cat_input/* | awk '{ s += $1 } END { print s }')
    resident=$(resident_bytes)
    if [ $(( resident * 2 )) -lt "$total" ]; then
        echo "not measurable here (fincore does not see the page cache: $resident of $total bytes)"
        return
    fi
    if ! drop_caches; then
        echo "not measurable here ($DROP_CACHES refused the write)"
        return
    fi
    resident=$(resident_bytes)
    if [ $(( resident * 10 )) -gt "$total" ]; then
        echo "not measurable here (the page cache did not drop: $resident of $total bytes stayed)"
        return
    fi
    echo measurable
}

# --- the runs ------------------------------------------------------------------
ROWS=()
TARGETS=()
MEM_OVER=()
MEM_WORST=
row() {  # LABEL ROOT OPTIONS CACHE TARGET
    local label=$1 root=$2 opts=$3 cache=$4 target=$5
    local stats cells largest allowance ratio verdict mem
    stats=$(cell_stats "$root")
    cells=${stats% *} largest=${stats#* }
    allowance=$(( ALLOWANCE_BASE_KIB + (largest * ALLOWANCE_BYTES_PER_SECTOR + 1023) / 1024 ))
    ratio=$(div "$P_JOB" "$P_CAT")
    if [ "$target" = - ]; then
        verdict=-
    elif at_most "$ratio" "$target"; then
        verdict=within
    else
        verdict=over
    fi
    if [ "$P_PEAK" -le "$allowance" ]; then mem=within; else mem=over; MEM_OVER+=("$label"); fi
    MEM_WORST=$(printf '%s\n%s %s %s %s\n' "$MEM_WORST" \
        "$(awk -v p="$P_PEAK" -v a="$allowance" 'BEGIN { printf "%.3f", p / a }')" "$P_PEAK" "$allowance" "$label" |
        sed '/^$/d' | sort -g | tail -n 1)
    ROWS+=("$(printf '%-15s %7s %6s %-12s %-5s %9s %9s %6s %6s %-7s %9s %9s %-6s %7s' \
        "$label" "$(mb "$P_IN")" "$cells" "$opts" "$cache" "$P_JOB" "$P_CAT" "$ratio" \
        "$target" "$verdict" "$P_PEAK" "$allowance" "$mem" "$(mb "$P_OUT")")")
    if [ "$target" != - ]; then
        TARGETS+=("$(printf '%-58s %s' "$label ($opts, $cache): job/cat $ratio, target <= $target" \
            "$([ "$verdict" = within ] && echo met || echo 'NOT met')")")
    fi
}

# case LABEL ROOT CACHE TARGET OPTIONS...
run_case() {
    local label=$1 root=$2 cache=$3 target=$4; shift 4
    echo "== $label: $(menu_vobs "$root/dvd/VIDEO_TS" | total_bytes) bytes of menus, ${*:-default options}, $cache cache, $PAIRS pairs"
    pairs "$root" "$cache" "$@"
    row "$label" "$root" "${*:-default}" "$cache" "$target"
}

LOAD_START=$(cut -d ' ' -f 1-3 /proc/loadavg)
size_small=$(mb "$(menu_vobs "$SMALL/dvd/VIDEO_TS" | total_bytes)")
size_large=$(mb "$(menu_vobs "$LARGE/dvd/VIDEO_TS" | total_bytes)")

run_case "menus ${size_small}MB" "$SMALL" warm "$RATIO_TARGET"
run_case "menus ${size_small}MB" "$SMALL" warm "$RATIO_TARGET_AUDIO" --keep-audio
run_case "menus ${size_large}MB" "$LARGE" warm "$RATIO_TARGET"
run_case "menus ${size_large}MB" "$LARGE" warm "$RATIO_TARGET_AUDIO" --keep-audio

run_case "2 cells" "$FEW" warm -
FEW_JOB=$P_JOB FEW_CAT=$P_CAT FEW_IN=$P_IN
run_case "many cells" "$MANY" warm -
MANY_JOB=$P_JOB MANY_CAT=$P_CAT MANY_IN=$P_IN MANY_OUT=$P_OUT

# What no job can go below: the many-cell menus' output alone, written in
# 128 KiB blocks and synced (as the job's commit must) in the work folder.
durable_write() {
    local times=() r t
    for ((r = 1; r <= PAIRS; r++)); do
        timed t /dev/null dd if=/dev/zero of="$WORK/durable_write.tmp" bs=128K \
            count=$(( ($1 + 131071) / 131072 )) conv=fdatasync status=none
        rm -f "$WORK/durable_write.tmp"
        times+=("$t")
    done
    median "${times[@]}"
}
MANY_FLOOR=$(durable_write "$MANY_OUT")

COLD_STATE=$(cold_state)
rm -rf "$RUN"
if [ "$COLD_STATE" = measurable ]; then
    run_case "menus ${size_small}MB" "$SMALL" cold "$RATIO_TARGET_COLD"
fi
LOAD_END=$(cut -d ' ' -f 1-3 /proc/loadavg)

# --- the printout ----------------------------------------------------------------
echo
echo "program:    $CLI"
echo "work:       $WORK"
echo "filesystem: $fsinfo (inputs, copies and the job's output)"
[ "$fstype" = tmpfs ] && echo "            (tmpfs: the figures say nothing about a disk)"
echo "machine:    $(nproc) cores; load average $LOAD_START at the start, $LOAD_END at the end"
echo "pairs:      $PAIRS per case (a job run then a cat run of the same files); medians"
echo "memory:     allowance = 4 MiB + 32 bytes per sector of the DVD's largest menu cell"
echo
printf '%-15s %7s %6s %-12s %-5s %9s %9s %6s %6s %-7s %9s %9s %-6s %7s\n' \
    case in_MB cells options cache job_s cat_s ratio target speed peak_KiB allow_KiB memory out_MB
for r in "${ROWS[@]}"; do echo "$r"; done
echo "cold cache: $COLD_STATE"

echo
few_cost=$(awk -v s="$FEW_JOB" -v b="$FEW_IN" 'BEGIN { printf "%.3f", s / b * 1e9 }')
many_cost=$(awk -v s="$MANY_JOB" -v b="$MANY_IN" 'BEGIN { printf "%.3f", s / b * 1e9 }')
cost_ratio=$(div "$many_cost" "$few_cost")
cat_ratio=$(div "$(div "$MANY_JOB" "$MANY_CAT")" "$(div "$FEW_JOB" "$FEW_CAT")")
printf '%-12s %12s %6s %9s %12s %8s\n' cells in_bytes cells job_s job_ns/byte job/cat
printf '%-12s %12s %6s %9s %12s %8s\n' "2 cells" "$FEW_IN" "$(cell_stats "$FEW" | cut -d ' ' -f 1)" \
    "$FEW_JOB" "$few_cost" "$(div "$FEW_JOB" "$FEW_CAT")"
printf '%-12s %12s %6s %9s %12s %8s\n' "many cells" "$MANY_IN" "$(cell_stats "$MANY" | cut -d ' ' -f 1)" \
    "$MANY_JOB" "$many_cost" "$(div "$MANY_JOB" "$MANY_CAT")"
echo "many-cell cost per byte over the 2-cell one's: $cost_ratio (as ratios to cat: $cat_ratio)"
echo "many-cell output alone ($(mb "$MANY_OUT") MB) written and synced: $MANY_FLOOR s, $(div "$MANY_FLOOR" "$FEW_JOB") x the 2-cell job"
TARGETS+=("$(printf '%-58s %s' "many cells: cost per byte $cost_ratio x 2 cells', target <= $CELL_COST_TARGET" \
    "$(at_most "$cost_ratio" "$CELL_COST_TARGET" && echo met || echo 'NOT met')")")
if [ "$COLD_STATE" != measurable ]; then
    TARGETS+=("$(printf '%-58s %s' "cold cache: job/cat target <= $RATIO_TARGET_COLD" "${COLD_STATE%% (*}")")
fi
read -r worst_share worst_peak worst_allowance worst_label <<< "$MEM_WORST"
TARGETS+=("$(printf '%-58s %s' "peak RSS within the allowance (worst: $worst_label, $worst_peak of $worst_allowance KiB)" \
    "$([ ${#MEM_OVER[@]} -eq 0 ] && echo met || echo "NOT met (${#MEM_OVER[@]} cases over)")")")
: "$worst_share"

echo
echo "targets:"
for t in "${TARGETS[@]}"; do echo "  $t"; done
